# The docked browser's list modes on the option strip as a person sees and uses them: with the
# browser docked at start-up the strip shows "Single Play", "Percussion" and "Notes" beside the
# window buttons; a click on "Percussion" draws it pressed and brings "Single Play" up, and the
# browser logs the new list mode.
source "$(dirname "$0")/e2e_lib.sh"

layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_strip() { [ -n "$(layout_line optionstrip)" ] && [ -n "$(layout_line layout)" ]; }
check() { python3 "$E2E_ROOT/tests/e2e/pane_strip_check.py" "$@"; }

e2e_new_folder
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_wait_startup_browser
e2e_until 20 has_strip || e2e_fail "no option strip logged"
read -r _ _ _ _ _ _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
# The pane strip's buttons stand one pixel below the strip's logged top; this 1280-pixel window
# spreads the header by 4.
Y1=$((OPTION_Y + 1))
SPREAD=4
sleep 1
e2e_screenshot list_modes_shown
shown="$E2E_ARTIFACTS/list_modes_shown.png"
check "$shown" "$ORIGIN_X" "$ORIGIN_Y" "$Y1" "$SPREAD" words || e2e_fail "the list-mode buttons are not drawn"

# A click on "Percussion".
xdotool mousemove $((ORIGIN_X + 4 * SPREAD + 342 + 70 + 35)) $((ORIGIN_Y + Y1 + 8)) click 1
sleep 1
e2e_screenshot list_modes_percussion
clicked="$E2E_ARTIFACTS/list_modes_percussion.png"
check "$clicked" "$ORIGIN_X" "$ORIGIN_Y" "$Y1" "$SPREAD" pressed 1 "$shown" || e2e_fail "Percussion was not drawn pressed"
check "$clicked" "$ORIGIN_X" "$ORIGIN_Y" "$Y1" "$SPREAD" pressed 0 "$shown" || e2e_fail "Single Play did not come up"
check "$clicked" "$ORIGIN_X" "$ORIGIN_Y" "$Y1" "$SPREAD" words || e2e_fail "the list-mode buttons are gone after the click"

e2e_click "$main" 400 300
sleep 0.3
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end: $(e2e_stages)"
echo "PASS"
