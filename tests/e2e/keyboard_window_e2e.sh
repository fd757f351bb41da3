# The keyboard window as a person uses it: in a new song the docked browser goes to "Examples",
# where a click selects "tone.wav" (a 440 Hz tone made for the test); the option bar's keyboard
# button opens the keyboard window, titled with the file. Keys clicked on it are heard at their
# pitches: key 36 at the tone's own, key 48 an octave higher. Its "Step Recording" button, three clicked keys, the
# loop button (a rest between them) and "Step Recording" again put the notes into a new track,
# each an eighth on from the last; then "Realtime Recording", which starts the song, records two
# keys clicked about 0.8 s apart into another new track, and "Loop Recording" over the current
# bar keeps only its last pass, one key, as a one-pitch pattern in a third. File > Save As: the
# song read back holds the notes at their steps.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
E2E_NOTES=$E2E_ROOT/build/native/testkit/examples/song_notes
[ -x "$E2E_NOTES" ] || e2e_fail "the native build's song_notes is needed"

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
has_list() { browser_log | grep -q '^list '; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
place_list() { read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click 1; sleep 0.5; }
double_click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click --repeat 2 --delay 60 1; }
e2e_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
e2e_has_layout() { [ -n "$(e2e_layout "$1")" ]; }
title_is() { xdotool getwindowname "$1" 2>/dev/null | grep -qx "$2"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# The keys of the keyboard window: white key i spans i x W to (i + 1) x W from the key area's
# top; a click low on a white key, clear of the black keys above it.
place_keys() { read -r _ KEY_W KEY_TOP _ KB_X KB_Y <<<"$(e2e_layout keyboard)"; }
white_index() {
  local octave=$(($1 / 12)) semitone=$(($1 % 12))
  local within=(0 -1 1 -1 2 3 -1 4 -1 5 -1 6)
  echo $((octave * 7 + within[semitone]))
}
click_key() {
  local i
  i=$(white_index "$1")
  xdotool mousemove $((KB_X + i * KEY_W + KEY_W / 2)) $((KB_Y + KEY_TOP + 3 * KEY_W - 4)) click 1
  sleep 0.4
}
# The record buttons on the panel strip: step x 8-48, realtime 48-88, loop 88-128.
click_button() { xdotool mousemove $((KB_X + $1)) $((KB_Y + 12)) click 1; sleep 0.5; }

e2e_new_folder
install=$E2E_INSTALL_DIR
python3 - "$install/Examples/tone.wav" <<'PY' || e2e_fail "no tone made"
import math, struct, sys, wave
rate, frames = 44100, 26460
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    data = bytearray()
    for i in range(frames):
        gain = min(1.0, i / 200, (frames - i) / 200)
        data += struct.pack("<h", int(12000 * gain * math.sin(2 * math.pi * 440 * i / rate)))
    w.writeframes(bytes(data))
PY
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_list || { e2e_screenshot keyboard_no_browser; e2e_fail "no browser was docked at start-up"; }
win_install="Z:${install//\//\\}\\"
e2e_until 15 folder_is "$win_install" || e2e_fail "the browser shows '$(last_folder)'"
double_click_row 1
e2e_until 15 folder_is "${win_install}Examples\\" || e2e_fail "the browser did not go to Examples"
# "bass.wav", "Kick.wav", "Metronome.wav", "Pad.wav", "Snare.wav", "tone.wav".
click_row 5
sleep 1.5
# The option bar's keyboard button, the seventh of the strip under the track rows.
e2e_until 10 e2e_has_layout optionstrip || e2e_fail "no option strip logged"
read -r _ STRIP_TOP <<<"$(e2e_layout optionstrip)"
read -r _ _ _ _ _ _ _ _ _ _ _ MAIN_X MAIN_Y <<<"$(e2e_layout layout)"
xdotool mousemove $((MAIN_X + 6 + 40 * 6 + 17)) $((MAIN_Y + STRIP_TOP + 8)) click 1
keyboard=$(e2e_wait_window '^tone.wav$' 20) || { e2e_screenshot keyboard_not_open; e2e_fail "the keyboard button opened no keyboard window for tone.wav"; }
e2e_until 10 e2e_has_layout keyboard || e2e_fail "the keyboard window logged no layout"
sleep 0.5
place_keys
echo "keyboard: $(e2e_layout keyboard)"
e2e_screenshot keyboard_open

"$E2E_CAPTURE" start "$E2E_DIR/keys.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
click_key 36
sleep 1
click_key 48
sleep 1
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.3 || e2e_fail "the recording did not stop"
python3 - "$E2E_DIR/keys.pcm" >"$E2E_ARTIFACTS/keyboard_pitches.txt" 2>&1 <<'PY'
import array, sys
raw = open(sys.argv[1], "rb").read()
left = array.array("h", raw[: len(raw) // 4 * 4])[0::2]
rate = 44100
pitches, quiet, i = [], rate, 0
while i < len(left):
    if abs(left[i]) > 1500:
        if quiet >= rate // 10:
            start, end = i + rate // 100, i + rate // 100 + rate * 7 // 100
            ups = [k for k in range(start + 1, min(end, len(left))) if left[k - 1] < 0 <= left[k]]
            if len(ups) > 1:
                pitches.append((len(ups) - 1) * rate / (ups[-1] - ups[0]))
            i = end
        quiet = 0
    else:
        quiet += 1
    i += 1
print("heard pitches:", " ".join("%.1f" % p for p in pitches))
want = [440.0, 880.0]
ok = len(pitches) == 2 and all(abs(p - w) < w * 0.03 for p, w in zip(pitches, want))
sys.exit(0 if ok else 1)
PY
status=$?
cat "$E2E_ARTIFACTS/keyboard_pitches.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/keys.pcm" "$E2E_ARTIFACTS/keyboard_keys.pcm"
  e2e_fail "the clicked keys were not heard at 440 and 880 Hz"
fi

# Step recording (step size "1/8": 4 steps): 36, 40, a rest, 43; a new track takes them.
click_button 28
e2e_until 10 title_is "$keyboard" 'tone.wav recording' || { e2e_screenshot keyboard_not_recording; e2e_fail "Step Recording did not start"; }
click_key 36
click_key 40
click_button 108
click_key 43
click_button 28
e2e_until 10 title_is "$keyboard" 'tone.wav' || e2e_fail "Step Recording did not end"
e2e_screenshot keyboard_step_recorded

# Realtime recording: the button starts the song; two keys clicked about 0.8 s apart go, as far
# apart as they were clicked (16 steps a second at 120 BPM), into a new track after the first
# when the button stops it.
click_button 68
e2e_until 10 title_is "$keyboard" 'tone.wav recording' || e2e_fail "Realtime Recording did not start"
sleep 0.7
t1=$(date +%s%N)
click_key 36
sleep 0.4
t2=$(date +%s%N)
click_key 40
click_button 68
e2e_until 10 title_is "$keyboard" 'tone.wav' || e2e_fail "Realtime Recording did not end"

# Loop recording: without a selection the current bar loops. Two keys in one pass, then, more
# than a whole loop later, a third: only the last pass stays, a single key, which becomes a
# one-pitch pattern in a new track after the last.
sleep 1
click_button 108
e2e_until 10 title_is "$keyboard" 'tone.wav recording' || e2e_fail "Loop Recording did not start"
sleep 0.7
click_key 36
click_key 38
sleep 2.6
click_key 40
click_button 108
e2e_until 10 title_is "$keyboard" 'tone.wav' || e2e_fail "Loop Recording did not end"

e2e_click "$main" 200 -8
sleep 0.3
xdotool key --delay 120 alt Down a
e2e_name_in_dialog "Save Song File" "$E2E_WIN_DIR\\Recorded"
e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
e2e_until 20 test -f "$E2E_DIR/Recorded.trk" || e2e_fail "no Recorded.trk"
"$E2E_NOTES" "$E2E_DIR/Recorded.trk" >"$E2E_ARTIFACTS/keyboard_notes.txt" 2>&1 || e2e_fail "the saved song was not read"
cat "$E2E_ARTIFACTS/keyboard_notes.txt"
notes=$(grep '^note 0 ' "$E2E_ARTIFACTS/keyboard_notes.txt" | cut -d' ' -f3,4 | tr '\n' ',')
[ "$notes" = "0 36,4 40,12 43," ] || e2e_fail "track 1 holds '$notes', not the three notes at steps 0, 4 and 12"
grep -q '^track 0 kind 0 steps 8 .* file tone.wav$' "$E2E_ARTIFACTS/keyboard_notes.txt" ||
  e2e_fail "the new track is not the tone's on an eighth grid"
read -r first second < <(grep '^note 2 ' "$E2E_ARTIFACTS/keyboard_notes.txt" | cut -d' ' -f3,4 | tr '\n' ' ' |
  awk '{ if ($2 == 36 && $4 == 40) print $1, $3; else print "x x" }')
[ "$first" != x ] && [ -n "$first" ] || e2e_fail "track 3 does not hold the realtime notes 36 and 40"
# 16 steps a second at 120 BPM; the clicks' own times are known to a few steps.
gap=$((second - first))
want=$(( (t2 - t1) * 16 / 1000000000 ))
[ $((gap - want)) -ge -3 ] && [ $((gap - want)) -le 3 ] ||
  e2e_fail "the realtime notes lie $gap steps apart, the clicks $want"
grep -q '^track 4 kind 0 steps [0-9]* divisor 1 onepitch 1 triplet 0 pitch 40 notes 1 file tone.wav$' \
  "$E2E_ARTIFACTS/keyboard_notes.txt" || e2e_fail "track 5 is not the last loop pass's one key as a one-pitch pattern"
grep -q '^note 4 [0-9]* 36 ' "$E2E_ARTIFACTS/keyboard_notes.txt" || e2e_fail "track 5's note is not at row 36"
echo "PASS: keys of the keyboard window heard at their pitches, step-, realtime- and loop-recorded into tracks"
exit 0
