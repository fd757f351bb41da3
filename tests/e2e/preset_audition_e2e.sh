# A plug-in preset auditioned from the docked browser as a person does it: in a new song the
# browser goes to "Examples", where a ".qxs" preset of orielsynth (made for the test) is clicked;
# the sink hears the instrument play its note through the preview, and a click on another file
# ends it.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
has_list() { browser_log | grep -q '^list '; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
place_list() { read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click 1; sleep 0.5; }
double_click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click --repeat 2 --delay 60 1; }

e2e_new_folder
install=$E2E_INSTALL_DIR
win_install="Z:${install//\//\\}\\"
# The preset: the library's path, no programs of its own (one without names), no values: the
# instrument plays its own first sound.
python3 - "$install/Examples/Zz Audition.qxs" "${win_install}VstPlugins\\orielsynth.dll" <<'PY' || e2e_fail "no preset made"
import struct, sys
path = sys.argv[2].encode()
with open(sys.argv[1], "wb") as f:
    f.write(path + b"\0" * (252 - len(path)))
    f.write(struct.pack("<iiii", 0, 0, 0, 0))
PY
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
e2e_unmanaged_windows
e2e_start
e2e_wait_window "$E2E_MAIN_TITLE" 40 >/dev/null || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_list || { e2e_screenshot audition_no_browser; e2e_fail "no browser was docked at start-up"; }
e2e_until 15 folder_is "$win_install" || e2e_fail "the browser shows '$(last_folder)'"
double_click_row 1
e2e_until 15 folder_is "${win_install}Examples\\" || e2e_fail "the browser did not go to Examples"

"$E2E_CAPTURE" start "$E2E_DIR/heard.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
sleep 0.5
# "bass.wav", "Kick.wav", "Metronome.wav", "Pad.wav", "Snare.wav", "Zz Audition.qxs".
click_row 5
sleep 3
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.3 || e2e_fail "the recording did not stop"
e2e_screenshot audition_selected
python3 - "$E2E_DIR/heard.pcm" >"$E2E_ARTIFACTS/preset_audition_level.txt" 2>&1 <<'PY'
import array, math, sys
raw = open(sys.argv[1], "rb").read()
left = array.array("h", raw[: len(raw) // 4 * 4])[0::2]
rate = 44100
# The loudest 100 ms: the instrument's note, well above the sink's quiet.
best = 0.0
for start in range(0, max(1, len(left) - rate // 10), rate // 20):
    part = left[start : start + rate // 10]
    if part:
        best = max(best, math.sqrt(sum(v * v for v in part) / len(part)))
print("loudest 100 ms RMS: %.1f over %.2f s" % (best, len(left) / rate))
sys.exit(0 if best > 300 else 1)
PY
status=$?
cat "$E2E_ARTIFACTS/preset_audition_level.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/heard.pcm" "$E2E_ARTIFACTS/preset_audition.pcm"
  e2e_fail "the selected preset was not heard"
fi
grep -q 'select .*Zz Audition.qxs' <(browser_log) || e2e_fail "the browser did not log the preset's selection"
exit 0
