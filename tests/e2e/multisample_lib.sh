# Helpers of the MultiSample Editor's scripts: the docked browser's list and folder as its log
# gives them, the windows' layout log, and the editor's own log.
browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
has_list() { browser_log | grep -q '^list '; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
# expect_folder FOLDER NAME: the browser shows the folder (else a screenshot NAME and a failure).
expect_folder() { e2e_until 15 folder_is "$1" || { e2e_screenshot "msed_folder_${2:-x}"; e2e_fail "the browser shows '$(last_folder)', not '$1'"; }; }
place_list() { read -r _ LIST_X LIST_Y LIST_W LIST_H < <(browser_log | grep '^list ' | tail -1); }
row_y() { echo $((LIST_Y + 9 + 17 * $1)); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) "$(row_y "$1")" click 1; sleep 1; }
double_click_row() { place_list; xdotool mousemove $((LIST_X + 40)) "$(row_y "$1")" click --repeat 2 --delay 60 1; sleep 1; }
layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout "$1")" ]; }
# The MultiSample Editor button: position 5 of the option strip (x 206 to 241).
click_editor_button() {
  read -r _ _ _ _ _ _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout layout)"
  read -r _ STRIP <<<"$(layout optionstrip)"
  xdotool mousemove $((ORIGIN_X + 223)) $((ORIGIN_Y + STRIP + 9)) click 1
  sleep 1
}
editor_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/multisample.log"; }
editor_says() { editor_log | grep -qxF "$1"; }
expect_editor() { e2e_until 15 editor_says "$1" || { e2e_screenshot "msed_${2:-x}"; e2e_fail "the editor did not log '$1': $(editor_log | tr '\n' ',')"; }; }
