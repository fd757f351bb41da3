# File > Copy to WAV File as a person would: the example song (with its samples beside it) is
# opened with Ctrl+O, the export is chosen from the File menu, a name is typed into "Export Song",
# the progress dialog shows while the bars are mixed, and the WAV written is read by sox: 16-bit
# stereo at 44100 Hz, the song's eight bars long (the silent bar after them left out), with every
# drum hit at the frame its bar and step say (under the pad that sounds from the second bar on)
# and the snare joining in the third bar. Screenshots of the export dialog and of the progress dialog
# are kept when they show.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
song="$E2E_DIR/Example Song.trk"
e2e_example_song "$song" || e2e_fail "no example song to open"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

keys ctrl+o
e2e_name_in_dialog "Open Song File" "$E2E_WIN_DIR\\Example Song.trk"
e2e_until 20 title_is "Example Song" || e2e_fail "the example song did not open: '$(xdotool getwindowname "$main")'"

# File > "Export Song to Audio / Midi File" (the File menu's name of Copy to WAV File).
e2e_click "$main" 400 300
keys alt Down e
e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\Example Mix.wav" export_dialog
wav="$E2E_DIR/Example Mix.wav"
# The progress dialog is titled with the file's name while the bars are mixed.
if e2e_wait_window '^ example mix\.wav$' 4 >/dev/null; then e2e_screenshot progress_dialog; fi
e2e_until 60 dialog_gone ' example mix\.wav' || e2e_fail "the progress dialog stayed open"
e2e_wait_wav "$wav" 60 || e2e_fail "no WAV was written"
# Written whole: sox reads it without a complaint.
e2e_until 20 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the WAV"

[ "$(soxi -r "$wav")" = 44100 ] || e2e_fail "rate $(soxi -r "$wav")"
[ "$(soxi -c "$wav")" = 2 ] || e2e_fail "channels $(soxi -c "$wav")"
[ "$(soxi -b "$wav")" = 16 ] || e2e_fail "bits $(soxi -b "$wav")"
[ "$(soxi -e "$wav")" = "Signed Integer PCM" ] || e2e_fail "encoding $(soxi -e "$wav")"
frames=$(soxi -s "$wav")

# The drum hits, found under the pad: each drum starts at full strength, so the mix's second
# difference (sample to sample change of the slope) jumps at its first frame, far above what the
# low pad chord and the drums' decaying tails give. Every beat must have its hit within a frame
# of where its bar and step put it, and nothing between the beats. The snare is told by its own
# sound: at the second and fourth beat the mix is compared with the start of "Snare.wav" at shifts
# of up to 64 frames; a noise burst matches only at its own frame, and only from the third bar on.
sox "$wav" -t raw -e signed -b 16 "$E2E_DIR/mix.raw" remix 1 || e2e_fail "sox could not convert the WAV"
python3 - "$E2E_DIR/mix.raw" "$frames" "$E2E_DIR/Kick.wav" "$E2E_DIR/Snare.wav" <<'PY' ||
import struct, sys, wave
raw = open(sys.argv[1], "rb").read()
frames = int(sys.argv[2])
mix = struct.unpack("<%dh" % (len(raw) // 2), raw)
assert len(mix) == frames, (len(mix), frames)
def sample(path):
    w = wave.open(path)
    data = w.readframes(w.getnframes())
    return struct.unpack("<%dh" % (len(data) // 2), data)
kick, snare = sample(sys.argv[3]), sample(sys.argv[4])
bar = 44100 * 24000 // 12000  # frames of a bar at the song's 120 BPM
beat = bar // 4
N = 1024
def match(drum, at, span=64):
    """The shift within span where the mix holds the drum's start best, and how well (the
    normalised correlation there, 1 for the drum alone)."""
    d = drum[:N]
    dd = sum(v * v for v in d) ** 0.5
    best = None
    for lag in range(-span, span + 1):
        s = at + lag
        if s < 0 or s + N > len(mix):
            continue
        c = sum(mix[s + k] * d[k] for k in range(0, N, 2))
        if best is None or c > best[1]:
            best = (lag, c, s)
    lag, c, s = best
    mm = sum(mix[s + k] ** 2 for k in range(0, N, 2)) ** 0.5
    return lag, c / (mm * dd / 2 ** 0.5) if mm else 0.0
failures = []
def value(i):
    return mix[i] if i >= 0 else 0  # silence before the song
def slope_jump(i):
    return abs(value(i) - 2 * value(i - 1) + value(i - 2))
def first_jump(at, span):
    return next((i for i in range(max(at - span, 0), at + span) if slope_jump(i) > 100), None)
for b in range(8):
    for q in range(4):
        at = b * bar + q * beat
        hit = first_jump(at, 64)
        if hit is None or abs(hit - at) > 1:
            failures.append("hit of bar %d beat %d at %s, not %d" % (b + 1, q + 1, hit, at))
        if q in (1, 3):
            lag, score = match(snare, at)
            if b >= 2 and (abs(lag) > 1 or score < 0.5):
                failures.append("snare of bar %d beat %d: shift %d, match %.2f" % (b + 1, q + 1, lag, score))
            if b < 2 and score > 0.2:
                failures.append("a snare in bar %d (match %.2f)" % (b + 1, score))
        # Between the beats there is no hit.
        between = first_jump(at + beat // 2, 200)
        if between is not None:
            failures.append("a hit between the beats at %d" % between)
print("drum hits checked in 8 bars:", "ok" if not failures else "%d failures: %s" % (len(failures), failures[:10]))
sys.exit(1 if failures else 0)
PY
  e2e_fail "the drum hits are not where the bars say"
# The silent bar after the song is left out; the eight bars are written whole.
[ "$frames" = $((8 * 88200)) ] || e2e_fail "$frames frames written, not the song's eight bars"

# The main window is usable again; File > Exit ends the program.
e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
