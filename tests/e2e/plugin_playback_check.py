#!/usr/bin/env python3
"""Checks what the plug-in song sounded like, in a recording of the sink or in a mixdown.

  plugin_playback_check.py PCM BAR_FRAMES SONG_START BARS [--stopped-in-bar N]

PCM is raw s16le stereo at 44100 Hz. SONG_START is the frame where the song's first bar begins,
or "find" to take it from the first note heard (which lies a quarter bar into the first bar).
The song plays one note a bar, a quarter bar in and half a bar long: A3, E4, A4 and again A3, E4, A4;
its last three bars go through the test effect at level 127 with twice the gain, so they are
heard twice as loud as the first three. The script checks, for every bar the recording holds:

  - an onset within 20 ms of where the bar puts its note and silence before it (a note still
    held from before would sound there),
  - the pitch of the note (the first strong peak of the autocorrelation) within 3 %,
  - the level of bars 4 to 6 against the bars of the same notes, 1 to 3: twice as loud, within
    30 %.

With --stopped-in-bar N the recording ends in bar N (0-based): bars from N on are not checked.
Prints its figures; exits 0 when every check passed, 1 otherwise.
"""
import array
import math
import sys

RATE = 44100
PITCHES = [220.0, 329.63, 440.0, 220.0, 329.63, 440.0]


def load(path):
    data = open(path, "rb").read()
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples[0::2]


def rms(x, a, b):
    a, b = max(a, 0), min(b, len(x))
    if b <= a:
        return 0.0
    return math.sqrt(sum(v * v for v in x[a:b]) / (b - a))


def onset(x, a, b, threshold):
    for i in range(max(a, 0), min(b, len(x))):
        if abs(x[i]) > threshold:
            return i
    return -1


def pitch(x, a, n=4096):
    w = x[a:a + n]
    if len(w) < n:
        return 0.0
    mean = sum(w) / n
    w = [v - mean for v in w]
    lo, hi = RATE // 1500, RATE // 80
    r = [0.0] * (hi + 2)
    for lag in range(lo, hi + 2):
        r[lag] = sum(w[i] * w[i + lag] for i in range(0, n - lag, 2))
    best = max(r[lo:hi + 1])
    for lag in range(lo + 1, hi + 1):
        if r[lag] >= 0.8 * best and r[lag] >= r[lag - 1] and r[lag] >= r[lag + 1]:
            d = r[lag - 1] - 2 * r[lag] + r[lag + 1]
            shift = 0.5 * (r[lag - 1] - r[lag + 1]) / d if d else 0.0
            return RATE / (lag + shift)
    return 0.0


def main():
    args = sys.argv[1:]
    stopped = None
    if "--stopped-in-bar" in args:
        i = args.index("--stopped-in-bar")
        stopped = int(args[i + 1])
        del args[i:i + 2]
    x = load(args[0])
    bar = int(args[1])
    bars = int(args[3])
    loud = max((abs(v) for v in x), default=0)
    print("frames", len(x), "peak", loud)
    if loud < 1000:
        print("FAIL: nothing was heard")
        return 1
    threshold = loud * 0.05
    if args[2] == "find":
        first = onset(x, 0, len(x), threshold)
        start = first - bar // 4
        print("first note at", first, "song start", start)
    else:
        start = int(args[2])
    ok = True
    levels = []
    checked = bars if stopped is None else stopped
    for b in range(checked):
        want = start + b * bar + bar // 4
        quiet = rms(x, want - bar // 4 + 2205, want - 441)
        heard = onset(x, want - 2205, want + 2205, threshold)
        level = rms(x, want + 2205, want + bar // 2 - 2205)
        f = pitch(x, want + 4410)
        levels.append(level)
        err = abs(f - PITCHES[b]) / PITCHES[b]
        print("bar %d: onset %s (want %d), before it %.0f, level %.0f, pitch %.1f Hz (want %.1f)"
              % (b + 1, heard, want, quiet, level, f, PITCHES[b]))
        if heard < 0 or abs(heard - want) > 882:
            print("FAIL: bar %d's note is not where the bar puts it" % (b + 1))
            ok = False
        if quiet > threshold / 4:
            print("FAIL: bar %d sounds before its note" % (b + 1))
            ok = False
        if err > 0.03:
            print("FAIL: bar %d's note is not at its pitch" % (b + 1))
            ok = False
    for b in range(3, checked):
        ratio = levels[b] / levels[b - 3] if levels[b - 3] else 0
        print("bar %d against bar %d: x %.2f (want 2)" % (b + 1, b - 2, ratio))
        if not 1.4 <= ratio <= 2.6:
            print("FAIL: the effect's level curve does not change bar %d as it says" % (b + 1))
            ok = False
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
