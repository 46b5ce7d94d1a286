#!/usr/bin/python3
"""A scripted HTTP server on 127.0.0.1 for the HTTP client tests.

Every request (head and Content-Length body) is written, byte for byte, to --record (the
file holds the last request). The answer depends on the request path:
  /chunked      the payload of --payload in chunked framing, with an extension and a trailer
  /short        "Content-Length: 100" and 10 bytes, then a close
  /long-line    a header line of 10,000 bytes
  /many-headers 1,000 header lines
  /reset        "Content-Length: 100000", 1,000 bytes, then a reset
  /reset-open   no length, 1,000 bytes, then a reset
  /drop         a reset right after the request head, whatever body follows
  anything else "200 OK" with the body "ok"."""
import argparse
import socket
import struct
import threading


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return data, ""
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    path = head.split(b"\r\n")[0].split(b" ")[1].decode()
    if path == "/drop":
        return head, path
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body, path


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def serve(conn, args):
    request, path = read_request(conn)
    with open(args.record, "wb") as record:
        record.write(request)
    if path == "/drop":
        reset(conn)
        return
    if path == "/chunked":
        payload = open(args.payload, "rb").read()
        out = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        pos, size = 0, 1
        while pos < len(payload):
            piece = payload[pos:pos + size]
            out += b"%x;ext=1\r\n" % len(piece) + piece + b"\r\n"
            pos += len(piece)
            size = size * 3 + 1
        out += b"0\r\nX-Trailer: yes\r\n\r\n"
        # Sent in small pieces, so the framing is cut everywhere.
        for i in range(0, len(out), 7):
            conn.sendall(out[i:i + 7])
    elif path == "/short":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"x" * 10)
    elif path == "/long-line":
        conn.sendall(b"HTTP/1.1 200 OK\r\nX-Long: " + b"a" * 10000 + b"\r\n\r\nok")
    elif path == "/many-headers":
        head = b"".join(b"X-H%d: v\r\n" % i for i in range(1000))
        conn.sendall(b"HTTP/1.1 200 OK\r\n" + head + b"Content-Length: 2\r\n\r\nok")
    elif path == "/reset":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 1000)
        reset(conn)
        return
    elif path == "/reset-open":
        conn.sendall(b"HTTP/1.1 200 OK\r\n\r\n" + b"x" * 1000)
        reset(conn)
        return
    else:
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
    conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--payload", default="/dev/null")
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    main()
