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


def hp_line(x, y):
    # The name tag's health bar: plain white, tinted by the drawing colour.
    return (1, 1, 1, 1)


# Rank tiers of ten levels each: bronze, silver, gold, jade, ruby.
RANK_TIERS = [(0.72, 0.45, 0.2), (0.75, 0.78, 0.82), (0.95, 0.78, 0.2), (0.3, 0.8, 0.55), (0.85, 0.2, 0.3)]


def rank_icon(level):
    # A round badge in the colour of its tier with one to five chevrons; the upper half of a tier adds
    # a ring, so every level of 1..50 has a picture of its own.
    tier, step = (level - 1) // 10, (level - 1) % 10
    chevrons, ring = step % 5 + 1, step >= 5
    colour = RANK_TIERS[tier]
    n = 48

    def pixel(x, y):
        u, v = (x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1
        r = math.hypot(u, v)
        if r > 0.96:
            return (0, 0, 0, 0)
        if r > 0.84 or (ring and 0.7 < r < 0.76):
            return colour + (1,)
        # Chevrons stacked from the bottom up, each a shallow "^" of width 0.9.
        for i in range(chevrons):
            centre = 0.45 - i * 0.2
            if abs(u) < 0.45 and abs(v - (centre + abs(u) * 0.5)) < 0.055:
                return colour + (1,)
        return (0.12, 0.13, 0.16, 0.9)

    return pixel


def main():
    TARGET.mkdir(parents=True, exist_ok=True)
    write_png(TARGET / "hitMark.png", 32, 32, hit_mark)
    write_png(TARGET / "bloodyScreen.png", 256, 144, bloody_screen)
    write_png(TARGET / "hpLine.png", 8, 4, hp_line)
    (TARGET / "icons").mkdir(exist_ok=True)
    for level in range(1, 51):
        write_png(TARGET / "icons" / f"{level}.png", 48, 48, rank_icon(level))
    for p in sorted(TARGET.glob("*.png")):
        print(p.name, p.stat().st_size, "bytes")
    print(len(list((TARGET / "icons").glob("*.png"))), "rank icons,",
          sum(p.stat().st_size for p in (TARGET / "icons").glob("*.png")), "bytes")


if __name__ == "__main__":
    main()
