# Files dropped from the file manager (XDND, which Wine hands the window as WM_DROPFILES) on a
# fresh installation's new song: a WAV on the first empty row becomes a sample track that plays
# it (the song's export holds the tone), a default audio effect dropped on that track adds an
# effect track below it, a WAV on that effect track and two files at once are refused with the
# program's messages, and the section Track Tool makes a section track on an empty row.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
install=$E2E_INSTALL_DIR
keys() { xdotool key --delay 120 "$@"; }

sox -n -r 44100 -b 16 -c 1 "$E2E_DIR/Tone.wav" synth 1 sine 440 vol 0.5 || e2e_fail "sox could not make the tone"
e2e_until 20 test -f "$install/Audio Effects/Volume.qx3" || e2e_fail "the first start made no default effect files"

read -r wx wy < <(xdotool getwindowgeometry "$main" | sed -n 's/.*Position: \(-\?[0-9]*\),\(-\?[0-9]*\).*/\1 \2/p')
drop() { /usr/bin/python3 /work/shared/tools/xdnd-drop.py "$main" $((wx + 120)) $((wy + 160)) "$@"; }
drop "$E2E_DIR/Tone.wav" || e2e_fail "the main window did not take the WAV"
sleep 1
[ ! -s "$E2E_DIR/messages.log" ] || e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"
e2e_screenshot file_drop_wav

drop "$install/Audio Effects/Volume.qx3" || e2e_fail "the main window did not take the effect file"
sleep 1
[ ! -s "$E2E_DIR/messages.log" ] || e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"
e2e_screenshot file_drop_effect

# dismiss TITLE: closes the program's message of that title with Return.
dismiss() {
  local dialog
  dialog=$(e2e_wait_window "^$1\$" 20) || { e2e_screenshot "no_$2"; e2e_fail "no '$1' message"; }
  e2e_click "$dialog" 10 10
  keys Return
  e2e_until 10 bash -c "! xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1" || e2e_fail "'$1' stayed open"
}
# A sound onto the effect track (the third row) is refused.
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$main" $((wx + 120)) $((wy + 182)) "$E2E_DIR/Tone.wav" ||
  e2e_fail "the main window did not take the drop on the effect track"
dismiss "Drag Options" effect_refusal
grep -q "Sound files can only be dragged onto existing sound tracks or section tracks." "$E2E_DIR/messages.log" ||
  e2e_fail "the refusal said: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"
: >"$E2E_DIR/messages.log"

# The section Track Tool on an empty row (the sixth) makes a section track there.
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$main" $((wx + 120)) $((wy + 248)) "$install/Track Tools/Section Track.qx1" ||
  e2e_fail "the main window did not take the section tool"
sleep 1
[ ! -s "$E2E_DIR/messages.log" ] || e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"
e2e_screenshot file_drop_section

# Two files at once: the program says it takes one.
drop "$E2E_DIR/Tone.wav" "$E2E_DIR/Tone.wav" || true
dismiss "File Drag Error" two_files
grep -q "Only single files can be dragged onto this window." "$E2E_DIR/messages.log" ||
  e2e_fail "the refusal said: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"

# The song's export holds the dropped tone.
e2e_click "$main" 400 300
keys alt Down e
e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\Mix.wav"
e2e_wait_wav "$E2E_DIR/Mix.wav" 60 || e2e_fail "no Mix.wav was written"
e2e_until 30 soxi "$E2E_DIR/Mix.wav" >/dev/null 2>&1 || e2e_fail "sox cannot read Mix.wav"
sleep 1
peak=$(sox "$E2E_DIR/Mix.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
python3 -c "import sys; sys.exit(0 if float('${peak:-0}') > 0.1 else 1)" ||
  e2e_fail "the export is silent (peak ${peak:-none}): the dropped WAV does not play"
freq=$(sox "$E2E_DIR/Mix.wav" -n remix 1 trim 0.05 0.4 stat 2>&1 | sed -n 's/^Rough   frequency: *//p')
python3 -c "import sys; sys.exit(0 if 400 <= float('${freq:-0}') <= 480 else 1)" ||
  e2e_fail "the export is not the tone (rough frequency ${freq:-none})"

e2e_click "$main" 400 300
keys alt Down x
dialog=$(e2e_wait_window '^Warning$' 20) || e2e_fail "no question about the unsaved song"
e2e_click "$dialog" 239 83
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
