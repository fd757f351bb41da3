#!/usr/bin/env python3
"""Checks that a recording of the sink holds a sound at the start of given bars, and what follows.

  onsets_check.py RECORDING.pcm BAR_FRAMES COUNT [AGAIN_AFTER]

The recording is raw s16le stereo at 44100 Hz, taken while a song played from its first bar.
The song holds one short sound placed in COUNT bars one after the other, with an empty bar before
them; where the recording starts relative to the song is not known (latency), so the check is on
the attacks themselves: COUNT attacks, each BAR_FRAMES after the one before (within 15 ms, and
the server's underruns of up to 0.5 s in all allowed for), with silence between them apart from
the sound's own decay. With AGAIN_AFTER (bars) the song is heard again from its start: the next
attack follows the last placed one by that many bars; without it nothing follows the last one.
An attack is found to the frame: the first frame above the quiet level after 50 ms of quiet that
reaches the loud level within 10 ms, wherever it falls. Prints its figures; exits 0 when they hold.
"""
import array
import sys

RATE = 44100
QUIET_BEFORE = RATE // 20  # 50 ms
RISE = RATE // 100  # 10 ms


def find_attacks(mono, loud, quiet):
    attacks = []
    last_noise = -QUIET_BEFORE - 1  # the last frame above the quiet level
    for i, level in enumerate(mono):
        if level <= quiet:
            continue
        if i - last_noise > QUIET_BEFORE and max(mono[i:i + RISE]) >= loud:
            attacks.append(i)
        last_noise = i
    return attacks


def main():
    path, bar_frames, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    again = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    data = open(path, "rb").read()
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [max(abs(samples[i]), abs(samples[i + 1])) for i in range(0, len(samples) - 1, 2)]
    peak = max(mono, default=0)
    print(f"frames {len(mono)}, peak {peak}")
    if peak < 2000:
        print("FAIL: nothing was heard")
        return 1
    attacks = find_attacks(mono, peak // 4, peak // 40)
    print("attacks at frames", attacks)
    wanted = count + (1 if again else 0)
    if len(attacks) < wanted:
        print(f"FAIL: {len(attacks)} attacks, not {wanted}")
        return 1
    if not again and len(attacks) > count:
        print(f"FAIL: a sound {attacks[count] - attacks[count - 1]} frames after the last placed bar")
        return 1
    # The gaps expected: one bar between the placed bars, then the way round to the next pass.
    expected = [bar_frames] * (count - 1) + ([again * bar_frames] if again else [])
    slack = int(0.015 * RATE)
    late = 0
    for a, b, want in zip(attacks, attacks[1:], expected):
        gap = b - a
        extra = gap - want
        if abs(extra) <= slack:
            continue
        # An underrun of the sound server delays the rest without losing any of it.
        if 0 < extra and late + extra <= RATE // 2:
            late += extra
            continue
        print(f"FAIL: attacks {gap} frames apart, not {want}")
        return 1
    print(f"every attack one bar after the one before (underruns {late} frames)")
    if again:
        print(f"and the song heard again from its start {again} bars after the last")
    return 0


if __name__ == "__main__":
    sys.exit(main())
