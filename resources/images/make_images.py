#!/usr/bin/env python3
"""Draws the program's own icons and message pictures and writes them as ICO and BMP files.

Run from this folder; the files it writes are committed, so the build does not need Python.
Magenta (255, 0, 255) is the transparent colour of the pictures.
"""
import math
import struct

KEY = (255, 0, 255)


def bmp24(path, w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - w * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def ico32(path, size, pixel):
    xor = bytearray()
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        bits = 0
        mrow = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = pixel(x, y)
            xor += bytes((b, g, r, a))
            if a == 0:
                mrow[x // 8] |= 0x80 >> (x % 8)
        mask += mrow
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(head + entry + image)


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def rounded(x, y, size, radius):
    cx = min(max(x, radius), size - 1 - radius)
    cy = min(max(y, radius), size - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def program_icon(x, y):
    # A deep blue tile with four level bars in warm colours.
    if not rounded(x, y, 32, 6):
        return (0, 0, 0, 0)
    base = mix((24, 40, 92), (10, 18, 48), y / 31)
    bars = [(5, 11, 20), (12, 18, 8), (19, 25, 14), (26, 29, 24)]
    for left, right, top in bars:
        if left <= x < right and top <= y < 27:
            return mix((255, 196, 64), (232, 88, 32), (y - top) / max(1, 27 - top)) + (255,)
    return base + (255,)


def playlist_icon(x, y):
    # A light page with list lines and a green play triangle.
    if not (3 <= x < 29 and 2 <= y < 30):
        return (0, 0, 0, 0)
    if x in (3, 28) or y in (2, 29):
        return (60, 60, 70, 255)
    if 7 <= x < 15 and abs(y - 10) <= (15 - x) // 2:
        return (40, 160, 60, 255)
    for line in (9, 15, 21, 25):
        if y == line and 16 <= x < 26:
            return (90, 90, 120, 255)
        if y == line and line > 12 and 7 <= x < 14:
            return (90, 90, 120, 255)
    return (246, 246, 238, 255)


def sc_about(x, y):
    # A waveform over a soft band, 280 x 56: the sequencer's sound.
    w, h = 280, 56
    mid = h / 2
    env = math.sin(math.pi * x / w)
    wave = mid + (h * 0.4) * env * math.sin(x / 5.0) * math.cos(x / 23.0)
    if abs(y - wave) < 1.6:
        return (32, 64, 160)
    if 10 <= y < h - 10 and abs(y - mid) < abs(wave - mid):
        return mix((120, 160, 230), (200, 220, 250), abs(y - mid) / (h / 2))
    return KEY


def tc_about(x, y):
    # A small arrangement of tracks by bars, 280 x 56: coloured runs on a grid.
    w, h = 280, 56
    row, col = y // 8, x // 20
    if y % 8 == 7 or x % 20 == 19:
        return (150, 150, 160) if (y % 8 == 7) else KEY
    runs = {0: (0, 6), 1: (2, 9), 2: (4, 14), 3: (1, 3), 4: (7, 12), 5: (10, 14), 6: (5, 8)}
    start, end = runs.get(row, (0, 0))
    if start <= col < end:
        palette = [(230, 120, 60), (80, 170, 90), (70, 120, 210), (200, 80, 160),
                   (220, 190, 60), (90, 190, 200), (160, 110, 220)]
        return palette[row % len(palette)]
    return KEY


if __name__ == "__main__":
    ico32("program.ico", 32, program_icon)
    ico32("playlist.ico", 32, playlist_icon)
    bmp24("sc_about.bmp", 280, 56, sc_about)
    bmp24("tc_about.bmp", 280, 56, tc_about)
