# The docked file browser's Cancel and the Midi Browser of its general use, as a person uses them.
# A click into the docked browser's list and Escape close the browser: it is undocked, and the
# option bar's "Track Files" docks it again. With a GM samples list of two pianos on program 0,
# a click on "PianoA.wav" offers the Midi Browser on the title line; its list holds both pianos;
# a click on "PianoB" moves the file browser's selection to "PianoB.wav", and a double click opens
# it on a new track (no track owns either browser); the equivalent "More\PianoC.wav" takes the
# file browser to its folder, where it is selected. A plug-in preset's preview velocity, set on
# the panel's slider, is kept for its plug-in in the settings file.
source "$(dirname "$0")/e2e_lib.sh"

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
lists_shown() { browser_log | grep -c '^list '; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
logged() { browser_log | grep -qxF "$1"; }
place_list() { read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click --repeat "${2:-1}" --delay 60 1; sleep 0.6; }
click_client() { xdotool mousemove $((ORIGIN_X + $1)) $((ORIGIN_Y + $2)) click --repeat "${3:-1}" --delay 60 1; sleep 0.5; }
read_layout() { read -r _ _ _ _ ROW_HEIGHT _ _ SHOWN_ROWS HEADER_TOP _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"; }
window_gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# A mono 16-bit WAV of a tone: python writes it.
tone() {
  python3 - "$1" "$2" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    f = float(sys.argv[2])
    w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * f * i / 44100))) for i in range(22050)))
PY
}

e2e_new_folder
install=$E2E_INSTALL_DIR
win_install="Z:${install//\//\\}\\"
# The GM samples folder sorts before every other folder of the program folder.
gm="$install/0 GM Samples"
mkdir -p "$gm"
tone "$gm/PianoA.wav" 440
tone "$gm/PianoB.wav" 660
mkdir -p "$gm/More"
tone "$gm/More/PianoC.wav" 880
printf '0,-1,-1,-1,PianoA.wav\r\n0,-1,-1,-1,PianoB.wav\r\n0,-1,-1,-1,More\\PianoC.wav\r\n' >"$gm/gm.txt"
# A preset of orielsynth beside them: the library's path, no programs, no values.
python3 - "$gm/Zz Audition.qxs" "${win_install}VstPlugins\\orielsynth.dll" <<'PY' || e2e_fail "no preset made"
import struct, sys
path = sys.argv[2].encode()
with open(sys.argv[1], "wb") as f:
    f.write(path + b"\0" * (252 - len(path)))
    f.write(struct.pack("<iiii", 0, 0, 0, 0))
PY
printf '[Defaults]\r\nGMSamples=%s0 GM Samples\\gm.txt\r\n' "$win_install" >"$E2E_DIR/Corvina.ini"
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_wait_startup_browser
e2e_until 20 folder_is "$win_install" || e2e_fail "the browser shows '$(last_folder)', not the program folder"

# Escape in the list: the browser closes and is undocked.
before=$(lists_shown)
folders=$(browser_log | grep -c '^folder ')
click_row 1
xdotool key Escape
e2e_until 10 logged undocked || { e2e_screenshot undock_none; e2e_fail "Escape in the docked browser did not undock it"; }
e2e_screenshot undocked
# "Track Files" (the option strip's ninth button, x 285 to 322) docks it again.
e2e_until 10 eval '[ -n "$(layout_line optionstrip)" ]' || e2e_fail "no option strip logged"
read_layout
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
click_client 300 $((OPTION_Y + 8))
e2e_until 15 eval '[ "$(lists_shown)" -gt "$before" ]' ||
  { e2e_screenshot undock_no_track_files; e2e_fail "\"Track Files\" did not dock the browser again"; }
e2e_until 10 eval '[ "$(browser_log | grep -c "^folder ")" -gt "$folders" ]' || e2e_fail "the docked browser shows no folder"
e2e_screenshot docked_again

# Into the GM samples folder, which lists "More", "PianoA.wav", "PianoB.wav" and the preset (the
# list itself is no sound).
click_row 0 2
e2e_until 15 folder_is "${win_install}0 GM Samples\\" || e2e_fail "the browser shows '$(last_folder)', not the GM samples"
# PianoA selected, the title line's Midi Browser button (left of the pane's title) opens the list.
open_midi_browser() {
  click_row 1
  e2e_until 10 logged "select ${win_install}0 GM Samples\\PianoA.wav" || e2e_fail "PianoA.wav was not selected"
  sleep 1
  read_layout
  click_client 20 $((HEADER_TOP + SHOWN_ROWS * ROW_HEIGHT + 58))
  midi=$(e2e_wait_window '^Midi Browser$' 10) || { e2e_screenshot midi_browser_none; e2e_fail "the title line did not open the Midi Browser"; }
}
open_midi_browser
e2e_screenshot midi_browser
# Its list below the caption, a line about 13 pixels high: the second line is PianoB.
e2e_click "$midi" 40 49
e2e_until 10 logged "select ${win_install}0 GM Samples\\PianoB.wav" ||
  { e2e_screenshot midi_browser_no_select; e2e_fail "choosing PianoB did not select it in the file browser: $(browser_log | grep '^select ' | tail -2 | tr '\n' ',')"; }
# A double click opens it on a new track, the first (after a pause: at once, its first click and
# the click before would make the double click).
sleep 1
xdotool mousemove --window "$midi" 40 49 click --repeat 2 --delay 60 1
e2e_until 10 logged "open ${win_install}0 GM Samples\\PianoB.wav track 1" ||
  { e2e_screenshot midi_browser_no_open; e2e_fail "the double click did not open PianoB.wav on a new track: $(browser_log | tail -3 | tr '\n' ',')"; }
e2e_until 10 window_gone '^Midi Browser$' || e2e_fail "the Midi Browser stayed open without a selection"

# The preset auditioned, the velocity slider of the preview panel (on the option strip, from
# x 7s + 819 with s = 4 in this window) set to 110 is kept for its plug-in when it is let go.
click_row 3
e2e_until 10 logged "select ${win_install}0 GM Samples\\Zz Audition.qxs" || e2e_fail "the preset was not selected"
sleep 2
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
click_client 898 $((OPTION_Y + 8))
kept_velocity() {
  python3 - "$E2E_DIR/Corvina.ini" <<'PY'
import sys
section = None
for line in open(sys.argv[1], encoding='latin-1').read().splitlines():
    line = line.strip()
    if line.startswith('['):
        section = line.strip('[]').lower()
    elif section == 'defaultvelocity' and '=' in line and line.split('=', 1)[1].strip() == '110':
        sys.exit(0)
sys.exit(1)
PY
}
e2e_until 10 kept_velocity ||
  { e2e_screenshot velocity_not_kept; e2e_fail "the velocity was not kept: $(tr -d '\r' <"$E2E_DIR/Corvina.ini" | grep -A3 -i defaultvelocity)"; }

# An equivalent in another folder: the file browser goes there and selects it there.
open_midi_browser
e2e_click "$midi" 40 62
e2e_until 15 folder_is "${win_install}0 GM Samples\\More\\" ||
  { e2e_screenshot midi_browser_no_folder; e2e_fail "choosing PianoC did not move the file browser to its folder: '$(last_folder)'"; }
e2e_until 10 logged "select ${win_install}0 GM Samples\\More\\PianoC.wav" ||
  { e2e_screenshot midi_browser_no_select_c; e2e_fail "PianoC.wav was not selected in its folder"; }

# The song now has a track: leaving asks to save it, and "No" ends the program.
e2e_click "$main" 400 300
sleep 0.3
xdotool key alt+F4
dialog=$(e2e_wait_window '^Warning$' 20) || e2e_fail "no question about the unsaved song"
e2e_click "$dialog" 239 83
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end: $(e2e_stages)"
echo "PASS"
