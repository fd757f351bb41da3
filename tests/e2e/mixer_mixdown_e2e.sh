# What the Track Mixer's faders do to the mix, heard in the WAV that File > Copy to WAV File
# writes, as a person works: a song of one kick in two bars at volume 100 is exported as it is
# (the reference); the option strip's "Track Mixer" button opens the Track Mixer; a drag of the
# kick's fader to the middle lowers its volume (the saved song differs in that byte alone) and the
# export is quieter by the dB that the volume law says for the two values (within 0.3 dB); the
# value combo chosen as "Pan" and the fader dragged to the far left puts the kick into the left
# channel (the right one more than 30 dB down); a drag to the far right and Edit > Undo give back
# the song panned left, whose export is the left one again; the option strip's "Song Mixer" button
# opens the Song Mixer.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"
source "$(dirname "$0")/mixer_lib.sh"

# export NAME: File > Copy to WAV File into NAME.wav, waited for until sox reads it whole.
export_wav() {
  focus
  keys alt Down e
  e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\$1.wav"
  e2e_wait_wav "$E2E_DIR/$1.wav" 60 || e2e_fail "no $1.wav was written"
  e2e_until 60 dialog_gone " $(echo "$1" | tr 'A-Z' 'a-z')\\.wav" || e2e_fail "the progress dialog of $1 stayed open"
  e2e_until 20 soxi "$E2E_DIR/$1.wav" >/dev/null 2>&1 || e2e_fail "sox cannot read $1.wav"
}
# levels NAME: the RMS level of each channel of NAME.wav in dB below full scale ("L R").
levels() {
  python3 - "$E2E_DIR/$1.wav" <<'PY'
import array, math, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    assert w.getnchannels() == 2 and w.getsampwidth() == 2
    data = array.array("h", w.readframes(w.getnframes()))
def db(ch):
    s = sum(float(v) * v for v in ch) / max(len(ch), 1)
    return 20 * math.log10(math.sqrt(s) / 32768) if s > 0 else -200.0
print("%.3f %.3f" % (db(data[0::2]), db(data[1::2])))
PY
}
# The volume law: a track volume v (0..127) scales the sound by the level 127 (10^(v/127) - 1) / 9,
# 127 itself by 128; the fader's dB between two values follows from it.
volume_db() {
  python3 -c 'import math, sys
def level(v): return 128.0 if v == 127 else 127 * (10 ** (v / 127) - 1) / 9
print("%.3f" % (20 * math.log10(level(int(sys.argv[2])) / level(int(sys.argv[1])))))' "$1" "$2"
}
# changed_value OLD NEW: sets $value to the one byte (past the folder block) in which two songs
# differ, as a signed value; fails the test when not exactly one byte differs.
changed_value() {
  local changed
  changed=$(differences "$1" "$2")
  [ "$(echo "$changed" | grep -c .)" = 1 ] || e2e_fail "not exactly one byte changed: $changed"
  value=$((8#$(echo "$changed" | awk '{print $3}')))
  [ $value -ge 128 ] && value=$((value - 256))
  return 0
}
# raise_mixer: brings the Track Mixer back above the song's window (where saving and exporting
# put the focus) by a click on its caption; X and Y are then its window's corner: its client area
# starts 4 pixels right of it and 23 below.
raise_mixer() {
  eval "$(xdotool getwindowgeometry --shell "$mixer")"
  xdotool windowraise "$mixer"
  sleep 0.2
  xdotool mousemove $((X + 100)) $((Y + 10)) click 1
  sleep 0.3
}
# drag_fader FROM TO...: a press on the strip's fader FROM pixels left of the client's right edge,
# moves to each TO in turn, and the release there.
drag_fader() {
  xdotool mousemove $((right - $1)) $row mousedown 1
  shift
  local to
  for to in "$@"; do
    sleep 0.2
    xdotool mousemove $((right - to)) $row
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}
close_to() { python3 -c 'import sys; sys.exit(0 if abs(float(sys.argv[1]) - float(sys.argv[2])) <= float(sys.argv[3]) else 1)' "$@"; }

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --placed 0 2 "$E2E_DIR/Mix.trk" || e2e_fail "the start song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
e2e_start "$E2E_WIN_DIR\\Mix.trk"
main=$(e2e_wait_window '^Mix' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_layout optionstrip || e2e_fail "no option strip logged"
sleep 1

export_wav Base
read -r base_l base_r <<<"$(levels Base)"
echo "reference: $base_l $base_r dB"
close_to "$base_l" "$base_r" 0.05 || e2e_fail "the centred kick is not centred: $base_l $base_r"
# The song as the export leaves it (which notes its mixdown in the song): the reference of the
# byte comparisons.
save_as "$E2E_WIN_DIR\\Base"
e2e_until 20 test -f "$E2E_DIR/Base.trk" || e2e_fail "no Base.trk"

# The option strip's first button, "Track Mixer".
read -r _ _ _ _ _ _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout layout)"
read -r _ STRIP <<<"$(layout optionstrip)"
xdotool mousemove $((ORIGIN_X + 23)) $((ORIGIN_Y + STRIP + 9)) click 1
mixer=$(e2e_wait_window '^Track Mixer$' 20) || { e2e_screenshot mixdown_no_mixer; e2e_fail "the option button opened no Track Mixer"; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$mixer")"
# The fader row lies 12 pixels above the client's bottom; its knob stands at 127 some 49 pixels
# left of the client's right edge (4 pixels inside the window's): a press and drag 40 pixels
# further left lowers the volume there.
row=$((Y + HEIGHT - 4 - 12))
right=$((X + WIDTH - 4))
drag_fader 80 100 110
e2e_screenshot mixdown_volume
save_as "$E2E_WIN_DIR\\Quieter"
e2e_until 20 test -f "$E2E_DIR/Quieter.trk" || e2e_fail "no Quieter.trk"
changed_value "$E2E_DIR/Base.trk" "$E2E_DIR/Quieter.trk"
volume=$value
echo "volume after the drag: $volume"
[ "$volume" -gt 10 ] && [ "$volume" -lt 90 ] || e2e_fail "the drag set the volume $volume"
export_wav Quieter
read -r quiet_l quiet_r <<<"$(levels Quieter)"
want=$(volume_db 100 "$volume")
got=$(python3 -c "print('%.3f' % ($quiet_l - $base_l))")
echo "level change: $got dB, the law says $want dB"
close_to "$got" "$want" 0.3 || e2e_fail "the mix changed by $got dB, not the $want dB of volume $volume"
close_to "$quiet_l" "$quiet_r" 0.05 || e2e_fail "the quieter kick is not centred: $quiet_l $quiet_r"

# The value combo ("Volume") set to "Pan", and the fader dragged to the far left.
raise_mixer
xdotool mousemove $((X + 4 + 180)) $((Y + 23 + 14)) click 1
sleep 0.5
keys Down Return
sleep 0.5
drag_fader 80 120 160 200 250
e2e_screenshot mixdown_pan
save_as "$E2E_WIN_DIR\\Left"
e2e_until 20 test -f "$E2E_DIR/Left.trk" || e2e_fail "no Left.trk"
changed_value "$E2E_DIR/Quieter.trk" "$E2E_DIR/Left.trk"
echo "pan after the drag: $value"
[ "$value" = -127 ] || e2e_fail "the drag to the far left set the pan $value"
export_wav Left
read -r left_l left_r <<<"$(levels Left)"
echo "panned left: $left_l $left_r dB"
python3 -c "import sys; sys.exit(0 if $left_r < $left_l - 30 else 1)" || e2e_fail "the image did not move left: $left_l $left_r"
python3 -c "import sys; sys.exit(0 if $left_l > $quiet_l - 0.5 else 1)" || e2e_fail "the left channel lost level: $left_l, was $quiet_l"

# The export cleared the undo history (as it does); a drag to the far right, then Edit > Undo
# (Alt+E opens Edit on "Undo") gives back the song panned left, and its export is the left one.
raise_mixer
drag_fader 150 100 50 20 5
save_as "$E2E_WIN_DIR\\Right"
e2e_until 20 test -f "$E2E_DIR/Right.trk" || e2e_fail "no Right.trk"
changed_value "$E2E_DIR/Left.trk" "$E2E_DIR/Right.trk"
[ "$value" = 127 ] || e2e_fail "the drag to the far right set the pan $value"
focus
keys alt+e
sleep 0.5
keys Return
expect "command 40112"
save_as "$E2E_WIN_DIR\\Undone"
e2e_until 20 test -f "$E2E_DIR/Undone.trk" || e2e_fail "no Undone.trk"
[ -z "$(differences "$E2E_DIR/Left.trk" "$E2E_DIR/Undone.trk")" ] || e2e_fail "the undo did not restore the song: $(differences "$E2E_DIR/Left.trk" "$E2E_DIR/Undone.trk")"
export_wav Undone
read -r undone_l undone_r <<<"$(levels Undone)"
echo "after the undo: $undone_l $undone_r dB"
close_to "$undone_l" "$left_l" 0.05 && close_to "$undone_r" "$left_r" 0.05 || e2e_fail "the undone mix is not the left one: $undone_l $undone_r"
# The option strip's second button, "Song Mixer".
focus
xdotool mousemove $((ORIGIN_X + 63)) $((ORIGIN_Y + STRIP + 9)) click 1
e2e_wait_window '^Song Mixer' 20 >/dev/null || { e2e_screenshot mixdown_no_song_mixer; e2e_fail "the option button opened no Song Mixer"; }
echo "PASS: the faders changed the mix by the values' dB, pan moved the image and the undo gave it back"
