# The plug-in song on the DirectX test plug-ins: the sine soft synth on the instrument track and
# the test gain (its stored stream at 2.0) on the effect track below it, both registered in the
# session's prefix and named in the plug-in list by their class identifiers. Played as a person
# plays it (Space) and exported to a WAV file: the sink and the mixdown hear each bar's note at
# its pitch and where the bar puts it, and the effect's last three bars twice as loud as the first
# three (plugin_playback_check.py).
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install directx
plugin_song_open "Plugin Song.trk" "Plugin Song"
plugin_song_play recording 1
e2e_screenshot dx_plugin_stopped
python3 "$CHECK" "$E2E_DIR/recording.pcm" $BAR_FRAMES find 6 --stopped-in-bar 5 \
  >"$E2E_ARTIFACTS/dx_plugin_playback_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/dx_plugin_playback_check.txt"
[ $status = 0 ] || e2e_fail "the recording does not play the DirectX plug-in song"

plugin_song_export "Plugin Mix"
python3 "$CHECK" "$E2E_DIR/mix.pcm" $BAR_FRAMES 0 6 >"$E2E_ARTIFACTS/dx_plugin_mixdown_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/dx_plugin_mixdown_check.txt"
[ $status = 0 ] || e2e_fail "the mixdown does not hold the DirectX plug-in song"
echo "PASS: DirectX plug-in song played and mixed down"
