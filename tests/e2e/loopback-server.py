#!/usr/bin/env python3
"""A small HTTP server for the end-to-end runs: it answers the program's requests from a routes file
and logs every request it gets, byte for byte. It listens on loopback only and ends by itself.

routes file (JSON): {"/path": {"status": "200 OK", "headers": {...}, "body": "...", "charset": "gbk"}}
A path without a route gets 404 Not Found. Every answer closes its connection.
"""
import argparse
import json
import socket
import sys
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return data
        data += chunk
        if len(data) > 1 << 20:
            return data
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def answer_for(routes, request):
    line = request.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    path = parts[1] if len(parts) >= 2 else ""
    route = routes.get(path)
    if route is None:
        return b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
    body = route.get("body", "").encode(route.get("charset", "utf-8"))
    head = "HTTP/1.1 " + route.get("status", "200 OK") + "\r\n"
    for name, value in route.get("headers", {}).items():
        head += name + ": " + value + "\r\n"
    head += "Content-Length: " + str(len(body)) + "\r\nConnection: close\r\n\r\n"
    return head.encode("latin-1") + body


def serve(conn, routes, log, lock):
    with conn:
        conn.settimeout(10)
        try:
            request = read_request(conn)
        except OSError:
            return
        if not request:
            return
        with lock, open(log, "ab") as out:
            out.write(b"=== %.3f\n" % time.time() + request + b"\n")
        try:
            conn.sendall(answer_for(routes, request))
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--lifetime", type=float, default=1200, help="seconds before it ends by itself")
    parser.add_argument("--ready", help="a file created once the server listens")
    args = parser.parse_args()
    if not args.address.startswith("127."):
        sys.exit("loopback-server: listens on loopback only")
    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    lock = threading.Lock()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.address, args.port))
    listener.listen(16)
    listener.settimeout(1)
    if args.ready:
        open(args.ready, "w").close()
    end = time.time() + args.lifetime
    while time.time() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn, routes, args.log, lock), daemon=True).start()


if __name__ == "__main__":
    main()
