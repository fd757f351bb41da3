# The docked browser's list as a person sees it: in the program folder the folders of the
# installation's own (VstPlugins) are not shown; in "Examples" the samples read without ".wav";
# in "Track Tools" a tool made for a program shows that program's icon. Started again with
# "File Extensions" on (the Options dialog's browser setting, kept in the settings file), the
# samples keep their ".wav".
source "$(dirname "$0")/e2e_lib.sh"

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
has_list() { browser_log | grep -q '^list '; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
expect_folder() { e2e_until 15 folder_is "$1" || { e2e_screenshot "list_folder_${2:-x}"; e2e_fail "the browser shows '$(last_folder)', not '$1'"; }; }
# The labels the list showed last (one per line, in the list's order), after its folder changed
# to the last one logged.
labels() { browser_log | awk '/^folder /{l=""} /^labels /{l=substr($0, 8)} END{print l}' | tr '|' '\n'; }
labels_have() { labels | grep -qxF "$1"; }
place_list() { read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1); }
row_of() { labels | grep -nxF "$1" | head -1 | cut -d: -f1; }
# Double-clicks the row with a label (rows of 17 pixels from the list's top).
open_row() {
  local row
  row=$(row_of "$1")
  [ -n "$row" ] || e2e_fail "no row '$1' in the list: $(labels | tr '\n' ',')"
  place_list
  xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * (row - 1))) click --repeat 2 --delay 60 1
}

e2e_new_folder
install=$E2E_INSTALL_DIR
win_install="Z:${install//\//\\}\\"
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_list || { e2e_screenshot list_no_browser; e2e_fail "no browser was docked at start-up"; }
expect_folder "$win_install" start
e2e_until 10 labels_have "Examples" || e2e_fail "the program folder's list was not shown: $(labels | tr '\n' ',')"
[ -d "$install/VstPlugins" ] || e2e_fail "the installation has no VstPlugins folder"
! labels_have "VstPlugins" || { e2e_screenshot list_vstplugins; e2e_fail "the program folder lists VstPlugins"; }
labels_have "Track Tools" || e2e_fail "the program folder does not list Track Tools: $(labels | tr '\n' ',')"
e2e_screenshot list_program_folder

# A Track Tool for the program itself (whose file has an icon), made while it runs.
python3 - "$install/Track Tools/Corvina Again.qx8" "${win_install}Corvina.exe" <<'PY'
import struct, sys
program = sys.argv[2].encode('latin-1')
with open(sys.argv[1], 'wb') as f:
    f.write(struct.pack('<iHH', 3, 1, 1) + program + b'\0' * (256 - len(program)))
PY
open_row "Track Tools"
expect_folder "${win_install}Track Tools\\" tools
tools_shown() { labels_have "Corvina Again" && labels_have "Section Track"; }
e2e_until 10 tools_shown || e2e_fail "the Track Tools read with extensions: $(labels | tr '\n' ',')"
browser_log | awk '/^folder /{n=""} /^tool icons /{n=$3} END{print n}' | grep -qx 1 ||
  { e2e_screenshot list_tool_icon; e2e_fail "the Track Tool did not get its program's icon: $(browser_log | grep '^tool icons' | tr '\n' ',')"; }
e2e_screenshot list_track_tools

# "<" and ">" are at the bar's left: the folder before "Track Tools" is "General Midi", then
# "Examples": two clicks of "<".
place_list
xdotool mousemove $((LIST_X + 14)) $((LIST_Y - 13)) click 1
sleep 0.5
xdotool mousemove $((LIST_X + 14)) $((LIST_Y - 13)) click 1
expect_folder "${win_install}Examples\\" examples
e2e_until 10 labels_have "Kick" || e2e_fail "the samples keep their extension: $(labels | tr '\n' ',')"
! labels_have "Kick.wav" || e2e_fail "Kick.wav is shown with its extension"
e2e_screenshot list_examples

e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"

# "File Extensions" on: the samples keep their ".wav"; the songs still lose ".trk".
ini="$E2E_DIR/Corvina.ini"
python3 - "$ini" <<'PY'
import sys
path = sys.argv[1]
try:
    text = open(path, 'rb').read().decode('latin-1')
except FileNotFoundError:
    text = ''
lines = text.replace('\r\n', '\n').split('\n')
out, section, done = [], None, False
for line in lines:
    if line.startswith('[') and section == 'defaults' and not done:
        out.append('BrowserExt=1')
        done = True
    if line.startswith('['):
        section = line.strip('[] ').lower()
    if section == 'defaults' and line.lower().startswith('browserext='):
        continue
    out.append(line)
if not done:
    if section != 'defaults':
        out.append('[Defaults]')
    out.append('BrowserExt=1')
open(path, 'wb').write('\r\n'.join(out).encode('latin-1'))
PY
: >"$E2E_DIR/browser.log"
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window at the second start"
e2e_wait_stage 2005 20 || e2e_fail "the second start-up did not finish: $(e2e_stages)"
expect_folder "${win_install}Examples\\" restart
e2e_until 10 labels_have "Kick.wav" || { e2e_screenshot list_extensions; e2e_fail "with File Extensions on the samples lose their extension: $(labels | tr '\n' ',')"; }
e2e_screenshot list_extensions
e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
echo "PASS"
