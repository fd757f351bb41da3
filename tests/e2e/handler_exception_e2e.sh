# An access violation inside the main window's message handler (a test run faults on purpose while
# it handles "Show Bar Times in ms...") gives one exception report, and the program carries on:
# its menu and shortcuts still work and File > Exit still runs the whole shut-down.
source "$(dirname "$0")/e2e_lib.sh"
CORVINA_TEST_FAULT_COMMAND=40142 e2e_start_main
main=$E2E_MAIN

# Utilities > Show Bar Times by its mnemonics.
xdotool key --delay 120 alt+u b
e2e_wait_event "command 40142" 1 20 || e2e_fail "the command did not arrive"
e2e_wait_window '^Application Error$' 20 >/dev/null || e2e_fail "no exception report"
e2e_screenshot handler_exception_report
[ "$(xdotool search --onlyvisible --name '^Application Error$' | wc -l)" = 1 ] ||
  e2e_fail "more than one report"
# The report's OK; then the offer to mail it, when a mail program is registered, answered No.
xdotool key Return
report_gone() { ! xdotool search --onlyvisible --name '^Application Error$' >/dev/null 2>&1; }
e2e_until 5 report_gone || e2e_fail "the report stayed open"
if e2e_wait_other_windows "$main" 1 3; then
  xdotool key n
fi
e2e_wait_other_windows "$main" 0 10 || e2e_fail "a window of the report stayed open"
# The Bar Times box never opened: the fault ended the command.
xdotool search --onlyvisible --name '^Bar Times$' >/dev/null 2>&1 && e2e_fail "the faulting command ran on"

# The program carries on: a shortcut and a menu command still arrive, and no second report came.
xdotool key ctrl+n
e2e_wait_event "command 40001" 1 20 || e2e_fail "Ctrl+N after the report did not arrive"
xdotool key --delay 120 alt+f x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end after File > Exit: $(e2e_stages)"
e2e_exit_stages_ran || e2e_fail "exit stages: $(e2e_stages)"
[ "$(e2e_events | tr '\n' ,)" = "command 40142,command 40001,command 40006," ] ||
  e2e_fail "events: $(e2e_events | tr '\n' ,)"
echo "PASS"
