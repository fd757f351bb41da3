# The program starts, records its start-up stages in order and shows its main window maximised;
# Alt+F4 runs the Exit sequence, whose stages come in order, and the process ends.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
expected="1000 1001 1002 1003 1005 1006 1007 1008 1009 1010 1011 1013 1012 1014 1015 1016 1017 2005"
[ "$(e2e_stages)" = "$expected" ] || e2e_fail "start-up stages: $(e2e_stages)"
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" -ge 1200 ] && [ "$HEIGHT" -ge 900 ] || e2e_fail "main window not maximised: ${WIDTH}x${HEIGHT}"
sleep 0.5
e2e_screenshot startup_main_window

e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
exit_stages="1081 1082 1097 1098 1099 1083 1084 1085 1086 1087 1088 1089 1090 1091 1092 1093"
[ "$(e2e_stages)" = "$expected $exit_stages" ] || e2e_fail "exit stages: $(e2e_stages)"
echo "PASS"
