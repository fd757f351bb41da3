#!/usr/bin/env python3
"""Draws the editor's bitmaps of orielsynth and writes them with a resource script.

Usage: make_editor_bitmaps.py OUTPUT_FOLDER

Each bitmap is a 24-bit BMP of the size and frame layout the editor expects: the two page
backgrounds, the knob strips (55 frames of 25 x 25 in five columns of eleven), the switch frames
one below the other, the filter-type grid (plain above, highlighted below), the lamp and the menu
backgrounds. Magenta (255, 0, 255) is left out where the editor copies a bitmap transparently.
"""
import math
import os
import struct
import sys

KEY = (255, 0, 255)
PAGE = (8, 16, 66)
SECTION = (22, 34, 92)
EDGE = (90, 110, 170)
FIELD = (172, 255, 177)
MENU = (200, 210, 235)


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.rows = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.rows[y][x] = c

    def box(self, x, y, w, h, c):
        for yy in range(max(y, 0), min(y + h, self.h)):
            row = self.rows[yy]
            for xx in range(max(x, 0), min(x + w, self.w)):
                row[xx] = c

    def outline(self, x, y, w, h, c):
        for xx in range(x, x + w):
            self.put(xx, y, c)
            self.put(xx, y + h - 1, c)
        for yy in range(y, y + h):
            self.put(x, yy, c)
            self.put(x + w - 1, yy, c)

    def segment(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def write(self, path):
        stride = (self.w * 3 + 3) & ~3
        body = bytearray()
        for row in reversed(self.rows):
            for r, g, b in row:
                body += bytes((b, g, r))
            body += b"\0" * (stride - self.w * 3)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
        head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
        with open(path, "wb") as f:
            f.write(head + info + body)


def page(sections):
    c = Canvas(724, 266, PAGE)
    for x, y, w, h in sections:
        c.box(x, y, w, h, SECTION)
        c.outline(x, y, w, h, EDGE)
    c.box(0, 244, 724, 22, (14, 24, 80))
    return c


MAIN_SECTIONS = [(50, 8, 200, 60), (50, 72, 200, 60), (50, 140, 190, 100), (250, 8, 240, 60),
                 (250, 72, 250, 50), (250, 140, 240, 70), (290, 205, 160, 38), (500, 8, 180, 60),
                 (500, 72, 180, 60), (500, 140, 180, 100)]
SECOND_SECTIONS = [(0, 0, 724, 70), (360, 90, 200, 70)]

# Knob styles: body and pointer colours.
KNOB_STYLES = {221: ((60, 70, 110), (255, 255, 255)), 312: ((80, 40, 40), (255, 220, 120)),
               313: ((40, 80, 50), (200, 255, 200)), 314: ((70, 70, 70), (120, 220, 255))}


def knob_strip(body, pointer):
    c = Canvas(125, 275, KEY)
    for f in range(55):
        ox, oy = (f // 11) * 25, (f % 11) * 25
        for y in range(25):
            for x in range(25):
                d = math.hypot(x - 12, y - 12)
                if d <= 11.5:
                    c.put(ox + x, oy + y, EDGE if d > 10.5 else body)
        # The pointer sweeps 300 degrees from lower left to lower right.
        a = math.radians(240 - 300 * f / 54)
        c.segment(ox + 12, oy + 12, ox + 12 + round(9 * math.cos(a)), oy + 12 - round(9 * math.sin(a)), pointer)
    return c


def frames(w, h, count, colours):
    c = Canvas(w, h * count, PAGE)
    for i in range(count):
        c.box(1, i * h + 1, w - 2, h - 2, colours[i % len(colours)])
        c.outline(0, i * h, w, h, EDGE)
        # a notch per state, so that every frame differs
        c.box(3 + i * 4, i * h + 3, 3, max(h - 6, 1), (255, 255, 255))
    return c


def grid(cells, w, h):
    c = Canvas(w * cells, 2 * h, PAGE)
    for i in range(cells):
        c.box(i * w + 1, 1, w - 2, h - 2, SECTION)
        c.outline(i * w, 0, w, h, EDGE)
        c.box(i * w + 1, h + 1, w - 2, h - 2, (255, 200, 60))
        c.outline(i * w, h, w, h, (255, 255, 255))
    return c


def lamp():
    c = Canvas(7, 14, PAGE)
    c.box(1, 1, 5, 5, (40, 50, 60))
    c.box(1, 8, 5, 5, (255, 60, 40))
    return c


def menu(w, h):
    c = Canvas(w, h, MENU)
    c.outline(0, 0, w, h, EDGE)
    return c


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {
        128: page(MAIN_SECTIONS),
        399: page(SECOND_SECTIONS),
        274: grid(4, 31, 12),
        193: frames(30, 12, 2, [(40, 50, 60), (60, 220, 90)]),
        227: frames(30, 12, 2, [(40, 50, 60), (230, 120, 40)]),
        240: frames(30, 12, 2, [(50, 60, 120), (120, 60, 160)]),
        285: frames(44, 24, 4, [(40, 50, 60), (60, 120, 200), (200, 160, 40), (60, 200, 120)]),
        310: lamp(),
        315: menu(23, 13),
        316: menu(35, 13),
        317: menu(47, 13),
        282: menu(98, 10),
    }
    for number, (body, pointer) in KNOB_STYLES.items():
        pictures[number] = knob_strip(body, pointer)
    lines = []
    for number in sorted(pictures):
        name = "editor_%d.bmp" % number
        pictures[number].write(os.path.join(out, name))
        lines.append('%d BITMAP "%s"' % (number, name))
    with open(os.path.join(out, "editor_bitmaps.rc"), "w") as f:
        f.write("// Drawn by make_editor_bitmaps.py.\n" + "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
