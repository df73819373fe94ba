#!/usr/bin/env python3
"""Draws KPIMGRES/WAITING2.GIF: eight frames of a ring of dots, one dot dark at a time, on a clear
ground."""
import math
import struct
import sys

SIZE = 40
FRAMES = 8
PALETTE = [(255, 255, 255), (0x2D, 0x8C, 0xFF), (0xC8, 0xDC, 0xF5), (0x80, 0x80, 0x80)]


def lzw(pixels, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code, code_size = end + 1, min_code_size + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += code_size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    word = b""
    for p in pixels:
        candidate = word + bytes([p])
        if candidate in table:
            word = candidate
            continue
        emit(table[word])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            next_code, code_size = end + 1, min_code_size + 1
        word = bytes([p])
    emit(table[word])
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def frame(active):
    px = [0] * (SIZE * SIZE)
    for k in range(FRAMES):
        a = 2 * math.pi * k / FRAMES
        cx, cy = SIZE / 2 + 13 * math.cos(a), SIZE / 2 + 13 * math.sin(a)
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= 16:
                    px[y * SIZE + x] = 1 if k == active else 2
    return px


def main(path):
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF1, 0, 0))
    for rgb in PALETTE:
        gif += bytes(rgb)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for i in range(FRAMES):
        # 100 ms; colour 0 is transparent and each frame is cleared to it before the next, so
        # the ring lies on whatever the dialog painted, white or the high-contrast ground.
        gif += b"\x21\xF9\x04\x09" + struct.pack("<H", 10) + b"\x00\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data = lzw(frame(i), 2)
        gif += b"\x02"
        for j in range(0, len(data), 255):
            chunk = data[j:j + 255]
            gif += bytes([len(chunk)]) + chunk
        gif += b"\x00"
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "WAITING2.GIF")
