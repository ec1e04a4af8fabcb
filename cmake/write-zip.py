#!/usr/bin/env python3
"""Writes the release package's zip with its Chinese names in code page 936 and in UTF-8.

    write-zip.py <zip> <folder> <staged dir>

Every file under the staged dir goes into the zip under <folder>/, deflated. Each entry's name is
stored in code page 936 without the UTF-8 flag (bit 11); the Info-ZIP Unicode Path extra field
(0x7075) beside it carries the UTF-8 name for the unpackers that read it (7-Zip, WinRAR, Bandizip,
Info-ZIP's unzip). Windows' own zip folder (7 to 11) reads no such field and decodes the name in the
system's OEM code page: right on a Chinese Windows (code page 936), garbled on others and with the
UTF-8 beta option on, where the user guide points to those unpackers. Python's zipfile cannot write
such a name, so the headers are written here.
"""
import os
import struct
import sys
import time
import zlib

VERSION_NEEDED = 20  # 2.0: deflate
VERSION_MADE_BY = 20  # 2.0, on MS-DOS (upper byte 0): names in the OEM code page
DEFLATE = 8
UNICODE_PATH = 0x7075
ARCHIVE_ATTRIBUTE = 0x20


def dos_time(seconds):
    t = time.localtime(max(seconds, 315532800))  # the format starts in 1980
    return (t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2,
            (t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday)


def unicode_path_field(name_bytes, utf8_name):
    # Version 1, the CRC-32 of the header's own name (so a renamed entry's stale field is ignored),
    # then the UTF-8 name.
    body = struct.pack("<BI", 1, zlib.crc32(name_bytes)) + utf8_name
    return struct.pack("<HH", UNICODE_PATH, len(body)) + body


def write_zip(zip_path, folder, staged):
    files = []
    for root, dirs, names in os.walk(staged):
        dirs.sort()
        for n in sorted(names):
            full = os.path.join(root, n)
            files.append((folder + "/" + os.path.relpath(full, staged).replace(os.sep, "/"), full))

    central = bytearray()
    with open(zip_path + ".part", "wb") as out:
        for name, full in files:
            with open(full, "rb") as f:
                data = f.read()
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = packer.compress(data) + packer.flush()
            crc = zlib.crc32(data)
            name_bytes = name.encode("cp936")
            extra = unicode_path_field(name_bytes, name.encode("utf-8"))
            mtime, mdate = dos_time(os.stat(full).st_mtime)
            offset = out.tell()
            # Flags 0: no encryption, no data descriptor, and the name is not UTF-8.
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, VERSION_NEEDED, 0, DEFLATE, mtime, mdate, crc,
                                  len(packed), len(data), len(name_bytes), len(extra)))
            out.write(name_bytes + extra + packed)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, VERSION_MADE_BY, VERSION_NEEDED, 0, DEFLATE,
                                   mtime, mdate, crc, len(packed), len(data), len(name_bytes), len(extra), 0, 0, 0,
                                   ARCHIVE_ATTRIBUTE, offset)
            central += name_bytes + extra
        start = out.tell()
        out.write(central)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(files), len(files), len(central), start, 0))
    os.replace(zip_path + ".part", zip_path)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    write_zip(sys.argv[1], sys.argv[2], sys.argv[3])
