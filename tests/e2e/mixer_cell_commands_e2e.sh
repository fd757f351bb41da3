# The mixer pages that right presses on track cells open, as a person makes them: a song of one
# kick track; a right click on its volume cell inserts a "Volume" effect track below it; a right
# click on that track's name opens the Song Mixer in its "Midi Learn" view (captioned "Song
# Mixer") with the track waiting for a controller; the same right click closes it again; F4 then
# opens the Song Mixer in the view it had before ("Song Mixer - Bar 1").
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/mixer_lib.sh"

# The song comes from the native build's song maker (build/native/testkit/examples).
start_made_song Cells --one-sound --placed 0 2
e2e_until 20 has_layout "column 5" || e2e_fail "no layout logged"
sleep 1
read -r _ _ GRID_TOP _ ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout layout)"
read -r _ _ NAME_X _ <<<"$(layout "column 5")"
read -r _ _ LEVEL_X _ <<<"$(layout "column 4")"
# right_click X ROW: a right click in a track row's cell that starts at X.
right_click() {
  xdotool mousemove $((ORIGIN_X + $1 + 10)) $((ORIGIN_Y + GRID_TOP + $2 * ROW_HEIGHT + 5)) click 3
  sleep 0.5
}
song_mixer_shown() { xdotool search --onlyvisible --name "^Song Mixer" >/dev/null 2>&1; }

focus
right_click "$LEVEL_X" 0
# The new row is painted with its name; the Song Mixer is not open yet.
sleep 0.5
e2e_screenshot cells_effect_inserted
song_mixer_shown && e2e_fail "the Song Mixer opened on the volume cell"
right_click "$NAME_X" 1
learn=$(e2e_wait_window '^Song Mixer$' 20) || { e2e_screenshot cells_no_song_mixer; e2e_fail "the effect track's name opened no Song Mixer \"Midi Learn\" view"; }
e2e_screenshot cells_midi_learn
focus
right_click "$NAME_X" 1
e2e_until 10 dialog_gone "Song Mixer" || { e2e_screenshot cells_song_mixer_left; e2e_fail "the same right click left the Song Mixer open"; }
# The view chosen before the press comes back with the window.
focus
keys F4
e2e_wait_window '^Song Mixer - Bar 1$' 20 >/dev/null || { e2e_screenshot cells_view_not_back; e2e_fail "F4 did not open the Song Mixer in its former view"; }
echo "PASS: a right click on an effect track's name opened and closed the Song Mixer's Midi Learn view"
