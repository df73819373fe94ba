#!/usr/bin/env python3
"""Draws the input frames of the scheduler's editors and chip boxes, 40 by 40 with round corners
of 10 (nine-grid 10, 10, 10, 10): KPIMGRES/input_box_normal.png (grey border),
input_box_error.png (red border), editdefaultbk_new.png (the chip box's frame, light border) and
dockvideoframe_selected.png (blue border, the chosen chip's frame)."""
import os
import sys

from make_dialog_images import png

SIZE, RADIUS = 40, 10


def frame_pixel(border):
    def pixel(x, y):
        cx = min(max(x, RADIUS), SIZE - 1 - RADIUS)
        cy = min(max(y, RADIUS), SIZE - 1 - RADIUS)
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if d2 > RADIUS * RADIUS:
            return (0, 0, 0, 0)
        if d2 > (RADIUS - 1) ** 2 or x == 0 or y == 0 or x == SIZE - 1 or y == SIZE - 1:
            return border
        return (255, 255, 255, 255)
    return pixel


IMAGES = {
    "input_box_normal.png": (0xD3, 0xD3, 0xD9, 255),
    "input_box_error.png": (0xE0, 0x28, 0x28, 255),
    "editdefaultbk_new.png": (0xE4, 0xE4, 0xED, 255),
    "dockvideoframe_selected.png": (0x0E, 0x71, 0xEB, 255),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    for name, border in IMAGES.items():
        with open(os.path.join(root, "KPIMGRES", name), "wb") as f:
            f.write(png(SIZE, SIZE, frame_pixel(border)))


if __name__ == "__main__":
    main()
