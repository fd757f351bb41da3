# A MIDI file that another program wrote (python3-mido: a tempo map, bank selects, programs,
# volume, pan and expression curves, pitch-bend ramps and a drum channel) dropped from the file
# manager (XDND) on a fresh installation's new song, then exported with Ctrl+W and a ".mid" name:
# the export holds every note, program, bank, controller and bend of the file at its time and no
# controller the song does not hold (midi_compare.py, python3-mido reading both files strictly).
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
install=$E2E_INSTALL_DIR
keys() { xdotool key --delay 120 "$@"; }
src=$(cd "$(dirname "$0")/../midi" && pwd)

e2e_until 20 test -f "$install/General Midi/Piano/Acoustic Piano.mdf" ||
  e2e_fail "the first start made no default instrument"
/usr/bin/python3 "$src/outside_midi_file.py" "$E2E_DIR/Outside Tune.mid" || e2e_fail "python3-mido could not write the file"

read -r wx wy < <(xdotool getwindowgeometry "$main" | sed -n 's/.*Position: \(-\?[0-9]*\),\(-\?[0-9]*\).*/\1 \2/p')
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$main" $((wx + 120)) $((wy + 160)) "$E2E_DIR/Outside Tune.mid" ||
  e2e_fail "the main window did not take the drop"
sleep 1
[ ! -s "$E2E_DIR/messages.log" ] || e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"

e2e_click "$main" 300 760  # an empty row below the imported tracks
keys ctrl+w
e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\Exported.mid"
e2e_until 20 test -s "$E2E_DIR/Exported.mid" || e2e_fail "Ctrl+W wrote no Exported.mid"
sleep 1
# The rest values of the first start's "General Midi" entries; volume and pan at rest are the
# imported tracks' own.
out=$(/usr/bin/python3 "$src/midi_compare.py" "$E2E_DIR/Outside Tune.mid" "$E2E_DIR/Exported.mid" \
  --rest 7=127 10=64 1=0 11=100 64=0 67=0 91=0 93=0 2>&1)
[ "$out" = ok ] || e2e_fail "the export differs from the dropped file: $(echo "$out" | head -12)"

e2e_click "$main" 300 760  # an empty row below the imported tracks
keys alt Down x
# The imported song is not saved: "Don't Save" answers the question.
dialog=$(e2e_wait_window '^Warning$' 20) || e2e_fail "no question about the unsaved song"
e2e_click "$dialog" 239 83
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
