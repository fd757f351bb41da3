# The preferences go through the settings file with their checks: values out of range are read
# as their defaults or limits, and the exit writes every preference back as it was used.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
ini="$E2E_DIR/Corvina.ini"
printf '[Windowpos]\r\nvolume=300\r\nvelocity2x=200\r\nkeyboardx=40\r\n' >"$ini"
printf '[Defaults]\r\nGridSize=20\r\nNoteMenu=14\r\nSaveWavFrequency=5\r\nMenuBold=1\r\n' >>"$ini"
printf '[EffectsPattern]\r\nNoteLength=11\r\n' >>"$ini"
e2e_value() {
  tr -d '\r' <"$ini" | awk -F= -v s="[$1]" -v k="$2" '
    /^\[/ { inside = ($0 == s) } inside && $1 == k { print substr($0, length(k) + 2); exit }'
}

e2e_unmanaged_windows
e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"

check() {
  [ "$(e2e_value "$1" "$2")" = "$3" ] || e2e_fail "[$1] $2 is '$(e2e_value "$1" "$2")', not '$3'"
}
check Windowpos volume 127
check Windowpos velocity2x 127
check Windowpos velocity0x 64
check Windowpos keyboardx 40
check Windowpos keyboardy -1
check Defaults GridSize 25
check Defaults NoteMenu 4
check Defaults SaveWavFreq 6
check Defaults TrackDetails 1
check EffectsPattern NoteLength 10
# The older rate key and the bold menu font are left as they were.
check Defaults SaveWavFrequency 5
check Defaults MenuBold 1
echo "PASS"
