# A song saved where its effect plug-in is installed, opened where it is not: the message
# "Audio Plugins" names the track, the track is switched off (the plug-in listed after the missing
# one, which now has its place in the table, is not played in its stead) and the rest of the song
# plays (each bar's note of orielsynth heard where and at the pitch the bar says); the song saved
# under a new name and opened again where the plug-in is installed asks nothing and plays as it
# was made: the bars the effect doubles twice as loud as in the first recording, the others as
# loud (plugin_song_bars_check.py). The song is the plug-in playback script's, made by the native
# build's make_plugin_song (build/native), and saved once by the program where the effect is
# installed, as a musician's song is.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install
effect="$TEST_PLUGINS/corvina_test_effect.dll"
# A third plug-in, listed after the effect: where the effect is missing it takes the effect's place
# in the table, and a track that kept the place's number would play it with the effect's state.
cp "$effect" "$prog/VstPlugins/corvina_test_other.dll"
python3 - "$prog/plugins.dat" <<'PY' || e2e_fail "the plug-in list could not be extended"
import struct, sys
path = sys.argv[1]
data = open(path, "rb").read()
at = data.index(b"Corvina Test Effect\0") - 16  # the record's name follows its 16-byte class id
record = bytearray(data[at:at + 458])
record[16:144] = b"Corvina Test Other".ljust(128, b"\0")
old = bytes(record[144:400]).split(b"\0")[0]
record[144:400] = old.replace(b"corvina_test_effect.dll", b"corvina_test_other.dll").ljust(256, b"\0")
record[450:454] = struct.pack("<i", 0x4F544852)
open(path, "ab").write(bytes(record))
PY
no_warning() { [ -z "$(xdotool search --onlyvisible --name '^Audio Plugins$' 2>/dev/null)" ]; }

# Where the effect is installed, the song is saved by the program.
cp "$effect" "$prog/VstPlugins/"
plugin_song_open "Plugin Song.trk" "Plugin Song"
sleep 1
no_warning || { e2e_screenshot missing_plugin_made_warning; e2e_fail "a warning where the effect is installed"; }
plugin_song_save_and_quit Made

# Where the effect is missing: the warning, then the song without its effect.
rm "$prog/VstPlugins/corvina_test_effect.dll"
e2e_start "$E2E_WIN_DIR\\Made.trk"
warning=$(e2e_wait_window '^Audio Plugins$' 40) || {
  e2e_screenshot missing_plugin_start; e2e_fail "no 'Audio Plugins' warning for the missing effect"; }
e2e_screenshot missing_plugin_warning
e2e_click "$warning" 60 -8
keys Return
e2e_until 20 no_warning || e2e_fail "the warning stayed open"
main=$(e2e_wait_window '^Made - 00:00 - 1:1$' 40) || {
  e2e_screenshot missing_plugin_no_main; e2e_fail "no main window showing the song"; }
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
plugin_song_play without 1
e2e_screenshot missing_plugin_without
CHECK_FAILS="the song without its effect does not play the rest"
plugin_song_check missing_plugin_without "$E2E_DIR/without.pcm"
plugin_song_save_and_quit Kept

# Where the effect is installed again: no warning, and the song plays as it was made.
cp "$effect" "$prog/VstPlugins/"
plugin_song_open Kept.trk Kept
sleep 1
no_warning || { e2e_screenshot missing_plugin_kept_warning; e2e_fail "a warning where the effect is installed"; }
plugin_song_play with 2
CHECK_FAILS="the kept song does not play as it was made"
plugin_song_check missing_plugin_with "$E2E_DIR/without.pcm" "$E2E_DIR/with.pcm"
echo "PASS: the song played without its missing effect and, saved, as before where it exists"
