# A fault before the interface thread is known is still reported (a test run faults on purpose at
# its first start-up stage): a normal start shows the report and ends when it is closed; the
# plug-in scan child, which shows nothing of its own, writes the report to its setup log in the
# program folder and ends with its failure code 2 for the instance that started it.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
e2e_unmanaged_windows
mkdir "$E2E_DIR/prog"
cp "$E2E_EXE" "$E2E_DIR/prog/Corvina.exe"
program="$E2E_WIN_DIR\\prog\\Corvina.exe"

# start_faulting ARGUMENTS...: the program faulting at stage 1000; its pid in pid.
start_faulting() {
  CORVINA_TEST_FAULT_STAGE=1000 CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$program" "$@" \
    >>"$E2E_DIR/wine.log" 2>&1 &
  pid=$!
  E2E_PIDS+=("$pid")
}

start_faulting -pluginsetup 00000000 0
e2e_wait_gone "$pid" 60 || e2e_fail "the scan child did not end (a report on screen waits for nobody)"
wait "$pid"
code=$?
[ "$code" = 2 ] || e2e_fail "the scan child ended with $code"
log="$E2E_DIR/prog/plugin_setup_log.txt"
[ -f "$log" ] || e2e_fail "the scan child wrote no log"
grep -q "Access Violation while loading program\." "$log" || e2e_fail "the log lacks the report: $(cat "$log")"
grep -q "Error Code:  C03E8 - " "$log" || e2e_fail "the log lacks the error code: $(cat "$log")"

rm -f "$E2E_DIR/stages.log"
start_faulting
report=$(e2e_wait_window '^Application Error$' 40) || e2e_fail "no report of the early fault"
e2e_screenshot startup_exception_report
kill -0 "$pid" 2>/dev/null || e2e_fail "the program ended before the report was closed"
e2e_click "$report" 30 40
xdotool key Return
e2e_wait_gone "$pid" 30 || e2e_fail "the program did not end after the report"
wait "$pid"
code=$?
[ "$code" = 0 ] || e2e_fail "the failed start ended with $code"
[ "$(e2e_stages)" = "1000" ] || e2e_fail "the start went on after the fault: $(e2e_stages)"
echo "PASS"
