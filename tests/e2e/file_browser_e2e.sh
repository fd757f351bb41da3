# The file browser as a person uses it: a new song opens with the browser docked below the track
# rows, showing the program folder; a double-click on "Examples" goes there, a click on
# "Kick.wav" previews it (the sink hears it, the song stopped); the preview toolbox's autocue
# then previews "Pad.wav" and "Snare.wav" in turn. The favourites button removes "Examples" from the favourites, ">" steps to the
# next folder of the program folder and "<" back; at exit "folderlist.dat" keeps the favourites
# and the browser's folder, and the next start opens the browser in that folder again.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
has_list() { browser_log | grep -q '^list '; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
expect_folder() { e2e_until 15 folder_is "$1" || { e2e_screenshot "browser_folder_${2:-x}"; e2e_fail "the browser shows '$(last_folder)', not '$1'"; }; }
# The list's top left on the screen (its last placing) and the centre of its row N (from 0).
place_list() {
  read -r _ LIST_X LIST_Y LIST_W LIST_H < <(browser_log | grep '^list ' | tail -1)
}
row_y() { echo $((LIST_Y + 9 + 17 * $1)); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) "$(row_y "$1")" click "${2:-1}"; sleep "${3:-0.5}"; }
double_click_row() { place_list; xdotool mousemove $((LIST_X + 40)) "$(row_y "$1")" click --repeat 2 --delay 60 1; }
# The bar's buttons lie above the list: "<" at x 14, ">" at 38 of the dialog (the list starts at
# its left edge), the favourites button 51 to the right of the dialog's toolbar.
click_bar() { place_list; xdotool mousemove $((LIST_X + $1)) $((LIST_Y - 13)) click 1; sleep 0.5; }

# Peak of a stretch of the recording (s16le stereo): python prints the largest magnitude.
peak() {
  python3 - "$1" <<'PY'
import array, sys
raw = open(sys.argv[1], 'rb').read()
data = array.array('h', raw[: len(raw) // 2 * 2])
print(max((abs(v) for v in data), default=0))
PY
}

e2e_new_folder
install=$E2E_INSTALL_DIR
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_list || { e2e_screenshot browser_none; e2e_fail "no browser was docked at start-up"; }
win_install="Z:${install//\//\\}\\"
expect_folder "$win_install" start
e2e_screenshot browser_docked

# Folders come first, in order: "Audio Effects" (made by the first start), then "Examples".
double_click_row 1
expect_folder "${win_install}Examples\\" examples

"$E2E_CAPTURE" start "$E2E_DIR/preview.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
# "bass.wav", "Kick.wav", "Pad.wav", "Snare.wav": the second row is the kick.
click_row 1 1 2.5
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.3 || e2e_fail "the recording did not stop"
e2e_screenshot browser_selected
heard=$(peak "$E2E_DIR/preview.pcm")
[ "$heard" -gt 2000 ] || e2e_fail "the selected sound was not heard (peak $heard)"

# The preview toolbox: "Cue" opens it, its check box starts the autocue, which previews the
# files of the folder after the selected one, one after another (each sound for a second while
# the song is stopped), and stops after the last; "Cue" again closes it.
read -r _ TOOL_RIGHT < <(tr -d '\r' <"$E2E_DIR/browser.log" | grep '^bar ' | tail -1)
[ -n "${TOOL_RIGHT:-}" ] || e2e_fail "the bar's layout was not logged"
click_bar $((TOOL_RIGHT + 23))
toolbox=$(e2e_wait_window '^ Preview Toolbox$' 10) || { e2e_screenshot toolbox_none; e2e_fail "no preview toolbox"; }
e2e_screenshot toolbox_open
# The check box at (94, 8) of the client area, below the tool window's caption.
e2e_click "$toolbox" 103 34
selected_all() {
  local log
  log=$(browser_log | grep '^select ')
  for name in Pad Snare; do grep -qF "Examples\\$name.wav" <<<"$log" || return 1; done
}
e2e_until 15 selected_all || { e2e_screenshot toolbox_autocue; e2e_fail "the autocue did not step through the folder: $(browser_log | grep '^select ' | tr '\n' ',')"; }
click_bar $((TOOL_RIGHT + 23))
e2e_until 10 eval '! xdotool search --onlyvisible --name "^ Preview Toolbox\$" >/dev/null 2>&1' ||
  e2e_fail "the preview toolbox stayed open"

# "Examples" is a favourite (the list shows it selected): the favourites button removes it.
place_list
read -r _ TOOL_RIGHT < <(tr -d '\r' <"$E2E_DIR/browser.log" | grep '^bar ' | tail -1)
[ -n "${TOOL_RIGHT:-}" ] || e2e_fail "the bar's layout was not logged"
click_bar $((TOOL_RIGHT + 50))
e2e_screenshot browser_favourite_removed

# ">" from "Examples" goes to "General Midi" (the next folder of the program folder), "<" back.
click_bar 38
expect_folder "${win_install}General Midi\\" right
click_bar 14
expect_folder "${win_install}Examples\\" left

e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"

list_file=$install/folderlist.dat
[ -f "$list_file" ] || e2e_fail "no folderlist.dat was written"
python3 - "$list_file" "$win_install" <<'PY' || e2e_fail "folderlist.dat does not hold what the browser did"
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:12] == b'folders.dat\0', data[:12]
assert struct.unpack_from('<H', data, 12)[0] == 501
entry = lambda off: data[off:off + 256].split(b'\0')[0].decode('latin-1')
n = struct.unpack_from('<i', data, 270)[0]
favourites = [entry(274 + 256 * i) for i in range(n)]
last = [entry(274 + 256 * n + 256 * k) for k in range(16)]
assert len(data) == 274 + 256 * n + 16 * 256, len(data)
data_folder = entry(14)
assert not any(f.lower().endswith('\\examples\\') for f in favourites), favourites
assert data_folder in favourites, (data_folder, favourites)
assert last[0].lower().endswith('\\examples\\'), last[0]
PY

# The next start opens the browser where it was left.
: >"$E2E_DIR/browser.log"
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window at the second start"
e2e_wait_stage 2005 20 || e2e_fail "the second start-up did not finish: $(e2e_stages)"
expect_folder "${win_install}Examples\\" restart
e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after the second Alt+F4"
echo "PASS"
