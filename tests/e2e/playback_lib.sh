# Plays "Example Song" in Corvina.exe as a person would and checks what the sink heard: the song
# opened from the command line, Space starts it, the position in the title advances, Space stops
# it with the fade at stop; then File > Copy to WAV File writes the same song. The recording must
# match both the bar engine's own rendering of the song and that WAV file (aligned by search; 5 ms
# levels correlating at least 0.98, each channel's level within 1 dB, and sample for sample in at
# least 99.5% of the frames once the sound server's underruns are closed up and counted) and have
# its attacks where the song's bars put them.
# Sourced by the scripts of each output kind, with PLAYBACK_DEVICE set to the output's name in
# [Audio] "DeviceOutName1" (empty: the first MME output). PLAYBACK_INI_MORE is written after the
# script's settings (sections of its own); PLAYBACK_PREPARE names a function run once the test
# folder and the installation exist. With PLAYBACK_KEEP set to a folder the recording, the
# reference and the mixdown are kept there.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
E2E_RENDER=$E2E_ROOT/build/native/testkit/render/render_song
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
[ -x "$E2E_RENDER" ] || e2e_fail "the native build's render_song is needed"
BAR_FRAMES=88200  # 120 BPM at 44100 Hz

playback_run() {
  local name=$1
  e2e_new_folder
  [ -n "${PLAYBACK_PREPARE:-}" ] && "$PLAYBACK_PREPARE"
  e2e_unmanaged_windows
  local song="$E2E_DIR/Example Song.trk"
  e2e_example_song "$song" || e2e_fail "no example song"
  # The device's latency as the latency test measures it under this session's sound server
  # (PULSE_LATENCY_MSEC plus Wine's period): the fade at the stop is placed and awaited by it.
  local device=${PLAYBACK_DEVICE:-PulseAudio}
  {
    printf '[Defaults]\r\nTitlePlayPos=3\r\n'
    printf '[Audio]\r\nDeviceOutName1=%s\r\n' "$PLAYBACK_DEVICE"
    printf '[Audio Latency]\r\n%s=150\r\n' "$device"
    printf '%s' "${PLAYBACK_INI_MORE:-}"
  } >"$E2E_DIR/Corvina.ini"
  "$E2E_RENDER" "$song" "$E2E_DIR/reference.pcm" >/dev/null || e2e_fail "the song did not render"

  e2e_start "$E2E_WIN_DIR\\Example Song.trk"
  local main
  main=$(e2e_wait_window '^Example Song - 00:00 - 1:1$' 40) || {
    e2e_screenshot "${name}_start"; e2e_fail "no main window showing the song"; }
  e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
  "$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
  # Focus by a click on the caption, which changes nothing in the song.
  e2e_click "$main" 200 -8
  sleep 0.5
  xdotool key space
  e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"

  # The title follows the position while the song plays.
  local titles=() title i last="" far=' - 00:(09|1[0-9]) - ' shown=' - 00:([0-9][0-9]) - '
  for i in $(seq 1 120); do
    title=$(xdotool getwindowname "$main" 2>/dev/null)
    [ "$last" != "$title" ] && titles+=("$title") && last=$title
    [[ $title =~ $far ]] && break
    sleep 0.25
  done
  printf '%s\n' "${titles[@]}" >"$E2E_ARTIFACTS/${name}_titles.txt"
  [[ $title =~ $far ]] || e2e_fail "the title did not advance to 00:09: ${titles[*]}"
  [ "${#titles[@]}" -ge 8 ] || e2e_fail "the title advanced in too few steps: ${titles[*]}"
  local previous=-1 seconds
  for title in "${titles[@]}"; do
    [[ $title =~ $shown ]] || e2e_fail "no position in the title '$title'"
    seconds=$((10#${BASH_REMATCH[1]}))
    [ "$seconds" -ge "$previous" ] || e2e_fail "the position went back: ${titles[*]}"
    previous=$seconds
  done

  xdotool key space
  sleep 1.5
  "$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
  title=$(xdotool getwindowname "$main" 2>/dev/null)
  local stopped='^Example Song - 00:[0-9][0-9] - [0-9]+:1$'
  [[ $title =~ $stopped ]] ||
    e2e_fail "after the stop the title shows '$title', not the cursor on beat 1"
  e2e_screenshot "${name}_stopped"

  # The same song written by File > "Export Song to Audio / Midi File" (Copy to WAV File).
  e2e_click "$main" 200 -8
  sleep 0.3
  xdotool key --delay 120 alt Down e
  local dialog
  dialog=$(e2e_wait_window '^Export Song$' 30) || { e2e_screenshot "${name}_no_export"; e2e_fail "no 'Export Song' dialog"; }
  e2e_click "$dialog" 240 210
  xdotool key --delay 120 End shift+Home
  xdotool type --delay 30 "$E2E_WIN_DIR\\Example Mix.wav"
  xdotool key --delay 120 Return
  local wav="$E2E_DIR/Example Mix.wav"
  e2e_wait_wav "$wav" 60 || e2e_fail "Copy to WAV File wrote nothing"
  e2e_until 30 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the mixdown"
  e2e_until 30 e2e_window_gone ' example mix\.wav' || e2e_fail "the progress dialog stayed open"
  sox "$wav" -t raw -e signed -b 16 -c 2 "$E2E_DIR/mixdown.pcm" || e2e_fail "sox could not convert the mixdown"

  [ -n "${PLAYBACK_KEEP:-}" ] && cp "$E2E_DIR/recording.pcm" "$E2E_DIR/reference.pcm" "$E2E_DIR/mixdown.pcm" "$PLAYBACK_KEEP/"
  local against status
  for against in reference mixdown; do
    python3 "$E2E_ROOT/tests/e2e/playback_check.py" "$E2E_DIR/recording.pcm" "$E2E_DIR/$against.pcm" \
      $BAR_FRAMES "$E2E_DIR" exact >"$E2E_ARTIFACTS/${name}_check_$against.txt" 2>&1
    status=$?
    echo "against the $against:"
    cat "$E2E_ARTIFACTS/${name}_check_$against.txt"
    if [ $status != 0 ]; then
      # What a failed check read stays among the artifacts, for a look at where it went wrong.
      cp "$E2E_DIR/recording.pcm" "$E2E_ARTIFACTS/${name}_recording.pcm"
      cp "$E2E_DIR/$against.pcm" "$E2E_ARTIFACTS/${name}_$against.pcm"
      e2e_fail "the recording does not play the song as the $against has it"
    fi
  done
}
e2e_window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
