# A newcomer's first run: the example song named by a relative path from the folder the program is
# started in, as the README invites (examples/Example Song.trk), opens with every sample found (no
# "Error locating" question), and Space plays it. First the path goes to the program as typed, with
# its forward slash; then as scripts/run passes it, turned into the Windows path by Wine.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$E2E_ROOT/scripts/lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
e2e_new_folder
e2e_unmanaged_windows
mkdir -p "$E2E_DIR/examples"
e2e_example_song "$E2E_DIR/examples/Example Song.trk" || e2e_fail "no example song"
printf '[Defaults]\r\nTitlePlayPos=3\r\n' >"$E2E_DIR/Corvina.ini"
cd "$E2E_DIR"

# open_song NAME ARGUMENT: starts the program on the argument and waits for the song, with no
# question about a missing sample; the main window in MAIN.
open_song() {
  e2e_start "$2"
  MAIN=$(e2e_wait_window '^Example Song - ' 40) || { e2e_screenshot "$1_start"; e2e_fail "$1: the song did not open"; }
  e2e_wait_stage 2005 20 || e2e_fail "$1: start-up did not finish: $(e2e_stages)"
  sleep 2
  if xdotool search --onlyvisible --name '^Error locating' >/dev/null 2>&1; then
    e2e_screenshot "$1_missing"
    e2e_fail "$1: a sample of the song was not found"
  fi
}

open_song as_typed "examples/Example Song.trk"
kill "$E2E_PID"
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the first run did not end"
rm -f "$E2E_DIR/stages.log" "$E2E_DIR/events.log"

corvina_windows_args "$E2E_WINE" "$E2E_DIR" "examples/Example Song.trk"
case ${CORVINA_ARGS[0]} in
  *:\\*examples\\"Example Song.trk") ;;
  *) e2e_fail "the script passed '${CORVINA_ARGS[0]}', not a Windows path" ;;
esac
open_song as_run "${CORVINA_ARGS[0]}"
"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 60 || e2e_fail "the sink is not recorded"
e2e_click "$MAIN" 200 -8
sleep 0.5
xdotool key space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
sleep 4
xdotool key space
sleep 1
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
# The kick, snare and pad all sound in the first bars: the recording is far from silent.
peak=$(python3 -c '
import sys, array
a = array.array("h"); a.frombytes(open(sys.argv[1], "rb").read()[: (1 << 24) & ~1])
print(max((abs(x) for x in a), default=0))' "$E2E_DIR/recording.pcm")
[ "$peak" -gt 3000 ] || e2e_fail "the song played silent (peak $peak)"
echo "PASS: the example song opens from a relative path with its samples and plays (peak $peak)"
