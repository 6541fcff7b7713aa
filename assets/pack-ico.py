#!/usr/bin/env python3
"""Packs raw RGBA images into an .ico of uncompressed DIBs with masks, at 32 or 8 bits a pixel,
and PNG files as they are (the form the system expects at 256 pixels).

Usage: pack-ico.py OUT.ico SIZE:BITS:RAWFILE ... SIZE:png:PNGFILE ...
       (RAWFILE holds SIZE*SIZE RGBA bytes)
"""
import struct
import sys


def dib(size, bits, rgba):
    pixels = [tuple(rgba[i:i + 4]) for i in range(0, len(rgba), 4)]
    rows = [pixels[y * size:(y + 1) * size] for y in range(size)][::-1]  # bottom-up
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in rows:
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    if bits == 32:
        xor = b"".join(bytes((b, g, r, a)) for row in rows for (r, g, b, a) in row)
        palette = b""
    else:
        colours = []
        index = {}
        for row in rows:
            for (r, g, b, a) in row:
                key = (r, g, b) if a >= 128 else (0, 0, 0)
                if key not in index:
                    index[key] = len(colours)
                    colours.append(key)
        if len(colours) > 256:
            sys.exit("more than 256 colours for an 8-bit image")
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
        palette += bytes(4 * (256 - len(colours)))
        stride = (size + 3) & ~3
        xor = bytearray()
        for row in rows:
            line = bytearray(stride)
            for x, (r, g, b, a) in enumerate(row):
                line[x] = index[(r, g, b) if a >= 128 else (0, 0, 0)]
            xor += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 256 if bits == 8 else 0, 0)
    return header + palette + bytes(xor) + bytes(mask)


def main():
    out = sys.argv[1]
    entries = []
    for arg in sys.argv[2:]:
        size, bits, path = arg.split(":", 2)
        with open(path, "rb") as f:
            data = f.read()
        if bits == "png":
            entries.append((int(size), 32, data))
        else:
            entries.append((int(size), int(bits), dib(int(size), int(bits), data)))
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for size, bits, data in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(data),
                                 offset + len(body))
        body += data
    with open(out, "wb") as f:
        f.write(directory + body)


main()
