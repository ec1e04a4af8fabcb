#!/usr/bin/env python3
"""The benchmarks' time page: answers GET requests from the end-to-end routes file like
tests/e2e/loopback-server.py, but keeps each connection open for the next request, as a real web
server does, so that the client's kept connection can be timed. Loopback only; ends by itself.

It counts the connections it accepted into --count (one number, rewritten on each), so that a run can
tell whether a client really kept its connection.
"""
import argparse
import json
import socket
import sys
import threading
import time


def answer_for(routes, request_line):
    parts = request_line.split(" ")
    route = routes.get(parts[1] if len(parts) >= 2 else "")
    if route is None:
        return b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
    body = route.get("body", "").encode(route.get("charset", "utf-8"))
    head = "HTTP/1.1 " + route.get("status", "200 OK") + "\r\n"
    for name, value in route.get("headers", {}).items():
        head += name + ": " + value + "\r\n"
    head += "Content-Length: " + str(len(body)) + "\r\n\r\n"
    return head.encode("latin-1") + body


def serve(conn, routes):
    with conn:
        conn.settimeout(30)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        data = b""
        try:
            while True:
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(4096)
                    if not chunk or len(data) > 1 << 20:
                        return
                    data += chunk
                head, _, data = data.partition(b"\r\n\r\n")
                # GET only: the requests here carry no body.
                conn.sendall(answer_for(routes, head.split(b"\r\n", 1)[0].decode("latin-1")))
        except OSError:
            return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--count", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--lifetime", type=float, default=900, help="seconds before it ends by itself")
    parser.add_argument("--ready", help="a file created once the server listens")
    args = parser.parse_args()
    if not args.address.startswith("127."):
        sys.exit("time-server: listens on loopback only")
    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.address, args.port))
    listener.listen(64)
    listener.settimeout(1)
    if args.ready:
        open(args.ready, "w").close()
    accepted = 0
    end = time.time() + args.lifetime
    while time.time() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        accepted += 1
        with open(args.count, "w") as out:
            out.write("%d\n" % accepted)
        threading.Thread(target=serve, args=(conn, routes), daemon=True).start()


if __name__ == "__main__":
    main()
