# A second start with a song file while song windows are on hands the path to the running
# instance and ends at once (before it registers a window class); the running instance opens the
# song. With song windows off a second start runs as an instance of its own, which its caption's
# close button ends through the whole Exit.
source "$(dirname "$0")/e2e_lib.sh"
song_source="$E2E_ROOT/examples/Example Song.trk"
[ -f "$song_source" ] || e2e_fail "no example song"

settings() { printf '[Audio]\r\nSongWindows=%s\r\n' "$2" >"$1/Corvina.ini"; }

e2e_new_folder
first_dir=$E2E_DIR
settings "$first_dir" 1
# The song's samples lie beside it, so that loading it asks nothing (a missing one would be
# asked for while the second start waits for the answer to its hand-over).
e2e_example_song "$first_dir/Handed Over.trk" || e2e_fail "no example song"
song="$E2E_WIN_DIR\\Handed Over.trk"
e2e_unmanaged_windows
e2e_start
first_pid=$E2E_PID
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"

# The second start has a test folder of its own, with song windows on too.
second_dir=$(mktemp -d /tmp/corvina-e2e-XXXXXX)
trap 'e2e_cleanup; rm -rf "$second_dir" "$first_dir"' EXIT
settings "$second_dir" 1
second_stages() { tr -d '\r' 2>/dev/null <"$second_dir/stages.log" | tr '\n' ' '; }
# start_second [PATH]: a start with the song (or PATH) and the second folder, afresh; its pid in
# second_pid.
start_second() {
  rm -f "$second_dir/stages.log"
  CORVINA_TEST_FOLDER="Z:${second_dir//\//\\}" "$E2E_WINE" "$E2E_EXE" "${1:-$song}" >>"$first_dir/wine.log" 2>&1 &
  second_pid=$!
  E2E_PIDS+=("$second_pid")
}
# hands_over WHAT: the start ends with code 0 before it registers a window class.
hands_over() {
  e2e_wait_gone "$second_pid" 30 || e2e_fail "$1 did not end"
  wait "$second_pid"
  [ $? = 0 ] || e2e_fail "$1 ended with a non-zero code"
  [ "$(second_stages)" = "1000 1001 1002 " ] || e2e_fail "$1 went on: $(second_stages)"
}
start_second
hands_over "the second start"
e2e_wait_event "handed over and opened: $song" 1 20 ||
  e2e_fail "the running instance did not open the song: $(e2e_events | tr '\n' ,)"
kill -0 "$first_pid" 2>/dev/null || e2e_fail "the running instance ended"
e2e_wait_window '^Handed Over$' 20 >/dev/null || e2e_fail "the running instance's title does not name the song"
e2e_screenshot second_start_song_opened

# The same song handed over again is already open: the running instance switches to it and
# loads nothing a second time.
start_second
hands_over "the second hand-over"
[ "$(e2e_events | grep -c '^handed over')" = 1 ] || e2e_fail "the open song was loaded again"

# A running instance that does not answer in time (stopped here): the second start refuses with
# a message and ends without opening the song itself, so the two never both hold it. Once the
# running instance answers again, handing the song over works.
cp "$first_dir/Handed Over.trk" "$first_dir/Late.trk"
late="$E2E_WIN_DIR\\Late.trk"
kill -STOP "$first_pid"
rm -f "$second_dir/stages.log"
CORVINA_TEST_HANDOVER_MS=2000 CORVINA_TEST_FOLDER="Z:${second_dir//\//\\}" "$E2E_WINE" "$E2E_EXE" "$late" \
  >>"$first_dir/wine.log" 2>&1 &
second_pid=$!
E2E_PIDS+=("$second_pid")
refusal=$(e2e_wait_window '^Corvina$' 40) || { kill -CONT "$first_pid"; e2e_fail "no message from the refused start: $(second_stages)"; }
e2e_screenshot second_start_refused
e2e_click "$refusal" 30 40
xdotool key Return
kill -CONT "$first_pid"
hands_over "the refused start"
kill -0 "$first_pid" 2>/dev/null || e2e_fail "the running instance ended"
start_second "$late"
hands_over "the hand-over after the refusal"
e2e_wait_event "handed over and opened: $late" 1 30 ||
  e2e_fail "the running instance did not open the late song: $(e2e_events | tr '\n' ,)"
e2e_wait_window '^Late$' 20 >/dev/null || e2e_fail "the running instance's title does not name the late song"
[ "$(e2e_events | grep -cxF "handed over and opened: $late")" = 1 ] || e2e_fail "the late song was opened twice"

# With song windows off a start with a file is a normal instance: it brings up its own window.
settings "$second_dir" 0
start_second
third_pid=$second_pid
second_started() { tr -d '\r' 2>/dev/null <"$second_dir/stages.log" | grep -qx 2005; }
e2e_until 20 second_started || e2e_fail "with song windows off the second start did not run on its own"
[ "$(e2e_events | grep -c '^handed over')" = 2 ] || e2e_fail "a path was handed over with song windows off"
# Its caption's close button runs the same Exit as File > Exit.
third=$(xdotool search --onlyvisible --class corvina | grep -vx "$main" | head -1)
[ -n "$third" ] || e2e_fail "the second instance shows no window"
eval "$(xdotool getwindowgeometry --shell "$third")"
xdotool mousemove $((X + WIDTH - 16)) $((Y + 12)) sleep 0.3 click 1
e2e_wait_gone "$third_pid" 30 || e2e_fail "the caption's close button did not end the second instance"
second_stages | grep -q "$E2E_EXIT_STAGES $" ||
  e2e_fail "closing by the caption: $(second_stages)"

# The first instance still answers its menu: File > Exit ends it.
e2e_click "$main" 400 300
xdotool key --delay 120 alt+f x
e2e_wait_gone "$first_pid" 30 || e2e_fail "the first instance did not end after File > Exit"
echo "PASS"
