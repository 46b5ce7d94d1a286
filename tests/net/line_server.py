#!/usr/bin/python3
"""A scripted line server on 127.0.0.1 for the connection and command tests.

Each connection first gets the greeting "220 ready\r\n" (unless --mode silent), then:
  --mode lines:  answers each line: "PING" -> "PONG", "PASS ..." -> "230 logged in",
                 "QUIET" -> nothing, "BYE" -> "221 bye" and close, anything else -> "500 ?".
  --mode close:  closes right after the greeting.
  --mode drop:   closes at once, before any greeting.
  --mode late:   closes half a second after the greeting.
  --mode burst:  sends --bytes bytes after the greeting and ends the connection; over TLS
                 with close_notify.
  --mode cut:    the same over TLS, but the connection is cut without close_notify.
--tls CERT KEY speaks TLS from the first byte.
  --mode flood:  sends --bytes bytes after the greeting and keeps the connection open.
  --mode silent: accepts and never sends anything.
  --mode ftp-text: an FTP login whose greeting and replies carry --text (hex-encoded bytes)
                 inside multi-line replies: 220 greeting, USER -> 331, PASS -> 230,
                 SYST -> 215, FEAT -> 211, OPTS -> 200, PWD -> 257 "/", anything else -> 500.
Every received line is written to standard error."""
import argparse
import socket
import ssl
import sys
import threading
import time


def serve(conn, args):
    with conn:
        if args.mode == "drop":
            return
        if args.mode == "silent":
            while conn.recv(4096):
                pass
            return
        if args.mode == "ftp-text":
            serve_ftp_text(conn, bytes.fromhex(args.text))
            return
        conn.sendall(b"220 ready\r\n")
        if args.mode == "close":
            return
        if args.mode == "late":
            time.sleep(0.5)
            return
        if args.mode in ("burst", "cut"):
            conn.sendall(b"x" * args.bytes)
            if args.mode == "burst" and args.tls:
                try:
                    conn.unwrap()
                except (OSError, ValueError):
                    pass
            return
        if args.mode == "flood":
            conn.sendall(b"x" * args.bytes)
            while conn.recv(4096):
                pass
            return
        data = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
            while b"\n" in data:
                line, data = data.split(b"\n", 1)
                line = line.rstrip(b"\r")
                sys.stderr.write(line.decode("utf-8", "replace") + "\n")
                sys.stderr.flush()
                if line == b"PING":
                    conn.sendall(b"PONG\r\n")
                elif line.startswith(b"PASS "):
                    conn.sendall(b"230 logged in\r\n")
                elif line == b"QUIET":
                    pass
                elif line == b"BYE":
                    conn.sendall(b"221 bye\r\n")
                    return
                else:
                    conn.sendall(b"500 ?\r\n")


def serve_ftp_text(conn, text):
    def reply(code, last):
        conn.sendall(code + b"-" + text + b"\r\n" + code + b" " + last + b"\r\n")

    reply(b"220", b"ready")
    answers = {b"USER": (b"331", b"password"), b"PASS": (b"230", b"in"),
               b"SYST": (b"215", b"UNIX"), b"FEAT": (b"211", b"end"),
               b"OPTS": (b"200", b"ok")}
    data = b""
    while True:
        chunk = conn.recv(4096)
        if not chunk:
            return
        data += chunk
        while b"\n" in data:
            line, data = data.split(b"\n", 1)
            verb = line.rstrip(b"\r").split(b" ")[0]
            if verb in answers:
                reply(*answers[verb])
            elif verb == b"PWD":
                reply(b"257", b'"/" is the folder')
            else:
                conn.sendall(b"500 ?\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", default="lines")
    parser.add_argument("--bytes", type=int, default=0)
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--text", default="")
    args = parser.parse_args()
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        if context:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        threading.Thread(target=serve, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    main()
