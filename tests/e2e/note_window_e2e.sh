# Notes written in the note window as a person would: a song with one sample track ("Kick", a
# step sequence of pitched notes, still empty) placed in the song's second bar; a click on the
# track's Sequence cell opens the note window on it, four clicks into its grid put kicks of key 36
# on the four beats, a fifth click on a fourth note and a sixth on the same cell take it out and
# put it back; Esc closes the window. File > Save As: the song is the one the writer makes with
# exactly those four notes. Played with Space (the song loops: an empty bar, then the notes' bar),
# the sink hears the four kicks a beat apart and the first again five beats after the last. Then,
# stopped, a WAV dropped from the file manager on the note window becomes the track's sound, and
# File > New closes the window.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"
TEMPO=12000
BAR_FRAMES=$(( 44100 * 4 * 60 * 100 / TEMPO ))  # 88200
BEAT_FRAMES=$(( BAR_FRAMES / 4 ))

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() { e2e_until 20 title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"; }
e2e_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
e2e_has_layout() { [ -n "$(e2e_layout "$1")" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
window_gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
save_as() {
  focus
  keys alt Down a
  e2e_name_in_dialog "Save Song File" "$1"
  e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
}

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --steps --placed 1 1 --tempo $TEMPO "$E2E_DIR/Kicks.trk" || e2e_fail "the start song was not made"
mkdir "$E2E_DIR/expected"
"$E2E_MAKER" --one-sound --steps --notes 0,8,16,24 --placed 1 1 --tempo $TEMPO "$E2E_DIR/expected/Written.trk" ||
  e2e_fail "no expected song"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"

e2e_start "$E2E_WIN_DIR\\Kicks.trk"
main=$(e2e_wait_window '^Kicks' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 e2e_has_layout layout || e2e_fail "no layout logged"
sleep 1
read -r _ _ GRID_TOP _ _ HEADER_HEIGHT _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(e2e_layout layout)"

# The Sequence column of the first track (its place in the song's column layout: x 423, 96 wide)
# opens the note window on it.
open_note_window() {
  click_at $(( ORIGIN_X + 423 + 48 )) $(( ORIGIN_Y + GRID_TOP + HEADER_HEIGHT / 2 ))
  note=$(e2e_wait_window '^Track 1 - Kick' 20) || { e2e_screenshot notes_no_window; e2e_fail "no note window"; }
  e2e_until 20 e2e_has_layout noteview || e2e_fail "the note window logged no layout"
  read -r _ LEFT TOP COLUMN ROW LOWEST KEYS _ NX NY <<<"$(e2e_layout noteview)"
}
open_note_window
echo "note view: $(e2e_layout noteview)"
key_y=$(( NY + TOP + (LOWEST + KEYS - 1 - 36) * ROW + ROW / 2 ))
step_x() { echo $(( NX + LEFT + $1 * COLUMN + COLUMN / 2 )); }
for step in 0 8 16 24; do click_at "$(step_x $step)" "$key_y"; done
# Out and in again.
click_at "$(step_x 24)" "$key_y"
click_at "$(step_x 24)" "$key_y"
e2e_screenshot notes_written
keys Escape
e2e_until 10 window_gone '^Track 1 - Kick' || e2e_fail "Esc did not close the note window"

save_as "$E2E_WIN_DIR\\Written"
expect_title "Written"
[ -f "$E2E_DIR/Written.trk" ] || e2e_fail "no Written.trk"
e2e_same_song_but_folder "$E2E_DIR/Written.trk" "$E2E_DIR/expected/Written.trk" note_window ||
  e2e_fail "the saved song does not hold exactly the four notes written"

"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
focus
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
# The empty bar, the notes' bar, the empty bar and a beat of the notes' bar again.
sleep "$(python3 -c "print(3.6 * $BAR_FRAMES / 44100)")"
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
python3 "$E2E_ROOT/tests/e2e/onsets_check.py" "$E2E_DIR/recording.pcm" $BEAT_FRAMES 4 5 \
  >"$E2E_ARTIFACTS/note_window_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/note_window_check.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/recording.pcm" "$E2E_ARTIFACTS/note_window_recording.pcm"
  e2e_fail "the sink did not hear the four notes a beat apart and again after the empty bar"
fi

# A WAV dropped from the file manager (XDND, which Wine hands the window as WM_DROPFILES) on the
# note window's grid becomes the track's sound, without a message; the saved song names it.
focus
keys space
sox -n -r 44100 -b 16 -c 1 "$E2E_DIR/Tone.wav" synth 1 sine 440 vol 0.5 || e2e_fail "sox could not make the tone"
open_note_window
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$note" $(( NX + LEFT + 60 )) $(( NY + TOP + 40 )) "$E2E_DIR/Tone.wav" ||
  e2e_fail "the note window did not take the WAV"
sleep 1
[ ! -s "$E2E_DIR/messages.log" ] || e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"
e2e_screenshot notes_dropped
keys Escape
save_as "$E2E_WIN_DIR\\Dropped"
expect_title "Dropped"
grep -aq 'Tone.wav' "$E2E_DIR/Dropped.trk" || e2e_fail "the saved song does not name the tone dropped on the note window"

# File > New (Ctrl+N in the song window) closes the windows of every track: the note window too.
open_note_window
focus
keys ctrl+n
e2e_until 10 window_gone '^Track 1 - Kick' || { e2e_screenshot notes_after_new; e2e_fail "a new song left the note window open"; }
echo "PASS: notes written in the note window, saved and played; a WAV dropped on it became the track's sound; a new song closed it"
exit 0
