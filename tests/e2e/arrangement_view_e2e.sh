# The song window shows the arrangement of the open song: the example song and the forty-track
# example open from the command line, a screenshot shows the track names in the list and the
# sounds in the grid cells where the song has them (checked at the cells the program's layout
# computes), the Right key scrolls the grid by a bar and PageDown the rows by a page, and while the
# example song plays the play marker moves along the bar header and the time display counts.
source "$(dirname "$0")/e2e_lib.sh"

check() { python3 "$E2E_ROOT/tests/e2e/arrangement_check.py" "$@"; }
# The last layout the program logged.
e2e_layout() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep '^layout ' | tail -1; }
e2e_has_layout() { [ -n "$(e2e_layout)" ]; }
# e2e_shot NAME: a screenshot after the window settled; its path in E2E_PNG.
e2e_shot() {
  sleep 1
  e2e_screenshot "$1"
  E2E_PNG="$E2E_ARTIFACTS/$1.png"
}

# ---- The example song --------------------------------------------------------------------------
e2e_open_example_song
main=$E2E_SONG_WINDOW
e2e_until 20 e2e_has_layout || e2e_fail "no layout logged"
layout=$(e2e_layout)
echo "example song: $layout"
e2e_shot arrangement_example
check "$E2E_PNG" "$layout" example 0 || e2e_fail "the example song's arrangement is not shown"

# A click into the empty area under the grid gives the window the keys; Right scrolls a bar.
e2e_click "$main" 900 60
xdotool key Right
sleep 1
e2e_shot arrangement_example_scrolled
check "$E2E_PNG" "$layout" example 1 || e2e_fail "Right did not move the grid by a bar"
xdotool key Left
e2e_shot arrangement_example_back
check "$E2E_PNG" "$layout" example 0 || e2e_fail "Left did not move the grid back"

# While the song plays the play marker walks along the bar header and the time display counts.
xdotool key space
e2e_wait_event "transport start" 1 20 || e2e_fail "Space did not start playback"
sleep 1
e2e_shot arrangement_playing_early
early_png=$E2E_PNG
early=$(check "$early_png" "$layout" marker -) || e2e_fail "no play marker while playing"
# Two bars at 120 BPM take four seconds; wait for the marker to have moved on.
moved=""
for attempt in $(seq 1 20); do
  sleep 1
  e2e_shot arrangement_playing_late
  late=$(check "$E2E_PNG" "$layout" marker -) || continue
  if [ "$late" -gt "$early" ]; then moved=1; break; fi
done
[ -n "$moved" ] || e2e_fail "the play marker stayed at column $early while playing"
echo "play marker moved from column $early to $late"
if check "$E2E_PNG" "$layout" same "$early_png"; then e2e_fail "the time display did not change while playing"; fi
xdotool key space
sleep 1
kill "$E2E_PID" 2>/dev/null
e2e_wait_gone "$E2E_PID" 20
rm -rf "$E2E_DIR"

# ---- Forty tracks over 64 bars -----------------------------------------------------------------
e2e_new_folder
e2e_unmanaged_windows
cp "$E2E_ROOT/examples/Forty Tracks.trk" "$E2E_DIR/" || e2e_fail "forty-track song not copied"
e2e_start "$E2E_WIN_DIR\\Forty Tracks.trk"
main=$(e2e_wait_window '^Forty Tracks' 40) || e2e_fail "the forty-track song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 e2e_has_layout || e2e_fail "no layout logged"
layout=$(e2e_layout)
echo "forty tracks: $layout"
e2e_shot arrangement_forty
check "$E2E_PNG" "$layout" forty 0 || e2e_fail "the forty-track arrangement is not shown"
rows=$(echo "$layout" | awk '{print $8}')
e2e_click "$main" 900 60
xdotool key Next
e2e_shot arrangement_forty_paged
# The old bottom row becomes the top row.
check "$E2E_PNG" "$layout" forty $((rows - 1)) || e2e_fail "PageDown did not move the rows by a page"
exit 0
