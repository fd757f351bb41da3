# The docked browser's bar names its buttons as a person rests the pointer on them: after a
# second over the preview button the tooltip reads "Preview Toolbox", over the favourites button
# it names what a click would do, over "<" and ">" the folder each goes to; moving on closes it.
source "$(dirname "$0")/e2e_lib.sh"

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
has_list() { browser_log | grep -q '^list '; }
has_tip() { browser_log | grep -qx "tip $1"; }
tips() { browser_log | grep '^tip ' | tr '\n' ','; }

e2e_new_folder
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_list || { e2e_screenshot tip_no_browser; e2e_fail "no browser was docked at start-up"; }
read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1)
read -r _ TOOL_RIGHT < <(browser_log | grep '^bar ' | tail -1)
[ -n "${TOOL_RIGHT:-}" ] || e2e_fail "the bar's layout was not logged"
bar_y=$((LIST_Y - 13))

# The pointer rests on the preview button (toolbar right + 10, 26 wide).
xdotool mousemove $((LIST_X + TOOL_RIGHT + 23)) "$bar_y"
e2e_until 6 has_tip "Preview Toolbox" || { e2e_screenshot tip_cue; e2e_fail "no tooltip over the preview button: $(tips)"; }
e2e_screenshot tip_shown
# The favourites button: the program's folder is a favourite, so a click would remove it.
xdotool mousemove $((LIST_X + TOOL_RIGHT + 50)) "$bar_y"
e2e_until 6 has_tip "Remove from Favourites" || { e2e_screenshot tip_favourite; e2e_fail "no favourites tooltip: $(tips)"; }
# "<" names a folder beside the program's folder (the tooltip holds a name, not a button label).
xdotool mousemove $((LIST_X + 14)) "$bar_y"
left_named() { browser_log | grep '^tip ' | grep -vqx -e 'tip Preview Toolbox' -e 'tip Remove from Favourites' -e 'tip Add to Favourites'; }
e2e_until 6 left_named || { e2e_screenshot tip_left; e2e_fail "no folder named over '<': $(tips)"; }

e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
echo "PASS"
