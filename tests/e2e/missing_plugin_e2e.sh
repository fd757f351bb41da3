# A song saved where its effect plug-in is installed, opened where it is not: the message
# "Audio Plugins" names the track, the track is switched off (the plug-in listed after the missing
# one, which now has its place in the table, is not played in its stead) and the rest of the song
# plays (each
# bar's note of orielsynth heard where and at the pitch the bar says); the song saved under a new
# name and opened again where the plug-in is installed asks nothing and plays as it was made: the
# bars the effect doubles twice as loud as in the first recording, the others as loud
# (missing_plugin_check.py). The song and its plug-in list are made as the plug-in playback
# script makes them, and the song is saved once by the program where the effect is installed, as
# a musician's song is.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
MAKER=$E2E_ROOT/build/native/testkit/pluginsong/make_plugin_song
CHECK=$E2E_ROOT/tests/e2e/plugin_playback_check.py
[ -x "$MAKER" ] || e2e_fail "the native build's make_plugin_song is needed"
BAR_FRAMES=88200  # 120 BPM at 44100 Hz
bin=$(dirname "$E2E_BUILT_EXE")
[ -f "$bin/VstPlugins/orielsynth.dll" ] || e2e_fail "orielsynth.dll is not built"

e2e_new_folder
e2e_unmanaged_windows
prog="$E2E_DIR/prog"
win_prog="Z:${prog//\//\\}\\"
mkdir -p "$prog/VstPlugins"
cp "$E2E_EXE" "$prog/Corvina.exe"
cp "$bin/VstPlugins/orielsynth.dll" "$prog/VstPlugins/"
effect="$(dirname "$bin")/testplugins/corvina_test_effect.dll"
"$MAKER" "$E2E_DIR/Plugin Song.trk" "$prog/plugins.dat" "$win_prog" || e2e_fail "the song was not made"
{
  printf '[Defaults]\r\nTitlePlayPos=3\r\n'
  printf '[Audio]\r\nDeviceOutName1=\r\n'
  printf '[Audio Latency]\r\nPulseAudio=150\r\n'
} >"$E2E_DIR/Corvina.ini"
# A third plug-in, listed after the effect: where the effect is missing it takes the effect's place
# in the table, and a track that kept the place's number would play it with the effect's state.
cp "$effect" "$prog/VstPlugins/corvina_test_other.dll"
python3 - "$prog/plugins.dat" <<'PY' || e2e_fail "the plug-in list could not be extended"
import struct, sys
path = sys.argv[1]
data = open(path, "rb").read()
at = data.index(b"Corvina Test Effect\0") - 16  # the record's name follows its 16-byte class id
record = bytearray(data[at:at + 458])
record[16:144] = b"Corvina Test Other".ljust(128, b"\0")
old = bytes(record[144:400]).split(b"\0")[0]
record[144:400] = old.replace(b"corvina_test_effect.dll", b"corvina_test_other.dll").ljust(256, b"\0")
record[450:454] = struct.pack("<i", 0x4F544852)
open(path, "ab").write(bytes(record))
PY
E2E_EXE="$prog/Corvina.exe"
keys() { xdotool key --delay 120 "$@"; }

# play_until_bar_six NAME: records the sink while Space plays the song from its start and stops it
# in its sixth bar, as the plug-in playback script does; the recording in $E2E_DIR/NAME.pcm.
play_until_bar_six() {
  "$E2E_CAPTURE" start "$E2E_DIR/$1.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
  e2e_click "$main" 200 -8
  sleep 0.5
  xdotool key space
  e2e_wait_event "transport start" "$2" 10 || e2e_fail "Space did not start playback"
  in_bar_six() { xdotool getwindowname "$main" 2>/dev/null | grep -q ' - 00:10 - '; }
  e2e_until 40 in_bar_six || e2e_fail "the title did not reach 00:10: '$(xdotool getwindowname "$main")'"
  sleep 0.8
  xdotool key space
  sleep 1.5
  "$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
  e2e_screenshot "missing_plugin_$1"
}

# save_and_quit NAME: File > Save As under NAME.trk in the test folder, then File > Exit.
save_and_quit() {
  e2e_click "$main" 400 300
  keys alt Down a
  local dialog
  dialog=$(e2e_wait_window '^Save Song File$' 30) || { e2e_screenshot "missing_plugin_no_save_$1"; e2e_fail "no 'Save Song File' dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$E2E_WIN_DIR\\$1.trk"
  keys Return
  e2e_until 30 test -s "$E2E_DIR/$1.trk" || e2e_fail "$1.trk was not written"
  sleep 1
  e2e_click "$main" 400 300
  keys alt Down x
  e2e_wait_gone "$E2E_PID" 30 || { e2e_screenshot "missing_plugin_no_exit_$1"; e2e_fail "the program did not end"; }
}
# open_song FILE TITLE: starts the program on a song of the test folder; its window in $main.
open_song() {
  e2e_start "$E2E_WIN_DIR\\$1"
  main=$(e2e_wait_window "^$2 - 00:00 - 1:1\$" 40) || {
    e2e_screenshot "missing_plugin_no_main_$2"; e2e_fail "no main window showing $1"; }
}
no_warning() { [ -z "$(xdotool search --onlyvisible --name '^Audio Plugins$' 2>/dev/null)" ]; }

# Where the effect is installed, the song is saved by the program.
cp "$effect" "$prog/VstPlugins/"
open_song "Plugin Song.trk" "Plugin Song"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
sleep 1
no_warning || { e2e_screenshot missing_plugin_made_warning; e2e_fail "a warning where the effect is installed"; }
save_and_quit Made

# Where the effect is missing: the warning, then the song without its effect.
rm "$prog/VstPlugins/corvina_test_effect.dll"
e2e_start "$E2E_WIN_DIR\\Made.trk"
warning=$(e2e_wait_window '^Audio Plugins$' 40) || {
  e2e_screenshot missing_plugin_start; e2e_fail "no 'Audio Plugins' warning for the missing effect"; }
e2e_screenshot missing_plugin_warning
e2e_click "$warning" 60 -8
keys Return
e2e_until 20 no_warning || e2e_fail "the warning stayed open"
main=$(e2e_wait_window '^Made - 00:00 - 1:1$' 40) || {
  e2e_screenshot missing_plugin_no_main; e2e_fail "no main window showing the song"; }
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
play_until_bar_six without 1
OWN_CHECK=$(dirname "$0")/missing_plugin_check.py
python3 "$OWN_CHECK" "$CHECK" $BAR_FRAMES "$E2E_DIR/without.pcm" >"$E2E_ARTIFACTS/missing_plugin_without.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/missing_plugin_without.txt"
[ $status = 0 ] || e2e_fail "the song without its effect does not play the rest"
save_and_quit Kept

# Where the effect is installed again: no warning, and the song plays as it was made.
cp "$effect" "$prog/VstPlugins/"
open_song Kept.trk Kept
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
sleep 1
no_warning || { e2e_screenshot missing_plugin_kept_warning; e2e_fail "a warning where the effect is installed"; }
play_until_bar_six with 2
python3 "$OWN_CHECK" "$CHECK" $BAR_FRAMES "$E2E_DIR/without.pcm" "$E2E_DIR/with.pcm" \
  >"$E2E_ARTIFACTS/missing_plugin_with.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/missing_plugin_with.txt"
[ $status = 0 ] || e2e_fail "the kept song does not play as it was made"
echo "PASS: the song played without its missing effect and, saved, as before where it exists"
