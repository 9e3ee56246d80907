#!/usr/bin/env python3
"""Writes the placeholder images to content/textures: the crosshair bar, the sniper scope and the two
sides' vehicle paint (content/textures.json lists them by name).
They are drawn here from shapes (no artwork ships). Run it again after changing a shape; the output is
the same every time."""
import math, pathlib, struct, zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "content" / "textures"


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    print(f"{path.name}  {width}x{height}")


def crosshair(x, y):
    # One bar, stretched to each of the four (a bar may be a single pixel thick): plain white.
    return (255, 255, 255, 255)


SCOPE = 512  # height; the image is 1.8 times as wide, as the scope is drawn over the screen
SCOPE_WIDTH = round(1.8 * SCOPE)


def scope(x, y):
    # Black all round a clear round lens, fine cross lines through it and a dot in the middle.
    dx, dy = x - (SCOPE_WIDTH - 1) / 2, y - (SCOPE - 1) / 2
    r = math.hypot(dx, dy) / (SCOPE / 2)
    if r > 0.96:
        return (0, 0, 0, 255)
    if r > 0.90:
        a = int(255 * (r - 0.90) / 0.06)  # the lens edge darkens
        return (0, 0, 0, a)
    line = abs(dx) < 1.0 or abs(dy) < 1.0
    if line or math.hypot(dx, dy) < 3:
        return (0, 0, 0, 230)
    return (0, 0, 0, 0)


def camouflage(base, dark):
    # Blotches of a darker shade on the side's base colour, from a fixed pattern of circles.
    spots = [(9, 7, 6), (25, 20, 7), (6, 26, 5), (28, 4, 4), (17, 14, 3)]

    def pixel(x, y):
        for cx, cy, r in spots:
            if math.hypot(x - cx, y - cy) < r:
                return dark
        return base
    return pixel


def main():
    TARGET.mkdir(parents=True, exist_ok=True)
    png(TARGET / "crosshair.png", 8, 8, crosshair)
    png(TARGET / "scope.png", SCOPE_WIDTH, SCOPE, scope)
    png(TARGET / "vehicle_soldier.png", 32, 32, camouflage((196, 178, 60, 255), (120, 110, 40, 255)))
    png(TARGET / "vehicle_zombie.png", 32, 32, camouflage((150, 40, 40, 255), (80, 20, 20, 255)))


if __name__ == "__main__":
    main()
