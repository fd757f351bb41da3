# The DirectX plug-in song with a gain whose stored state makes it write through a null pointer
# from its 12th processing call on (in the first bars), played as a person plays it: one
# "Application Error" report while the song plays on (its position moves on under the open
# report), the soft synth's note heard in every bar where and at the pitch the bar says and
# without a gap, no second report (plugin_song_bars_check.py on the recording).
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install directx 4
plugin_song_open "Plugin Song.trk" "Plugin Song"
plugin_song_play_past_fault dx_fault
CHECK_FAILS="the song did not play on past the DirectX plug-in's fault"
plugin_song_check dx_plugin_fault "$E2E_DIR/faulted.pcm"
echo "PASS: the song played on past the DirectX gain's fault"
