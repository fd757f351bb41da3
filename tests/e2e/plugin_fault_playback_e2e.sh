# The plug-in song with an effect that writes through a null pointer in its 60th processing call,
# in the first bar, played as a person plays it: one "Application Error" report while the song
# plays on (its position moves on under the open report), orielsynth's note heard in every bar
# where and at the pitch the bar says and without a gap, no second report; the song window shows
# the effect track switched off. Saved, and opened where the plug-in works, the song plays as it
# was made: the bars the effect doubles twice as loud as in the first recording, the others as
# loud (plugin_song_bars_check.py). Mixed down to a WAV file in a fresh start, the fault comes
# inside the mixdown: one report, and the file holds every bar. The song is the plug-in
# playback script's, made by the native
# build's make_plugin_song (build/native); the faulting effect stands in the test effect's library.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install
cp "$TEST_PLUGINS/corvina_test_faultlater.dll" "$prog/VstPlugins/corvina_test_effect.dll"
export CORVINA_TEST_FAULT_AT=60
plugin_song_open "Plugin Song.trk" "Plugin Song"
plugin_song_play_past_fault fault
CHECK_FAILS="the song did not play on past the fault"
plugin_song_check plugin_fault_faulted "$E2E_DIR/faulted.pcm"
plugin_song_save_and_quit Kept

# Where the effect works: the kept song plays as it was made.
cp "$TEST_PLUGINS/corvina_test_effect.dll" "$prog/VstPlugins/corvina_test_effect.dll"
plugin_song_open Kept.trk Kept
sleep 1
plugin_song_play kept 2
reported && { e2e_screenshot fault_kept_report; e2e_fail "a report where the effect works"; }
CHECK_FAILS="the kept song does not play as it was made"
plugin_song_check plugin_fault_kept "$E2E_DIR/faulted.pcm" "$E2E_DIR/kept.pcm"
e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || { e2e_screenshot fault_kept_no_exit; e2e_fail "the program did not end"; }

# A fresh start with the faulting effect, and the song mixed down to a WAV file at once: the fault
# comes inside the mixdown, is reported once, and the file holds every bar.
cp "$TEST_PLUGINS/corvina_test_faultlater.dll" "$prog/VstPlugins/corvina_test_effect.dll"
plugin_song_open "Plugin Song.trk" "Plugin Song"
e2e_click "$main" 400 300
keys alt Down e
dialog=$(e2e_wait_window '^Export Song$' 30) || { e2e_screenshot fault_no_export; e2e_fail "no 'Export Song' dialog"; }
e2e_click "$dialog" 240 210
keys End shift+Home
xdotool type --delay 30 "$E2E_WIN_DIR\\Fault Mix.wav"
keys Return
e2e_until 30 reported || { e2e_screenshot fault_mix_no_report; e2e_fail "no report of the fault in the mixdown"; }
[ "$(reports | wc -l)" = 1 ] || e2e_fail "more than one report in the mixdown"
e2e_screenshot fault_mix_report
dismiss_report
wav="$E2E_DIR/Fault Mix.wav"
progress_gone() { ! xdotool search --onlyvisible --name ' fault mix\.wav$' >/dev/null 2>&1; }
e2e_until 60 progress_gone || { e2e_screenshot fault_mix_progress; e2e_fail "the progress dialog stayed open"; }
reported && { e2e_screenshot fault_mix_second_report; e2e_fail "a second report in the mixdown"; }
e2e_wait_wav "$wav" 60 || e2e_fail "no WAV was written"
e2e_until 20 soxi "$wav" >/dev/null 2>&1 || e2e_fail "sox cannot read the WAV"
sox "$wav" -t raw -e signed -b 16 -c 2 "$E2E_DIR/mix.pcm" || e2e_fail "sox could not convert the WAV"
CHECK_FAILS="the mixdown does not hold every bar"
plugin_song_check plugin_fault_mixdown "$E2E_DIR/mix.pcm"
echo "PASS: the song played and mixed down past the effect's fault, and its saved song plays as made"
