#!/usr/bin/env python3
"""Writes the placeholder images to content/textures: the crosshair bar, the sniper scope, the lobby's
loadout slots (three slot frames, a lock badge and one icon per weapon) and the two sides' vehicle paint
(content/textures.json lists the textures by name).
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


SLOT = 96


def slot(fill, border):
    def pixel(x, y):
        edge = min(x, y, SLOT - 1 - x, SLOT - 1 - y)
        return border if edge < 4 else fill
    return pixel


def lock(x, y):
    # A padlock: a shackle ring over a body, on nothing.
    cx = 15.5
    body = 4 <= x <= 27 and 14 <= y <= 29
    r = math.hypot(x - cx, y - 13)
    shackle = y <= 14 and 6.5 <= r <= 10
    if body:
        keyhole = math.hypot(x - cx, y - 20) < 2.5 or (abs(x - cx) < 1 and 20 <= y <= 25)
        return (30, 30, 30, 255) if keyhole else (235, 200, 60, 255)
    if shackle:
        return (210, 210, 215, 255)
    return (0, 0, 0, 0)


# Each weapon's outline as boxes (x0, y0, x1, y1) on a 64 x 32 icon: barrel, body, grip, stock, extras.
ICONS = {
    "icon_m4": [(6, 11, 58, 15), (18, 9, 44, 18), (30, 18, 35, 27), (4, 12, 18, 19), (36, 18, 40, 24)],
    "icon_mp5": [(14, 12, 52, 15), (20, 10, 42, 18), (30, 18, 34, 26), (12, 12, 20, 17), (38, 18, 41, 25)],
    "icon_sniper": [(2, 13, 62, 15), (16, 11, 40, 18), (26, 6, 42, 10), (28, 18, 32, 26), (2, 12, 16, 20)],
    "icon_pistol": [(20, 10, 46, 16), (22, 16, 30, 28)],
    "icon_shotgun": [(8, 11, 60, 15), (20, 15, 44, 18), (4, 12, 22, 20), (28, 18, 32, 25)],
    "icon_grenadelauncher": [(10, 9, 52, 19), (4, 11, 14, 21), (26, 19, 31, 28), (52, 11, 58, 17)],
    "icon_knife": [(8, 14, 40, 18), (40, 12, 56, 20), (38, 11, 41, 21)],
}


def icon(boxes):
    def pixel(x, y):
        inside = any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in boxes)
        return (225, 228, 232, 255) if inside else (0, 0, 0, 0)
    return pixel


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
    png(TARGET / "slot_selected.png", SLOT, SLOT, slot((34, 74, 52, 255), (90, 200, 120, 255)))
    png(TARGET / "slot_unselected.png", SLOT, SLOT, slot((40, 43, 50, 255), (92, 96, 106, 255)))
    png(TARGET / "slot_locked.png", SLOT, SLOT, slot((26, 26, 30, 255), (110, 48, 44, 255)))
    png(TARGET / "lock.png", 32, 32, lock)
    for name, boxes in ICONS.items():
        png(TARGET / f"{name}.png", 64, 32, icon(boxes))
    png(TARGET / "vehicle_soldier.png", 32, 32, camouflage((196, 178, 60, 255), (120, 110, 40, 255)))
    png(TARGET / "vehicle_zombie.png", 32, 32, camouflage((150, 40, 40, 255), (80, 20, 20, 255)))


if __name__ == "__main__":
    main()
