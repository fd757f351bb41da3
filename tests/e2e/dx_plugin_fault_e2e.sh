# The DirectX plug-in song with a gain whose stored state makes it write through a null pointer
# from its 12th processing call on (in the first bars), played as a person plays it: one "Application Error" report while the
# song plays on (its position moves on under the open report), the soft synth's note heard in
# every bar where and at the pitch the bar says and without a gap, no second report
# (plugin_song_bars_check.py on the recording).
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install directx 4
reports() { xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null; }
reported() { [ -n "$(reports)" ]; }
dismiss_report() {
  e2e_click "$(reports | head -1)" 60 -8
  keys Return
  local question
  if question=$(e2e_wait_window '^Corvina$' 5); then
    e2e_click "$question" 60 -8
    keys n
  fi
}

plugin_song_open "Plugin Song.trk" "Plugin Song"
reported && e2e_fail "a report before the song played"
plugin_song_record_start faulted
plugin_song_press_space 1
e2e_until 20 reported || { e2e_screenshot dx_fault_no_report; e2e_fail "no report of the gain's fault"; }
[ "$(reports | wc -l)" = 1 ] || e2e_fail "more than one report"
at_report=$(title)
e2e_screenshot dx_fault_report
e2e_until 40 in_bar_six || { e2e_screenshot dx_fault_stopped; e2e_fail "the song stopped at '$at_report': now '$(title)'"; }
dismiss_report
sleep 0.8
plugin_song_press_space
sleep 1.5
plugin_song_record_stop
sleep 2
reported && { e2e_screenshot dx_fault_second_report; e2e_fail "a second report"; }
CHECK_FAILS="the song did not play on past the DirectX plug-in's fault"
plugin_song_check dx_plugin_fault "$E2E_DIR/faulted.pcm"
echo "PASS: the song played on past the DirectX gain's fault"
