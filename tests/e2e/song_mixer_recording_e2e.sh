# Song Mixer recording as a person does it: a song of one kick in bar 1 at 240 BPM (a bar a
# second); F4 opens the Song Mixer, its "1" button selects bar 1 and its record button starts the
# song looping that bar while it records. Each pass near its end gives the next pass a fresh copy
# of the bar: after a few seconds the saved song holds the kick in the copies that followed
# (however many passes the machine managed, at least one), each right after the one before, and
# nothing after them; a loop only listened to, before the recording, inserted nothing.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/mixer_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song  # its --cells reads a saved song

start_made_song Passes --one-sound --placed 0 1 --tempo 24000
sleep 1

focus
keys F4
song=$(e2e_wait_window '^Song Mixer' 20) || { e2e_screenshot passes_no_song_mixer; e2e_fail "F4 opened no Song Mixer"; }
sleep 0.5
# The client origin of the Song Mixer: its view combo (id 103) lies at client (8, 4).
"$E2E_WINE" "$E2E_SHOT" --windows "Z:${E2E_DIR//\//\\}\\windows.txt" >/dev/null 2>&1
read -r CLIENT_X CLIENT_Y < <(tr -d '\r' <"$E2E_DIR/windows.txt" | grep ' id 103 (' | head -1 |
  sed -E 's/.* id 103 \((-?[0-9]+),(-?[0-9]+) .*/\1 \2/' | awk '{print $1 - 8, $2 - 4}')
[ -n "${CLIENT_Y:-}" ] || e2e_fail "the Song Mixer's view combo is not listed"
# press X: a click on the Song Mixer's header button at client x X, the window brought to the front
# first (after the main window had the focus it may lie behind it).
press() {
  xdotool windowraise "$song"
  sleep 0.2
  e2e_click "$song" 60 8
  sleep 0.3
  xdotool mousemove $((CLIENT_X + $1)) $((CLIENT_Y + 13)) click 1
  sleep 0.4
}

# Listened to first: the selected bar loops without recording for two seconds.
press 240  # "1": bar 1 alone
focus
keys space
e2e_wait_event "transport start" 1 10 || e2e_fail "Space did not start playback"
sleep 2.5
focus
keys space
sleep 0.5
save_as "$E2E_WIN_DIR\\Listened"
e2e_wait_settled "$E2E_DIR/Listened.trk" 20 || e2e_fail "no Listened.trk"
listened=$("$E2E_MAKER" --cells 0 8 "$E2E_DIR/Listened.trk")
echo "listened: $listened"
[ "$listened" = "1 0 0 0 0 0 0 0" ] || e2e_fail "a loop only listened to changed the song: $listened"

press 200  # the record button: the loop plays and records
e2e_screenshot passes_recording
sleep 4.5
press 200  # recording off
focus
keys space
sleep 0.5
e2e_screenshot passes_recorded
save_as "$E2E_WIN_DIR\\Recorded"
e2e_wait_settled "$E2E_DIR/Recorded.trk" 20 || e2e_fail "no Recorded.trk"
cells=$("$E2E_MAKER" --cells 0 12 "$E2E_DIR/Recorded.trk")
echo "recorded: $cells"
# The kick in bar 1 and in every copy after it: a run of starts with nothing after the last.
echo "$cells" | grep -Eq '^1 1( 1)*( 0)+$' || e2e_fail "the passes did not each get a copy of the bar: $cells"
echo "PASS: each recorded pass got a fresh copy of the looped bar; listening changed nothing"
