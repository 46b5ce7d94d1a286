#!/usr/bin/python3
"""The reference for copying many small files over implicit FTPS, where curl is no fair
measure (it waits long after each file of vsftpd's and its uploads of a tree lose files): one
logged-in connection of Python's ftplib, PROT P, every data connection resuming the control
connection's TLS session and ended with close_notify.

Usage: ftp_tree_reference.py HOST PORT CA_FILE LIST
LIST holds one step a line: "mkd REMOTE", "get REMOTE LOCAL" or "put LOCAL REMOTE"."""
import ftplib
import os
import socket
import ssl
import sys


class ImplicitTls(ftplib.FTP_TLS):
    def connect(self, host, port, timeout=60):
        self.host, self.port = host, port
        sock = socket.create_connection((host, port), timeout)
        self.af = sock.family
        self.sock = self.context.wrap_socket(sock, server_hostname=host)
        self.file = self.sock.makefile("r", encoding=self.encoding)
        self.welcome = self.getresp()
        return self.welcome

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host,
                                            session=self.sock.session)
        return conn, size


def main():
    host, port, ca_file, steps = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    ftp = ImplicitTls(context=ssl.create_default_context(cafile=ca_file))
    ftp.connect(host, port)
    ftp.login()
    ftp.prot_p()
    ftp.voidcmd("TYPE I")
    with open(steps) as f:
        for line in f:
            verb, *paths = line.split()
            if verb == "mkd":
                ftp.mkd(paths[0])
            elif verb == "get":
                os.makedirs(os.path.dirname(paths[1]), exist_ok=True)
                with open(paths[1], "wb") as out:
                    ftp.retrbinary("RETR " + paths[0], out.write)
            elif verb == "put":
                with open(paths[0], "rb") as source:
                    ftp.storbinary("STOR " + paths[1], source)
    ftp.quit()


if __name__ == "__main__":
    main()
