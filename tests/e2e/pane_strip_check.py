#!/usr/bin/env python3
"""Checks the docked browser's list-mode buttons on a screenshot of the main window.

pane_strip_check.py PNG OX OY Y1 SPREAD CHECK [OTHERPNG]
OX OY: the client origin on the screen; Y1: the pane strip's top in the client; SPREAD: the
header spread u (the items stand at 4u + 342 + 70i to that + 69).
CHECK is one of:
  words          each of the three buttons shows its word (dark pixels inside its face)
  pressed I PNG  button I is drawn otherwise than in PNG (pressed there, up here or the reverse)
Exits 0 when the check holds, else prints what it saw and exits 1.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from arrangement_check import read_png  # noqa: E402


def inside(rows, ox, oy, y1, spread, i):
    left = 4 * spread + 342 + 70 * i
    out = []
    for y in range(y1 + 2, y1 + 15):
        row = rows[oy + y]
        for x in range(left + 2, left + 67):
            out.append(tuple(row[(ox + x) * 3:(ox + x) * 3 + 3]))
    return out


def main():
    png, ox, oy, y1, spread, check = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    _, _, rows = read_png(png)
    if check == "words":
        ok = True
        for i, word in enumerate(("Single Play", "Percussion", "Notes")):
            dark = sum(1 for p in inside(rows, ox, oy, y1, spread, i) if sum(p) < 300)
            print(f"{word}: {dark} dark pixels")
            ok = ok and dark >= 15
        return 0 if ok else 1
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
