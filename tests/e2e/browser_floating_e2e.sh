# The floating file browser of a track's sound, as a person uses it. The first row becomes a
# "New Sound": the docked browser serves it; in a folder of two sounds a click puts "Alpha Tone.wav" on the
# track. Escape in the list takes the browser out of the main window: it floats, still serving
# the track, and a click on "Bravo Tone.wav" there puts that sound on the track. Moved elsewhere and hidden
# by a click on the track's name, it opens where it was moved the next time it floats (the name
# cell brings the docked browser back, Escape floats it again); the option bar's "Track Files"
# docks it for general use; floated once more, its close box hides it.
source "$(dirname "$0")/e2e_lib.sh"

keys() { xdotool key --delay 120 "$@"; }
layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_layout() { [ -n "$(layout_line layout)" ] && [ -n "$(layout_line 'column 36')" ] && [ -n "$(layout_line 'column 5')" ]; }
browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
logged() { browser_log | grep -qxF "$1"; }
count_of() { browser_log | grep -c "$1"; }
count_above() { [ "$(count_of "$1")" -gt "$2" ]; }
folder_shown() { browser_log | grep '^folder ' | tail -1 | grep -qF "$1"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click 1; sleep 0.5; }
row_middle() { echo $((GRID_TOP + $1 * ROW_HEIGHT + 8)); }
# browser_row ROW CLICKS: clicks on row ROW of the browser's list where it was last placed.
browser_row() {
  local x y
  read -r _ x y _ < <(browser_log | grep '^list ' | tail -1)
  xdotool mousemove $((x + 40)) $((y + 9 + 17 * $1)) click --repeat "$2" --delay 60 1
  sleep 1
}
pick() {
  local list
  list=$(e2e_wait_window "^$1\$" 10) || e2e_fail "no '$1' list opened"
  e2e_click "$list" 20 $((17 + 4 + $2 * 14 + 7))
  e2e_until 10 dialog_gone "$1" || e2e_fail "the '$1' list stayed open"
}
tone() {
  python3 - "$1" "$2" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    f = float(sys.argv[2])
    w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * f * i / 44100))) for i in range(11025)))
PY
}
last_floating() { browser_log | grep '^floating ' | tail -1 | cut -d' ' -f2-; }

e2e_new_folder
install=$E2E_INSTALL_DIR
win_sounds="Z:${install//\//\\}\\0 Floating\\"
# The folder sorts before every other folder of the program folder, where the browser opens.
mkdir -p "$install/0 Floating"
tone "$install/0 Floating/Alpha Tone.wav" 440
tone "$install/0 Floating/Bravo Tone.wav" 660
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_wait_startup_browser
e2e_click "$main" 400 300
sleep 1
e2e_until 20 has_layout || e2e_fail "no layout logged"
read -r _ GRID_LEFT GRID_TOP _ ROW_HEIGHT _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ _ KIND_X _ <<<"$(layout_line 'column 36')"
read -r _ _ NAME_X NAME_W <<<"$(layout_line 'column 5')"

# Row 1, a new sound: the docked browser serves it; in the folder, Alpha Tone.wav goes on the track.
click_client $((KIND_X + 3)) $((GRID_TOP + 5))
pick "Track 1" 3
browser_row 0 2
e2e_until 10 folder_shown '0 Floating\' || { e2e_screenshot floating_no_folder; e2e_fail "the browser did not open the folder"; }
browser_row 0 1
e2e_until 10 logged "track 1 sound ${win_sounds}Alpha Tone.wav" || { e2e_screenshot floating_no_a; e2e_fail "Alpha Tone.wav did not go on track 1"; }

# Escape: the browser floats, still the track's; Bravo Tone.wav chosen there goes on the track.
keys Escape
e2e_until 10 eval '[ -n "$(last_floating)" ]' || { e2e_screenshot floating_none; e2e_fail "Escape did not float the track's browser"; }
logged undocked || e2e_fail "the floating browser counts as docked"
e2e_screenshot floating
browser_row 1 1
e2e_until 10 logged "track 1 sound ${win_sounds}Bravo Tone.wav" ||
  { e2e_screenshot floating_no_b; e2e_fail "Bravo Tone.wav chosen in the floating browser did not go on track 1"; }

# Moved, then hidden by the track's name cell.
read -r fx fy <<<"$(last_floating)"
# Its own window, captioned as the docked pane was.
floating=$(e2e_wait_window '^Track files$' 10) || { e2e_screenshot floating_no_window; e2e_fail "no floating browser window"; }
read -r wx wy < <(xdotool getwindowgeometry "$floating" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
[ "$wx" = "$fx" ] && [ "$wy" = "$fy" ] || e2e_fail "the floating window lies at $wx,$wy, not at $fx,$fy"
# Dragged by its caption, as a person moves it.
xdotool mousemove $((fx + 200)) $((fy + 8)) mousedown 1
sleep 0.3
for step in 1 2 3 4; do
  xdotool mousemove $((fx + 200)) $((fy + 8 - 10 * step))
  sleep 0.2
done
xdotool mouseup 1
sleep 1
hidden=$(count_of '^hidden$')
click_client $((NAME_X + NAME_W / 2)) "$(row_middle 0)"
e2e_until 10 count_above '^hidden$' "$hidden" || { e2e_screenshot floating_not_hidden; e2e_fail "the track's name did not hide its floating browser"; }

# The name cell again: the docked browser for the track, with its sound; Escape floats it where
# it was moved.
folders=$(count_of '^folder ')
click_client $((NAME_X + NAME_W / 2)) "$(row_middle 0)"
e2e_until 15 count_above '^folder ' "$folders" || { e2e_screenshot floating_no_dock; e2e_fail "the name cell did not bring the browser back"; }
floats=$(count_of '^floating ')
browser_row 0 1
keys Escape
e2e_until 10 count_above '^floating ' "$floats" || { e2e_screenshot floating_again_none; e2e_fail "Escape did not float the browser again"; }
[ "$(last_floating)" = "$fx $((fy - 40))" ] || e2e_fail "the browser floats at $(last_floating), not where it was moved"

# "Track Files" docks it again for general use.
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
click_client 300 $((OPTION_Y + 8))
e2e_until 10 logged docked || { e2e_screenshot floating_track_files; e2e_fail "\"Track Files\" did not dock the floating browser"; }
e2e_screenshot floating_docked

# The track's name again switches the docked browser to it; floated once more, its close box
# hides it.
click_client $((NAME_X + NAME_W / 2)) "$(row_middle 0)"
sleep 1
floats=$(count_of '^floating ')
browser_row 1 1
keys Escape
e2e_until 10 count_above '^floating ' "$floats" || { e2e_screenshot floating_third_none; e2e_fail "Escape did not float the browser a third time"; }
floating=$(e2e_wait_window '^Track files$' 10) || e2e_fail "no floating browser window the third time"
read -r wx wy < <(xdotool getwindowgeometry "$floating" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
read -r ww < <(xdotool getwindowgeometry "$floating" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
hidden=$(count_of '^hidden$')
xdotool mousemove $((wx + ww - 10)) $((wy + 8)) click 1
e2e_until 10 count_above '^hidden$' "$hidden" || { e2e_screenshot floating_close_box; e2e_fail "the close box did not hide the floating browser"; }
e2e_until 10 eval '! xdotool search --onlyvisible --name "^Track files\$" >/dev/null 2>&1' || e2e_fail "the floating browser is still shown"
echo "PASS"
