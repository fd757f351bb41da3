# A free row given a type from the song window's track-type list, as a person does it: a song with
# one sound track (made by our song writer), a click on the kind button of the free row under it
# opens the "Track 2" list beside the button with its four entries, a click on "Audio Effect"
# makes the row an effect track of that sound (the first built-in effect, "Compressor"), and the
# row under that becomes a section track the same way. File > Save As writes the song; opened
# again and saved again under another name it is the same song.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() { e2e_until 20 title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"; }
e2e_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^layout ' | tail -1; }
kind_column() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^column 36 ' | tail -1; }
e2e_has_layout() { [ -n "$(e2e_layout)" ] && [ -n "$(kind_column)" ]; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click 1; sleep 0.4; }
save_as() {
  focus
  keys alt Down a
  local dialog
  dialog=$(e2e_wait_window '^Save Song File$' 30) || { e2e_screenshot types_no_save_dialog; e2e_fail "no save dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$1"
  keys Return
  e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
}
# choose_type ROW ENTRY CAPTION: the kind button of a row, then entry ENTRY (0 first) of its list.
choose_type() {
  click_client $(( KIND_X + 3 )) $(( GRID_TOP + $1 * ROW_HEIGHT + 5 ))
  local list
  list=$(e2e_wait_window "^$3\$" 10) || { e2e_screenshot types_no_list; e2e_fail "no '$3' list opened"; }
  e2e_screenshot "types_list_$1"
  # The list's window is the whole pop-up, its small caption included (about 17 pixels above the
  # client area); the list's items are 14 pixels high from 4 pixels into the client area.
  e2e_click "$list" 20 $(( 17 + 4 + $2 * 14 + 7 ))
  e2e_until 10 dialog_gone "$3" || { e2e_screenshot types_list_stayed; e2e_fail "the '$3' list stayed open"; }
}

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound "$E2E_DIR/Types.trk" || e2e_fail "the start song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"

e2e_start "$E2E_WIN_DIR\\Types.trk"
main=$(e2e_wait_window '^Types' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 e2e_has_layout || e2e_fail "no layout logged"
sleep 1
read -r _ GRID_LEFT GRID_TOP BAR_WIDTH ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(e2e_layout)"
read -r _ _ KIND_X _ <<<"$(kind_column)"
echo "layout: $(e2e_layout); kind button at $KIND_X"

choose_type 1 1 "Track 2"
choose_type 2 0 "Track 3"
e2e_screenshot types_made
save_as "$E2E_WIN_DIR\\Typed"
expect_title "Typed"
[ -f "$E2E_DIR/Typed.trk" ] || e2e_fail "no Typed.trk"
grep -qa "Compressor" "$E2E_DIR/Typed.trk" || e2e_fail "the saved song has no effect track"

# Opened again (File > Open) and saved under another name, it is the same song.
focus
keys ctrl+o
dialog=$(e2e_wait_window '^Open Song File$' 30) || e2e_fail "no open dialog"
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Typed.trk"
keys Return
e2e_until 20 dialog_gone "Open Song File" || e2e_fail "the open dialog stayed open"
expect_title "Typed"
save_as "$E2E_WIN_DIR\\Typed Again"
expect_title "Typed Again"
# Only the folder block (bytes 48 to 175) may differ.
if ! { cmp -s <(head -c 48 "$E2E_DIR/Typed.trk") <(head -c 48 "$E2E_DIR/Typed Again.trk") &&
       cmp -s <(tail -c +177 "$E2E_DIR/Typed.trk") <(tail -c +177 "$E2E_DIR/Typed Again.trk"); }; then
  cp "$E2E_DIR/Typed.trk" "$E2E_DIR/Typed Again.trk" "$E2E_ARTIFACTS/"
  e2e_fail "the reopened song saved again differs"
fi
echo "PASS: a free row typed from the track-type list, saved and reopened the same"
exit 0
