#!/usr/bin/env python3
"""Writes the entry decoder's seeds: one small script text, stored and compressed by each ZIP method,
behind the target's 8-byte header (method and CRC flag, declared size, CRC-32)."""
import bz2
import lzma
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "archive_entry.txt"), "rb") as f:
    text = f.read() * 3


def deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
    return compressor.compress(data) + compressor.flush()


def zip_lzma(data):
    lc, lp, pb, dict_size = 3, 0, 2, 1 << 16
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}])
    properties = struct.pack("<BI", (pb * 5 + lp) * 9 + lc, dict_size)
    return struct.pack("<BBH", 9, 20, len(properties)) + properties + raw


methods = {"stored": (0, lambda d: d), "deflate": (1, deflate), "bzip2": (2, bz2.compress),
           "lzma": (3, zip_lzma)}
out = os.path.join(here, "fuzz_entry_decoder")
os.makedirs(out, exist_ok=True)
for name, (selector, compress) in methods.items():
    header = bytes([selector | 4]) + struct.pack("<I", len(text))[:3] + struct.pack("<I", zlib.crc32(text))
    with open(os.path.join(out, name + ".bin"), "wb") as f:
        f.write(header + compress(text))
