# A drum pattern written in the pattern editor as a person would: a song with one sample track
# ("Kick", a 16-step pattern of one pitch, still empty) placed in the song's second bar; a right
# click on the track's Sequence cell opens its pattern editor ("1 - Kick"). Its toolbox button
# selects the one bar and opens the Pattern Toolbox, whose Apply with the list's first action
# ("All On") fills the sixteen steps: File > Save As writes the song the writer makes with them.
# The header's first button empties the sequence again, four clicks on steps 1, 5, 9 and 13 set
# the four beats, a fifth click on the last one and a sixth take it out and put it back; Esc
# closes the editor. Saved, the song holds exactly those four steps; played with Space (the song
# loops: an empty bar, then the pattern's bar), the sink hears the four kicks a beat apart and
# the first again five beats after the last.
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
open_editor() {
  xdotool mousemove $(( ORIGIN_X + 423 + 48 )) $(( ORIGIN_Y + GRID_TOP + HEADER_HEIGHT / 2 )) click 3
  sleep 0.4
  editor=$(e2e_wait_window '^1 - ' 20) || { e2e_screenshot pattern_no_window; e2e_fail "no pattern editor"; }
  e2e_until 20 e2e_has_layout patterneditor || e2e_fail "the pattern editor logged no place"
  read -r _ _ _ _ _ PX PY <<<"$(e2e_layout patterneditor)"
  echo "pattern editor: $(e2e_layout patterneditor)"
}
# Step s of the first shown bar: 16 columns of 12 pixels from x 24, the first row from y 32.
step_x() { echo $(( PX + 24 + $1 * 12 + 6 )); }
ROW_Y=39

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --pattern --placed 1 1 --tempo $TEMPO "$E2E_DIR/Drums.trk" || e2e_fail "the start song was not made"
mkdir "$E2E_DIR/expected"
"$E2E_MAKER" --one-sound --pattern --notes 0,8,16,24 --placed 1 1 --tempo $TEMPO "$E2E_DIR/expected/Beats.trk" ||
  e2e_fail "no expected song"
"$E2E_MAKER" --one-sound --pattern --notes 0,2,4,6,8,10,12,14,16,18,20,22,24,26,28,30 --placed 1 1 --tempo $TEMPO \
  "$E2E_DIR/expected/Filled.trk" || e2e_fail "no expected filled song"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"

e2e_start "$E2E_WIN_DIR\\Drums.trk"
main=$(e2e_wait_window '^Drums' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 e2e_has_layout layout || e2e_fail "no layout logged"
sleep 1
read -r _ _ GRID_TOP _ _ HEADER_HEIGHT _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(e2e_layout layout)"

# The toolbox fills the selected bar.
open_editor
click_at $(( PX + 138 )) $(( PY + 12 ))
box=$(e2e_wait_window 'Pattern Toolbox' 20) || { e2e_screenshot pattern_no_toolbox; e2e_fail "no Pattern Toolbox"; }
e2e_until 20 e2e_has_layout patterntoolbox || e2e_fail "the toolbox logged no place"
read -r _ _ _ _ _ BX BY <<<"$(e2e_layout patterntoolbox)"
# Apply at (110, 6)-(150, 23) of the toolbox's client area.
click_at $(( BX + 130 )) $(( BY + 14 ))
e2e_screenshot pattern_filled
save_as "$E2E_WIN_DIR\\Filled"
expect_title "Filled"
e2e_same_song_but_folder "$E2E_DIR/Filled.trk" "$E2E_DIR/expected/Filled.trk" pattern_toolbox ||
  e2e_fail "the toolbox's All On did not fill the bar's sixteen steps"
# The file dialog left the main window in front: a right click on the Sequence cell closes the
# editor (with its toolbox) and another opens it again. The header's first button starts a new
# (empty) sequence; then four steps are set.
xdotool mousemove $(( ORIGIN_X + 423 + 48 )) $(( ORIGIN_Y + GRID_TOP + HEADER_HEIGHT / 2 )) click 3
e2e_until 10 window_gone '^1 - Kick' || e2e_fail "a right click on the Sequence cell did not close the editor"
e2e_until 10 window_gone 'Pattern Toolbox' || e2e_fail "the toolbox stayed open without its editor"
open_editor
click_at $(( PX + 16 )) $(( PY + 12 ))
for step in 0 4 8 12; do click_at "$(step_x $step)" $(( PY + ROW_Y )); done
# Out and in again.
click_at "$(step_x 12)" $(( PY + ROW_Y ))
click_at "$(step_x 12)" $(( PY + ROW_Y ))
e2e_screenshot pattern_written
keys Escape
e2e_until 10 window_gone '^1 - Kick' || e2e_fail "Esc did not close the pattern editor"

save_as "$E2E_WIN_DIR\\Beats"
expect_title "Beats"
[ -f "$E2E_DIR/Beats.trk" ] || e2e_fail "no Beats.trk"
e2e_same_song_but_folder "$E2E_DIR/Beats.trk" "$E2E_DIR/expected/Beats.trk" pattern_editor ||
  e2e_fail "the saved song does not hold exactly the four steps set"

"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
focus
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
sleep "$(python3 -c "print(3.6 * $BAR_FRAMES / 44100)")"
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
python3 "$E2E_ROOT/tests/e2e/onsets_check.py" "$E2E_DIR/recording.pcm" $BEAT_FRAMES 4 5 \
  >"$E2E_ARTIFACTS/pattern_editor_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/pattern_editor_check.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/recording.pcm" "$E2E_ARTIFACTS/pattern_editor_recording.pcm"
  e2e_fail "the sink did not hear the four steps a beat apart and again after the empty bar"
fi
echo "PASS: the toolbox filled the bar; steps set in the pattern editor, saved and played"
exit 0
