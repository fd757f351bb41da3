# A song edited in the song window as a person would, with real clicks and keys: a new song with
# one sound track and nothing placed (made by our song writer; choosing the track's sound is the
# file browser's part), the tempo typed into the tempo cell, four clicks into the track's grid
# cells place the one-bar sound in bars 2 to 5, Edit > Undo takes the last click back and
# Edit > Redo brings it again; File > Save As after each: the files are the songs the writer makes
# with exactly those edits. The saved song opened again and played with Space: the sink hears the
# sound at the start of those four bars, one bar of the new tempo apart. A song that is opened has
# the loop button on, so after its last bar it plays again from its first: the sound comes back
# two bars after the last placed one (the empty first bar in between). With EDIT_KEEP set to a
# folder the recording is kept there.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"
TEMPO=14000                                   # 140 BPM, in hundredths
BAR_FRAMES=$(( 44100 * 4 * 60 * 100 / TEMPO ))  # 75600

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() { e2e_until 20 title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"; }
expect() { e2e_wait_event "$1" "${2:-1}" 20 || e2e_fail "no '$1'; events: $(e2e_events | tr '\n' ',')"; }
e2e_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^layout ' | tail -1; }
e2e_has_layout() { [ -n "$(e2e_layout)" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# focus: a click on the caption gives the main window the keys and changes nothing in the song.
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
# click_client X Y: a real click at a point of the main window's client area.
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click 1; sleep 0.3; }
# save_as PATH: File > Save As with the name typed into "Save Song File".
save_as() {
  focus
  keys alt Down a
  local dialog
  dialog=$(e2e_wait_window '^Save Song File$' 30) || { e2e_screenshot edit_no_save_dialog; e2e_fail "no save dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$1"
  keys Return
  e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
}
# Only the folder block (bytes 48 to 175) may differ from the song the writer makes; a song that
# differs is kept among the artifacts with the one expected.
same_but_folder_block() {
  cmp -s <(head -c 48 "$1") <(head -c 48 "$2") && cmp -s <(tail -c +177 "$1") <(tail -c +177 "$2") && return 0
  cp "$1" "$E2E_ARTIFACTS/song_editing_saved.trk"
  cp "$2" "$E2E_ARTIFACTS/song_editing_expected.trk"
  return 1
}

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound "$E2E_DIR/Edit.trk" || e2e_fail "the start song was not made"
mkdir "$E2E_DIR/expected"
"$E2E_MAKER" --one-sound --placed 1 3 --tempo $TEMPO "$E2E_DIR/expected/Undone.trk" || e2e_fail "no expected song"
"$E2E_MAKER" --one-sound --placed 1 4 --tempo $TEMPO "$E2E_DIR/expected/Edited.trk" || e2e_fail "no expected song"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"

e2e_start "$E2E_WIN_DIR\\Edit.trk"
main=$(e2e_wait_window '^Edit' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 e2e_has_layout || e2e_fail "no layout logged"
sleep 1
read -r _ GRID_LEFT GRID_TOP BAR_WIDTH ROW_HEIGHT HEADER_HEIGHT _ _ HEADER_TOP SPREAD _ ORIGIN_X ORIGIN_Y <<<"$(e2e_layout)"
echo "layout: $(e2e_layout)"

# The tempo cell of the header strip: a click opens its value entry, the typed value replaces it.
click_client $(( 106 + 6 * SPREAD + 24 )) 37
xdotool type --delay 120 "$(( TEMPO / 100 ))"
keys Return
sleep 0.5
e2e_screenshot edit_tempo

# Four clicks into the first track's cells, bars 2 to 5 (the grid starts at bar 1 on the left).
cell_y=$(( GRID_TOP + HEADER_HEIGHT / 2 ))
for bar in 1 2 3 4; do
  click_client $(( GRID_LEFT + bar * BAR_WIDTH + BAR_WIDTH / 2 )) $cell_y
done
e2e_screenshot edit_placed

# Edit > Undo takes the last click back (Alt+E opens Edit on "Undo"): saved under another name,
# the song has the tempo and the first three bars.
keys alt+e
e2e_wait_other_windows "$main" 1 10 || e2e_fail "Alt+E opened no menu"
keys Return
expect "command 40112"
save_as "$E2E_WIN_DIR\\Undone"
expect_title "Undone"
[ -f "$E2E_DIR/Undone.trk" ] || e2e_fail "no Undone.trk"
same_but_folder_block "$E2E_DIR/Undone.trk" "$E2E_DIR/expected/Undone.trk" ||
  e2e_fail "after the undo the song is not the tempo and the first three bars"
# Edit > Redo (the second item) brings the fourth bar again.
keys alt+e
e2e_wait_other_windows "$main" 1 10 || e2e_fail "Alt+E opened no menu"
keys Down Return
expect "command 40111"
save_as "$E2E_WIN_DIR\\Edited"
expect_title "Edited"
same_but_folder_block "$E2E_DIR/Edited.trk" "$E2E_DIR/expected/Edited.trk" ||
  e2e_fail "the saved song does not hold exactly the edits"

# Opened again (File > Open), it plays what was placed at the tempo typed.
e2e_new_song_by_key
expect_title "Untitled Song\( ([0-9]*)\)\?"
focus
keys ctrl+o
dialog=$(e2e_wait_window '^Open Song File$' 30) || e2e_fail "no open dialog"
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Edited.trk"
keys Return
e2e_until 20 dialog_gone "Open Song File" || e2e_fail "the open dialog stayed open"
expect_title "Edited"
"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
focus
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
# Bars 1 to 5, the first two bars of the next pass and a bar more.
sleep "$(python3 -c "print(8 * $BAR_FRAMES / 44100)")"
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
[ -n "${EDIT_KEEP:-}" ] && cp "$E2E_DIR/recording.pcm" "$EDIT_KEEP/"
python3 "$E2E_ROOT/tests/e2e/onsets_check.py" "$E2E_DIR/recording.pcm" $BAR_FRAMES 4 2 \
  >"$E2E_ARTIFACTS/song_editing_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/song_editing_check.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/recording.pcm" "$E2E_ARTIFACTS/song_editing_recording.pcm"
  e2e_screenshot edit_played
  e2e_fail "the sink did not hear the placed sound in its four bars and again from the start"
fi
echo "PASS: song edited, saved, reopened and played"
exit 0
