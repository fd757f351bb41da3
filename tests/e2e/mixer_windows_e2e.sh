# The Track Mixer and the Song Mixer as a person uses them: F3 opens the Track Mixer, a drag of
# the first strip's fader to the far right sets the track's volume to 127 (File > Save As: the
# song differs from the one opened in exactly that byte, besides the folder block), Edit > Undo
# takes the drag back in one step (the saved song is the one opened), F4 opens the Song Mixer and
# Escape closes it, F3 closes the Track Mixer.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"

source "$(dirname "$0")/mixer_lib.sh"

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound "$E2E_DIR/Mix.trk" || e2e_fail "the start song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
e2e_start "$E2E_WIN_DIR\\Mix.trk"
main=$(e2e_wait_window '^Mix' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
sleep 1

focus
keys F3
mixer=$(e2e_wait_window '^Track Mixer$' 20) || { e2e_screenshot mixer_not_open; e2e_fail "F3 opened no Track Mixer"; }
sleep 0.5
e2e_screenshot mixer_open
eval "$(xdotool getwindowgeometry --shell "$mixer")"
# The geometry holds the frame: the one strip's fader row lies 12 pixels above the client area's
# bottom, the client's right edge about 4 pixels inside the window's. Pressed on the fader near
# its right end, dragged past it, released.
row=$((Y + HEIGHT - 4 - 12))
right=$((X + WIDTH - 4))
xdotool mousemove $((right - 60)) $row mousedown 1
sleep 0.2
xdotool mousemove $((right - 30)) $row
sleep 0.2
xdotool mousemove $((right - 2)) $row mouseup 1
sleep 0.5
e2e_screenshot mixer_dragged
save_as "$E2E_WIN_DIR\\Dragged"
e2e_until 20 test -f "$E2E_DIR/Dragged.trk" || e2e_fail "no Dragged.trk"
changed=$(differences "$E2E_DIR/Mix.trk" "$E2E_DIR/Dragged.trk")
echo "changed: $changed"
[ "$(echo "$changed" | grep -c .)" = 1 ] || e2e_fail "the drag changed not exactly one byte: $changed"
[ "$(echo "$changed" | awk '{print $3}')" = 177 ] || e2e_fail "the volume is not 127: $changed"

# Edit > Undo (Alt+E opens Edit on "Undo").
focus
keys alt+e
e2e_wait_other_windows "$main" 2 10 || e2e_fail "Alt+E opened no menu"  # beside the Track Mixer
keys Return
expect "command 40112"
save_as "$E2E_WIN_DIR\\Undone"
e2e_until 20 test -f "$E2E_DIR/Undone.trk" || e2e_fail "no Undone.trk"
[ -z "$(differences "$E2E_DIR/Mix.trk" "$E2E_DIR/Undone.trk")" ] || e2e_fail "the undo did not restore the volume"

focus
keys F4
song=$(e2e_wait_window '^Song Mixer' 20) || { e2e_screenshot song_mixer_not_open; e2e_fail "F4 opened no Song Mixer"; }
e2e_click "$song" 60 8  # its caption: the keys go to it
keys Escape
e2e_until 10 dialog_gone "Song Mixer.*" || e2e_fail "Escape left the Song Mixer open"
focus
keys F3
e2e_until 10 dialog_gone "Track Mixer" || e2e_fail "F3 left the Track Mixer open"
echo "PASS: the mixers opened, a drag set the volume and the undo took it back"
