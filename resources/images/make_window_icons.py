#!/usr/bin/env python3
"""Draws the icons of the program's tool windows and the arrangement view's two cursors from
small pixel art, and writes them as ICO and CUR files.

Run from this folder; the files it writes are committed, so the build does not need Python.
Every icon is a 32 x 32 rounded tile in the program icon's deep blue with a light glyph drawn
from a 16 x 16 picture doubled, so that the set looks like one family. In the pictures "#" is
the glyph colour, "o" its accent colour, "." the tile and " " outside nothing.
"""
import struct

from make_images import ico32, mix, rounded

TILE_TOP = (24, 40, 92)
TILE_BOTTOM = (10, 18, 48)
GLYPH = (236, 240, 250)
# Further colours a picture may use by letter.
EXTRA = {"r": (232, 64, 48), "g": (80, 190, 90), "b": (80, 150, 240)}

# Each picture is 16 x 16; its glyph colours are (glyph, accent).
PICTURES = {
    # 4: a track's window: a note on a staff.
    "track.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        "..........oo....",
        "..........o.o...",
        "..........o..o..",
        "##########o#####",
        "..........o.....",
        "..........o.....",
        "##########o#####",
        "..........o.....",
        "......oooo......",
        "#####oooooo#####",
        "......oooo......",
        "................",
        "################",
        "................",
    ]),
    # 214: the mixer: three faders with their caps.
    "mixer.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "...#....#....#..",
        "...#....#....#..",
        "...#...ooo...#..",
        "...#...ooo...#..",
        "...#....#....#..",
        "..ooo...#....#..",
        "..ooo...#....#..",
        "...#....#...ooo.",
        "...#....#...ooo.",
        "...#....#....#..",
        "...#....#....#..",
        "...#....#....#..",
        "...#....#....#..",
        "................",
        "................",
    ]),
    # 215: the keyboard window: piano keys.
    "keyboard.ico": ((GLYPH, (20, 24, 40)), [
        "................",
        "................",
        "................",
        ".###############",
        ".#o#o###o#o#o###",
        ".#o#o###o#o#o###",
        ".#o#o###o#o#o###",
        ".#o#o###o#o#o###",
        ".#o#o###o#o#o###",
        ".###############",
        ".#.#.#.#.#.#.#.#",
        ".#.#.#.#.#.#.#.#",
        ".###############",
        "................",
        "................",
        "................",
    ]),
    # 216: the pattern editor: a grid of steps, some set.
    "pattern.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        ".oo.##.##.oo.##.",
        ".oo.##.##.oo.##.",
        "................",
        ".##.oo.##.##.oo.",
        ".##.oo.##.##.oo.",
        "................",
        ".oo.##.oo.##.##.",
        ".oo.##.oo.##.##.",
        "................",
        ".##.##.##.oo.##.",
        ".##.##.##.oo.##.",
        "................",
        "................",
        "................",
    ]),
    # 217: the colour scheme editor: swatches of four colours in a frame.
    "colours.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        "..############..",
        "..#..........#..",
        "..#.rrr..ooo.#..",
        "..#.rrr..ooo.#..",
        "..#.rrr..ooo.#..",
        "..#..........#..",
        "..#.ggg..bbb.#..",
        "..#.ggg..bbb.#..",
        "..#.ggg..bbb.#..",
        "..#..........#..",
        "..############..",
        "................",
        "................",
        "................",
    ]),
    # 218: the wave editor: a waveform across the middle.
    "wave.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        "......#.........",
        "......#.....#...",
        "...#..##....#...",
        "...#..##...##...",
        "..##.###...##.#.",
        "oooooooooooooooo",
        "..##.###.####.#.",
        "...#..##..###...",
        "...#..#....##...",
        "......#.....#...",
        "......#.........",
        "................",
        "................",
        "................",
    ]),
    # 219: audio recording: a red dot in a ring.
    "record.ico": ((GLYPH, (232, 64, 48)), [
        "................",
        "................",
        ".....######.....",
        "....#......#....",
        "...#..oooo..#...",
        "..#..oooooo..#..",
        "..#.oooooooo.#..",
        "..#.oooooooo.#..",
        "..#.oooooooo.#..",
        "..#.oooooooo.#..",
        "..#..oooooo..#..",
        "...#..oooo..#...",
        "....#......#....",
        ".....######.....",
        "................",
        "................",
    ]),
    # 220: a cutoff track's window: a low-pass filter curve.
    "cutoff.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        "................",
        "................",
        "oooooooooo......",
        "..........o.....",
        "...........o....",
        "............o...",
        "............o...",
        ".............o..",
        ".............o..",
        "..............o.",
        "..............o.",
        "################",
        "................",
        "................",
    ]),
    # 221: a plug-in: a jack plug.
    "plugin.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        "....#....#......",
        "....#....#......",
        "....#....#......",
        "..##########....",
        "..#oooooooo#....",
        "..#oooooooo#....",
        "..#oooooooo#....",
        "...#oooooo#.....",
        "....#oooo#......",
        "......##........",
        "......##........",
        "......####......",
        ".........##.....",
        "................",
    ]),
    # 238: an effect track's window: a knob with its pointer.
    "effect.ico": ((GLYPH, (255, 196, 64)), [
        "................",
        "................",
        "......####......",
        "....##....##....",
        "...#........#...",
        "...#...oo...#...",
        "..#...ooo....#..",
        "..#..ooo.....#..",
        "..#.ooo......#..",
        "..#..........#..",
        "...#........#...",
        "...#........#...",
        "....##....##....",
        "......####......",
        "................",
        "................",
    ]),
}

# The arrangement view's track-details band: 226 shows the details (an arrow away from the band),
# 227 hides them (an arrow back to it). "#" is drawn black and gets a white outline; the hot spot
# is the middle of the band's bar.
CURSORS = {
    "details_show.cur": ((1, 6), [
        "                ",
        " #              ",
        " #              ",
        " #       #      ",
        " #       ##     ",
        " #       ###    ",
        " # ##########   ",
        " # ##########   ",
        " #       ###    ",
        " #       ##     ",
        " #       #      ",
        " #              ",
        " #              ",
        "                ",
        "                ",
        "                ",
    ]),
    "details_hide.cur": ((14, 6), [
        "                ",
        "              # ",
        "              # ",
        "      #       # ",
        "     ##       # ",
        "    ###       # ",
        "   ########## # ",
        "   ########## # ",
        "    ###       # ",
        "     ##       # ",
        "      #       # ",
        "              # ",
        "              # ",
        "                ",
        "                ",
        "                ",
    ]),
}


def check(picture, name):
    if len(picture) != 16 or any(len(row) != 16 for row in picture):
        raise SystemExit(f"{name}: the picture must be 16 x 16")


def icon_pixel(colours, picture):
    glyph, accent = colours

    def pixel(x, y):
        if not rounded(x, y, 32, 6):
            return (0, 0, 0, 0)
        c = picture[y // 2][x // 2]
        if c == "#":
            return glyph + (255,)
        if c == "o":
            return accent + (255,)
        if c in EXTRA:
            return EXTRA[c] + (255,)
        return mix(TILE_TOP, TILE_BOTTOM, y / 31) + (255,)

    return pixel


def cursor_pixel(picture):
    def black(x, y):
        return 0 <= x < 32 and 0 <= y < 32 and picture[y // 2][x // 2] == "#"

    def pixel(x, y):
        if black(x, y):
            return (0, 0, 0, 255)
        if any(black(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
            return (255, 255, 255, 255)
        return (0, 0, 0, 0)

    return pixel


def write_cursor(path, pixel, hotspot):
    """A cursor file: an icon file of type 2 whose entry holds the hot spot."""
    ico32(path, 32, pixel)
    with open(path, "r+b") as f:
        f.seek(2)
        f.write(struct.pack("<H", 2))
        f.seek(6 + 4)
        f.write(struct.pack("<HH", hotspot[0], hotspot[1]))


if __name__ == "__main__":
    for name, (colours, picture) in PICTURES.items():
        check(picture, name)
        ico32(name, 32, icon_pixel(colours, picture))
    for name, ((hx, hy), picture) in CURSORS.items():
        check(picture, name)
        write_cursor(name, cursor_pixel(picture), (hx * 2 + 1, hy * 2 + 1))
