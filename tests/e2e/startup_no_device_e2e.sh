# Start-up on a machine where no audio output can be opened: Wine's sound drivers are switched off
# for this run, so the system lists no waveOut device and DirectSound creates none. The program
# starts as always; once start-up is complete (1032) it tests the first output, says why it cannot
# be opened ("No sound driver is available for use.", titled with the program's name, as the
# device has none), and carries on: Space then reports the same instead of playing, nothing plays, and
# File > Exit still ends the program through its whole shut-down. (The Audio Settings dialog that
# follows the message is not built yet; no window opens after it.)
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
e2e_unmanaged_windows
WINEDLLOVERRIDES="mscoree,mshtml=;winepulse.drv,winealsa.drv,wineoss.drv=" e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"

messages() { tr -d '\r' 2>/dev/null <"$E2E_DIR/messages.log"; }
message_count_is() { [ "$(messages | wc -l)" -eq "$1" ]; }
said='Corvina: No sound driver is available for use.'

# The first output's test says why it cannot be opened, in the program's own message box.
e2e_wait_other_windows "$main" 1 20 || { e2e_screenshot no_device_nothing; e2e_fail "no message after start-up"; }
e2e_until 10 message_count_is 1 || e2e_fail "messages: $(messages | tr '\n' ,)"
[ "$(messages)" = "$said" ] || e2e_fail "the message reads '$(messages)'"
e2e_screenshot no_device_message
xdotool key Return

# The Audio Settings dialog follows, to choose another device; the user closes it with Escape.
settings=$(e2e_wait_window "Audio Settings" 20) || { e2e_screenshot no_device_no_settings; e2e_fail "the Audio Settings dialog did not open"; }
e2e_screenshot no_device_settings
e2e_click "$settings" 60 10
sleep 0.3
xdotool key Escape
e2e_wait_other_windows "$main" 0 10 || { e2e_screenshot no_device_settings_open; e2e_fail "the message or the Audio Settings dialog stayed open"; }

# Space asks to play: the same reason is given, and the song does not start.
e2e_click "$main" 200 -8
sleep 0.5
xdotool key space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not reach the transport"
e2e_wait_other_windows "$main" 1 20 || e2e_fail "no message when Space found no output"
e2e_until 10 message_count_is 2 || e2e_fail "messages: $(messages | tr '\n' ,)"
[ "$(messages | sed -n 2p)" = "$said" ] || e2e_fail "the second message reads '$(messages | sed -n 2p)'"
xdotool key Return
e2e_wait_other_windows "$main" 0 10 || e2e_fail "the second message stayed open"
sleep 1
title=$(xdotool getwindowname "$main")
[[ $title =~ ^Untitled\ Song ]] && [[ ! $title =~ 00:0[1-9] ]] || e2e_fail "the title shows '$title'"

# The program goes on working and ends normally.
xdotool key --delay 120 alt+f x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end after File > Exit: $(e2e_stages)"
e2e_exit_stages_ran || e2e_fail "exit stages: $(e2e_stages)"
message_count_is 2 || e2e_fail "more messages: $(messages | tr '\n' ,)"
echo "PASS"
