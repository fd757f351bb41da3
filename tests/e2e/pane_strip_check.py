#!/usr/bin/env python3
"""Checks the docked browser's list-mode buttons on a screenshot of the main window.

pane_strip_check.py PNG OX OY Y1 SPREAD CHECK [OTHERPNG]
OX OY: the client origin on the screen; Y1: the pane strip's top in the client; SPREAD: the
header spread u (the items stand at 4u + 342 + 70i to that + 69).
CHECK is one of:
  words          each of the three buttons shows its word (dark pixels inside its face)
  none           none of the three buttons is drawn (no dark pixels in their places)
  pressed I PNG  button I is drawn otherwise than in PNG (pressed there, up here or the reverse)
  timestretch    the word "Timestretch" stands at x + 26 beside the box (x the fourth item's left)
  box PNG        the box at x + 9 shows another mark than in PNG
Exits 0 when the check holds, else prints what it saw and exits 1.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from arrangement_check import read_png  # noqa: E402


def area(rows, ox, oy, left, top, right, bottom):
    out = []
    for y in range(top, bottom):
        row = rows[oy + y]
        for x in range(left, right):
            out.append(tuple(row[(ox + x) * 3:(ox + x) * 3 + 3]))
    return out


def inside(rows, ox, oy, y1, spread, i):
    left = 4 * spread + 342 + 70 * i
    return area(rows, ox, oy, left + 2, y1 + 2, left + 67, y1 + 15)


def dark(pixels):
    return sum(1 for p in pixels if sum(p) < 300)


def main():
    png, ox, oy, y1, spread, check = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    _, _, rows = read_png(png)
    if check in ("words", "none"):
        ok = True
        for i, word in enumerate(("Single Play", "Percussion", "Notes")):
            n = dark(inside(rows, ox, oy, y1, spread, i))
            print(f"{word}: {n} dark pixels")
            ok = ok and (n >= 15 if check == "words" else n == 0)
        return 0 if ok else 1
    x3 = 4 * spread + 342 + 210
    if check == "timestretch":
        n = dark(area(rows, ox, oy, x3 + 26, y1 + 1, x3 + 90, y1 + 15))
        print(f"Timestretch: {n} dark pixels")
        return 0 if n >= 15 else 1
    if check == "box":
        _, _, before = read_png(sys.argv[7])
        same = area(rows, ox, oy, x3 + 9, y1 + 1, x3 + 23, y1 + 15) == area(before, ox, oy, x3 + 9, y1 + 1, x3 + 23, y1 + 15)
        print(f"the box {'unchanged' if same else 'changed'}")
        return 1 if same else 0
    if check == "pressed":
        i, other = int(sys.argv[7]), sys.argv[8]
        _, _, before = read_png(other)
        same = inside(rows, ox, oy, y1, spread, i) == inside(before, ox, oy, y1, spread, i)
        print(f"button {i} {'unchanged' if same else 'changed'}")
        return 1 if same else 0
    print("unknown check", check)
    return 2


if __name__ == "__main__":
    sys.exit(main())
