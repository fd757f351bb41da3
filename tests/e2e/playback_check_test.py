#!/usr/bin/env python3
"""The stop verdict of playback_check.py on made recordings: a fade is passed wherever it falls,
a cut is caught wherever the song goes on sounding after it.

Each case makes a song (noise under a level envelope, so that the recording is found in it at one
place only), a recording of it as the sound server would hand it over (silence, the song up to
the stop, a fade of 500 frames or none, silence; with an underrun, 50 ms of silence cut into it
first) and runs the checker on both. Only its verdict on the stop is looked at here; the
end-to-end scripts judge the rest on real recordings.

  playback_check_test.py
"""
import array
import functools
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "playback_check.py")
RATE = 44100
STOP = 2 * RATE + 1234  # the song frame at which the stop takes effect
CUT = "the sound was cut off at the stop instead of fading out"


@functools.lru_cache(maxsize=None)
def unit_noise(count):
    """The same noise of peak 1 for every song (made once)."""
    seed = 12345
    values = []
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        values.append(seed / 0x7FFFFFFF * 2 - 1)
    return tuple(values)


def song(levels, frames=3 * RATE):
    """Stereo noise whose peak level follows `levels`: (first frame, level) steps."""
    noise = unit_noise(2 * frames)
    out = array.array("h")
    for step, (first, level) in enumerate(levels):
        end = levels[step + 1][0] if step + 1 < len(levels) else frames
        end = min(max(end, first), frames)
        out.extend([int(u * level) for u in noise[2 * first : 2 * end]])
    return out


def recording(ref, fade, underrun_at=None):
    """What the sink heard of `ref` stopped at STOP: with or without the 500-frame fade there."""
    out = array.array("h", [0] * (2 * RATE // 2))
    if underrun_at is None:
        out.extend(ref[: 2 * STOP])
    else:
        out.extend(ref[: 2 * underrun_at])
        out.extend([0] * (2 * 2205))
        out.extend(ref[2 * underrun_at : 2 * STOP])
    if fade:
        # As the fade at the stop scales them: sample x (n - 1 - i) / n.
        out.extend(int(ref[2 * (STOP + i) + c] * (499 - i) / 500) for i in range(500) for c in range(2))
    out.extend([0] * (2 * RATE // 2))
    return out


CASES = [
    # name, level steps of the song, faded, underrun, cut expected
    # A fade that falls on a note rising out of a quiet stretch: faded, its start still peaks
    # above the quiet just before it.
    ("a fade onto a rising note", [(0, 900), (STOP - 2000, 600), (STOP, 1800)], True, None, False),
    ("a fade in a steady note", [(0, 1500)], True, None, False),
    ("a fade in a steady note after an underrun", [(0, 1500)], True, RATE, False),
    ("a cut in a steady note", [(0, 1500)], False, None, True),
    # The song falls silent 1000 frames after the stop: the cut is seen where the recording's end
    # lies in the song, 50 ms before where it lies in the recording.
    ("a cut after an underrun, shortly before the song ends", [(0, 1500), (STOP + 1000, 0)], False, RATE, True),
    # A cut in a softer stretch right after a loud one: the song plays on at its level up to the
    # end, and on after it.
    ("a cut just after a loud stretch", [(0, 5000), (STOP - 700, 700)], False, None, True),
    # Where the song itself falls silent at the stop, a fade leaves the same recording as a cut:
    # nothing to judge.
    ("a cut where the song ends", [(0, 1500), (STOP, 0)], False, None, False),
]


class StopVerdictTest(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, levels, fade, underrun, cut in CASES:
                with self.subTest(name):
                    ref = song(levels)
                    ref_path = os.path.join(folder, "reference.pcm")
                    rec_path = os.path.join(folder, "recording.pcm")
                    with open(ref_path, "wb") as f:
                        f.write(ref.tobytes())
                    with open(rec_path, "wb") as f:
                        f.write(recording(ref, fade, underrun).tobytes())
                    result = subprocess.run(
                        [sys.executable, CHECK, rec_path, ref_path, str(RATE // 2), folder, "exact"],
                        capture_output=True, text=True, check=False)
                    stop = next((line for line in result.stdout.splitlines() if line.startswith("stop:")), "")
                    self.assertEqual(CUT in result.stdout, cut, stop)


if __name__ == "__main__":
    unittest.main()
