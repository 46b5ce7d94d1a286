#!/usr/bin/python3
"""A scripted pyftpdlib server on 127.0.0.1 for the FTP tests.

User "user" with password "pass" (and "anonymous"), rooted at --root. A wrong password is
answered 530 at once. --refuse VERB (repeatable) answers that verb "502 refused"; --banner multi
sends a multi-line greeting. --listing FILE answers every LIST with the bytes of FILE (with
--listing-dir NAME only a LIST of a folder of that name).
--throttle N sends data at N bytes a second. --pace N sends data N bytes at a time, --pause
seconds apart (0.2 by default). --masquerade ADDR names ADDR in PASV replies.
--address ADDR listens there (default 127.0.0.1). --port-delay S waits S seconds before
connecting back after PORT. --login NAME:PASSWORD (repeatable) adds another user."""
import argparse
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
import time

from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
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
    parser.add_argument("--login", action="append", default=[])
    args = parser.parse_args()
    logging.basicConfig(level=logging.DEBUG)

    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "pass", args.root, perm="elradfmwMT")
    for login in args.login:
        name, password = login.split(":", 1)
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root)

    refused = {verb.upper() for verb in args.refuse}

    class Handler(FTPHandler):
        auth_failed_timeout = 0
        banner = ("-ready\r\n more of the banner\r\n220 ready" if args.banner == "multi"
                  else "ready")

        def pre_process_command(self, line, cmd, arg):
            if cmd in refused:
                logging.debug("<- %s", line)
                self.respond("502 refused")
                return
            return super().pre_process_command(line, cmd, arg)

        def ftp_PORT(self, line):
            if args.port_delay:
                time.sleep(args.port_delay)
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
    if args.masquerade:
        Handler.masquerade_address = args.masquerade

    Handler.authorizer = authorizer
    server = FTPServer((args.address, args.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
