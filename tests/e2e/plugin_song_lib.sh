# The steps the scripts around the plug-in song share (sourced after e2e_lib.sh): an installation
# of its own with orielsynth and the song made by make_plugin_song, playing it into a recording,
# and saving it under a new name before the program ends. The song plays one note a bar through
# six bars at 120 BPM, its last three bars through the test effect (plugin_playback_check.py).
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
MAKER=$E2E_ROOT/build/native/testkit/pluginsong/make_plugin_song
CHECK=$E2E_ROOT/tests/e2e/plugin_playback_check.py
BARS_CHECK=$E2E_ROOT/tests/e2e/plugin_song_bars_check.py
BAR_FRAMES=88200  # 120 BPM at 44100 Hz
PLUGIN_BUILD=$(dirname "$(dirname "$E2E_BUILT_EXE")")
TEST_PLUGINS=$PLUGIN_BUILD/testplugins

keys() { xdotool key --delay 120 "$@"; }
title() { xdotool getwindowname "$main" 2>/dev/null; }
in_bar_six() { title | grep -q ' - 00:10 - '; }

# plugin_song_install [directx [FAULT]]: a fresh test folder with the program in "$prog", its
# VstPlugins folder holding orielsynth, the song "Plugin Song.trk" beside it and the plug-in list
# naming orielsynth and the test effect (whose library each script puts in place itself); E2E_EXE
# is that program. With directx the song is on the DirectX test plug-ins instead, whose server
# lies in "$prog" and is registered in the session's prefix; FAULT is the fault the gain's stored
# state asks for (see testkit/dxplugins).
plugin_song_install() {
  [ -x "$MAKER" ] || e2e_fail "the native build's make_plugin_song is needed"
  local bin
  bin=$(dirname "$E2E_BUILT_EXE")
  [ -f "$bin/VstPlugins/orielsynth.dll" ] || e2e_fail "orielsynth.dll is not built"
  e2e_new_folder
  e2e_unmanaged_windows
  prog="$E2E_DIR/prog"
  local win_prog="Z:${prog//\//\\}\\"
  mkdir -p "$prog/VstPlugins"
  cp "$E2E_EXE" "$prog/Corvina.exe"
  cp "$bin/VstPlugins/orielsynth.dll" "$prog/VstPlugins/"
  local more=()
  if [ "${1:-}" = directx ]; then
    local server="$PLUGIN_BUILD/dxplugins/corvina_dx_test_plugins.dll"
    [ -f "$server" ] || e2e_fail "the DirectX test plug-ins are not built"
    cp "$server" "$prog/"
    "$E2E_WINE" regsvr32 /s "${win_prog}corvina_dx_test_plugins.dll" >/dev/null 2>&1 ||
      e2e_fail "the DirectX test plug-ins did not register"
    more=(directx "${win_prog}corvina_dx_test_plugins.dll" ${2:+"$2"})
  fi
  "$MAKER" "$E2E_DIR/Plugin Song.trk" "$prog/plugins.dat" "$win_prog" "${more[@]}" || e2e_fail "the song was not made"
  {
    printf '[Defaults]\r\nTitlePlayPos=3\r\n'
    printf '[Audio]\r\nDeviceOutName1=\r\n'
    printf '[Audio Latency]\r\nPulseAudio=150\r\n'
  } >"$E2E_DIR/Corvina.ini"
  E2E_EXE="$prog/Corvina.exe"
}

# plugin_song_open FILE TITLE: starts the program on a song of the test folder and waits for its
# window (in $main) and the end of the start-up.
plugin_song_open() {
  e2e_start "$E2E_WIN_DIR\\$1"
  main=$(e2e_wait_window "^$2 - 00:00 - 1:1\$" 40) || {
    e2e_screenshot "no_main_$2"; e2e_fail "no main window showing $1"; }
  e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
}

# plugin_song_record_start NAME and plugin_song_record_stop: the sink recorded into
# $E2E_DIR/NAME.pcm between them.
plugin_song_record_start() {
  "$E2E_CAPTURE" start "$E2E_DIR/$1.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
}
plugin_song_record_stop() {
  "$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
}

# plugin_song_press_space STARTS: Space into the main window; with STARTS, waits until playback
# has been started that many times in this test folder.
plugin_song_press_space() {
  e2e_click "$main" 200 -8
  sleep 0.5
  xdotool key space
  [ -z "${1:-}" ] || e2e_wait_event "transport start" "$1" 10 || e2e_fail "Space did not start playback"
}

# plugin_song_play NAME STARTS: records the sink while Space plays the song from its start and
# stops it in its sixth bar, as the plug-in playback script does.
plugin_song_play() {
  plugin_song_record_start "$1"
  plugin_song_press_space "$2"
  e2e_until 40 in_bar_six || e2e_fail "the title did not reach 00:10: '$(title)'"
  sleep 0.8
  plugin_song_press_space
  sleep 1.5
  plugin_song_record_stop
}

# The program's exception reports on the screen, and dismissing one: OK on the report, then No to
# the question whether to mail it, where a mail program is found.
reports() { xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null; }
reported() { [ -n "$(reports)" ]; }
dismiss_report() {
  e2e_click "$(reports | head -1)" 60 -8
  keys Return
  local question
  if question=$(e2e_wait_window '^Corvina$' 5); then
    e2e_click "$question" 60 -8
    keys n
  fi
}

# plugin_song_play_past_fault SHOTS: the opened song played into $E2E_DIR/faulted.pcm while a
# plug-in of it faults: exactly one report, the song playing on under it into its sixth bar, the
# report dismissed, Space stopping the song, and no second report. SHOTS prefixes the
# screenshots.
plugin_song_play_past_fault() {
  reported && e2e_fail "a report before the song played"
  plugin_song_record_start faulted
  plugin_song_press_space 1
  e2e_until 20 reported || { e2e_screenshot "$1_no_report"; e2e_fail "no report of the plug-in's fault"; }
  [ "$(reports | wc -l)" = 1 ] || e2e_fail "more than one report"
  local at_report
  at_report=$(title)
  e2e_screenshot "$1_report"
  # The song plays on under the open report.
  e2e_until 40 in_bar_six || { e2e_screenshot "$1_stopped"; e2e_fail "the song stopped at '$at_report': now '$(title)'"; }
  dismiss_report
  sleep 0.8
  plugin_song_press_space
  sleep 1.5
  plugin_song_record_stop
  sleep 2
  reported && { e2e_screenshot "$1_second_report"; e2e_fail "a second report"; }
  e2e_screenshot "$1_song_window"
}

# plugin_song_export NAME: File > "Export Song to Audio / Midi File" into NAME.wav of the test
# folder, waited for and converted to raw 16-bit stereo in $E2E_DIR/mix.pcm.
plugin_song_export() {
  e2e_click "$main" 400 300
  keys alt Down e
  local dialog
  dialog=$(e2e_wait_window '^Export Song$' 30) || { e2e_screenshot "no_export_$1"; e2e_fail "no 'Export Song' dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$E2E_WIN_DIR\\$1.wav"
  keys Return
  local wav="$E2E_DIR/$1.wav" lower
  lower=$(echo "$1" | tr '[:upper:]' '[:lower:]')
  progress_gone() { ! xdotool search --onlyvisible --name " ${lower}\\.wav\$" >/dev/null 2>&1; }
  e2e_until 60 progress_gone || { e2e_screenshot "export_progress_$1"; e2e_fail "the progress dialog stayed open"; }
  e2e_wait_wav "$wav" 60 || e2e_fail "no WAV was written"
  e2e_until 20 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the WAV"
  sox "$wav" -t raw -e signed -b 16 -c 2 "$E2E_DIR/mix.pcm" || e2e_fail "sox could not convert the WAV"
}

# plugin_song_save_and_quit NAME: File > Save As under NAME.trk in the test folder, then File >
# Exit.
plugin_song_save_and_quit() {
  e2e_click "$main" 400 300
  keys alt Down a
  local dialog
  dialog=$(e2e_wait_window '^Save Song File$' 30) || { e2e_screenshot "no_save_$1"; e2e_fail "no 'Save Song File' dialog"; }
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$E2E_WIN_DIR\\$1.trk"
  keys Return
  e2e_until 30 test -s "$E2E_DIR/$1.trk" || e2e_fail "$1.trk was not written"
  sleep 1
  e2e_click "$main" 400 300
  keys alt Down x
  e2e_wait_gone "$E2E_PID" 30 || { e2e_screenshot "no_exit_$1"; e2e_fail "the program did not end"; }
}

# plugin_song_check NAME WITHOUT [WITH]: plugin_song_bars_check.py on the recordings, its figures
# kept as NAME.txt; fails the script with the message given in CHECK_FAILS.
plugin_song_check() {
  local name=$1
  shift
  python3 "$BARS_CHECK" "$CHECK" $BAR_FRAMES "$@" >"$E2E_ARTIFACTS/$name.txt" 2>&1
  local status=$?
  cat "$E2E_ARTIFACTS/$name.txt"
  [ $status = 0 ] || e2e_fail "$CHECK_FAILS"
}
