# A program's name edited in a plug-in editor frame, as a person does it: the instrument track's
# type button opens orielsynth's frame; the menu button's "Edit Program Name..." puts the name box
# over the program list; the name typed and Enter become the program's name in the frame's
# caption; Ctrl+Z brings the old name back and Ctrl+A (Redo) the new one again; the song saved and opened
# again keeps the name.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install
cp "$TEST_PLUGINS/corvina_test_effect.dll" "$prog/VstPlugins/"
frame_titled() { xdotool search --onlyvisible --name "^Track 1 - Oriel - $1\$" 2>/dev/null | head -1; }
caption_is() { [ -n "$(frame_titled "$1")" ]; }
open_frame() {
  xdotool mousemove 39 124 click 1  # track 1's type button
  frame=$(e2e_wait_window "^Track 1 - Oriel - $1\$" 20) || { e2e_screenshot "name_no_frame_$2"; e2e_fail "no editor frame showing '$1' ($2)"; }
  sleep 0.5
}
plugin_song_open "Plugin Song.trk" "Plugin Song"
open_frame Init opened

# The menu button at (8, 6) to (20, 18) of the frame's client area, which lies 3 pixels in from
# its left edge and 21 below its top.
e2e_click "$frame" 17 33
popup() { xdotool search --onlyvisible --class corvina 2>/dev/null | grep -vx "$main" | grep -vx "$frame" | head -1; }
has_popup() { [ -n "$(popup)" ]; }
e2e_until 10 has_popup || { e2e_screenshot name_no_menu; e2e_fail "the menu button opened no menu"; }
e2e_screenshot name_menu
# "Edit Program Name...", the third item (two separators above it).
e2e_click "$(popup)" 40 68
no_popup() { ! has_popup; }
e2e_until 10 no_popup || { e2e_screenshot name_menu_stayed; e2e_fail "the menu stayed open"; }
sleep 0.5
e2e_screenshot name_box
# The box holds the program's name, all of it selected: what is typed replaces it.
xdotool type --delay 60 "Warm Pad"
keys Return
e2e_until 10 caption_is "Warm Pad" || { e2e_screenshot name_not_taken; e2e_fail "Enter did not make the name the program's: '$(xdotool getwindowname "$frame")'"; }
e2e_screenshot name_taken

# Undone and redone from the frame.
keys ctrl+z
e2e_until 10 caption_is Init || { e2e_screenshot name_not_undone; e2e_fail "Ctrl+Z did not bring the old name back: '$(xdotool getwindowname "$frame")'"; }
keys ctrl+a
e2e_until 10 caption_is "Warm Pad" || { e2e_screenshot name_not_redone; e2e_fail "Ctrl+A did not bring the new name back: '$(xdotool getwindowname "$frame")'"; }

# Closed with its close box, the song saved and opened again: the name is kept.
e2e_click "$frame" $(( $(xdotool getwindowgeometry --shell "$frame" | sed -n 's/^WIDTH=//p') - 12 )) 9
frame_gone() { ! caption_is "Warm Pad"; }
e2e_until 10 frame_gone || { e2e_screenshot name_frame_stayed; e2e_fail "the close box left the frame open"; }
plugin_song_save_and_quit Renamed
plugin_song_open "Renamed.trk" "Renamed"
open_frame "Warm Pad" reopened
e2e_screenshot name_reopened
echo "PASS: the program's name typed in the editor frame is its name, undone, redone and saved"
