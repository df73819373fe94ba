#!/usr/bin/env python3
"""Draws the small windows' images: ICON/125.ico (16 and 32 pixels), KPIMGRES/popup.png (the
pop-up's bubble: margins 20, 15, 20, 25, the arrow pointing down in the band x 125 to 150) and
KPIMGRES/chat_UserWnd_bk.png (the drop shadow's frame: nine-grid 11, 14, 12, 14)."""
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def icon_pixel(size):
    def pixel(x, y):
        # A blue rounded square with a white calendar bar.
        r = size // 5
        inside = (r <= x < size - r or r <= y < size - r or
                  min((x - r) ** 2 + (y - r) ** 2, (x - (size - 1 - r)) ** 2 + (y - r) ** 2,
                      (x - r) ** 2 + (y - (size - 1 - r)) ** 2,
                      (x - (size - 1 - r)) ** 2 + (y - (size - 1 - r)) ** 2) <= r * r)
        if not inside:
            return (0, 0, 0, 0)
        if size // 4 <= y < size // 4 + max(2, size // 8) and size // 5 <= x < size - size // 5:
            return (255, 255, 255, 255)
        return (0x2D, 0x8C, 0xFF, 255)
    return pixel


def ico(sizes):
    images = [png(s, s, icon_pixel(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


POPUP_W, POPUP_H = 275, 80
BODY_BOTTOM = POPUP_H - 12  # the arrow hangs below the body


def popup_pixel(x, y):
    border, fill, clear = (0xC8, 0xC8, 0xC8, 255), (255, 255, 255, 255), (0, 0, 0, 0)
    if y < BODY_BOTTOM:
        if 4 <= x < POPUP_W - 4 and 4 <= y < BODY_BOTTOM:
            edge = x == 4 or x == POPUP_W - 5 or y == 4 or y == BODY_BOTTOM - 1
            return border if edge else fill
        return clear
    # The arrow: a triangle in the band 125..150, its tip at the bottom centre.
    depth = y - BODY_BOTTOM
    half = 12 - depth
    if half < 0:
        return clear
    if abs(x - 137) < half:
        return fill
    if abs(x - 137) == half:
        return border
    return clear


SHADOW_W, SHADOW_H = 40, 44


def shadow_pixel(x, y):
    # The frame fades from the window's edge (11, 14, 12, 14 pixels in) to nothing outside.
    dist = min(x / 11.0, y / 14.0, (SHADOW_W - 1 - x) / 12.0, (SHADOW_H - 1 - y) / 14.0)
    alpha = int(max(0.0, min(1.0, dist)) ** 2 * 60)
    return (0, 0, 0, alpha)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    with open(os.path.join(root, "ICON", "125.ico"), "wb") as f:
        f.write(ico([16, 32]))
    with open(os.path.join(root, "KPIMGRES", "popup.png"), "wb") as f:
        f.write(png(POPUP_W, POPUP_H, popup_pixel))
    with open(os.path.join(root, "KPIMGRES", "chat_UserWnd_bk.png"), "wb") as f:
        f.write(png(SHADOW_W, SHADOW_H, shadow_pixel))


if __name__ == "__main__":
    main()
