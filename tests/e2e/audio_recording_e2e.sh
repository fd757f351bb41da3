# An audio take recorded as a person records one: the sound server's default source is the
# monitor of the session's null sink; the recording button of the option strip opens the
# recording window, its Record button starts a take, a known file is played into the sink with
# paplay, and Record again ends the take. The take, read back, holds the known file once, at one
# offset, at its level; the next take gets the next name.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/recording_lib.sh"

e2e_new_folder
e2e_unmanaged_windows
pactl set-default-source "${CORVINA_PULSE_SINK:-corvina_null}.monitor" || e2e_fail "the sink's monitor is not the default source"
sox -n -r 44100 -c 2 -b 16 "$E2E_DIR/known.wav" synth 4 pinknoise vol 0.25 || e2e_fail "no known file"
printf '[Audio]\r\nRecordBits=16\r\n' >"$E2E_DIR/Corvina.ini"
touch "$E2E_DIR/before"

e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "the main window is not shown: $(e2e_stages)"
recording_open_window recording_not_open
expect_caption "Audio Recording - 44100 Hz 16 bit"
e2e_screenshot recording_open

click_at $record_x $record_y
expect_caption "Recording Track 001.wav"
sleep 1
paplay "$E2E_DIR/known.wav" || e2e_fail "paplay could not play into the sink"
sleep 1.5
click_at $record_x $record_y
expect_caption "Finished Track 001.wav"
e2e_screenshot recording_finished

take=$(find "$E2E_INSTALL_DIR" "$WINEPREFIX/drive_c" -name 'Track 001.wav' -newer "$E2E_DIR/before" 2>/dev/null | head -1)
[ -n "$take" ] || e2e_fail "no take 'Track 001.wav' was written"
echo "take: $take ($(soxi -d "$take"))"
[ "$(soxi -r "$take")" = 44100 ] && [ "$(soxi -c "$take")" = 2 ] && [ "$(soxi -b "$take")" = 16 ] ||
  e2e_fail "the take is not 44100 Hz 16-bit stereo: $(soxi "$take")"
cp "$take" "$E2E_DIR/take.wav"
python3 "$E2E_ROOT/tests/e2e/take_check.py" "$E2E_DIR/known.wav" "$E2E_DIR/take.wav" ||
  e2e_fail "the take does not hold the played file"

# The next take is numbered on, and the first stays as it was.
click_at $record_x $record_y
expect_caption "Recording Track 002.wav"
sleep 1.2
click_at $record_x $record_y
expect_caption "Finished Track 002.wav"
cmp -s "$take" "$E2E_DIR/take.wav" || e2e_fail "the first take changed"
# Esc closes the window.
e2e_click "$rec" 30 8
xdotool key Escape
e2e_until 10 bash -c "! xdotool search --onlyvisible --name '^ (Audio Recording|Finished)' >/dev/null 2>&1" ||
  e2e_fail "Esc did not close the recording window"
echo "PASS: an audio take recorded through waveIn holds the played file"
