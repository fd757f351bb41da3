# The MultiSample Editor's keys in the keyboard window as a person uses them: the option strip's
# MultiSample Editor button opens it; a click on key 24 of the keyboard window chooses that key
# and a click on "Kick.wav" in the docked browser puts the sample there; a press on the panel's
# level slider sets its level; "Snare.wav" dragged from a file manager onto key 31 becomes that
# key's sample; the panel's Save button saves the set, and the file holds the two keys as set.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/multisample_lib.sh"

e2e_start_main
install=$E2E_INSTALL_DIR
e2e_until 20 has_list || { e2e_screenshot mskb_no_browser; e2e_fail "no browser was docked at start-up"; }
e2e_until 20 has_layout optionstrip || e2e_fail "no option strip logged"
win_install="Z:${install//\//\\}\\"
expect_folder "$win_install" start
double_click_row 1
expect_folder "${win_install}Examples\\" examples
examples="${win_install}Examples\\"

click_editor_button
expect_editor open open
keyboard=$(e2e_wait_window '^MultiSample Editor - Untitled Set$' 20) || { e2e_screenshot mskb_no_window; e2e_fail "the keyboard window did not open as the MultiSample Editor"; }
e2e_until 10 has_layout keyboard || e2e_fail "the keyboard window logged no layout"
read -r _ W TOP _ KX KY <<<"$(layout keyboard)"
# White keys from C: key 24 is the 15th white key, key 31 (G) the 19th.
key_x() { echo $((KX + $1 * W + W / 2)); }
key_y=$((KY + TOP + 3 * W - 4))
sleep 1
e2e_screenshot mskb_open

xdotool mousemove "$(key_x 14)" "$key_y" click 1
expect_editor "select 24" select24
click_row 1
expect_editor "key 24 ${examples}Kick.wav" kick
# The tool window is owned by the main window, which a window manager keeps it above; this
# session has none, so the click into the browser raised the main window over it.
command xdotool windowraise "$keyboard"
sleep 0.5
# The level slider runs from x 464 (0) to 528 (127): a press at 480 gives 32.
xdotool mousemove $((KX + 480)) $((KY + 12)) click 1
sleep 0.5
e2e_screenshot mskb_level
# A file manager's drag of the example's snare onto key 31.
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$keyboard" "$(key_x 18)" "$key_y" "$install/Examples/Snare.wav" ||
  e2e_fail "the keyboard window did not take the drop"
expect_editor "key 31 ${examples}Snare.wav" snare
command xdotool windowraise "$keyboard"
sleep 0.5
e2e_screenshot mskb_dropped

# The panel's Save button (x 70 to 101).
xdotool mousemove $((KX + 85)) $((KY + 12)) click 1
dialog=$(e2e_wait_window '^Save MultiSample File$' 30) || { e2e_screenshot mskb_no_save; e2e_fail "no save dialog"; }
sleep 1
mkdir -p "$E2E_DIR/sets"
e2e_click "$dialog" 240 210
xdotool key --delay 120 End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\sets\\Kit"
xdotool key --delay 120 Return
set_file="$E2E_DIR/sets/Kit.set"
e2e_until 20 test -s "$set_file" || { e2e_screenshot mskb_not_saved; e2e_fail "no set file was written"; }
expect_editor "saved $E2E_WIN_DIR\\sets\\Kit.set" saved

python3 - "$set_file" "$examples" <<'PY' || e2e_fail "the set file does not hold the two keys as set"
import struct, sys
data = open(sys.argv[1], 'rb').read()
folder = sys.argv[2]
assert struct.unpack_from('<H', data, 0)[0] == 301, data[:2]
assert len(data) == 2 + 2 * 434, len(data)
keys = {}
for i in range(2):
    at = 2 + 434 * i
    index = struct.unpack_from('<h', data, at)[0]
    record = data[at + 2: at + 434]
    path = record[12:268].split(b'\0')[0].decode('latin-1')
    keys[index] = (path.lower(),) + struct.unpack_from('<hhh', record, 396)
assert keys == {24: ((folder + 'Kick.wav').lower(), 32, -1, 0),
                31: ((folder + 'Snare.wav').lower(), 127, -1, 0)}, keys
PY

main=$E2E_MAIN
e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
echo "PASS"
