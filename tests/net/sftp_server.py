#!/usr/bin/python3
"""An SSH/SFTP server for the SFTP tests (python3-asyncssh), with faults to order.

--auth picks what the server offers: password, kbd1 (keyboard-interactive, one prompt), kbd2
(two prompts, both must be the password), kbd0 (no prompt, accepted), pubpass (publickey and
password). Each authentication attempt is printed ("password USER PASSWORD", "kbd USER
ANSWERS"). The SFTP side serves --root as "/" and adds faults: a listing of a folder named
"hostile" adds entries named "../x", "a/b" and "n<NUL>ul". The other faults hold for a file
whose name, or whose folder's name, starts with their word (so that they reach the temporary
file of an overwrite too): "failread" fails reads past the first 100000 bytes; "full" fails
writes past the first 100000 bytes as a full disk would; "slow" takes 10 ms for every read
and write and 100 ms for every removal; while a progress sampler watches in the --handshake
folder (its file "ack" exists), each such step instead waits until the sampler has looked at
the progress after the step began, so that every state between two steps is seen.
--mode silent accepts TCP and never says anything.
"""
import argparse
import asyncio
import os
import sys
import time

import asyncssh

args = None


def log(text):
    print(text, flush=True)


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return args.auth in ("password", "pubpass")

    def validate_password(self, username, password):
        log(f"password {username} {password}")
        return username == args.user and password == args.password

    def public_key_auth_supported(self):
        return args.auth == "pubpass"

    def validate_public_key(self, username, key):
        log(f"publickey {username}")
        return False

    def kbdint_auth_supported(self):
        return args.auth.startswith("kbd")

    def get_kbdint_challenge(self, username, lang, submethods):
        count = int(args.auth[3:])
        return "", "", "", [("Password: ", False)] * count

    def validate_kbdint_response(self, username, responses):
        log(f"kbd {username} {list(responses)}")
        return username == args.user and all(r == args.password for r in responses)


requests = 0


def write_whole(path, text):
    with open(path + ".part", "w") as out:
        out.write(text)
    os.rename(path + ".part", path)


def slow_step(seconds):
    """Waits for a watching sampler's look at the progress (at most 30 s), else sleeps."""
    global requests
    ack = os.path.join(args.handshake, "ack") if args.handshake else ""
    if not ack or not os.path.exists(ack):
        time.sleep(seconds)
        return
    requests += 1
    write_whole(os.path.join(args.handshake, "request"), str(requests))
    end = time.monotonic() + 30
    while time.monotonic() < end:
        try:
            with open(ack) as f:
                if int(f.read() or 0) >= requests:
                    return
        except (FileNotFoundError, ValueError):
            if not os.path.exists(ack):
                return
        time.sleep(0.001)


def has_fault(path, word):
    path = path.rstrip(b"/")
    folder = os.path.basename(os.path.dirname(path))
    return os.path.basename(path).startswith(word) or folder.startswith(word)


class Sftp(asyncssh.SFTPServer):
    def __init__(self, chan):
        super().__init__(chan, chroot=args.root.encode())

    def listdir(self, path):
        names = super().listdir(path)
        if os.path.basename(path.rstrip(b"/")) == b"hostile":
            attrs = asyncssh.SFTPAttrs(permissions=0o100644, size=1, mtime=1)
            names = list(names) + [asyncssh.SFTPName(name, attrs=attrs)
                                   for name in (b"../x", b"a/b", b"n\0ul")]
        return names

    def open(self, path, pflags, attrs):
        file_obj = super().open(path, pflags, attrs)
        self._paths = getattr(self, "_paths", {})
        self._paths[id(file_obj)] = path
        return file_obj

    def close(self, file_obj):
        getattr(self, "_paths", {}).pop(id(file_obj), None)
        return super().close(file_obj)

    def _fault(self, file_obj, word):
        return has_fault(self._paths.get(id(file_obj), b""), word)

    def read(self, file_obj, offset, size):
        if self._fault(file_obj, b"failread") and offset + size > 100000:
            raise asyncssh.SFTPError(asyncssh.FX_FAILURE, "read failure")
        if self._fault(file_obj, b"slow"):
            slow_step(0.01)
        return super().read(file_obj, offset, size)

    def write(self, file_obj, offset, data):
        if self._fault(file_obj, b"full") and offset + len(data) >= 100000:
            raise asyncssh.SFTPError(asyncssh.FX_FAILURE, "no space left on device")
        if self._fault(file_obj, b"slow"):
            slow_step(0.01)
        return super().write(file_obj, offset, data)

    def remove(self, path):
        if has_fault(path, b"slow"):
            slow_step(0.1)
        return super().remove(path)

    def rmdir(self, path):
        if has_fault(path, b"slow"):
            slow_step(0.1)
        return super().rmdir(path)


async def silent(reader, writer):
    await asyncio.sleep(3600)


async def main():
    if args.mode == "silent":
        server = await asyncio.start_server(silent, "127.0.0.1", args.port)
        log("listening")
        await server.serve_forever()
        return
    key = asyncssh.generate_private_key("ssh-ed25519")
    with open(args.host_key_pub, "w") as out:
        out.write(key.export_public_key().decode())
    await asyncssh.create_server(Server, "127.0.0.1", args.port, server_host_keys=[key],
                                 sftp_factory=Sftp, allow_scp=False)
    log("listening")
    await asyncio.Event().wait()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", default="sftp")
    parser.add_argument("--auth", default="password")
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--root", default=".")
    parser.add_argument("--host-key-pub", default="host_key.pub")
    parser.add_argument("--handshake")
    args = parser.parse_args()
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
