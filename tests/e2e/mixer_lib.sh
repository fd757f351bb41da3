# Helpers of the mixer scripts: keys with a person's pace, the song window's focus, File > Save As
# and the bytes in which two songs differ. Sourced after e2e_lib.sh, with $main set to the song's
# window.
keys() { xdotool key --delay 120 "$@"; }
expect() { e2e_wait_event "$1" "${2:-1}" 20 || e2e_fail "no '$1'; events: $(e2e_events | tr '\n' ',')"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# A click on the song window's caption, again when the keyboard focus did not come (after a
# dialog closes Wine may take a moment to accept it).
focus() {
  local try
  for try in 1 2 3; do
    e2e_click "$main" 200 -8
    sleep 0.3
    e2e_until 2 e2e_focus_on_window && return 0
  done
}
# save_as NAME: File > Save As, NAME typed into the dialog.
save_as() {
  focus
  keys alt Down a
  local dialog
  dialog=$(e2e_wait_window '^Save Song File$' 30) || { e2e_screenshot mixer_no_save_dialog; e2e_fail "no save dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$1"
  keys Return
  e2e_until 20 dialog_gone "Save Song File" || e2e_fail "the save dialog stayed open"
}
# The bytes (offset old new, octal values) in which two songs differ past the folder block.
differences() { cmp -l "$1" "$2" 2>/dev/null | awk '$1 > 176'; }
# The last line of a kind in the program's layout log ("layout ...", "optionstrip ...").
layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout "$1")" ]; }
