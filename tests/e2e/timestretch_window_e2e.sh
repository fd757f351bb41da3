# The time-stretch window as a person uses it: a song with one sample track (made by our song
# writer), a right click on the track's time-stretch control opens " Track 1 Timestretch" beside
# it; "Tightest" chosen in its Rhythm list and "Long" in its Fade Time list are the track's settings
# in the song saved next (stored 1 and 3); a second right click closes the window, a third opens
# it again and the open dialog of Ctrl+O closes it. Edit > Undo takes the last choice back.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"

keys() { xdotool key --delay 120 "$@"; }
layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout_line layout)" ] && [ -n "$(layout_line 'column 38')" ]; }
shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
gone() { [ -z "$(shown "$1")" ]; }
focus() { e2e_click "$main" 200 -8; sleep 0.3; }
STRETCH='^ ?Track 1 Timestretch$'

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound "$E2E_DIR/Stretch.trk" || e2e_fail "the start song was not made"
printf '[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"

e2e_start "$E2E_WIN_DIR\\Stretch.trk"
main=$(e2e_wait_window '^Stretch' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_until 20 has_layout || e2e_fail "no layout logged"
sleep 1
read -r _ _ GRID_TOP _ ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ _ STRETCH_X STRETCH_W <<<"$(layout_line 'column 38')"
echo "layout: $(layout_line layout); time-stretch column at $STRETCH_X width $STRETCH_W"
# The control of a sample track lies 86 pixels right of its column while the track details show
# (as in a new song), 130 pixels while they are hidden.
at_y=$(( ORIGIN_Y + GRID_TOP + ROW_HEIGHT / 2 ))
at_x=$(( ORIGIN_X + STRETCH_X + 87 + STRETCH_W / 2 ))
right_click() { xdotool mousemove "$at_x" "$at_y" click 3; sleep 0.6; }

right_click
if ! window=$(e2e_wait_window "$STRETCH" 5); then
  at_x=$(( ORIGIN_X + STRETCH_X + 131 + STRETCH_W / 2 ))
  right_click
  window=$(e2e_wait_window "$STRETCH" 10) || { e2e_screenshot stretch_not_opened; e2e_fail "no time-stretch window"; }
fi
e2e_screenshot stretch_opened
# It opens beside the control, below and right of the pointer.
read -r win_x win_y < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
[ "$win_x" -gt "$at_x" ] && [ "$win_y" -gt "$at_y" ] && [ "$win_x" -lt $(( at_x + 60 )) ] ||
  e2e_fail "the window is at $win_x,$win_y, not beside the control at $at_x,$at_y"
# The lists: Rhythm at (76, 8), Fade Time at (76, 34) of the client area, 70 pixels wide, under
# a small caption of about 17 pixels.
pick() {
  e2e_click "$window" 110 $(( 17 + $1 + 9 ))
  sleep 0.4
  keys "$2"
  keys Return
  sleep 0.5
}
pick 8 Home
pick 34 End
e2e_screenshot stretch_chosen
[ -n "$(shown "$STRETCH")" ] || e2e_fail "the window closed while choosing"

# save_and_expect RHYTHM FADE: Ctrl+S, and the saved track record holds the two stored values.
save_and_expect() {
  focus
  keys ctrl+s
  sleep 1.5
  /usr/bin/python3 - "$E2E_DIR/Stretch.trk" "$1" "$2" <<'PY' || e2e_fail "the saved song does not hold rhythm $1 and fade $2"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"Kick\0")
assert at >= 0, "no track record"
rhythm, fade = struct.unpack_from("<hh", data, at + 1322)
print("rhythm %d fade %d" % (rhythm, fade))
sys.exit(0 if (rhythm, fade) == (int(sys.argv[2]), int(sys.argv[3])) else 1)
PY
}
# "Tightest" is stored as 1, "Long" as 3.
save_and_expect 1 3
e2e_screenshot stretch_saved
# Edit > Undo (Alt+E opens Edit on "Undo") takes the Fade Time choice back, the window stays.
keys alt+e
e2e_wait_other_windows "$main" 2 10 || e2e_fail "Alt+E opened no menu"
keys Return
sleep 1
[ -n "$(shown "$STRETCH")" ] || e2e_fail "undo closed the window"
e2e_screenshot stretch_undone
save_and_expect 1 0

# A right click on the same control closes it; another opens it again.
right_click
e2e_until 10 gone "$STRETCH" || { e2e_screenshot stretch_not_closed; e2e_fail "the second right click did not close it"; }
right_click
e2e_wait_window "$STRETCH" 10 >/dev/null || e2e_fail "the third right click did not open it"
# The open dialog closes it.
focus
keys ctrl+o
dialog=$(e2e_wait_window '^Open Song File$' 30) || e2e_fail "no open dialog"
e2e_click "$dialog" 240 210
keys Escape
e2e_until 20 gone '^Open Song File$' || e2e_fail "the open dialog stayed"
e2e_until 10 gone "$STRETCH" || { e2e_screenshot stretch_after_dialog; e2e_fail "the open dialog did not close it"; }

focus
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
