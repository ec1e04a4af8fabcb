#!/usr/bin/env python3
"""The benchmarks' time page: answers GET requests from the end-to-end routes file like
tests/e2e/loopback-server.py, but keeps each connection open for the next request, as a real web
server does, so that the client's kept connection can be timed (and closes it after the answer when
the request says "Connection: close"). Loopback only; ends by itself.

It counts the connections it accepted into --count (one number, rewritten on each), so that a run can
tell whether a client really kept its connection.

--mode says what the time page shows:
  routes     the routes file as it is (a fixed time);
  agreeing   the routes file's page with its time ("dd/mm/yyyy hh:mm:ss") replaced by this machine's
             local time at the moment of answering, the second it is in;
  offset     the same, --offset seconds ahead of the machine's clock (negative: behind);
  silent     accepts each connection, reads what comes and never answers (a hung web server).
--log FILE gets a line for each page written ("<local time> answered <the page's time>") and, when
silent, for each connection accepted and closed by the client ("<local time> accepted|closed <n>").
"""
import argparse
import datetime
import json
import re
import socket
import sys
import threading
import time

PAGE_TIME = re.compile(r"\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2}")


class Log:
    def __init__(self, path):
        self.path, self.lock = path, threading.Lock()

    def write(self, at, what):
        if not self.path:
            return
        stamp = datetime.datetime.fromtimestamp(at).strftime("%Y-%m-%d %H:%M:%S.%f")[:23]
        with self.lock, open(self.path, "a") as out:
            out.write("%s %s\n" % (stamp, what))


class Page:
    """The answers: from the routes file, with the time page's time following the clock unless fixed."""

    def __init__(self, routes, offset, log):
        self.routes, self.offset, self.log = routes, offset, log

    def answer(self, request_line):
        if self.offset is None:
            return answer_for(self.routes, request_line)
        now = time.time()
        shown = datetime.datetime.fromtimestamp(now + self.offset).strftime("%d/%m/%Y %H:%M:%S")
        self.log.write(now, "answered " + shown)
        return answer_for(self.routes, request_line, shown)


def answer_for(routes, request_line, shown=None):
    """shown: the time the page shows instead of its own, if any."""
    parts = request_line.split(" ")
    route = routes.get(parts[1] if len(parts) >= 2 else "")
    if route is None:
        return b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
    body = route.get("body", "")
    if shown is not None:
        body = PAGE_TIME.sub(shown, body)
    body = body.encode(route.get("charset", "utf-8"))
    head = "HTTP/1.1 " + route.get("status", "200 OK") + "\r\n"
    for name, value in route.get("headers", {}).items():
        head += name + ": " + value + "\r\n"
    head += "Content-Length: " + str(len(body)) + "\r\n\r\n"
    return head.encode("latin-1") + body


def serve_silently(conn, number, log):
    """Reads until the client gives up and closes; answers nothing."""
    log.write(time.time(), "accepted %d" % number)
    with conn:
        conn.settimeout(120)
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
    log.write(time.time(), "closed %d" % number)


def serve(conn, page):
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
                conn.sendall(page.answer(head.split(b"\r\n", 1)[0].decode("latin-1")))
                # A client that asked for the close gets it once answered, as from a web server; one that
                # reads until the close would otherwise wait for its own time-out.
                if re.search(rb"^connection:[ \t]*close[ \t]*$", head, re.I | re.M):
                    return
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
    parser.add_argument("--mode", choices=("routes", "agreeing", "offset", "silent"), default="routes")
    parser.add_argument("--offset", type=float, default=0, help="seconds ahead of the clock, in offset mode")
    parser.add_argument("--log", help="the pages written, or the connections held when silent")
    args = parser.parse_args()
    if not args.address.startswith("127."):
        sys.exit("time-server: listens on loopback only")
    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    log = Log(args.log)
    page = Page(routes, {"routes": None, "agreeing": 0, "offset": args.offset}.get(args.mode), log)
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
        if args.mode == "silent":
            threading.Thread(target=serve_silently, args=(conn, accepted, log), daemon=True).start()
        else:
            threading.Thread(target=serve, args=(conn, page), daemon=True).start()


if __name__ == "__main__":
    main()
