#!/usr/bin/env python3
"""A name server that never answers, for the end-to-end runs and the benchmarks: it reads every query
on a loopback address's UDP port 53 (in a network namespace of the caller's own) and replies to none,
as a resolver behind a dead VPN or a firewall that drops DNS looks to the program. With --answer-a it
answers A queries (127.0.0.1 for every name) and drops the others, as broken home routers and DNS
proxies drop AAAA queries. It counts the queries it got in --count and ends by itself after
--lifetime seconds.
"""
import argparse
import socket
import time


def answer_a(s, query, sender):
    """Answers an A query with one record of 127.0.0.1 for its name; drops any other (False)."""
    at = 12  # the question's name follows the header as length-prefixed labels
    while at < len(query) and query[at] != 0:
        at += 1 + query[at]
    if at + 5 > len(query) or query[at + 1:at + 3] != b"\x00\x01":
        return False
    header = query[:2] + bytes([0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0])
    record = bytes([0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1])
    s.sendto(header + query[12:at + 5] + record, sender)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--address", default="127.0.0.53")
    ap.add_argument("--ready", required=True, help="created once the socket is bound")
    ap.add_argument("--count", default="", help="the number of queries received so far")
    ap.add_argument("--lifetime", type=float, default=3600)
    ap.add_argument("--answer-a", action="store_true", help="answer A queries with 127.0.0.1")
    ap.add_argument("--answer-dropped-after", type=float, default=0,
                    help="with --answer-a: answer the dropped queries at last, with no record, after so "
                         "many seconds (0: never), so that the lookups left waiting end")
    o = ap.parse_args()
    if not o.address.startswith("127."):
        raise SystemExit("silent-resolver: loopback addresses only")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((o.address, 53))
    s.settimeout(0.5)
    open(o.ready, "w").close()
    end = time.monotonic() + o.lifetime
    queries = 0
    late = []  # (when, query, sender) of dropped queries to answer at last
    while time.monotonic() < end:
        while late and late[0][0] <= time.monotonic():
            _, query, sender = late.pop(0)
            s.sendto(query[:2] + bytes([0x81, 0x80]) + query[4:6] + bytes(6) + query[12:], sender)
        try:
            query, sender = s.recvfrom(512)
        except socket.timeout:
            continue
        queries += 1
        if o.answer_a and not answer_a(s, query, sender) and o.answer_dropped_after > 0:
            late.append((time.monotonic() + o.answer_dropped_after, query, sender))
        if o.count:
            with open(o.count, "w") as f:
                f.write("%d\n" % queries)


if __name__ == "__main__":
    main()
