#!/usr/bin/env python3
"""Checks the sound of the song made from nothing: one bar at 120 BPM of an instrument playing
A (440 Hz) on beats 1 and 2 and C (523.25 Hz) on beats 3 and 4.

  song_from_nothing_check.py notes MIX.raw          the mixdown holds the notes at their beats
  song_from_nothing_check.py heard MIX.raw REC.pcm  a recording of the sink holds the same notes
  song_from_nothing_check.py octave MIX.raw         the mix holds the notes an octave up, in half
                                                    the time (a pitch shift of +12 semitones)

Every file is raw s16le stereo at 44100 Hz. The pitch of a stretch is told by the power of the
two notes' frequencies (Goertzel, Hann window); a note counts as sounding when its power is at
least 40 dB over the other one's; in the shifted mix the note an octave up at least 20 dB over the
note itself (the instrument's free-running modulation, whose phase depends on how long it has run
before the export, moves that figure between about 30 and 65 dB; without the shift it is about
-80 dB). Prints its figures; exits 0 when they hold.
"""
import array
import math
import sys

RATE = 44100
BEAT = RATE // 2
A, C = 440.0, 523.25


def mono(path):
    data = array.array("h")
    raw = open(path, "rb").read()
    data.frombytes(raw[: len(raw) // 4 * 4])
    return [(data[i] + data[i + 1]) / 2 for i in range(0, len(data), 2)]


def power(seg, freq):
    w = 2 * math.cos(2 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    n = len(seg)
    for i, v in enumerate(seg):
        s = v * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) + w * s1 - s2
        s2, s1 = s1, s
    return s1 * s1 + s2 * s2 - w * s1 * s2


def which_note(seg):
    """'A', 'C' or None, and the power ratio A/C in dB."""
    pa, pc = power(seg, A), power(seg, C)
    if pa <= 0 or pc <= 0:
        return None, 0.0
    ratio = 10 * math.log10(pa / pc)
    return ("A" if ratio >= 40 else "C" if ratio <= -40 else None), ratio


def rms(seg):
    return math.sqrt(sum(v * v for v in seg) / len(seg)) if seg else 0.0


def note_onset(x, freq, other, around, span):
    """The first frame near `around` where the note's power in a 20 ms window rises over a tenth
    of its power in the middle of its beat and over the power of the note before it (`other`):
    the instrument's free-running modulation can make the new note quiet where its beat is
    measured, and the loud note before it leaks into the new note's band."""
    win = RATE // 50
    full = power(x[around + BEAT // 4: around + BEAT // 4 + win], freq)
    for start in range(around - span, around + span, RATE // 1000):
        seg = x[start: start + win]
        here = power(seg, freq)
        if here > full / 10 and here > power(seg, other):
            return start + win // 2
    return None


def check_notes(x, failures):
    if len(x) < 4 * BEAT:
        failures.append("the mix is %d frames, shorter than a bar" % len(x))
        return
    for beat, want in enumerate("AACC"):
        got, ratio = which_note(x[beat * BEAT + BEAT // 5: beat * BEAT + BEAT * 9 // 10])
        print("beat %d: %s (A/C %+.1f dB)" % (beat + 1, got, ratio))
        if got != want:
            failures.append("beat %d holds %s, not %s" % (beat + 1, got, want))
    onset = note_onset(x, C, A, 2 * BEAT, RATE // 10)
    print("the C starts at frame %s (the third beat is %d)" % (onset, 2 * BEAT))
    if onset is None or abs(onset - 2 * BEAT) > RATE * 15 // 1000:
        failures.append("the C does not start on the third beat (%s)" % onset)


def main():
    mode = sys.argv[1]
    failures = []
    if mode == "notes":
        check_notes(mono(sys.argv[2]), failures)
    elif mode == "octave":
        x = mono(sys.argv[2])
        # The shift plays the bar's notes at twice their rate: A and C an octave up in the first
        # two beats.
        for beat, (up, down) in enumerate(((2 * A, A), (2 * C, C))):
            seg = x[beat * BEAT + BEAT // 5: beat * BEAT + BEAT * 9 // 10]
            pu, pd = power(seg, up), power(seg, down)
            ratio = 10 * math.log10(pu / pd) if pu > 0 and pd > 0 else 0.0
            print("beat %d: %.2f Hz over %.2f Hz by %+.1f dB" % (beat + 1, up, down, ratio))
            if ratio < 20:
                failures.append("beat %d does not hold the note an octave up" % (beat + 1))
    elif mode == "heard":
        mix, rec = mono(sys.argv[2]), mono(sys.argv[3])
        quiet = rms(mix[:4 * BEAT]) / 20
        step = RATE // 20
        start = next((i for i in range(0, len(rec) - step, step // 5) if rms(rec[i:i + step]) > quiet), None)
        if start is None:
            failures.append("the sink heard nothing")
        else:
            # From where the sound starts: A for about two beats, then C.
            notes = []
            for k in range(0, 30):
                at = start + k * step
                got, _ = which_note(rec[at: at + step])
                notes.append(got or "-")
            print("heard from frame %d, every 50 ms: %s" % (start, "".join(notes)))
            first_c = "".join(notes).find("C")
            if not notes[1:15].count("A") >= 14 - 2 or first_c < 0 or abs(first_c * step - 2 * BEAT) > RATE // 10:
                failures.append("the sink did not hear A for two beats, then C")
    else:
        failures.append("unknown check %s" % mode)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
