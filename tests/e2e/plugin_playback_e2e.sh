# A song with an instrument track on orielsynth and the test effect on an effect track below it,
# played as a person plays it and exported to a WAV file: see make_plugin_song and
# plugin_playback_check.py for the song and what is checked. Space starts it; the sink hears each
# bar's note at its pitch and where the bar puts it, and the effect's bars twice as loud as its
# level curve and stored gain say. Space stops it while a note sounds; the mixdown made after the
# stop holds the same bars, each silent before its note. (That the stop releases the held notes is
# shown by the host's own tests: a note left held would be released by the next render anyway.)
# With PLUGIN_KEEP set to a folder the recording and the mixdown are kept there.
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
# An installation of its own: the program, its plug-in folder with the two plug-ins, and the
# plug-in list naming them (no first-run marker: the list is read as it is).
prog="$E2E_DIR/prog"
win_prog="Z:${prog//\//\\}\\"
mkdir -p "$prog/VstPlugins"
cp "$E2E_EXE" "$prog/Corvina.exe"
cp "$bin/VstPlugins/orielsynth.dll" "$prog/VstPlugins/"
cp "$(dirname "$bin")/testplugins/corvina_test_effect.dll" "$prog/VstPlugins/"
"$MAKER" "$E2E_DIR/Plugin Song.trk" "$prog/plugins.dat" "$win_prog" || e2e_fail "the song was not made"
{
  printf '[Defaults]\r\nTitlePlayPos=3\r\n'
  printf '[Audio]\r\nDeviceOutName1=\r\n'
  printf '[Audio Latency]\r\nPulseAudio=150\r\n'
} >"$E2E_DIR/Corvina.ini"

E2E_EXE="$prog/Corvina.exe"
e2e_start "$E2E_WIN_DIR\\Plugin Song.trk"
main=$(e2e_wait_window '^Plugin Song - 00:00 - 1:1$' 40) || {
  e2e_screenshot plugin_start; e2e_fail "no main window showing the song"; }
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
e2e_click "$main" 200 -8
sleep 0.5
xdotool key space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
# Stop while the sixth bar's note sounds (it starts at 10.5 s).
in_bar_six() { xdotool getwindowname "$main" 2>/dev/null | grep -q ' - 00:10 - '; }
e2e_until 40 in_bar_six || e2e_fail "the title did not reach 00:10: '$(xdotool getwindowname "$main")'"
sleep 0.8
xdotool key space
sleep 1.5
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
e2e_screenshot plugin_stopped
[ -n "${PLUGIN_KEEP:-}" ] && cp "$E2E_DIR/recording.pcm" "$PLUGIN_KEEP/"
python3 "$CHECK" "$E2E_DIR/recording.pcm" $BAR_FRAMES find 6 --stopped-in-bar 5 \
  >"$E2E_ARTIFACTS/plugin_playback_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/plugin_playback_check.txt"
[ $status = 0 ] || e2e_fail "the recording does not play the plug-in song"

# File > "Export Song to Audio / Midi File" after the stop.
keys() { xdotool key --delay 120 "$@"; }
e2e_click "$main" 400 300
keys alt Down e
dialog=$(e2e_wait_window '^Export Song$' 30) || { e2e_screenshot plugin_no_export; e2e_fail "no 'Export Song' dialog"; }
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Plugin Mix.wav"
keys Return
wav="$E2E_DIR/Plugin Mix.wav"
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
e2e_until 60 dialog_gone ' plugin mix\.wav' || e2e_fail "the progress dialog stayed open"
e2e_wait_wav "$wav" 60 || e2e_fail "no WAV was written"
e2e_until 20 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the WAV"
sox "$wav" -t raw -e signed -b 16 -c 2 "$E2E_DIR/mix.pcm" || e2e_fail "sox could not convert the WAV"
[ -n "${PLUGIN_KEEP:-}" ] && cp "$E2E_DIR/mix.pcm" "$PLUGIN_KEEP/"
python3 "$CHECK" "$E2E_DIR/mix.pcm" $BAR_FRAMES 0 6 >"$E2E_ARTIFACTS/plugin_mixdown_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/plugin_mixdown_check.txt"
[ $status = 0 ] || e2e_fail "the mixdown does not hold the plug-in song"
echo "PASS: plug-in song played and mixed down"
