# The command line's special modes from a program folder on a drive of its own. /autorun on a
# machine where the program is not installed starts "setup.exe" from the root of that drive, and
# only from there: a "setup.exe" beside the program is never picked up by a search. -uninstall
# asks first; No leaves everything, Yes removes the program's files and ends with code 1.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder

# A drive letter of the prefix for a folder of this test.
drive=$(mktemp -d /tmp/corvina-drive-XXXXXX)
letter=""
for l in t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$l:" ]; then letter=$l; break; fi
done
[ -n "$letter" ] || e2e_fail "no free drive letter"
ln -s "$drive" "$WINEPREFIX/dosdevices/$letter:"
setup_pid=""
trap 'e2e_cleanup; [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null
      rm -f "$WINEPREFIX/dosdevices/$letter:"; rm -rf "$drive"' EXIT
mkdir "$drive/prog"
cp "$E2E_EXE" "$drive/prog/Corvina.exe"
"$E2E_WINE" reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Corvina.exe' /f \
  >/dev/null 2>&1

# run ARGUMENTS...: the program from that drive, awaited; its exit code in $code.
run() {
  CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$letter:\\prog\\Corvina.exe" "$@" \
    >>"$E2E_DIR/wine.log" 2>&1 &
  local pid=$!
  E2E_PIDS+=("$pid")
  e2e_wait_gone "$pid" 30 || e2e_fail "the program did not end: $*"
  wait "$pid"
  code=$?
}
# run_answering ANSWER ARGUMENTS...: the same, answering the question it asks with a key.
run_answering() {
  local answer=$1
  shift
  CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$letter:\\prog\\Corvina.exe" "$@" \
    >>"$E2E_DIR/wine.log" 2>&1 &
  local pid=$!
  E2E_PIDS+=("$pid")
  local question
  question=$(e2e_wait_window '^Add/Remove Programs$' 30) || e2e_fail "no question for $*"
  e2e_click "$question" 20 40
  xdotool key "$answer"
  e2e_wait_gone "$pid" 30 || e2e_fail "the program did not end after the answer: $*"
  wait "$pid"
  code=$?
}

# A decoy beside the program: a search for "setup.exe" would start it first.
cp "$E2E_EXE" "$drive/prog/setup.exe"
run /autorun
[ "$code" = 0 ] || e2e_fail "autorun ended with $code"
sleep 3  # what autorun might have started has had its time to write its stages
[ "$(e2e_stages)" = "1000" ] || e2e_fail "autorun without setup at the drive root started something: $(e2e_stages)"

# With the installer at the root of the drive, autorun starts it.
rm "$drive/prog/setup.exe"
cp "$E2E_EXE" "$drive/setup.exe"
"$E2E_WINE" reg add 'HKCU\Software\Wine\AppDefaults\setup.exe\X11 Driver' /v Managed /d N /f \
  >/dev/null 2>&1
rm -f "$E2E_DIR/stages.log"
run /autorun
[ "$code" = 0 ] || e2e_fail "autorun ended with $code"
e2e_wait_stage 2005 40 || e2e_fail "autorun did not start setup.exe at the drive root: $(e2e_stages)"
setup=$(e2e_wait_window "$E2E_MAIN_TITLE" 20) || e2e_fail "the started setup shows no window"
setup_pid=$(xdotool getwindowpid "$setup" 2>/dev/null)  # not this script's child: ended at exit
e2e_click "$setup" 200 -8  # the caption: a click into the window would press its toolbar
xdotool key alt+F4
e2e_until 30 e2e_exit_stages_ran || e2e_fail "the started setup did not end: $(e2e_stages)"

# Uninstall: No keeps every file; Yes removes them and reports that it ran.
for f in folders.dat folderlist.dat plugins.dat midi.cfg restart.tmp "general midi.def"; do
  echo x >"$drive/prog/$f"
done
echo x >"$drive/prog/keep.trk"
run_answering n -uninstall
[ "$code" = 0 ] || e2e_fail "uninstall answered No ended with $code"
[ -f "$drive/prog/folders.dat" ] && [ -f "$drive/prog/midi.cfg" ] || e2e_fail "No removed files"
run_answering y -uninstall
[ "$code" = 1 ] || e2e_fail "uninstall answered Yes ended with $code"
for f in folders.dat folderlist.dat plugins.dat midi.cfg restart.tmp "general midi.def"; do
  [ -e "$drive/prog/$f" ] && e2e_fail "uninstall left $f"
done
[ -f "$drive/prog/keep.trk" ] || e2e_fail "uninstall removed a file that is not the program's"
echo "PASS"
