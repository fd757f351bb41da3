"""Where a mono 16-bit raw recording starts within a kick WAV, for the wave editor's script.

    kick_start_check.py RAW KICK.wav WANT SLACK mix       the mix plays the kick from frame WANT
                                                        (within SLACK) and falls silent once the
                                                        kick's rest or its note (a sixteenth at
                                                        120 BPM) has ended
    kick_start_check.py RAW KICK.wav WANT SLACK selection the file is the kick from frame WANT on,
                                                        to the kick's end

The start is the frame of the kick whose next 2000 frames correlate best with the recording's
first 2000."""
import struct
import sys
import wave


def main():
    raw_path, kick_path, want, slack, mode = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    raw = open(raw_path, "rb").read()
    got = struct.unpack("<%dh" % (len(raw) // 2), raw)
    w = wave.open(kick_path)
    kick = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
    n = 2000

    def score(s):
        a, b = got[:n], kick[s:s + n]
        ab = sum(x * y for x, y in zip(a, b))
        aa = sum(x * x for x in a) ** 0.5
        bb = sum(y * y for y in b) ** 0.5
        return ab / (aa * bb) if aa and bb else 0.0

    best = max(range(max(want - slack, 0), want + slack + 1), key=score)
    if mode == "mix":
        sounding = max((i for i, v in enumerate(got) if abs(v) > 30), default=-1)
        print("kick from frame %d (wanted %d +- %d), match %.3f; last sounding frame %d of %d kick frames"
              % (best, want, slack, score(best), sounding, len(kick)))
        note = 44100 * 2 // 16
        ok = score(best) > 0.98 and abs(sounding - min(len(kick) - best, note)) < 300
    else:
        print("selection: the kick from frame %d (wanted %d +- %d), match %.3f, %d frames of the %d after it"
              % (best, want, slack, score(best), len(got), len(kick) - best))
        ok = score(best) > 0.98 and len(got) == len(kick) - best
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
