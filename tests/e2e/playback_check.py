#!/usr/bin/env python3
"""Checks what the sink recorded while a song played against the song's own rendering.

  playback_check.py RECORDING.pcm REFERENCE.pcm BAR_FRAMES OUT_DIR [exact]

Both files are raw s16le stereo at 44100 Hz. The recording starts with silence and latency and
ends where playback was stopped; the reference is the song from its first frame on. The script

  - finds where the song starts in the recording (the first sounding frame, refined by
    correlation with the reference's first 100 ms),
  - checks the stop: the sound fades out over its last frames instead of being cut off (its last
    frames of sound are far quieter than the reference at the same place, wherever the reference
    goes on sounding after them),
  - compares the recording from the song's start to shortly before the stop with the reference
    over the same length, the sound server's underruns closed up: each channel's 5 ms levels
    correlate at least 0.98 with the reference's and its level is within 1 dB,
  - and checks the onsets: every attack of the reference over that stretch is heard within 10 ms
    of where it lies, and the reference has an attack at the start of every bar (every BAR_FRAMES
    frames), which the recording then has too. Underruns of the sound server (digital silence cut
    into a sounding signal, which delays the rest without losing any of it) are counted and
    reported, and the attacks after one are expected that much later.
  - with "exact": the recording, its underruns closed up, holds the reference sample for sample
    (at least 99.5% of the compared frames identical on both channels; what the sound server
    passes is the 16-bit mix unchanged, so only frames at an underrun may differ: the first 0.1 s
    after each is not compared, and the rest is matched at its own shift).

Prints its figures; exits 0 when every check passed, 1 otherwise.
"""
import array
import math
import os
import sys

RATE = 44100
BLOCK = 220  # 5 ms


def load(path):
    data = open(path, "rb").read()
    samples = array.array("h")
    samples.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def left(samples):
    return samples[0::2]


def first_sounding(channel, threshold):
    for i, v in enumerate(channel):
        if v > threshold or v < -threshold:
            return i
    return -1


def last_sounding(channel, threshold):
    for i in range(len(channel) - 1, -1, -1):
        if channel[i] > threshold or channel[i] < -threshold:
            return i
    return -1


def peak(channel, start, end):
    start = max(start, 0)
    return max((abs(v) for v in channel[start:end]), default=0)


def refine(rec, ref, guess, span=400, length=4410):
    """The offset near guess where the recording correlates best with the reference's start."""
    best, best_score = guess, None
    window = ref[:length]
    for lag in range(guess - span, guess + span + 1, 2):
        if lag < 0 or lag + length > len(rec):
            continue
        score = 0
        for k in range(0, length, 3):
            score += rec[lag + k] * window[k]
        if best_score is None or score > best_score:
            best, best_score = lag, score
    # The odd lags next to the best even one.
    for lag in (best - 1, best + 1):
        if lag < 0 or lag + length > len(rec):
            continue
        score = sum(rec[lag + k] * window[k] for k in range(0, length, 3))
        if score > best_score:
            best, best_score = lag, score
    return best


def onsets(channel, start, end):
    """Frames where the 5 ms peak level jumps to at least 2.5 times the loudest of the previous
    20 ms and above a floor: drum attacks, not the pad under them. Before start counts as
    silence."""
    blocks = [0, 0, 0, 0]
    for b in range(start, end - BLOCK, BLOCK):
        blocks.append(peak(channel, b, b + BLOCK))
    found = []
    for i in range(4, len(blocks)):
        before = max(blocks[i - 4 : i])
        if blocks[i] > 4000 and blocks[i] > 2.5 * max(before, 1):
            if not found or i - found[-1] > 8:
                found.append(i)
    return [start + (i - 4) * BLOCK for i in found]


def dropouts(rec_all, ref_all, start, end):
    """The underruns in the recording: runs of digital silence on both channels that are longer
    than the silence the reference has at the same place (counting the underruns before them).
    Returns (first frame in the recording, frames inserted)."""
    def silent(samples, i):
        return samples[2 * i] == 0 and samples[2 * i + 1] == 0

    ref_frames = len(ref_all) // 2
    runs = []
    drift = 0
    i = start
    while i < end:
        if not silent(rec_all, i):
            i += 1
            continue
        j = i
        while j < end and silent(rec_all, j):
            j += 1
        mapped = i - start - drift
        natural = 0
        while 0 <= mapped + natural < ref_frames and silent(ref_all, mapped + natural):
            natural += 1
        inserted = (j - i) - natural
        if inserted >= 44:
            runs.append((i + natural, inserted))
            drift += inserted
        i = j
    return runs


def stop_place(rec_all, ref_all, end, expected):
    """The reference frame that the recording's frame `end` holds. Its frames from 2600 to 600
    before `end` (before any fade) are looked for in the reference, sample for sample, within 50 ms
    of where `expected` puts them (an underrun may also lose or garble a few frames); `expected`
    when they are not found there."""
    ref_frames = len(ref_all) // 2
    probe = next((i for i in range(max(end - 2600, 0), end - 664) if rec_all[2 * i] or rec_all[2 * i + 1]), None)
    if probe is None:
        return expected
    base = expected - (end - probe)
    for lag in sorted(range(-2205, 2206), key=abs):
        j = base + lag
        if j >= 0 and j + 64 <= ref_frames and all(
                rec_all[2 * (probe + k)] == ref_all[2 * (j + k)] and
                rec_all[2 * (probe + k) + 1] == ref_all[2 * (j + k) + 1] for k in range(64)):
            return j + (end - probe)
    return expected


def stop_levels(rec, ref, end, at, span=100):
    """How the recording ends at its frame `end`, which holds the reference's frame `at`: the level
    of its last `span` frames against the reference's over the same frames (1.0 when the song
    played on unchanged up to a cut), and the reference's peak over the `span` frames after them
    (what a cut there leaves unheard)."""
    heard = sum(abs(v) for v in rec[max(end - span + 1, 0) : end + 1])
    song = sum(abs(v) for v in ref[max(at - span + 1, 0) : at + 1])
    return (heard / song if song else 0.0), peak(ref, at + 1, at + 1 + span)


def identical_frames(closed, ref_all, length, gaps, start):
    """The frames of the recording (its underruns closed up) that equal the reference's on both
    channels, and how many were compared. An underrun may also lose or garble a few frames around
    it, so each stretch between two underruns is matched at the shift (within 50 ms) at which it
    holds the reference (the song's start too, which is found by correlation over its first 0.1 s
    where an underrun may lie), and its first 0.1 s after an underrun is left out of the count."""
    bounds = [0]
    removed = 0
    for f, n in gaps:
        bounds.append(f - start - removed)
        removed += n
    bounds.append(length)
    ref_frames = len(ref_all) // 2
    settle = int(0.1 * RATE)

    def equal(i, j):
        return 0 <= j < ref_frames and closed[2 * i] == ref_all[2 * j] and closed[2 * i + 1] == ref_all[2 * j + 1]

    same = compared = 0
    for k, (a, b) in enumerate(zip(bounds, bounds[1:])):
        a, b = max(a + (settle if k > 0 else 0), 0), min(b, length)
        if b <= a:
            continue
        shift = 0
        # A sounding probe of the stretch, found again in the reference.
        probe = next((i for i in range(a, b) if closed[2 * i] or closed[2 * i + 1]), None)
        if probe is not None and probe + 64 <= b:
            for lag in sorted(range(-2205, 2206), key=abs):
                if all(equal(probe + j, probe + lag + j) for j in range(64)):
                    shift = lag
                    break
        compared += b - a
        same += sum(1 for i in range(a, b) if equal(i, i + shift))
    return same, compared


def main():
    if len(sys.argv) not in (5, 6) or (len(sys.argv) == 6 and sys.argv[5] != "exact"):
        print(__doc__)
        return 2
    exact = len(sys.argv) == 6
    rec_all = load(sys.argv[1])
    ref_all = load(sys.argv[2])
    bar = int(sys.argv[3])
    out = sys.argv[4]
    rec, ref = left(rec_all), left(ref_all)
    failures = []

    guess = first_sounding(rec, 30)
    if guess < 0:
        print("the recording is silent")
        return 1
    start = refine(rec, ref, guess)
    end = last_sounding(rec, 60)
    heard = end - start
    print(f"song starts in the recording at {start / RATE:.3f} s; heard for {heard / RATE:.3f} s")
    if heard < 2 * bar:
        failures.append(f"only {heard / RATE:.2f} s were heard")

    # The stretches to compare: up to 0.1 s before the fade.
    length = heard - int(0.1 * RATE) - 2000
    if length > len(ref) - 1:
        length = len(ref) - 1
    gaps = dropouts(rec_all, ref_all, start, start + length + int(0.2 * RATE))
    closed = array.array("h")
    at = start
    for f, n in gaps:
        closed.extend(rec_all[2 * at : 2 * f])
        at = f + n
    closed.extend(rec_all[2 * at : 2 * (start + length + int(0.2 * RATE))])
    # What was heard of the song is shorter by what the underruns inserted.
    length -= sum(n for _, n in gaps)
    with open(os.path.join(out, "heard.pcm"), "wb") as f:
        f.write(closed[: 2 * length].tobytes())
    # The sound is compared by its 5 ms levels: the bar engine may place a step a few frames
    # apart from one run to the next (whether it renders a bar whole or by buffers depends on its
    # load), which a noise burst does not survive sample by sample.
    for c in range(2):
        x = closed[c : 2 * length : 2]
        y = ref_all[c : 2 * length : 2]
        ex = [sum(v * v for v in x[b : b + BLOCK]) ** 0.5 for b in range(0, len(x) - BLOCK, BLOCK)]
        ey = [sum(v * v for v in y[b : b + BLOCK]) ** 0.5 for b in range(0, len(y) - BLOCK, BLOCK)]
        sxy = sum(a * b for a, b in zip(ex, ey))
        sxx = sum(a * a for a in ex)
        syy = sum(b * b for b in ey)
        corr = sxy / (sxx * syy) ** 0.5 if sxx and syy else 0.0
        level = 10 * math.log10(sxx / syy) if sxx and syy else -999.0
        wave = sum(a * b for a, b in zip(x, y)) / (sum(a * a for a in x) * sum(b * b for b in y)) ** 0.5
        print(f"channel {c + 1}: level correlation {corr:.4f}, level {level:+.2f} dB, "
              f"sample correlation {wave:.4f}")
        if corr < 0.98 or abs(level) > 1.0:
            failures.append(f"channel {c + 1} does not match the rendering (level correlation {corr:.4f}, "
                            f"level {level:+.2f} dB; tolerance 0.98 and 1 dB)")

    same, compared = identical_frames(closed, ref_all, length, gaps, start)
    print(f"identical frames: {same} of {compared} ({100.0 * same / max(compared, 1):.3f}%)")
    if exact and same < 0.995 * compared:
        failures.append(f"the recording does not hold the reference sample for sample ({same} of {compared} "
                        "frames identical; tolerance 99.5%)")

    # Onsets: the reference's attacks, then the recording's at the same places once the
    # underruns before them are taken out.
    print(f"underruns: {len(gaps)}, {sum(n for _, n in gaps) / RATE:.3f} s in all")

    def unshifted(frame):
        return frame - sum(n for f, n in gaps if f < frame)

    # The stop fades out: over its last 100 frames of sound the recording runs at well under half
    # the song's level at the same place (a cut plays the song unchanged up to its end). Its own
    # level just before the fade is no measure: a fade that falls on a rising note can peak above a
    # quiet stretch before it. Only judged when the song sounds on after those frames: where it
    # falls silent anyway, a cut and a fade end alike.
    at = stop_place(rec_all, ref_all, end, unshifted(end) - start)
    level, after = stop_levels(rec, ref, end, at)
    print(f"stop: the last 100 frames heard at {level:.2f} of the song's level there, the song at peak {after} after them")
    if after >= 500 and level > 0.5:
        failures.append("the sound was cut off at the stop instead of fading out")

    expected = onsets(ref, 0, length)
    # The recording's stretch is longer than the reference's by what the underruns inserted.
    inserted = sum(n for _, n in gaps)
    recorded = [unshifted(o) - start for o in onsets(rec, start, start + length + inserted)]
    bars = length // bar
    missing_bars = [k for k in range(bars) if not any(abs(o - k * bar) <= BLOCK for o in expected)]
    print(f"onsets: {len(expected)} in the reference, {len(recorded)} in the recording, {bars} bars")
    if missing_bars:
        failures.append(f"the reference has no attack at the start of bars {missing_bars}")
    late = [o for o in expected if not any(abs(r - o) <= 441 for r in recorded)]
    if late:
        failures.append("attacks not heard within 10 ms of their place (s): " +
                        ", ".join(f"{o / RATE:.3f}" for o in late[:10]))
    bar_hits = [min((abs(r - k * bar) for r in recorded), default=10**9) for k in range(bars)]
    print("recorded bar starts off by (ms): " + ", ".join(f"{d * 1000 / RATE:.1f}" for d in bar_hits))
    for line in failures:
        print("FAIL: " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
