# A song made from nothing in the window, as a person makes it, on a fresh installation: the first
# row's track-type list makes it a "New Sound", the file browser below the rows puts orielsynth's
# default preset ("VST Instruments\Oriel\Oriel.qxs") on it, the play-mode list switches it to
# "Notes", the Sequence cell opens the note window where four clicks write two A notes and two C
# notes a beat apart, the option bar's "Track Files" brings back the browser the note window
# closed, and a click on the grid places the track in bar 1. Mixed down (File >
# Export), the WAV holds orielsynth's notes at their pitches and beats, and the same
# is heard in the sink when the song plays (Space). The second row then becomes an "Audio Effect":
# the browser comes up for it and gives it "Pitch Shift", its cell in bar 1 set to the full level
# with the value pad's slider: the mixdown holds the notes an octave up. Saved, opened again and
# mixed down again, the song holds the same, and saved again it is the same file.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
BAR_FRAMES=88200  # 120 BPM at 44.1 kHz

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() { e2e_until 20 title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"; }
layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout_line layout)" ] && [ -n "$(layout_line 'column 36')" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click 1; sleep 0.4; }
row_middle() { echo $(( GRID_TOP + $1 * ROW_HEIGHT + 8 )); }
# pick CAPTION ENTRY: entry ENTRY (0 first) of the open pop-up list CAPTION. The list's window
# includes its small caption (about 17 pixels); items are 14 pixels high from 4 pixels in.
pick() {
  local list
  list=$(e2e_wait_window "^$1\$" 10) || { e2e_screenshot nothing_no_list; e2e_fail "no '$1' list opened"; }
  e2e_click "$list" 20 $(( 17 + 4 + $2 * 14 + 7 ))
  e2e_until 10 dialog_gone "$1" || { e2e_screenshot nothing_list_stayed; e2e_fail "the '$1' list stayed open"; }
}
choose_type() {
  click_client $(( KIND_X + 3 )) $(( GRID_TOP + $1 * ROW_HEIGHT + 5 ))
  pick "Track $(( $1 + 1 ))" "$2"
}
place_in_bar_1() { click_client $(( GRID_LEFT + 8 )) "$(row_middle "$1")"; }
browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
# browser_row ROW CLICKS [X]: clicks (CLICKS times) on row ROW of the browser's list, X pixels
# right of its first column.
browser_row() {
  local x y
  read -r _ x y _ < <(browser_log | grep '^list ' | tail -1)
  xdotool mousemove $(( x + 40 + ${3:-0} )) $(( y + 9 + 17 * $1 )) click --repeat "$2" --delay 60 1
  sleep 1
}
folder_shown() { browser_log | grep '^folder ' | tail -1 | grep -qF "$1"; }
export_song() {
  focus
  keys alt Down e
  e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\$1.wav"
  e2e_wait_wav "$E2E_DIR/$1.wav" 60 || e2e_fail "no $1.wav was written"
  e2e_until 30 dialog_gone " $(tr '[:upper:]' '[:lower:]' <<<"$1")\\.wav" || e2e_fail "the progress dialog stayed open"
  e2e_until 20 soxi "$E2E_DIR/$1.wav" >/dev/null 2>&1 || e2e_fail "sox cannot read $1.wav"
  sox "$E2E_DIR/$1.wav" -t raw -e signed -b 16 -c 2 -r 44100 "$E2E_DIR/$1.raw" || e2e_fail "sox did not convert $1.wav"
}
save_as() {
  focus
  keys alt Down a
  e2e_name_in_dialog "Save Song File" "$E2E_WIN_DIR\\$1"
  e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
  expect_title "$1"
}
check() { python3 "$E2E_ROOT/tests/e2e/song_from_nothing_check.py" "$@" || e2e_fail "the check of $* failed"; }

e2e_start_main
main=$E2E_MAIN
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >>"$E2E_DIR/Corvina.ini"
e2e_until 20 has_layout || e2e_fail "no layout logged"
read -r _ GRID_LEFT GRID_TOP _ ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ _ KIND_X _ <<<"$(layout_line 'column 36')"

# Row 1: a new sound, orielsynth's preset from the browser.
choose_type 0 3
browser_row 4 2
e2e_until 10 folder_shown 'VST Instruments\' || { e2e_screenshot nothing_browser; e2e_fail "the browser did not open 'VST Instruments'"; }
browser_row 0 2
e2e_until 10 folder_shown 'Oriel\' || e2e_fail "the browser did not open 'Oriel'"
browser_row 0 1
e2e_until 20 eval 'browser_log | grep -q "^select .*Oriel.qxs"' || e2e_fail "Oriel.qxs was not chosen"
sleep 1
e2e_screenshot nothing_instrument
# The play-mode button (just left of the Length column): "Notes".
focus
click_client 385 $(( GRID_TOP + 5 ))
pick "Track 1 Play Mode" 2
# The Sequence cell opens the note window; A (key 45) on beats 1 and 2, C (key 48) on 3 and 4.
click_client $(( 423 + 48 )) "$(row_middle 0)"
note=$(e2e_wait_window '^Track 1 - orielsynth$' 20) || { e2e_screenshot nothing_no_notes; e2e_fail "no note window"; }
e2e_until 20 eval '[ -n "$(layout_line noteview)" ]' || e2e_fail "the note window logged no layout"
read -r _ LEFT TOP COLUMN ROW LOWEST KEYS _ NX NY <<<"$(layout_line noteview)"
for step_key in 0:45 8:45 16:48 24:48; do
  step=${step_key%:*} key=${step_key#*:}
  xdotool mousemove $(( NX + LEFT + step * COLUMN + COLUMN / 2 )) \
    $(( NY + TOP + (LOWEST + KEYS - 1 - key) * ROW + ROW / 2 )) click 1
  sleep 0.4
done
e2e_screenshot nothing_notes
keys Escape
e2e_wait_gone "$note" 10 || e2e_fail "Esc did not close the note window"
# The note window took the browser's pane; the option bar's "Track Files" button brings it back.
browser_starts=$(browser_log | grep -c '^list ')
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
click_client 300 $(( OPTION_Y + 8 ))
e2e_until 10 eval '[ "$(browser_log | grep -c "^list ")" -gt "$browser_starts" ]' ||
  { e2e_screenshot nothing_no_track_files; e2e_fail "\"Track Files\" did not bring the browser back"; }
place_in_bar_1 0
export_song Dry
check notes "$E2E_DIR/Dry.raw"

# Played, the sink hears the notes.
"$E2E_CAPTURE" start "$E2E_DIR/heard.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
focus
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
sleep 3
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.3 || e2e_fail "the recording did not stop"
focus
keys space
check heard "$E2E_DIR/Dry.raw" "$E2E_DIR/heard.pcm"

# Row 2: an effect below the synth. Its file comes from the browser, which comes up for the new
# effect track by itself. The list shows the effect files in columns of six, about 128 pixels
# apart: "Pitch Shift.qx3" is the last of the second column.
choose_type 1 1
e2e_until 10 folder_shown 'Audio Effects\' || { e2e_screenshot nothing_no_effects; e2e_fail "the browser did not come up in 'Audio Effects' for the effect"; }
browser_row 5 1 128
e2e_until 10 eval 'browser_log | grep -q "^select .*Pitch Shift.qx3"' || { e2e_screenshot nothing_no_effect_file; e2e_fail "Pitch Shift.qx3 was not chosen"; }
# Its cell in bar 1 opens the value pad; the pad's slider at its right end gives the full level,
# a shift of +12 semitones.
place_in_bar_1 1
pad=$(e2e_wait_window '^ Bar 1 - Pitch Shift$' 10) || { e2e_screenshot nothing_no_pad; e2e_fail "no value pad for the effect's cell"; }
e2e_click "$pad" 140 72
sleep 1
e2e_screenshot nothing_effect
export_song Wet
check octave "$E2E_DIR/Wet.raw"

save_as Made
[ -f "$E2E_DIR/Made.trk" ] || e2e_fail "no Made.trk"
grep -qa "Pitch Shift" "$E2E_DIR/Made.trk" || e2e_fail "the saved song has no effect track"
focus
keys ctrl+o
e2e_name_in_dialog "Open Song File" "$E2E_WIN_DIR\\Made.trk"
e2e_until 20 dialog_gone "Open Song File" || e2e_fail "the open dialog stayed open"
expect_title "Made"
export_song Again
# The instrument's modulation runs free, so two mixdowns are not the same samples: the notes are.
check octave "$E2E_DIR/Again.raw"
save_as "Made Again"
e2e_same_song_but_folder "$E2E_DIR/Made Again.trk" "$E2E_DIR/Made.trk" from_nothing ||
  e2e_fail "the reopened song saved again differs"
echo "PASS: a song made from nothing plays orielsynth's notes, through an effect, saved and reopened the same"
exit 0
