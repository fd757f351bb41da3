# Bar levels drawn with the Effects Toolbox as a person would: a song with one sound track placed
# in its first eight bars; the kind button of the free row under it makes that row an effect
# track ("Audio Effect"), a second click on its kind button opens the note window on its bar
# levels, a click on the "Toolbox" check box brings the Effects Toolbox, a drag along the time
# ruler over bars 1 to 8 shows it, and its Update button draws the remembered shape (Sine over one
# cycle) between the full level edges. File > Save As: the saved song holds the sine's eight
# levels in the effect track's bar cells. Then Square with "2 bars" merged on top, saved again.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() { e2e_until 20 title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"; }
layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout_line "$1")" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
toolbox_shown() { xdotool search --onlyvisible --name '^Effects Toolbox$' >/dev/null 2>&1; }
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click 1; sleep 0.4; }
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
save_as() {
  focus
  keys alt Down a
  e2e_name_in_dialog "Save Song File" "$1"
  e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
}
# A drag along the note window's time ruler from the first bar to the eighth shows the toolbox.
select_bars() {
  local ruler_y=$(( NY + TOP - 8 )) logged
  logged=$(grep -c '^effectstoolbox ' "$E2E_DIR/layout.log" 2>/dev/null)
  xdotool mousemove $(( NX + LEFT + COLUMN / 2 )) $ruler_y mousedown 1
  sleep 0.3
  xdotool mousemove $(( NX + LEFT + 7 * COLUMN + COLUMN / 2 )) $ruler_y
  sleep 0.3
  xdotool mouseup 1
  sleep 0.4
  e2e_until 10 toolbox_shown || { e2e_screenshot effects_no_toolbox; e2e_fail "the Effects Toolbox is not shown"; }
  e2e_until 10 toolbox_logged_after "${logged:-0}" || e2e_fail "the toolbox logged no place"
}
toolbox_logged_after() { [ "$(grep -c '^effectstoolbox ' "$E2E_DIR/layout.log" 2>/dev/null)" -gt "$1" ]; }
# save_and_check NAME CELLS: File > Save As NAME; the effect track's cells (129 + level, 0 none)
# in the first eight bars of the saved song are CELLS.
save_and_check() {
  save_as "$E2E_WIN_DIR\\$1"
  expect_title "$1"
  local cells
  cells=$("$E2E_MAKER" --cells 1 8 "$E2E_DIR/$1.trk") || e2e_fail "the saved song $1 could not be read"
  echo "$1: $cells"
  [ "$cells" = "$2" ] || e2e_fail "the bar levels saved in $1 are $cells, not $2"
}

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --placed 0 8 "$E2E_DIR/Shapes.trk" || e2e_fail "the start song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"

e2e_start "$E2E_WIN_DIR\\Shapes.trk"
main=$(e2e_wait_window '^Shapes' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_layout layout || e2e_fail "no layout logged"
e2e_until 20 has_layout "column 36" || e2e_fail "no kind column logged"
sleep 1
read -r _ _ GRID_TOP _ ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ _ KIND_X _ <<<"$(layout_line "column 36")"

# The free row becomes an effect track of the sound ("Audio Effect", the second entry).
click_client $(( KIND_X + 3 )) $(( GRID_TOP + ROW_HEIGHT + 5 ))
list=$(e2e_wait_window '^Track 2$' 10) || { e2e_screenshot effects_no_list; e2e_fail "no 'Track 2' list"; }
e2e_click "$list" 20 $(( 17 + 4 + 14 + 7 ))
e2e_until 10 dialog_gone "Track 2" || e2e_fail "the type list stayed open"
# Its kind button opens its bar levels.
click_client $(( KIND_X + 3 )) $(( GRID_TOP + ROW_HEIGHT + 5 ))
note=$(e2e_wait_window '^Track 2 - .* Bar Levels$' 20) || { e2e_screenshot effects_no_levels; e2e_fail "no bar levels"; }
e2e_until 20 has_layout noteview || e2e_fail "the note window logged no layout"
read -r _ LEFT TOP COLUMN _ _ _ _ NX NY <<<"$(layout_line noteview)"
echo "note view: $(layout_line noteview)"

click_at $(( NX + 593 )) $(( NY + 320 ))  # the Toolbox check box
toolbox_shown && e2e_fail "the toolbox is shown before a range is selected"
select_bars
read -r _ _ TX TY <<<"$(layout_line effectstoolbox)"
click_at $(( TX + 178 )) $(( TY + 46 ))  # Update
e2e_screenshot effects_sine

# Levels 63 108 127 108 63 18 0 18 as cells.
save_and_check Sine "192 237 256 237 192 147 129 147"

# The kind button closes the bar levels (the toolbox goes with them) and opens them again; a
# range selected again brings the toolbox back.
click_client $(( KIND_X + 3 )) $(( GRID_TOP + ROW_HEIGHT + 5 ))
e2e_until 10 dialog_gone "Effects Toolbox" || e2e_fail "the toolbox stayed after its note window closed"
click_client $(( KIND_X + 3 )) $(( GRID_TOP + ROW_HEIGHT + 5 ))
e2e_wait_window '^Track 2 - .* Bar Levels$' 20 >/dev/null || e2e_fail "the bar levels did not open again"
toolbox_shown && e2e_fail "the toolbox is shown before a range is selected again"
select_bars
# Square of two bars, merged: the list of shapes and the list of lengths, then Merge.
read -r _ _ TX TY <<<"$(layout_line effectstoolbox)"
click_at $(( TX + 40 )) $(( TY + 46 ))   # the shape list drops down
keys End Up Return                       # "Square", the fifth of six
click_at $(( TX + 116 )) $(( TY + 46 ))  # the length list
keys End Return                          # "2 bars", its last entry
click_at $(( TX + 224 )) $(( TY + 46 ))  # Merge
e2e_screenshot effects_merged
# (127 + 63) / 2, (0 + 108) / 2, (127 + 127) / 2, ... as cells.
save_and_check Merged "224 183 256 183 224 138 192 138"
echo "PASS: bar levels drawn with the Effects Toolbox and saved"
exit 0
