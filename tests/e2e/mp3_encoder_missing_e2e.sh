# A fresh installation without the MP3 encoder library: the first start says that MP3 encoding
# will not be available, the export dialog offers no MP3 type (the entry after WAV is MIDI: a name
# without extension saved with it asks for the MIDI copy), and the WAV export works as before.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
rm -f "$(dirname "$E2E_EXE")/nlame.dll"
e2e_unmanaged_windows
E2E_EXAMPLE_SONG=0
# The texts of every window's controls, as the screenshot tool lists them.
window_texts() {
  "$E2E_WINE" "$E2E_SHOT" --windows "Z:${E2E_DIR//\//\\}\\windows.txt" >/dev/null 2>&1
  tr -d '\r' <"$E2E_DIR/windows.txt" 2>/dev/null
}
said_missing() { window_texts | grep -q 'Error initialising nLame MP3 Encoder\.'; }
keys() { xdotool key --delay 120 "$@"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_until 30 said_missing || { e2e_screenshot no_encoder_nothing; e2e_fail "no message about the encoder"; }
window_texts | grep -q 'Could not locate NLAME\.DLL' || e2e_fail "the message reads: $(window_texts | grep -i nlame)"
e2e_screenshot no_encoder_message
keys Return
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_click "$main" 400 300

# The export dialog: the entry after WAV is MIDI.
keys ctrl+w
dialog=$(e2e_wait_window "^Export Song\$" 30) || e2e_fail "no export dialog"
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Second"
keys Tab Down
sleep 0.5
e2e_screenshot no_encoder_export_dialog
e2e_click "$dialog" 439 212
midi=$(e2e_wait_window "^Copy to Midi file\$" 20) || e2e_fail "the second type is not MIDI"
[ -e "$E2E_DIR/Second.mp3" ] && e2e_fail "an MP3 file was written"
e2e_click "$midi" 60 10
keys Escape
e2e_until 10 dialog_gone "Copy to Midi file" || e2e_fail "the MIDI copy dialog stayed open"
e2e_until 10 dialog_gone "Export Song" || e2e_fail "the export dialog stayed open"

# The WAV export is unaffected.
e2e_click "$main" 400 300
keys ctrl+w
e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\Mix.wav"
e2e_until 60 dialog_gone ' mix\.wav' || e2e_fail "the progress dialog stayed open"
e2e_wait_wav "$E2E_DIR/Mix.wav" 60 || e2e_fail "no WAV was written"
[ "$(soxi -r "$E2E_DIR/Mix.wav")" = 44100 ] || e2e_fail "rate $(soxi -r "$E2E_DIR/Mix.wav")"

e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
