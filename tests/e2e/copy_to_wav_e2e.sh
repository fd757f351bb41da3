# File > Copy to WAV File as a person would: the example song (with its samples beside it) is
# opened with Ctrl+O, the export is chosen from the File menu, a name is typed into "Export Song",
# the progress dialog shows while the bars are mixed, and the WAV written is read by sox: 16-bit
# stereo at 44100 Hz, the song's eight bars long (the silent bar after them left out), with every
# drum hit at the frame its bar and step say and the snare joining in the third bar. Screenshots of the export dialog and of the progress dialog
# are kept when they show.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
song="$E2E_DIR/Example Song.trk"
e2e_example_song "$song" || e2e_fail "no example song to open"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
name_in_dialog() {
  local dialog
  dialog=$(e2e_wait_window "^$1\$" 30) || { e2e_screenshot "no_dialog"; e2e_fail "no '$1' dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$2"
  [ -n "${3:-}" ] && e2e_screenshot "$3"
  keys Return
}

keys ctrl+o
name_in_dialog "Open Song File" "$E2E_WIN_DIR\\Example Song.trk"
e2e_until 20 title_is "Example Song" || e2e_fail "the example song did not open: '$(xdotool getwindowname "$main")'"

# File > "Export Song to Audio / Midi File" (the File menu's name of Copy to WAV File).
e2e_click "$main" 400 300
keys alt Down e
name_in_dialog "Export Song" "$E2E_WIN_DIR\\Example Mix.wav" export_dialog
wav="$E2E_DIR/Example Mix.wav"
# The progress dialog is titled with the file's name while the bars are mixed.
if e2e_wait_window '^ example mix\.wav$' 4 >/dev/null; then e2e_screenshot progress_dialog; fi
e2e_until 60 dialog_gone ' example mix\.wav' || e2e_fail "the progress dialog stayed open"
e2e_until 30 test -s "$wav" || e2e_fail "no WAV was written"
# Written whole: sox reads it without a complaint.
e2e_until 20 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the WAV"

[ "$(soxi -r "$wav")" = 44100 ] || e2e_fail "rate $(soxi -r "$wav")"
[ "$(soxi -c "$wav")" = 2 ] || e2e_fail "channels $(soxi -c "$wav")"
[ "$(soxi -b "$wav")" = 16 ] || e2e_fail "bits $(soxi -b "$wav")"
[ "$(soxi -e "$wav")" = "Signed Integer PCM" ] || e2e_fail "encoding $(soxi -e "$wav")"
frames=$(soxi -s "$wav")

# The onsets: the first frame of each hit that rises out of silence, against the frames where
# the song's bars and the drums' steps put them.
sox "$wav" -t raw -e signed -b 16 -c 1 "$E2E_DIR/mix.raw" || e2e_fail "sox could not convert the WAV"
python3 - "$E2E_DIR/mix.raw" "$frames" <<'PY' || e2e_fail "the hits are not where the bars say"
import struct, sys
raw = open(sys.argv[1], "rb").read()
frames = int(sys.argv[2])
samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
assert len(samples) == frames, (len(samples), frames)
bar = 44100 * 24000 // 12000  # frames of a bar at the song's 120 BPM
step = bar / 32               # note positions count 32nds of a bar
# The kick's notes at steps 0, 4, 8 and 12 of each of the eight bars; the snare's at 4 and 12
# from the third bar on fall on kicks.
want = [b * bar + int(s * step) for b in range(8) for s in (0, 4, 8, 12)]
onsets, quiet = [], 2000
for i, s in enumerate(samples):
    if abs(s) > 300:
        if quiet >= 2000:
            onsets.append(i)
        quiet = 0
    else:
        quiet += 1
print("onsets", onsets[:8], "...", len(onsets))
missing = [w for w in want if not any(abs(o - w) <= 64 for o in onsets)]
extra = [o for o in onsets if not any(abs(o - w) <= 64 for w in want)]
if missing or extra:
    print("want", want[:8], "missing", missing[:10], "extra", extra[:10])
    sys.exit(1)
# The snare joins at the third bar: the hit at step 4 carries its noise from then on, which the
# kick's low sine alone does not (the sum of sample-to-sample steps tells them apart).
def energy(at):
    return sum(abs(samples[i] - samples[i - 1]) for i in range(at + 1, at + 2000))
for b in range(8):
    at = b * bar + int(4 * step)
    with_snare = energy(at) > 3 * energy(int(4 * step))
    assert with_snare == (b >= 2), (b, energy(at), energy(int(4 * step)))
# The silent bar after the song is left out; the eight bars are written whole.
assert frames == 8 * bar, (frames, 8 * bar)
PY

# The main window is usable again; File > Exit ends the program.
e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
