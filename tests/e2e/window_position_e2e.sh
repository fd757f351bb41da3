# A stored main-window place whose left edge lies off the desktop (a negative x) starts the window
# at its stored size with the edge moved to 0, not maximised; with nothing stored it starts
# maximised.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
printf '[Windowpos]\r\nmainx=-40\r\nmainy=30\r\nmainw=700\r\nmainh=500\r\nmainmax=0\r\n' \
  >"$E2E_DIR/Corvina.ini"
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" -le 720 ] && [ "$HEIGHT" -le 520 ] || e2e_fail "the window does not have its stored size: ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -ge 600 ] || e2e_fail "the window is narrower than stored: ${WIDTH}x${HEIGHT}"
[ "$X" -ge 0 ] && [ "$X" -le 10 ] || e2e_fail "the window's left edge is at $X, not at 0"
[ "$Y" -ge 20 ] && [ "$Y" -le 70 ] || e2e_fail "the window is not at its stored place: y $Y"
e2e_screenshot window_position_negative_x
e2e_click "$main" 300 200
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
echo "PASS"
