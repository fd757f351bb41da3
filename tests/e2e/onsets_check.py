#!/usr/bin/env python3
"""Checks that a recording of the sink holds a sound at the start of given bars and not after them.

  onsets_check.py RECORDING.pcm BAR_FRAMES COUNT

The recording is raw s16le stereo at 44100 Hz, taken while a song played from its first bar.
The song holds one short sound placed in COUNT bars one after the other, with an empty bar before
and after them; where the recording starts relative to the song is not known (latency), so the
check is on the attacks themselves: COUNT attacks, each BAR_FRAMES after the one before (within
15 ms, and the server's underruns of up to 0.5 s in all allowed for), with silence between them
apart from the sound's own decay, and no attack in the bar after the last one (the song heard
again from its start comes two bars later at the earliest). Prints its figures; exits 0 when
they hold.
"""
import array
import sys

RATE = 44100
BLOCK = 220  # 5 ms


def main():
    path, bar_frames, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [max(abs(samples[i]), abs(samples[i + 1])) for i in range(0, len(samples) - 1, 2)]
    levels = [max(mono[i:i + BLOCK]) for i in range(0, len(mono), BLOCK)]
    peak = max(levels, default=0)
    print(f"frames {len(mono)}, peak {peak}")
    if peak < 2000:
        print("FAIL: nothing was heard")
        return 1
    # An attack: a block well above the quiet level after a quiet stretch of 50 ms.
    loud, quiet = peak // 4, peak // 40
    attacks = []
    for i, level in enumerate(levels):
        if i >= 10 and level >= loud and all(v <= quiet for v in levels[i - 10:i]):
            attacks.append(i * BLOCK)
    print("attacks at frames", attacks)
    if len(attacks) < count:
        print(f"FAIL: {len(attacks)} attacks, not {count}")
        return 1
    if len(attacks) > count and attacks[count] - attacks[count - 1] < 2 * bar_frames - BLOCK:
        print(f"FAIL: a sound {attacks[count] - attacks[count - 1]} frames after the last placed bar")
        return 1
    attacks = attacks[:count]
    slack = int(0.015 * RATE) + BLOCK
    late = 0
    for a, b in zip(attacks, attacks[1:]):
        gap = b - a
        extra = gap - bar_frames
        if abs(extra) <= slack:
            continue
        # An underrun of the sound server delays the rest without losing any of it.
        if 0 < extra and late + extra <= RATE // 2:
            late += extra
            continue
        print(f"FAIL: attacks {gap} frames apart, not {bar_frames}")
        return 1
    print(f"every attack one bar after the one before (underruns {late} frames)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
