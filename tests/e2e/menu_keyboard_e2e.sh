# The menu bar driven from the keyboard as a person would: Alt and F10 enter the bar, the arrows
# move along it and through a popup, wrapping at the ends and stepping over separators, mnemonics
# open a menu and choose its item, Escape leaves; then the shortcut table: Ctrl keys post their
# commands or are refused by their conditions, and Space reaches the transport. Every command the
# main window receives lands in the test folder's event log, which is compared at the end. A
# screenshot of the open File menu is kept. Exit is chosen from the menu last.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN

keys() { xdotool key --delay 120 "$@"; }
# expect EVENT [COUNT]: the event arrives (COUNT times in all).
expect() { e2e_wait_event "$1" "${2:-1}" 20 || e2e_fail "no '$1' after the keys; events: $(e2e_events | tr '\n' ',')"; }

# F10 and Down open File with its first item hot; the popup is kept on the screenshot.
keys F10 Down
e2e_wait_other_windows "$main" 1 10 || e2e_fail "F10, Down opened no popup"
e2e_screenshot menu_bar_file_menu
# Escape closes it without a command and leaves the bar.
keys Escape
e2e_wait_other_windows "$main" 0 10 || e2e_fail "Escape left the popup open"

# Alt alone makes File hot; Down opens it on its first item; Up wraps to the last and Down wraps
# back to the first ("&New"). (The commands chosen here act on the song without opening a window,
# so the keys that follow reach the main window. The Edit items are greyed while nothing is
# selected, so they are not chosen here.)
keys alt Down Up Down Return
expect "command 40001"
# Utilities, two to the left of File: Up from its first item wraps to "MP3 &Emulator..." (greyed
# without the encoder), Up again steps over the separator to "Midi &Monitor...".
keys F10 Left Left Down Up Up Return
expect "command 40196"
# This machine has no MIDI input device: the monitor asks for one to be chosen, and Enter answers.
e2e_wait_other_windows "$main" 1 10 || e2e_fail "the Midi Input Monitor said nothing without an input device"
keys Return
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the Midi Input Monitor's message stayed open"
# Left from File wraps to Help, Right from Help wraps to File: "&New".
keys F10 Left Right Down Return
expect "command 40001"
# Mnemonics: Alt+U opens Utilities, L chooses "Set Maximum &Level".
keys alt+u
e2e_wait_other_windows "$main" 1 10 || e2e_fail "Alt+U opened no popup"
keys l
expect "command 40095"
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the chosen item left its popup open"
# Help by keyboard: F10, Left to Help, Down, Enter on "&Contents and Index..."; the help file is
# not installed, so the program says so and carries on.
keys F10 Left Down Return
expect "command 40012"
e2e_wait_other_windows "$main" 1 10 || e2e_fail "no message about the missing help file"
keys Return
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the help message stayed open"
# F1 in the main window, and F1 on a menu of the bar, say the same and change nothing else.
keys F1
e2e_wait_other_windows "$main" 1 10 || e2e_fail "F1 gave no message about the missing help file"
keys Return
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the help message after F1 stayed open"
keys F10 F1
e2e_wait_other_windows "$main" 1 10 || e2e_fail "F1 on the bar gave no message"
keys Return
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the help message after F1 on the bar stayed open"
keys Escape

# The shortcut table. Ctrl+P (song windows off), Ctrl+Z and Ctrl+A (no undo or redo step) and
# Ctrl+H (no editor is the edit target) are refused and post nothing.
keys ctrl+n ctrl+p ctrl+z ctrl+a ctrl+h ctrl+e ctrl+c ctrl+x ctrl+v ctrl+k ctrl+i Insert Delete
expect "command 40113"
# Space starts playback from the keyboard, a second press stops it, and a third starts it again.
keys space
expect "transport start"
keys space
sleep 1
keys space
expect "transport start" 2
keys space

# Exit from the menu: Alt, Down opens File on "&New", X chooses "E&xit". (The recent songs of the
# settings store may follow Exit at the end of the File menu, so Exit is reached by its letter.)
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end after File > Exit: $(e2e_stages)"
expected="command 40001
command 40196
command 40001
command 40095
command 40012
command 40001
command 40113
transport start
transport start
command 40006"
[ "$(e2e_events)" = "$expected" ] || e2e_fail "events: $(e2e_events | tr '\n' ',')"
e2e_exit_stages_ran || e2e_fail "exit stages: $(e2e_stages)"
echo "PASS"
