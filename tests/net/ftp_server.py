#!/usr/bin/python3
"""A scripted pyftpdlib server on 127.0.0.1 for the FTP tests.

User "user" with password "pass" (and "anonymous"), rooted at --root. A wrong password is
answered 530 at once. --refuse VERB (repeatable) answers that verb "502 refused"; --banner multi
sends a multi-line greeting."""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--banner", default="single")
    args = parser.parse_args()
    logging.basicConfig(level=logging.DEBUG)

    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "pass", args.root, perm="elradfmwMT")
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

    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
