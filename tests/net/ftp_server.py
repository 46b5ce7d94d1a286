#!/usr/bin/python3
"""A scripted pyftpdlib server on 127.0.0.1 for the FTP tests.

User "user" with password "pass" (and "anonymous"), rooted at --root. A wrong password is
answered 530 at once. --refuse VERB (repeatable) answers that verb "502 refused"; --banner multi
sends a multi-line greeting. --listing FILE answers every LIST with the bytes of FILE (with
--listing-dir NAME only a LIST of a folder of that name).
--throttle N sends data at N bytes a second. --pace N sends data N bytes at a time, --pause
seconds apart (0.2 by default). --masquerade ADDR names ADDR in PASV replies.
--address ADDR listens there (default 127.0.0.1); --port 0 takes a port the system picks,
which --port-file PATH receives. --port-delay S waits S seconds before
connecting back after PORT; --port-gate FILE waits, after PORT, until FILE exists (at most 30 s)
before connecting back. --login NAME:PASSWORD (repeatable) adds another user.
--readonly DIR (repeatable) makes root/DIR read-only for both users. --drop-after N ends the
data of every file whose name holds "drop" after N bytes and answers 426. --no-rename-over
answers 550 to RNTO onto an existing name. --delay VERB=S waits S seconds before handling
VERB. --slow-send S sends file data in pieces of 4096 bytes, S seconds apart. --stall-store never
reads the data of a STOR (ABOR then finds no byte moved and answers 225 alone). --implicit-tls
CERT KEY speaks TLS from the first byte. --dead-pasv answers PASV with a port where nothing
listens."""
import argparse
import logging
import os
import socket

from pyftpdlib.authorizers import DummyAuthorizer
import time

from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--port-file")
    parser.add_argument("--root", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--banner", default="single")
    parser.add_argument("--listing")
    parser.add_argument("--listing-dir")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--pace", type=int, default=0)
    parser.add_argument("--pause", type=float, default=0.2)
    parser.add_argument("--masquerade")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port-delay", type=float, default=0)
    parser.add_argument("--port-gate")
    parser.add_argument("--login", action="append", default=[])
    parser.add_argument("--readonly", action="append", default=[])
    parser.add_argument("--drop-after", type=int, default=0)
    parser.add_argument("--no-rename-over", action="store_true")
    parser.add_argument("--delay", action="append", default=[])
    parser.add_argument("--implicit-tls", nargs=2)
    parser.add_argument("--slow-send", type=float, default=0)
    parser.add_argument("--dead-pasv", action="store_true")
    parser.add_argument("--stall-store", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.DEBUG)

    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "pass", args.root, perm="elradfmwMT")
    for login in args.login:
        name, password = login.split(":", 1)
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root)
    for name in args.readonly:
        folder = os.path.join(args.root, name)
        os.makedirs(folder, exist_ok=True)
        for user in ("user", "anonymous"):
            authorizer.override_perm(user, folder, "elr", recursive=True)
    delays = {}
    for item in args.delay:
        verb, seconds = item.split("=")
        delays[verb.upper()] = float(seconds)

    refused = {verb.upper() for verb in args.refuse}

    base = FTPHandler
    if args.implicit_tls:
        from pyftpdlib.handlers import TLS_FTPHandler

        class Implicit(TLS_FTPHandler):
            certfile, keyfile = args.implicit_tls

            def handle(self):
                self.secure_connection(self.get_ssl_context())
                super().handle()

        base = Implicit

    class Handler(base):
        auth_failed_timeout = 0
        banner = ("-ready\r\n more of the banner\r\n220 ready" if args.banner == "multi"
                  else "ready")

        def pre_process_command(self, line, cmd, arg):
            if cmd in delays:
                time.sleep(delays[cmd])
            if cmd in refused:
                logging.debug("<- %s", line)
                self.respond("502 refused")
                return
            return super().pre_process_command(line, cmd, arg)

        def ftp_RNTO(self, path):
            if args.no_rename_over and os.path.exists(path):
                self._rnfr = None
                self.respond("550 will not rename onto an existing name")
                return
            return super().ftp_RNTO(path)

        def ftp_PASV(self, line):
            if not args.dead_pasv:
                return super().ftp_PASV(line)
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
            self.respond("227 Entering passive mode (127,0,0,1,%d,%d)." % (port >> 8, port & 255))

        def ftp_PORT(self, line):
            if args.port_delay:
                time.sleep(args.port_delay)
            if args.port_gate:
                end = time.monotonic() + 30
                while not os.path.exists(args.port_gate) and time.monotonic() < end:
                    time.sleep(0.01)
            return super().ftp_PORT(line)

    if args.listing:
        with open(args.listing, "rb") as f:
            canned = f.read().decode("utf-8", "surrogateescape")

        class CannedFS(AbstractedFS):
            def format_list(self, basedir, listing, ignore_err=True):
                if args.listing_dir and os.path.basename(basedir) != args.listing_dir:
                    yield from super().format_list(basedir, listing, ignore_err)
                    return
                yield canned.encode("utf-8", "surrogateescape")

        Handler.abstracted_fs = CannedFS
    if args.throttle:
        class Slow(ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle
            ac_out_buffer_size = 512

        Handler.dtp_handler = Slow
    if args.pace:
        class Paced(ThrottledDTPHandler):
            write_limit = args.pace

            def _throttle_bandwidth(self, len_chunk, max_speed):
                self._datacount += len_chunk
                if self._datacount < max_speed:
                    return
                self._datacount = 0

                def resume():
                    self.add_channel(events=self.ioloop.WRITE)

                self.del_channel()
                self._cancel_throttler()
                self._throttler = self.ioloop.call_later(args.pause, resume,
                                                         _errback=self.handle_error)

        Handler.dtp_handler = Paced
    if args.slow_send:
        class Dripping(Handler.dtp_handler):
            def send(self, data):
                time.sleep(args.slow_send)
                return super().send(data[:4096])

        Handler.dtp_handler = Dripping
    if args.drop_after or args.slow_send:
        # Data sent by sendfile() would pass by the handlers above.
        Handler.use_sendfile = False
    if args.drop_after:
        base = Handler.dtp_handler

        class Dropping(base):
            def _dropping(self):
                name = self.file_obj.name if self.file_obj is not None else ""
                return "drop" in os.path.basename(name)

            def _drop(self):
                self._resp = ("426 Connection dropped.", logging.warning)
                self.close()

            def handle_read(self):
                super().handle_read()
                if not self._closed and self._dropping() and \
                        self.get_transmitted_bytes() >= args.drop_after:
                    self._drop()

            handle_read_event = handle_read

            def send(self, data):
                if self._dropping():
                    left = args.drop_after - self.get_transmitted_bytes()
                    if left <= 0:
                        self._drop()
                        return 0
                    data = data[:left]
                return super().send(data)

        Handler.dtp_handler = Dropping
    if args.stall_store:
        class Stalled(Handler.dtp_handler):
            def enable_receiving(self, type, cmd):
                super().enable_receiving(type, cmd)
                self.del_channel()

        Handler.dtp_handler = Stalled
    if args.masquerade:
        Handler.masquerade_address = args.masquerade

    Handler.authorizer = authorizer
    server = FTPServer((args.address, args.port), Handler)
    if args.port_file:
        # Written whole, then renamed: a reader never sees half a number.
        with open(args.port_file + ".part", "w") as f:
            f.write(str(server.socket.getsockname()[1]))
        os.rename(args.port_file + ".part", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
