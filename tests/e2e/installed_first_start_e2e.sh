# A fresh installation as the build lays it out, started as a newcomer would: the first start
# does the first-run work (the "General Midi" default instrument with its sound files, the
# plug-in list of the program's VstPlugins folder) and shows the example song, Ctrl+N gives a new
# song beside it, a MIDI file written by python3-mido dropped
# from the file manager (XDND) on the new song's empty row becomes a section of MIDI tracks on
# that instrument with no message, the song plays them and saves them; a second start of the same
# installation finds the first-run work done and leaves its files untouched.
source "$(dirname "$0")/e2e_lib.sh"
E2E_EXAMPLE_SONG=1
e2e_new_folder
e2e_unmanaged_windows
e2e_start
install=$E2E_INSTALL_DIR
keys() { xdotool key --delay 120 "$@"; }

# With no recent song yet, the first start opens the installation's example song.
example=$(e2e_wait_window '^Example Song$' 40) || e2e_fail "the first start does not show the example song"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_click "$example" 400 300
keys ctrl+n
main=$(e2e_wait_window '^Untitled Song$' 20) || e2e_fail "Ctrl+N gave no new song"

# The first run's files in the installation.
e2e_until 20 test -f "$install/midi.cfg" || e2e_fail "the first start wrote no midi.cfg"
[ -f "$install/General Midi/Piano/Acoustic Piano.mdf" ] ||
  e2e_fail "the default instrument's sound files are missing: $(ls "$install/General Midi" 2>&1 | head -3)"
e2e_until 20 test -f "$install/plugins.dat" || e2e_fail "the first start wrote no plug-in list"
grep -qa "orielsynth" "$install/plugins.dat" || e2e_fail "the plug-in list does not hold the program's own instrument"

# A MIDI file of three piano notes, written by a program we did not write.
/usr/bin/python3 - "$E2E_DIR/First Tune.mid" <<'PY' || e2e_fail "python3-mido could not write the MIDI file"
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
t = mido.MidiTrack()
f.tracks.append(t)
t.append(mido.MetaMessage("track_name", name="Piano", time=0))
t.append(mido.Message("program_change", program=0, channel=0, time=0))
for note in (60, 64, 67):
    t.append(mido.Message("note_on", note=note, velocity=100, channel=0, time=0))
    t.append(mido.Message("note_off", note=note, velocity=0, channel=0, time=96))
f.save(sys.argv[1])
PY

# Dropped from the file manager onto the first empty row of the new song.
read -r wx wy < <(xdotool getwindowgeometry "$main" | sed -n 's/.*Position: \(-\?[0-9]*\),\(-\?[0-9]*\).*/\1 \2/p')
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$main" $((wx + 120)) $((wy + 160)) "$E2E_DIR/First Tune.mid" ||
  e2e_fail "the main window did not take the drop"
# (An untitled song shows no modified mark: what the drop made is read from the saved song below;
# the window handles the drop before the keys that follow.)
sleep 1
[ ! -s "$E2E_DIR/messages.log" ] || e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"

# Space plays the song; a second Space stops it. This machine has no MIDI output device, which
# the program says, once, and plays on (the MIDI tests send the notes to a recording port).
e2e_click "$main" 400 300
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
no_device='Midi Output: There is no MIDI output device.'
if e2e_until 3 grep -qF "$no_device" "$E2E_DIR/messages.log"; then
  dialog=$(e2e_wait_window '^Midi Output$' 10) || e2e_fail "the MIDI output message is not shown"
  e2e_click "$dialog" 150 60
  keys Return
fi
sleep 1
e2e_click "$main" 400 300
keys space
[ "$(grep -cvF "$no_device" "$E2E_DIR/messages.log" 2>/dev/null)" = 0 ] ||
  e2e_fail "messages were shown while playing: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"

# Saved, the song holds the file's section and its piano track on the default instrument.
e2e_click "$main" 400 300
keys alt Down a
e2e_name_in_dialog "Save Song File" "$E2E_WIN_DIR\\Dropped"
e2e_until 20 test -s "$E2E_DIR/Dropped.trk" || e2e_fail "Save As wrote no Dropped.trk"
grep -qa "First Tune" "$E2E_DIR/Dropped.trk" || e2e_fail "the saved song has no section named after the file"
grep -qa "Acoustic Piano" "$E2E_DIR/Dropped.trk" || e2e_fail "the saved song has no piano track"
e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"

# The second start: the first-run files are kept as they are.
before=$(cd "$install" && find midi.cfg plugins.dat "General Midi" -type f -printf '%p %s %T@\n' | sort | md5sum)
e2e_new_folder
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window at the second start"
e2e_wait_stage 2005 20 || e2e_fail "the second start-up did not finish: $(e2e_stages)"
after=$(cd "$install" && find midi.cfg plugins.dat "General Midi" -type f -printf '%p %s %T@\n' | sort | md5sum)
[ "$before" = "$after" ] || e2e_fail "the second start wrote the first-run files again"
e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after the second Exit"

# -uninstall, answered Yes, removes from the installation what it and the program made there
# (the default instrument, the plug-in list, the examples, the plug-in folder) and leaves the
# program, its MP3 encoder library, the MME to ASIO converter and its setup file, which the
# installer's own uninstall removes.
CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$E2E_EXE" -uninstall >>"$E2E_DIR/wine.log" 2>&1 &
E2E_PID=$!
E2E_PIDS+=("$E2E_PID")
question=$(e2e_wait_window '^Add/Remove Programs$' 30) || e2e_fail "no question for -uninstall"
e2e_click "$question" 20 40
xdotool key y
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end after the uninstall"
left=$(cd "$install" && ls -A | sort | tr '\n' ' ')
[ "$left" = "Corvina.exe nlame.dll qxasio.dll setup.dat " ] || e2e_fail "the uninstall left: $left"
exit 0
