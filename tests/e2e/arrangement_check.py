#!/usr/bin/env python3
"""Checks a screenshot of the main window against the layout the program logged.

arrangement_check.py PNG "layout GL GT BW RH HH VB SR HT S at X Y" CHECK [ARG]
CHECK is one of:
  example FIRSTBAR    the example song's sounds where the song has them, the first column FIRSTBAR
  forty FIRSTTRACK    the forty-track song's sounds, the top row showing FIRSTTRACK
  same OTHERPNG       the time display shows the same pixels in both screenshots
  marker -            prints the column of the play marker
Exits 0 when every cell matches, else prints the cells that did not and exits 1.
"""
import struct
import sys
import zlib

BLUE = (112, 112, 192)


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "8-bit RGB expected"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 0:  # no filter: the row as it is (our screenshots' rows all are)
            rows.append(bytes(line))
            prev = line
            continue
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


class Shot:
    def __init__(self, path, layout):
        self.width, self.height, self.rows = read_png(path)
        words = layout.split()
        (self.gl, self.gt, self.bw, self.rh, self.hh, self.vb, self.sr, self.ht, self.spread) = map(int, words[1:10])
        self.ox, self.oy = int(words[11]), int(words[12])

    def pixel(self, x, y):
        x, y = x + self.ox, y + self.oy
        row = self.rows[y]
        return tuple(row[x * 3:x * 3 + 3])

    def cell(self, column, row):
        return self.pixel(self.gl + column * self.bw + self.bw // 2, self.gt + row * self.rh + self.hh // 2)

    def dark_pixels(self, left, right, row):
        top = self.gt + row * self.rh
        return sum(1 for y in range(top, top + self.hh) for x in range(left, right)
                   if sum(self.pixel(x, y)) < 200)


def check_cells(shot, expected):
    wrong = [(c, r, want, shot.cell(c, r)) for (c, r), want in expected.items() if (shot.cell(c, r) == BLUE) != want]
    for c, r, want, got in wrong[:20]:
        print("column %d row %d: %s expected, %s found" % (c, r, "a sound" if want else "no sound", got))
    return not wrong


def main():
    shot = Shot(sys.argv[1], sys.argv[2])
    check, arg = sys.argv[3], sys.argv[4]
    ok = True
    if check == "example":
        first = int(arg)
        # Rows 1 Kick (bars 0..7), 2 Snare (bars 2..7), 4 Bass Line (bars 4..7).
        plays = {1: range(0, 8), 2: range(2, 8), 4: range(4, 8)}
        expected = {}
        for row, bars in plays.items():
            for column in range(min(shot.vb, 12)):
                expected[(column, row)] = (first + column) in bars
        ok = check_cells(shot, expected)
        # The names stand in the track list (Kick, Snare, Bass Line), nothing in the unused rows.
        name_left, name_right = 65, 160
        for row in (1, 2, 4):
            if shot.dark_pixels(name_left, name_right, row) < 10:
                print("no name in row %d" % row)
                ok = False
        if shot.dark_pixels(name_left, name_right, 7) != 0:
            print("text in the unused row 7")
            ok = False
    elif check == "forty":
        first = int(arg)
        expected = {}
        for row in range(shot.sr):
            track = first + row
            if track % 10 == 0 and track < 40:
                continue
            for column in range(min(shot.vb, 64)):
                expected[(column, row)] = track < 40 and (column + track) % 5 != 0
        if not expected:
            print("no rows to check")
            ok = False
        ok = check_cells(shot, expected) and ok
        for row in range(shot.sr):
            track = first + row
            dark = shot.dark_pixels(65, 160, row)
            if track < 40 and track % 10 and dark < 10:
                print("no name in row %d" % row)
                ok = False
            if track >= 40 and dark:
                print("a name in row %d, where no track is in use" % row)
                ok = False
    elif check == "marker":
        # Prints the column of the play marker: the black outline of its triangle in the header.
        y = shot.ht + 5
        for column in range(shot.vb):
            x0 = shot.gl + column * shot.bw + 2
            if sum(shot.pixel(x0 + 1, y)) < 150:
                print(column)
                sys.exit(0)
        print(-1)
        sys.exit(1)
    elif check == "same":
        other = Shot(arg, sys.argv[2])
        s = shot.spread
        box = [(x, y) for x in range(13 * s + 282, 13 * s + 318) for y in range(30, 45)]
        changed = sum(1 for x, y in box if shot.pixel(x, y) != other.pixel(x, y))
        print("%d pixels of the time display changed" % changed)
        ok = changed == 0
    else:
        print("unknown check " + check)
        ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
