# The Options dialog as a person uses it, with the keyboard: Settings > Options opens it on the
# Song tab; the arrow key goes to the Display tab, whose controls alone are shown; "Circles" chosen
# in Note Bars and Show Function Keys ticked take effect at once (the option bar gains its
# function-key badges); Show ToolTips unticked is taken when Escape closes the dialog, which
# writes it; the exit keeps the others, and the next start holds them all again (its exit writes
# them as it held them).
source "$(dirname "$0")/e2e_lib.sh"
keys() { xdotool key --delay 150 "$@"; }
ini_value() {
  tr -d '\r' <"$E2E_DIR/Corvina.ini" | awk -F= -v s="[$1]" -v k="$2" '
    /^\[/ { inside = ($0 == s) } inside && $1 == k { print substr($0, length(k) + 2); exit }'
}
check() { [ "$(ini_value "$1" "$2")" = "$3" ] || e2e_fail "[$1] $2 is '$(ini_value "$1" "$2")', not '$3'"; }
open_options() {
  e2e_click "$main" 200 -8
  sleep 0.3
  keys alt+s
  e2e_wait_other_windows "$main" 1 10 || e2e_fail "Alt+S opened no menu"
  keys o
  dialog=$(e2e_wait_window '^Options$' 20) || { e2e_screenshot options_not_open; e2e_fail "no Options dialog"; }
  sleep 0.5
}

e2e_start_main
main=$E2E_MAIN
open_options
e2e_screenshot options_song_tab
# The tab control has the focus: Right goes to the Display tab.
keys Right
sleep 0.5
e2e_screenshot options_display_tab
# Tab through Grid Size, Menu Font, Message Font, Note Shading, Keyboard, Slider Bars, Slider
# Buttons and Show ToolTips to Note Bars; its list opened, one down, closed.
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab
keys F4 Down Return
# Show Function Keys, ticked.
keys Tab space
sleep 0.5
e2e_screenshot options_changed
# Back to Show ToolTips, unticked; the dialog closed with Escape.
keys shift+Tab shift+Tab space
keys Escape
e2e_until 10 eval '! xdotool search --onlyvisible --name "^Options\$" >/dev/null 2>&1' ||
  e2e_fail "Escape did not close the dialog"
check Audio ToolTips 0
e2e_click "$main" 200 -8
keys alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
check Defaults NoteShape 1
check Defaults "Show Function Keys" 1

# The next start shows the options as they were left.
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window at the second start"
e2e_wait_stage 2005 20 || e2e_fail "the second start-up did not finish: $(e2e_stages)"
sleep 0.5
open_options
keys Right
sleep 0.5
e2e_screenshot options_again
keys Escape
e2e_click "$main" 200 -8
keys alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end the second time: $(e2e_stages)"
check Defaults NoteShape 1
check Defaults "Show Function Keys" 1
check Audio ToolTips 0
echo "PASS: the options took effect and were kept"
