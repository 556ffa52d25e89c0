#!/usr/bin/env python3
"""Checks the pictures `pelmora -renderSnapshots DIR` wrote: one PNG file for every screen, which decodes
and shows something drawn rather than one flat colour. Only Python's standard library: CI's program
build holds no image tools."""
import struct
import sys
import zlib
from pathlib import Path

# In the order they are written: the seven sections of the main window, then the other views.
SCREENS = [
    "processes.png", "projects.png", "suggestions.png", "history.png", "stats.png", "rules.png",
    "activity.png", "menubar.png", "newrule.png", "newrule-agents.png", "settings.png", "selection.png",
]
# Text alone, antialiased, gives dozens; a flat or nearly flat picture a handful.
LEAST_COLOURS = 16


def pixels(data):
    """Width, height, bytes per pixel and, as they are decoded, the rows of pixel bytes of an 8-bit RGB
    or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, compressed = 8, None, bytearray()
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise ValueError("no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unexpected form: depth {depth}, colour type {colour}, interlace {interlace}")
    step = 3 if colour == 2 else 4
    stride = width * step
    raw = zlib.decompress(bytes(compressed))
    if len(raw) != height * (stride + 1):
        raise ValueError("cut short")
    return width, height, step, unfiltered(raw, height, stride, step)


def unfiltered(raw, height, stride, step):
    prior = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(step, stride):
                row[i] = (row[i] + row[i - step]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, prior))
        elif kind == 3:
            for i in range(stride):
                left = row[i - step] if i >= step else 0
                row[i] = (row[i] + ((left + prior[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - step] if i >= step else 0
                b = prior[i]
                c = prior[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise ValueError(f"unknown filter {kind}")
        yield row
        prior = row


def problem(file):
    """What is wrong with one screen's picture; None when it is fine."""
    if not file.is_file():
        return "missing"
    try:
        width, height, step, rows = pixels(file.read_bytes())
        colours = set()
        for row in rows:
            colours.update(bytes(row[i:i + step]) for i in range(0, len(row), step))
            if len(colours) >= LEAST_COLOURS:
                return None
    except (ValueError, zlib.error, struct.error) as error:
        return f"unreadable: {error}"
    return f"blank: {len(colours)} colours in {width}×{height}"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check-snapshots.py FOLDER")
    folder = Path(sys.argv[1])
    failed = False
    for name in SCREENS:
        found = problem(folder / name)
        print(f"  {name}: {found or 'drawn'}")
        failed = failed or found is not None
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
