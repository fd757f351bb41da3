# Utilities > Colour Scheme Editor as a person uses it: the menu opens the editor titled with the
# scheme's name; a click on the Bar Window's grid colour opens the colour dialog titled with the
# element and the colour, and OK stores the colour (the scheme settings file holds it at once);
# the editor's save button writes a ".qxc" scheme; the menu item again closes the editor.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
keys() { xdotool key --delay 120 "$@"; }

keys alt+u c
editor=$(e2e_wait_window '^<Untitled Colour Scheme>$' 20) || {
  e2e_screenshot colour_no_editor; e2e_fail "Utilities > Colour Scheme Editor opened no editor"; }
e2e_screenshot colour_editor_open

# The editor's geometry is its whole window: client points lie below its tool-window caption.
eval "$(xdotool getwindowgeometry --shell "$editor")"
client_y() { echo $(( $1 + 18 )); }
# Row 2 is the Bar Window; column 8 its grid colour (x 608 to 658, y 88 to 104 of the client).
e2e_click "$editor" 633 "$(client_y 96)"
chooser=$(e2e_wait_window '^Bar Window Grid Colour$' 20) || {
  e2e_screenshot colour_no_chooser; e2e_fail "the cell opened no colour dialog titled for it"; }
keys Return
gone() { ! xdotool search --onlyvisible --name '^Bar Window Grid Colour$' >/dev/null 2>&1; }
e2e_until 20 gone || e2e_fail "OK left the colour dialog open"
settings="$E2E_INSTALL_DIR/Colour Schemes/settings.ini"
stored() { tr -d '\r' <"$settings" 2>/dev/null | grep -q '^gcolor412=' &&
           ! tr -d '\r' <"$settings" | grep -qx 'gcolor412=1'; }
e2e_until 20 stored || e2e_fail "the chosen grid colour is not in the scheme settings: $(cat "$settings" 2>/dev/null | head -5)"

# The save button of the top band (x 72 to 98, y 4 to 20): the save dialog writes the scheme.
e2e_click "$editor" 85 "$(client_y 12)"
dialog=$(e2e_wait_window '^Save Colour Scheme$' 20) || {
  e2e_screenshot colour_no_save; e2e_fail "the save button opened no save dialog"; }
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Dusk.qxc"
keys Return
e2e_until 20 test -s "$E2E_DIR/Dusk.qxc" || { e2e_screenshot colour_not_saved; e2e_fail "no scheme file was written"; }
[ "$(stat -c %s "$E2E_DIR/Dusk.qxc")" -ge 4480 ] || e2e_fail "the scheme file is short"
e2e_wait_window '^Dusk$' 20 >/dev/null || e2e_fail "the editor's caption does not show the saved scheme's name"

# The menu item again closes the editor.
e2e_click "$main" 400 300
keys alt+u c
closed() { ! xdotool search --onlyvisible --name '^Dusk$' >/dev/null 2>&1; }
e2e_until 20 closed || e2e_fail "the menu item did not close the editor"
echo "PASS: colour scheme editor opened, changed, saved and closed"
