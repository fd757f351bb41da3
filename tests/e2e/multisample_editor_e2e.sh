# The MultiSample Editor as a person uses it: the option strip's MultiSample Editor button opens
# it beside the docked browser; the computer keyboard's Q selects a key, a click on "Kick.wav" of
# the Examples folder puts it there, W the next key and "Snare.wav" on it, W again leaves the key,
# a click on "Pad.wav" only auditions it and E takes it onto the next key; with no key chosen a
# double-click on "bass.wav" puts it on the first free key. The button again closes the editor,
# which asks "Save changes to Untitled Set?"; Yes opens the save dialog, whose "Copy Samples to
# subfolder" box is ticked before the name is typed. The set file then holds the four keys,
# version 301 and records of 432 bytes, naming copies of the four samples in "Drums samples"
# beside it, and those copies are the examples byte for byte.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/multisample_lib.sh"

e2e_start_main
main=$E2E_MAIN
install=$E2E_INSTALL_DIR
e2e_until 20 has_list || { e2e_screenshot msed_no_browser; e2e_fail "no browser was docked at start-up"; }
e2e_until 20 has_layout optionstrip || e2e_fail "no option strip logged"
win_install="Z:${install//\//\\}\\"
expect_folder "$win_install" start
double_click_row 1
expect_folder "${win_install}Examples\\" examples

click_editor_button
e2e_screenshot msed_open
expect_editor open open
# "bass.wav", "Kick.wav", "Metronome.wav", "Pad.wav", "Snare.wav". The computer keyboard's Q
# selects key 24 and W key 25; a click on a file then puts it on the selected key.
examples="${win_install}Examples\\"
e2e_click "$main" 700 400
xdotool key --delay 120 q
click_row 1
expect_editor "key 24 ${examples}Kick.wav" kick
e2e_click "$main" 700 400
xdotool key --delay 120 w
click_row 4
expect_editor "key 25 ${examples}Snare.wav" snare
# W again deselects key 25; "Pad.wav" clicked with no key chosen is only auditioned, and E then
# chooses key 26, which takes the file selected in the browser.
e2e_click "$main" 700 400
xdotool key --delay 120 w
expect_editor "select -1" deselect
click_row 3
e2e_click "$main" 700 400
xdotool key --delay 120 e
expect_editor "select 26" key26
editor_log | grep -q "^key .*Pad.wav" && e2e_fail "a click on a file with no key chosen put it on a key"
# E again leaves key 26; a double-click on "bass.wav" puts it on the first free key.
e2e_click "$main" 700 400
xdotool key --delay 120 e
e2e_until 10 eval '[ "$(editor_log | grep -cx "select -1")" -ge 2 ]' || e2e_fail "E did not leave key 26"
double_click_row 0
expect_editor "key 0 ${examples}bass.wav" bass
e2e_screenshot msed_filled

click_editor_button
question=$(e2e_wait_window '^MultiSample Editor$' 20) || { e2e_screenshot msed_no_question; e2e_fail "closing the editor did not ask to save"; }
grep -q "Save changes to Untitled Set?" "$E2E_DIR/messages.log" ||
  e2e_fail "the question said: $(tr -d '\r' <"$E2E_DIR/messages.log" | tail -2)"
xdotool key --delay 120 Return
dialog=$(e2e_wait_window '^Save MultiSample File$' 30) || { e2e_screenshot msed_no_save; e2e_fail "no save dialog"; }
sleep 1
e2e_screenshot msed_save_dialog
mkdir -p "$E2E_DIR/sets"
win_sets="$E2E_WIN_DIR\\sets"
# The template's "Copy Samples to subfolder" box lies below the type list.
e2e_click "$dialog" 112 271
sleep 0.5
e2e_screenshot msed_copy_ticked
e2e_click "$dialog" 240 210
xdotool key --delay 120 End shift+Home
xdotool type --delay 30 "$win_sets\\Drums"
xdotool key --delay 120 Return
set_file="$E2E_DIR/sets/Drums.set"
e2e_until 20 test -s "$set_file" || { e2e_screenshot msed_not_saved; e2e_fail "no set file was written: $(ls "$E2E_DIR/sets")"; }
sleep 1
e2e_screenshot msed_saved

python3 - "$set_file" "$win_sets" <<'PY' || e2e_fail "the set file does not hold the two keys"
import struct, sys
data = open(sys.argv[1], 'rb').read()
folder = sys.argv[2] + '\\Drums samples\\'
assert struct.unpack_from('<H', data, 0)[0] == 301, data[:2]
assert len(data) == 2 + 4 * 434, len(data)
keys = {}
for i in range(4):
    at = 2 + 434 * i
    index = struct.unpack_from('<h', data, at)[0]
    record = data[at + 2: at + 434]
    path = record[12:268].split(b'\0')[0].decode('latin-1')
    level, transposition, tempo = struct.unpack_from('<hhh', record, 396)
    keys[index] = (path, level, transposition, tempo)
assert sorted(keys) == [0, 24, 25, 26], keys
assert keys[0][0].lower() == (folder + 'bass.wav').lower(), keys[0]
assert keys[24][0].lower() == (folder + 'Kick.wav').lower(), keys[24]
assert keys[25][0].lower() == (folder + 'Snare.wav').lower(), keys[25]
assert keys[26][0].lower() == (folder + 'Pad.wav').lower(), keys[26]
for path, level, transposition, tempo in keys.values():
    assert level == 127 and transposition == -1 and tempo == 0, keys
PY
for name in bass Kick Snare Pad; do
  cmp -s "$E2E_DIR/sets/Drums samples/$name.wav" "$install/Examples/$name.wav" ||
    e2e_fail "the copy of $name.wav beside the set is not the example: $(ls "$E2E_DIR/sets" "$E2E_DIR/sets/Drums samples" 2>&1)"
done

e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
echo "PASS"
