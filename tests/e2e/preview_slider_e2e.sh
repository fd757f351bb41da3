# The preview panel's volume slider as a person uses it: in the docked browser a click on a WAV
# previews it; once it has played out, a click on the panel's preview volume slider (on the option
# strip, from x 6s + 665 with s = 4 in this window) plays it again when the button is let go: the
# sink hears nothing before the click and the WAV's tone after it.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
logged() { browser_log | grep -qxF "$1"; }
place_list() { read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click --repeat "${2:-1}" --delay 60 1; sleep 0.6; }
read_origin() { read -r _ _ _ _ _ _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"; }

# The loudest sample of the recording from second $2 to second $3 (s16le stereo at 44100 Hz).
peak() {
  python3 - "$1" "$2" "$3" <<'PY'
import array, sys
raw = open(sys.argv[1], 'rb').read()
data = array.array('h', raw[: len(raw) // 2 * 2])
first, last = (int(float(s) * 44100) * 2 for s in sys.argv[2:4])
print(max((abs(v) for v in data[first:last]), default=0))
PY
}

e2e_new_folder
install=$E2E_INSTALL_DIR
win_install="Z:${install//\//\\}\\"
# A folder that sorts before every other folder of the program folder, with half a second of a
# 440 Hz tone in it.
mkdir -p "$install/0 Slider"
sox -n -r 44100 -c 2 -b 16 "$install/0 Slider/Tone.wav" synth 0.5 sine 440 vol 0.3 || e2e_fail "no tone made"
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_wait_startup_browser
e2e_until 20 folder_is "$win_install" || e2e_fail "the browser shows '$(last_folder)', not the program folder"
click_row 0 2
e2e_until 15 folder_is "${win_install}0 Slider\\" || e2e_fail "the browser shows '$(last_folder)', not the tone's folder"
click_row 0
e2e_until 10 logged "select ${win_install}0 Slider\\Tone.wav" || e2e_fail "Tone.wav was not selected"
# Its own preview plays out.
sleep 2.5
e2e_screenshot tone_selected

e2e_until 10 eval '[ -n "$(layout_line optionstrip)" ]' || e2e_fail "no option strip logged"
read_origin
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
"$E2E_CAPTURE" start "$E2E_DIR/slider.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
sleep 1
xdotool mousemove $((ORIGIN_X + 740)) $((ORIGIN_Y + OPTION_Y + 8)) mousedown 1
sleep 0.3
xdotool mouseup 1
sleep 2.5
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.3 || e2e_fail "the recording did not stop"
e2e_screenshot slider_released
before=$(peak "$E2E_DIR/slider.pcm" 0 0.8)
after=$(peak "$E2E_DIR/slider.pcm" 0.8 10)
[ "$before" -lt 300 ] || e2e_fail "a sound was heard before the slider was touched (peak $before)"
[ "$after" -gt 2000 ] || e2e_fail "letting go of the slider did not play the tone again (peak $after)"

e2e_click "$main" 400 300
sleep 0.3
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end: $(e2e_stages)"
echo "PASS"
