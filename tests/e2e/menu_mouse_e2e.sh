# The menu bar driven with the pointer: a click on a title opens its popup, moving along the bar
# switches to the popup under the pointer, a click on an item chooses it; a click on the open
# title closes the popup without a command; a click on a separator chooses nothing.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN

# The popup's screen rectangle (POPUP_X, POPUP_Y, POPUP_W, POPUP_H).
popup_geometry() {
  local w
  w=$(xdotool search --onlyvisible --class corvina 2>/dev/null | grep -vx "$main" | head -1)
  [ -n "$w" ] || e2e_fail "no popup to measure"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  POPUP_X=$X POPUP_Y=$Y POPUP_W=$WIDTH POPUP_H=$HEIGHT
}
click_at() { xdotool mousemove "$1" "$2" sleep 0.2 click 1; }

# File's title: the maximised window's client area starts below its caption, near the top left
# of the screen; the first popup then tells where the client area lies.
click_at 12 28
e2e_wait_other_windows "$main" 1 10 || e2e_fail "a click on File opened no popup"
popup_geometry
origin_x=$((POPUP_X - 2))  # File's popup lies under File, which starts at x 2
origin_y=$((POPUP_Y - 20))  # and below the 20-pixel bar
file_popup_x=$POPUP_X
# Along the bar to Edit: its popup replaces File's.
xdotool mousemove $((origin_x + 45)) $((origin_y + 10))
e2e_until 10 eval '[ "$(popup_geometry; echo $POPUP_X)" != "$file_popup_x" ]' ||
  e2e_fail "moving to Edit did not switch the popup"
e2e_screenshot menu_bar_edit_menu_by_mouse
popup_geometry
# Edit's last item, "Select A&ll", is 19 pixels high above the popup's 4-pixel bottom margin; with
# nothing selected it is greyed, and a click on it chooses nothing and leaves the popup open.
click_at $((POPUP_X + 30)) $((POPUP_Y + POPUP_H - 14))
sleep 0.5
e2e_other_windows_are "$main" 1 || e2e_fail "a click on a greyed item closed the popup"
xdotool key Escape
e2e_wait_other_windows "$main" 0 10 || e2e_fail "Escape left the Edit popup open"
# File's first item, "&New", chosen by a click.
click_at $((origin_x + 12)) $((origin_y + 10))
e2e_wait_other_windows "$main" 1 10 || e2e_fail "a click on File opened no popup"
popup_geometry
click_at $((POPUP_X + 30)) $((POPUP_Y + 2 + 9))
e2e_wait_event "command 40001" 1 20 || e2e_fail "the click on New chose nothing: $(e2e_events | tr '\n' ,)"
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the popup stayed open after the choice"

# A click on the open title closes its popup and posts nothing.
click_at $((origin_x + 12)) $((origin_y + 10))
e2e_wait_other_windows "$main" 1 10 || e2e_fail "File did not open again"
click_at $((origin_x + 12)) $((origin_y + 10))
e2e_wait_other_windows "$main" 0 10 || e2e_fail "a click on the open title left the popup open"

# A click on a separator (File's fifth row, after four items) leaves the popup open; a click
# below the popup closes it.
click_at $((origin_x + 12)) $((origin_y + 10))
e2e_wait_other_windows "$main" 1 10 || e2e_fail "File did not open a third time"
popup_geometry
click_at $((POPUP_X + 30)) $((POPUP_Y + 2 + 4 * 19 + 4))
sleep 0.5
e2e_other_windows_are "$main" 1 || e2e_fail "a click on a separator closed the popup"
click_at $((POPUP_X + 30)) $((POPUP_Y + POPUP_H + 200))
e2e_wait_other_windows "$main" 0 10 || e2e_fail "a click outside left the popup open"

# Exit through the pointer: File, then its "E&xit" row (the seventh, after two separators).
click_at $((origin_x + 12)) $((origin_y + 10))
e2e_wait_other_windows "$main" 1 10 || e2e_fail "File did not open for Exit"
popup_geometry
click_at $((POPUP_X + 30)) $((POPUP_Y + 2 + 4 * 19 + 9 + 19 + 9 + 9))
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end after File > Exit: $(e2e_events | tr '\n' ,)"
[ "$(e2e_events | tr '\n' ,)" = "command 40001,command 40006," ] || e2e_fail "events: $(e2e_events | tr '\n' ,)"
echo "PASS"
