#!/usr/bin/env python3
"""A name server that never answers, for the end-to-end runs and the benchmarks: it reads every query
on a loopback address's UDP port 53 (in a network namespace of the caller's own) and replies to none,
as a resolver behind a dead VPN or a firewall that drops DNS looks to the program. It counts the
queries it got in --count and ends by itself after --lifetime seconds.
"""
import argparse
import socket
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--address", default="127.0.0.53")
    ap.add_argument("--ready", required=True, help="created once the socket is bound")
    ap.add_argument("--count", default="", help="the number of queries received so far")
    ap.add_argument("--lifetime", type=float, default=3600)
    o = ap.parse_args()
    if not o.address.startswith("127."):
        raise SystemExit("silent-resolver: loopback addresses only")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((o.address, 53))
    s.settimeout(0.5)
    open(o.ready, "w").close()
    end = time.monotonic() + o.lifetime
    queries = 0
    while time.monotonic() < end:
        try:
            s.recv(512)
        except socket.timeout:
            continue
        queries += 1
        if o.count:
            with open(o.count, "w") as f:
                f.write("%d\n" % queries)


if __name__ == "__main__":
    main()
