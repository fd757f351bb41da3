# The wave editor as a person uses it: a song with one sample track whose note plays the kick at
# the start of bar 1 for a sixteenth of a bar (made by our song writer); a click on the track's
# kind button opens the wave editor under the track rows; the start marker is dragged a quarter
# of the way in with the mouse, and Edit > Undo takes the drag back: the song exported to a WAV
# (File > Export) plays the kick from its start; dragged again, the export begins with the kick
# from the frame the drag says, and "Save Selection" writes that part of the kick to a new file.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
e2e_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^layout ' | tail -1; }
kind_column() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^column 36 ' | tail -1; }
wave_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^waveeditor ' | tail -1; }
e2e_has_layout() { [ -n "$(e2e_layout)" ] && [ -n "$(kind_column)" ]; }
wave_layouts() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep -c '^waveeditor '; }
more_wave_layouts() { [ "$(wave_layouts)" -gt "$1" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click 1; sleep 0.4; }
# export_mix NAME: File > "Export Song to Audio / Midi File" into NAME.wav of the test folder.
export_mix() {
  focus
  keys alt Down e
  e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\$1.wav"
  e2e_until 60 dialog_gone " $(echo "$1" | tr 'A-Z' 'a-z')\.wav" || e2e_fail "the progress dialog stayed open"
  e2e_wait_wav "$E2E_DIR/$1.wav" 60 || e2e_fail "no $1.wav was written"
  e2e_until 20 soxi "$E2E_DIR/$1.wav" >/dev/null 2>&1 || e2e_fail "sox cannot read $1.wav"
}
# check_mix NAME START SLACK: the mix's left channel starts with the kick from frame START on
# (within SLACK frames) and is silent once the kick's rest or its note has ended.
check_mix() {
  sox "$E2E_DIR/$1.wav" -t raw -e signed -b 16 "$E2E_DIR/$1.raw" remix 1 || e2e_fail "sox could not convert $1.wav"
  python3 "$E2E_ROOT/tests/e2e/kick_start_check.py" "$E2E_DIR/$1.raw" "$E2E_DIR/Kick.wav" "$2" "$3" mix ||
    e2e_fail "the mix $1 does not play the kick from frame $2"
}

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --steps --notes 0 --placed 0 1 "$E2E_DIR/Wave.trk" || e2e_fail "the start song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
KICK_FRAMES=$(soxi -s "$E2E_DIR/Kick.wav")

e2e_start "$E2E_WIN_DIR\\Wave.trk"
main=$(e2e_wait_window '^Wave' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 e2e_has_layout || e2e_fail "no layout logged"
sleep 1
read -r _ GRID_LEFT GRID_TOP BAR_WIDTH ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(e2e_layout)"
read -r _ _ KIND_X _ <<<"$(kind_column)"

export_mix Whole
check_mix Whole 0 0

# open_editor: the kind button of the sample track ("Wave Editor") opens the pane under the rows.
open_editor() {
  local before
  before=$(wave_layouts)
  click_client $(( KIND_X + 3 )) $(( GRID_TOP + 5 ))
  e2e_until 20 more_wave_layouts "$before" || { e2e_screenshot wave_not_open; e2e_fail "the wave editor did not open"; }
  sleep 1
  read -r _ WAVE_X WAVE_Y WAVE_W WAVE_H _ _ <<<"$(wave_layout)"
}
open_editor
COLUMNS=$(( WAVE_W - 14 ))
e2e_screenshot wave_editor_open

# drag_start: the start marker (column 0) dragged to the column a quarter of the way in.
TO=$(( COLUMNS / 4 ))
drag_start() {
  xdotool mousemove $(( WAVE_X + 4 )) $(( WAVE_Y + 40 )) mousedown 1
  sleep 0.3
  xdotool mousemove $(( WAVE_X + 4 + TO / 2 )) $(( WAVE_Y + 40 ))
  sleep 0.2
  xdotool mousemove $(( WAVE_X + 4 + TO )) $(( WAVE_Y + 40 ))
  sleep 0.2
  xdotool mouseup 1
  sleep 1
}
START=$(( TO * KICK_FRAMES / COLUMNS ))
SLACK=$(( KICK_FRAMES / COLUMNS + 2 ))

# Dragged, then Edit > Undo (Alt+E opens Edit on "Undo"; an export clears the history, so the
# undo comes first): the song plays the kick from its start again.
drag_start
focus
keys alt+e
e2e_wait_other_windows "$main" 1 10 || e2e_fail "Alt+E opened no menu"
keys Return
e2e_wait_event "command 40112" 1 10 || { e2e_screenshot wave_editor_no_undo; e2e_fail "Edit > Undo did not run"; }
sleep 1
export_mix Undone
check_mix Undone 0 0

# The export closed the editor with the other track windows. Opened and dragged again: the song
# begins with the kick from the frame the drag says.
open_editor
drag_start
e2e_screenshot wave_editor_dragged
export_mix Trimmed
check_mix Trimmed "$START" "$SLACK"

# "Save Selection" on the strip writes the part the track plays to a new file, named in the track
# file dialog, and asks whether the track should take it: the file holds the kick from the dragged
# frame to its end, at the kick's own rate.
open_editor
read -r _ _ _ _ _ _ STRIP <<<"$(wave_layout)"
click_client 20 $(( STRIP + 5 ))
e2e_name_in_dialog "Save track 1 file selection" "$E2E_WIN_DIR\\Selection.wav"
e2e_wait_window '^Copy track file\.$' 30 >/dev/null || { e2e_screenshot no_copy_question; e2e_fail "no question about loading the saved file"; }
e2e_screenshot copy_question
keys y
e2e_until 20 dialog_gone 'Copy track file\.' || e2e_fail "Yes left the question open"
e2e_wait_wav "$E2E_DIR/Selection.wav" 60 || e2e_fail "no Selection.wav was written"
[ "$(soxi -r "$E2E_DIR/Selection.wav")" = "$(soxi -r "$E2E_DIR/Kick.wav")" ] || e2e_fail "the selection is not at the kick's rate"
sox "$E2E_DIR/Selection.wav" -t raw -e signed -b 16 "$E2E_DIR/Selection.raw" remix 1 || e2e_fail "sox could not read Selection.wav"
python3 "$E2E_ROOT/tests/e2e/kick_start_check.py" "$E2E_DIR/Selection.raw" "$E2E_DIR/Kick.wav" "$START" "$SLACK" selection ||
  e2e_fail "Selection.wav is not the kick from the dragged frame on"

# File > Exit asks about the changed song; No ends the program.
focus
keys alt Down x
dialog=$(e2e_wait_window '^Warning$' 20) || e2e_fail "no question about the unsaved song"
e2e_click "$dialog" 239 83
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
