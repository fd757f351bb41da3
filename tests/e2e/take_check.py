#!/usr/bin/env python3
"""Checks a recorded take against the file that was played into the sound sink.

take_check.py KNOWN.wav TAKE.wav
Both are 16-bit stereo at one rate. The take must hold the known file once: the
cross-correlation of the two has its peak at one offset; every quarter second of the
known file is found at that same offset (no gap, no repeat); the level of the
aligned take is within 0.5 dB of the known file's. Prints the offset and the level
difference; exits 1 with the reason otherwise.
"""
import array
import math
import sys
import wave


def left_channel(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            sys.exit(f"{path}: not 16-bit stereo")
        rate = w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    return rate, data[0::2]


def correlation(a, b, offset, start, length):
    """Normalised correlation of a[start:start+length] with b shifted by offset."""
    sab = saa = sbb = 0.0
    for i in range(start, start + length, 2):
        j = i + offset
        if j < 0 or j >= len(b):
            return 0.0
        x, y = a[i], b[j]
        sab += x * y
        saa += x * x
        sbb += y * y
    return sab / math.sqrt(saa * sbb) if saa and sbb else 0.0


def first_sound(samples, level):
    for i, v in enumerate(samples):
        if abs(v) > level:
            return i
    return -1


def main():
    rate_k, known = left_channel(sys.argv[1])
    rate_t, take = left_channel(sys.argv[2])
    if rate_k != rate_t:
        sys.exit(f"rates differ: {rate_k} and {rate_t}")
    rate = rate_k
    start_known = first_sound(known, 2000)
    start_take = first_sound(take, 1000)
    if start_take < 0:
        sys.exit("the take is silent")
    # The coarse offset from the first sound, then the peak of the correlation around it.
    guess = start_take - start_known
    window = rate // 8
    best, best_offset = -1.0, None
    for offset in range(guess - 400, guess + 401):
        c = correlation(known, take, offset, start_known, window)
        if c > best:
            best, best_offset = c, offset
    if best < 0.9:
        sys.exit(f"no correlation peak (best {best:.3f} at {best_offset})")
    offset = best_offset
    # Every quarter second of the known file lies at that offset, and nowhere near it better.
    block = rate // 4
    checked = 0
    for start in range(start_known, len(known) - block, block):
        here = correlation(known, take, offset, start, block)
        if here < 0.98:
            sys.exit(f"the block at {start / rate:.2f} s is not at offset {offset} (correlation {here:.3f})")
        for shift in (-block // 2, -64, -8, 8, 64, block // 2):
            if correlation(known, take, offset + shift, start, block) > here:
                sys.exit(f"the block at {start / rate:.2f} s lies at offset {offset + shift}, not {offset}")
        checked += 1
    if checked < 4:
        sys.exit("too little of the known file was checked")
    end = len(known)
    if offset + end > len(take):
        sys.exit(f"the take ends {(offset + end - len(take)) / rate:.2f} s before the known file")
    power_k = sum(v * v for v in known[start_known:end]) / (end - start_known)
    power_t = sum(take[i + offset] ** 2 for i in range(start_known, end)) / (end - start_known)
    db = 10 * math.log10(power_t / power_k)
    print(f"offset {offset} frames, correlation {best:.4f}, {checked} blocks, level {db:+.2f} dB")
    if abs(db) > 0.5:
        sys.exit(f"the level differs by {db:+.2f} dB")


if __name__ == "__main__":
    main()
