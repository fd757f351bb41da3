# Insert Copy and Delete of bars while the song plays, as a person does them: a song of one kick
# (a sound of one bar) placed in bars 2 to 7 after an empty first bar, at 240 BPM (a bar a
# second), is started with Space while the sink is recorded; during its first two bars a right
# click on the header of bar 5 offers "&Insert Copy" and "&Delete" and Insert Copy doubles bar 5,
# then bar 6 is deleted twice. What is heard is the song as edited, played on without a glitch:
# five kicks (four had the Insert Copy failed, six had a Delete), each one bar after the one
# before, with nothing between them and nothing after the last (onsets_check.py). (While a bar is
# selected the engine keeps the song's end where it was at the start; the edits keep to it.)
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"
source "$(dirname "$0")/mixer_lib.sh"
BAR_FRAMES=44100

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --placed 1 6 --tempo 24000 "$E2E_DIR/Live.trk" || e2e_fail "the song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
e2e_start "$E2E_WIN_DIR\\Live.trk"
main=$(e2e_wait_window '^Live' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_layout layout || e2e_fail "no layout logged"
sleep 1
read -r _ GRID_LEFT GRID_TOP BAR_WIDTH _ HEADER_HEIGHT _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout layout)"
# bar_menu BAR KEYS: a right click on the header of BAR (0-based), then KEYS in its menu.
bar_menu() {
  xdotool mousemove $((ORIGIN_X + GRID_LEFT + $1 * BAR_WIDTH + BAR_WIDTH / 2)) $((ORIGIN_Y + GRID_TOP - HEADER_HEIGHT / 2)) click 3
  sleep 0.3
  keys "${@:2}"
}

"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
focus
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
start=$(date +%s.%N)
sleep 0.8
bar_menu 4 i  # "&Insert Copy"
sleep 0.4
bar_menu 5 d  # "&Delete"
sleep 0.4
bar_menu 5 d
# The empty bar and the five kicks, and half a bar more (before the song could come round again).
python3 -c "import time; time.sleep(max(0.0, 6.6 - (time.time() - $start)))"
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.3 || e2e_fail "the recording did not stop"
python3 "$E2E_ROOT/tests/e2e/onsets_check.py" "$E2E_DIR/recording.pcm" $BAR_FRAMES 5 \
  >"$E2E_ARTIFACTS/live_bar_edit_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/live_bar_edit_check.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/recording.pcm" "$E2E_ARTIFACTS/live_bar_edit_recording.pcm"
  e2e_fail "the edited song was not heard whole, a bar apart, without a glitch"
fi
echo "PASS: Insert Copy and Delete while playing kept the song whole"
