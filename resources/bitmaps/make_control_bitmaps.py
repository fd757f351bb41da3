#!/usr/bin/env python3
"""Draws the built-in control bitmaps of the appearance and writes them with a resource script.

Usage: make_control_bitmaps.py OUTPUT_FOLDER

Every picture is drawn here from simple shapes on the key colour (magenta), which the program
leaves transparent. Grey (128, 128, 128), white and black in the markers, and black in the small
glyphs, are the colours the program replaces with the colour scheme's own.
"""
import os
import struct
import sys

KEY = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
DARK = (64, 64, 64)
GREEN = (0, 128, 0)
LIT_GREEN = (40, 220, 60)
YELLOW = (235, 235, 64)
RED = (230, 40, 40)
BLUE = (0, 0, 255)


class Picture:
    def __init__(self, w, h, fill=KEY):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, l, t, r, b, c):
        for y in range(t, b):
            for x in range(l, r):
                self.dot(x, y, c)

    def frame(self, l, t, r, b, c):
        for x in range(l, r):
            self.dot(x, t, c)
            self.dot(x, b - 1, c)
        for y in range(t, b):
            self.dot(l, y, c)
            self.dot(r - 1, y, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def triangle(self, points, c):
        (ax, ay), (bx, by), (cx, cy) = points
        for y in range(self.h):
            for x in range(self.w):
                d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
                d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
                d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
                neg = d1 < 0 or d2 < 0 or d3 < 0
                pos = d1 > 0 or d2 > 0 or d3 > 0
                if not (neg and pos):
                    self.dot(x, y, c)

    def save(self, path):
        row = (self.w * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.h - 1, -1, -1):
            line = bytearray()
            for (r, g, b) in self.px[y]:
                line += bytes((b, g, r))
            line += b"\0" * (row - self.w * 3)
            data += line
        head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(head + info + data)


def tick(p, x, y, c):
    p.line(x, y + 4, x + 3, y + 7, c)
    p.line(x + 1, y + 4, x + 3, y + 6, c)
    p.line(x + 3, y + 7, x + 9, y, c)
    p.line(x + 3, y + 6, x + 8, y, c)


def check_box(on, mark=BLACK):
    p = Picture(14, 14)
    p.rect(1, 1, 13, 13, WHITE)
    p.frame(1, 1, 13, 13, GREY)
    p.frame(0, 0, 14, 14, DARK)
    if on:
        tick(p, 3, 3, mark)
    return p


def meter(on):
    # Seven-pixel high level strip: 12 segments of 3 pixels with 1 pixel gaps (+1 end).
    p = Picture(49, 7, DARK)
    for i in range(12):
        x = 1 + i * 4
        colour = LIT_GREEN if i < 8 else (YELLOW if i < 10 else RED)
        p.rect(x, 1, x + 3, 6, colour if on else (40, 52, 40))
    return p


def loop_button(on):
    p = Picture(18, 10)
    c = LIT_GREEN if on else GREY
    p.frame(3, 2, 15, 8, c)
    p.frame(4, 3, 14, 7, c)
    p.triangle(((12, 0), (16, 2), (12, 4)), c)
    return p


def marker(kind):
    # An 8 x 8 marker of the header strip: a flag in grey, white and black.
    p = Picture(8, 8)
    p.rect(1, 0, 2, 8, BLACK)
    p.triangle(((2, 0), (7, 2), (2, 4)), WHITE if kind in (104, 105) else GREY)
    p.line(2, 0, 7, 2, BLACK)
    p.line(7, 2, 2, 4, BLACK)
    if kind in (106, 107):
        p.rect(3, 5, 7, 7, GREY)
    return p


def glyph(w, h, seed):
    # Small black glyphs: arrows, bars and notes, varied by seed.
    p = Picture(w, h)
    k = seed % 6
    if k == 0:
        p.triangle(((1, 1), (w - 2, h // 2), (1, h - 2)), BLACK)
    elif k == 1:
        p.triangle(((w - 2, 1), (1, h // 2), (w - 2, h - 2)), BLACK)
    elif k == 2:
        for i in range(0, w - 1, 3):
            p.rect(i, h - 1 - (i * (h - 2)) // max(1, w - 1) - 1, i + 2, h - 1, BLACK)
    elif k == 3:
        p.rect(w // 2 - 1, 1, w // 2 + 1, h - 3, BLACK)
        p.rect(w // 2 - 3, h - 4, w // 2 + 1, h - 1, BLACK)
    elif k == 4:
        p.line(1, 1, w - 2, h - 2, BLACK)
        p.line(w - 2, 1, 1, h - 2, BLACK)
    else:
        p.frame(1, 1, w - 1, h - 1, BLACK)
        p.rect(3, 3, w - 3, h - 3, BLACK)
    return p


def picture(w, h, seed):
    # Small plain pictures in a few colours (blue and dark green turn into the scheme's own).
    p = Picture(w, h)
    colours = [BLUE, GREEN, (200, 120, 40), (90, 90, 90)]
    c = colours[seed % len(colours)]
    p.rect(1, 1, w - 1, h - 1, c)
    p.frame(0, 0, w, h, BLACK)
    p.rect(2, h // 2 - 1, w - 2, h // 2 + 1, WHITE)
    return p


def mask(w, h, seed):
    # Mask pictures: white is transparent, everything else takes the dialog text colour.
    p = Picture(w, h, WHITE)
    p.frame(2, 2, w - 2, h - 2, BLACK)
    for i in range(5 + seed):
        x = 10 + i * (w - 20) // (5 + seed)
        p.rect(x, h // 2 - 10 - (i * 7) % 20, x + 6, h // 2 + 10, BLACK)
    return p


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {}
    key = Picture(16, 12)
    key.frame(0, 0, 16, 12, KEY)
    pictures[223] = key
    pictures[110] = check_box(True)
    pictures[111] = check_box(False)
    for r in (172, 193, 228, 203, 239):
        pictures[r] = check_box(True, BLUE if r in (193, 239) else BLACK)
    pictures[113] = meter(False)
    pictures[114] = meter(True)
    pictures[232] = meter(False)
    pictures[233] = meter(True)
    pictures[143] = loop_button(False)
    pictures[144] = loop_button(True)
    pictures[146] = picture(9, 9, 0)
    pictures[208] = picture(19, 10, 1)
    pictures[201] = picture(9, 10, 2)
    sizes = [(13, 12), (14, 12), (11, 10), (12, 12), (16, 16), (13, 13), (14, 14), (12, 10),
             (15, 12), (11, 11), (16, 14), (13, 10)]
    for i, r in enumerate((179, 183, 118, 184, 200, 238, 137, 122, 185, 153, 186, 180)):
        pictures[r] = picture(*sizes[i], seed=i)
    # The half-speed button's face and its companion; the main window's small gauge, off and on.
    pictures[227] = picture(19, 10, 1)
    pictures[116] = picture(58, 5, 2)
    pictures[117] = picture(58, 5, 3)
    pictures[230] = picture(19, 10, 0)
    for i, r in enumerate((120, 128, 125, 127)):
        pictures[r] = picture(13 + i % 2, 13 + i % 2, seed=i)
    for r in (104, 105, 106, 107):
        pictures[r] = marker(r)
    for i, r in enumerate((234, 235, 224)):
        m = Picture(16, 8)
        m.rect(0, 6, 16, 8, GREY)
        m.triangle(((4 + i * 3, 0), (10 + i * 3, 3), (4 + i * 3, 6)), WHITE)
        m.line(4 + i * 3, 0, 4 + i * 3, 6, BLACK)
        pictures[r] = m
    bsizes = [(7, 7), (9, 9), (11, 11), (13, 13), (17, 17), (9, 7), (10, 10), (12, 12), (14, 14),
              (8, 8), (15, 15), (16, 16)]
    for i, r in enumerate((163, 241, 148, 188, 123, 243, 132, 131, 206, 250, 242, 231)):
        pictures[r] = glyph(*bsizes[i], seed=i)
    pictures[162] = picture(16, 16, 0)
    pictures[240] = picture(16, 16, 1)
    pictures[246] = mask(227, 169, 0)
    pictures[247] = mask(227, 169, 1)
    pictures[248] = mask(214, 130, 2)
    pictures[249] = mask(217, 130, 3)
    lines = ["// Generated by make_control_bitmaps.py: the built-in control bitmaps."]
    for r in sorted(pictures):
        name = "control_%d.bmp" % r
        pictures[r].save(os.path.join(out, name))
        lines.append('%d BITMAP "%s"' % (r, name))
    with open(os.path.join(out, "control_bitmaps.rc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
