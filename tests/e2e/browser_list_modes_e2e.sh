# The docked browser's list modes on the option strip as a person sees and uses them: with the
# browser docked at start-up the strip shows "Single Play", "Percussion" and "Notes" beside the
# window buttons; a click on "Percussion" draws it pressed and brings "Single Play" up. A WAV
# selected in the browser can be stretched: the "Timestretch" box stands beside the modes, and a
# click on it changes its mark. A click on a sample track's name gives the browser to that track,
# which has a file: the modes and the box leave the strip to the browser.
source "$(dirname "$0")/e2e_lib.sh"

browser_log() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log"; }
last_folder() { browser_log | grep '^folder ' | tail -1 | cut -c8-; }
folder_is() { [ "$(last_folder)" = "$1" ]; }
logged() { browser_log | grep -qxF "$1"; }
place_list() { read -r _ LIST_X LIST_Y _ _ < <(browser_log | grep '^list ' | tail -1); }
click_row() { place_list; xdotool mousemove $((LIST_X + 40)) $((LIST_Y + 9 + 17 * $1)) click --repeat "${2:-1}" --delay 60 1; sleep 0.6; }

layout_line() { tr -d '\r' 2>/dev/null <"$E2E_DIR/layout.log" | grep "^$1 " | tail -1; }
has_strip() { [ -n "$(layout_line optionstrip)" ] && [ -n "$(layout_line layout)" ]; }
check() { python3 "$E2E_ROOT/tests/e2e/pane_strip_check.py" "$@"; }

e2e_new_folder
install=$E2E_INSTALL_DIR
win_install="Z:${install//\//\\}\\"
# A folder that sorts before every other folder of the program folder, with a short tone in it.
mkdir -p "$install/0 Modes"
sox -n -r 44100 -c 2 -b 16 "$install/0 Modes/Tone.wav" synth 0.5 sine 440 vol 0.3 || e2e_fail "no tone made"
e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_wait_startup_browser
e2e_until 20 has_strip || e2e_fail "no option strip logged"
read -r _ _ _ _ _ _ _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
# The pane strip's buttons stand one pixel below the strip's logged top; this 1280-pixel window
# spreads the header by 4.
Y1=$((OPTION_Y + 1))
SPREAD=4
# shot NAME: the screen kept as NAME.png (its path in SHOT); strip PNG CHECK...: a check of the
# strip on a screenshot;
# click_item X: a click on the strip, X pixels right of the first item's left.
shot() { sleep 1; e2e_screenshot "$1"; SHOT="$E2E_ARTIFACTS/$1.png"; }
strip() { check "$1" "$ORIGIN_X" "$ORIGIN_Y" "$Y1" "$SPREAD" "${@:2}"; }
click_item() { xdotool mousemove $((ORIGIN_X + 4 * SPREAD + 342 + $1)) $((ORIGIN_Y + Y1 + 8)) click 1; }

shot list_modes_shown
shown=$SHOT
strip "$shown" words || e2e_fail "the list-mode buttons are not drawn"
# A click on "Percussion".
click_item 105
shot list_modes_percussion
clicked=$SHOT
strip "$clicked" pressed 1 "$shown" || e2e_fail "Percussion was not drawn pressed"
strip "$clicked" pressed 0 "$shown" || e2e_fail "Single Play did not come up"
strip "$clicked" words || e2e_fail "the list-mode buttons are gone after the click"

# A WAV selected: the Timestretch box and its word appear, and a click on the box changes its mark.
e2e_until 20 folder_is "$win_install" || e2e_fail "the browser shows '$(last_folder)', not the program folder"
click_row 0 2
e2e_until 15 folder_is "${win_install}0 Modes\\" || e2e_fail "the browser shows '$(last_folder)', not the tone's folder"
click_row 0
e2e_until 10 logged "select ${win_install}0 Modes\\Tone.wav" || e2e_fail "Tone.wav was not selected"
shot list_modes_wav
wav=$SHOT
strip "$wav" timestretch || e2e_fail "no Timestretch box for a WAV"
click_item 226
shot list_modes_stretched
stretched=$SHOT
strip "$stretched" box "$wav" || e2e_fail "the Timestretch mark did not change"
strip "$stretched" timestretch || e2e_fail "the Timestretch word went away"

e2e_click "$main" 400 300
sleep 0.3
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end: $(e2e_stages)"

# The example song: its second track plays "Kick.wav".
rm -rf "$E2E_DIR"
e2e_open_example_song
main=$E2E_SONG_WINDOW
e2e_wait_startup_browser
e2e_until 20 has_strip || e2e_fail "no option strip logged"
read -r _ _ GT _ _ HH _ _ _ _ _ ORIGIN_X ORIGIN_Y <<<"$(layout_line layout)"
read -r _ _ NAME_X NAME_W <<<"$(layout_line "column 5")"
read -r _ OPTION_Y <<<"$(layout_line optionstrip)"
# "Track Files" (the option strip's ninth button) docks the browser for general use.
folders=$(browser_log | grep -c '^folder ')
xdotool mousemove $((ORIGIN_X + 300)) $((ORIGIN_Y + OPTION_Y + 8)) click 1
e2e_until 15 eval '[ "$(browser_log | grep -c "^folder ")" -gt "$folders" ]' || e2e_fail "\"Track Files\" did not dock the browser"
shot list_modes_song
song=$SHOT
strip "$song" words || e2e_fail "the list-mode buttons are not drawn for the browser's general use"
# "Kick", the second row.
read -r _ _ _ RH _ <<<"$(layout_line layout)"
xdotool mousemove $((ORIGIN_X + NAME_X + NAME_W / 2)) $((ORIGIN_Y + GT + RH + HH / 2)) click 1
shot list_modes_track
track=$SHOT
strip "$track" none || e2e_fail "the list-mode buttons stay while the browser serves a track with a file"

e2e_click "$main" 400 300
sleep 0.3
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end: $(e2e_stages)"
echo "PASS"
