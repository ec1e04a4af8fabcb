#!/usr/bin/env python3
"""Draws MAINICON: a clock face with a power symbol on it, as a 32-bit icon with alpha.

The picture is drawn from distance functions with 4x4 supersampling per pixel, so each size is
rendered at its own resolution rather than scaled down from a big one; strokes keep a minimum width
in pixels so the 16 px image still reads as a clock with a power sign. Python 3, standard library only.

    python3 make_icon.py mainicon.ico [--preview DIR]

--preview also writes one PNG per size, to look at the images.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128)

RIM = (0x1F, 0x3A, 0x5F)        # navy ring
FACE = (0xFB, 0xF8, 0xEE)       # warm white dial
TICK = (0x1F, 0x3A, 0x5F)
POWER = (0xD3, 0x2F, 0x2F)      # red: the sign means "switch off"


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def shapes(n):
    """The layers, back to front, as (colour, inside(x, y)) in pixel units, centre at (0, 0), y down."""
    outer = n / 2 - max(0.5, n * 0.02)
    rim = max(1.5, n * 0.075)
    face = outer - rim
    stroke = max(1.5, n * 0.085)
    pr = max(3.3, n * 0.24)           # radius of the power sign's broken ring
    gap = math.radians(40)           # half the opening at the top of the ring
    ends = [(pr * math.sin(s * gap), -pr * math.cos(gap)) for s in (-1, 1)]
    bar_top = -(pr + stroke * 0.55)
    bar_bottom = -pr * 0.15

    def in_disk(r):
        return lambda x, y: x * x + y * y <= r * r

    def in_arc(x, y):
        ang = math.atan2(x, -y)       # 0 at the top, clockwise positive
        if abs(ang) >= gap:
            d = abs(math.hypot(x, y) - pr)
        else:
            d = min(math.hypot(x - ex, y - ey) for ex, ey in ends)
        return d <= stroke / 2

    def in_bar(x, y):
        return seg_dist(x, y, 0, bar_top, 0, bar_bottom) <= stroke / 2

    layers = [(RIM, in_disk(outer)), (FACE, in_disk(face))]
    # Hour marks: all twelve where there is room, the quarters only on the small images; even at
    # 16 px those three marks are what says "clock" rather than "power button".
    hours = range(12) if n >= 48 else (0, 3, 6, 9)
    tw = max(1.1, n * 0.03)
    for h in hours:
        if h == 0:
            continue              # the power sign's bar stands at twelve
        a = math.radians(h * 30)
        long_mark = h % 3 == 0
        r1 = face - max(0.4, n * 0.03)
        r0 = r1 - max(1.6, n * 0.09 if long_mark else n * 0.05)
        # The centre falls on a pixel corner, so a 2 px mark fills whole pixels instead of smearing two.
        w = max(2.0, n * 0.042) if long_mark else tw
        ax, ay = r0 * math.sin(a), -r0 * math.cos(a)
        bx, by = r1 * math.sin(a), -r1 * math.cos(a)
        layers.append((TICK, lambda x, y, ax=ax, ay=ay, bx=bx, by=by, w=w: seg_dist(x, y, ax, ay, bx, by) <= w / 2))
    layers.append((POWER, in_arc))
    layers.append((POWER, in_bar))
    return layers


def render(n, ss=4):
    """Returns n*n RGBA tuples, rows top to bottom, straight (not premultiplied) alpha."""
    layers = shapes(n)
    out = []
    for j in range(n):
        for i in range(n):
            # Composite each subsample separately, then average: edges between layers blend correctly.
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied sums
            for sj in range(ss):
                for si in range(ss):
                    x = i + (si + 0.5) / ss - n / 2
                    y = j + (sj + 0.5) / ss - n / 2
                    col = None
                    for c, inside in layers:
                        if inside(x, y):
                            col = c
                    if col is not None:
                        acc[0] += col[0]
                        acc[1] += col[1]
                        acc[2] += col[2]
                        acc[3] += 1
            cov = acc[3] / (ss * ss)
            if cov == 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(cov * 255)))
    return out


def dib(n, px):
    """An icon image: BITMAPINFOHEADER, BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for j in reversed(range(n)):
        rows.append(b"".join(struct.pack("BBBB", b, g, r, a) for r, g, b, a in px[j * n:(j + 1) * n]))
    stride = ((n + 31) // 32) * 4
    mask = []
    for j in reversed(range(n)):
        bits = bytearray(stride)
        for i in range(n):
            if px[j * n + i][3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask.append(bytes(bits))
    return header + b"".join(rows) + b"".join(mask)


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, blobs = [], []
    for n, blob in images:
        entries.append(struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return head + b"".join(entries) + b"".join(blobs)


def png(n, px):
    raw = b"".join(b"\0" + bytes(v for p in px[j * n:(j + 1) * n] for v in p) for j in range(n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--preview"):
        sys.exit(__doc__)
    images = []
    for n in SIZES:
        px = render(n)
        images.append((n, dib(n, px)))
        if len(argv) == 4:
            with open(f"{argv[3]}/mainicon-{n}.png", "wb") as f:
                f.write(png(n, px))
    with open(argv[1], "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main(sys.argv)
