#!/usr/bin/env python3
"""Checks the plug-in song heard without its effect, and with it.

  plugin_song_bars_check.py PLUGIN_PLAYBACK_CHECK BAR_FRAMES WITHOUT.pcm [WITH.pcm]

WITHOUT.pcm is the song played where its effect does not run (missing here, or bypassed after a
fault), WITH.pcm the song where it runs; both are stopped in the song's sixth bar. In each,
every bar before it is checked as the plug-in playback check does: its note where the bar puts
it, at its pitch, silence before it, and no gap inside it. With both recordings, each bar's
level is compared between them: bars 1 to 3 play the instrument alone in both (as loud), bars 4
and 5 go through the effect, which doubles them where it runs (twice as loud). Comparing a bar
with the same bar keeps the instrument's own changes from bar to bar out of the figures. Exits 0
when every check passed.
"""
import importlib.util
import sys

BARS = 5
# A note may pass through zero, never stay there: 10 ms of silence inside it is a gap.
GAP_FRAMES = 441


def longest_quiet(x, a, b):
    """The longest run of frames within [a, b) whose left sample is below 30 in magnitude."""
    longest = run = 0
    for i in range(max(a, 0), min(b, len(x))):
        run = run + 1 if abs(x[i]) < 30 else 0
        longest = max(longest, run)
    return longest


def bars_of(check, path, bar):
    """The levels of the bars, or None when a note is missing or wrong."""
    x = check.load(path)
    loud = max((abs(v) for v in x), default=0)
    print(path, "frames", len(x), "peak", loud)
    if loud < 1000:
        print("FAIL: nothing was heard")
        return None
    threshold = loud * 0.05
    start = check.onset(x, 0, len(x), threshold) - bar // 4
    ok = True
    levels = []
    for b in range(BARS):
        want = start + b * bar + bar // 4
        quiet = check.rms(x, want - bar // 4 + 2205, want - 441)
        heard = check.onset(x, want - 2205, want + 2205, threshold)
        level = check.rms(x, want + 2205, want + bar // 2 - 2205)
        f = check.pitch(x, want + 4410)
        levels.append(level)
        print("bar %d: onset %s (want %d), before it %.0f, level %.0f, pitch %.1f Hz (want %.1f)"
              % (b + 1, heard, want, quiet, level, f, check.PITCHES[b]))
        if heard < 0 or abs(heard - want) > 882:
            print("FAIL: bar %d's note is not where the bar puts it" % (b + 1))
            ok = False
        if quiet > threshold / 4:
            print("FAIL: bar %d sounds before its note" % (b + 1))
            ok = False
        if abs(f - check.PITCHES[b]) / check.PITCHES[b] > 0.03:
            print("FAIL: bar %d's note is not at its pitch" % (b + 1))
            ok = False
        gap = longest_quiet(x, want + 2205, want + bar // 2 - 2205)
        if gap > GAP_FRAMES:
            print("FAIL: bar %d's note stops for %d frames while it sounds" % (b + 1, gap))
            ok = False
    return levels if ok else None


def main():
    # The playback check's own helpers, loaded from its file.
    where = importlib.util.spec_from_file_location("plugin_playback_check", sys.argv[1])
    check = importlib.util.module_from_spec(where)
    where.loader.exec_module(check)
    bar = int(sys.argv[2])
    without = bars_of(check, sys.argv[3], bar)
    ok = without is not None
    if len(sys.argv) > 4:
        with_effect = bars_of(check, sys.argv[4], bar)
        ok = ok and with_effect is not None
        for b in range(BARS if ok else 0):
            ratio = with_effect[b] / without[b] if without[b] else 0
            want = 2 if b >= 3 else 1
            print("bar %d with the effect against without: x %.2f (want %d)" % (b + 1, ratio, want))
            if not (1.4 <= ratio <= 2.6 if want == 2 else 0.7 <= ratio <= 1.3):
                print("FAIL: bar %d does not sound as the effect %s says"
                      % (b + 1, "running" if want == 2 else "on no bar before bar 4"))
                ok = False
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
