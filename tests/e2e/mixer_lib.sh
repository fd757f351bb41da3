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
# start_made_song NAME MAKER-ARGUMENTS...: a new test folder with the song NAME.trk that the native
# build's song maker makes with those arguments, the program started on it; sets $main to the
# song's window once start-up has finished.
start_made_song() {
  local name=$1 maker=$E2E_ROOT/build/native/testkit/examples/make_example_song
  shift
  [ -x "$maker" ] || e2e_fail "the native build's make_example_song is needed"
  e2e_new_folder
  e2e_unmanaged_windows
  "$maker" "$@" "$E2E_DIR/$name.trk" || e2e_fail "the song was not made"
  printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
  e2e_start "$E2E_WIN_DIR\\$name.trk"
  main=$(e2e_wait_window "^$name" 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
  e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
}
