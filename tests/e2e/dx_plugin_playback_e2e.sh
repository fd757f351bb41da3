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

e2e_click "$main" 400 300
keys alt Down e
dialog=$(e2e_wait_window '^Export Song$' 30) || { e2e_screenshot dx_plugin_no_export; e2e_fail "no 'Export Song' dialog"; }
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Plugin Mix.wav"
keys Return
wav="$E2E_DIR/Plugin Mix.wav"
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
e2e_until 60 dialog_gone ' plugin mix\.wav' || e2e_fail "the progress dialog stayed open"
e2e_until 30 test -s "$wav" || e2e_fail "no WAV was written"
e2e_until 20 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the WAV"
sox "$wav" -t raw -e signed -b 16 -c 2 "$E2E_DIR/mix.pcm" || e2e_fail "sox could not convert the WAV"
python3 "$CHECK" "$E2E_DIR/mix.pcm" $BAR_FRAMES 0 6 >"$E2E_ARTIFACTS/dx_plugin_mixdown_check.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/dx_plugin_mixdown_check.txt"
[ $status = 0 ] || e2e_fail "the mixdown does not hold the DirectX plug-in song"
echo "PASS: DirectX plug-in song played and mixed down"
