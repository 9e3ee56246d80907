#!/usr/bin/env python3
"""Writes the game's GUI sprites to content/textures as PNG: drawn here from simple shapes (no
artwork ships). The output is the same every run."""
import math, pathlib, struct, zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "content" / "textures"


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(max(0, min(255, int(round(c * 255)))) for c in pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    path.write_bytes(png)


def hit_mark(x, y):
    # Four short white strokes around the middle: the mark a hit leaves on the crosshair.
    n = 32
    u, v = (x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1
    on_diagonal = min(abs(u - v), abs(u + v)) < 0.16
    in_ring = 0.3 < max(abs(u), abs(v)) < 0.95
    return (1, 1, 1, 1.0 if on_diagonal and in_ring else 0.0)


def bloody_screen(x, y):
    # Red towards the edges of the screen, clear in the middle.
    u, v = (x + 0.5) / 256 * 2 - 1, (y + 0.5) / 144 * 2 - 1
    r = math.sqrt(u * u + v * v) / math.sqrt(2)
    a = max(0.0, min(1.0, (r - 0.45) / 0.55)) ** 1.5
    return (0.6, 0.0, 0.0, 0.85 * a)


def main():
    TARGET.mkdir(parents=True, exist_ok=True)
    write_png(TARGET / "hitMark.png", 32, 32, hit_mark)
    write_png(TARGET / "bloodyScreen.png", 256, 144, bloody_screen)
    for p in sorted(TARGET.glob("*.png")):
        print(p.name, p.stat().st_size, "bytes")


if __name__ == "__main__":
    main()
