# With song windows and "RestoreStart" on, the list of open songs in the registry is restored at
# start-up and marked as used; the exit writes it again with the song that is open.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
e2e_unmanaged_windows
key='HKCU\Software\Corvina\Startup'
e2e_forget_lists() {
  "$E2E_WINE" reg delete "$key" /f >/dev/null 2>&1
  "$E2E_WINE" reg delete 'HKCU\Software\Corvina\MRU Files' /f >/dev/null 2>&1
}
trap 'e2e_forget_lists; e2e_cleanup' EXIT
e2e_reg_value() {
  "$E2E_WINE" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'
}

# An empty song file opens as a new song under its own name.
: >"$E2E_DIR/Restored Song.trk"
song="$E2E_WIN_DIR\\Restored Song.trk"
printf '[Audio]\r\nSongWindows=1\r\nRestoreStart=1\r\n' >"$E2E_DIR/Corvina.ini"
e2e_forget_lists
"$E2E_WINE" reg add "$key" /v OK /d 1 /f >/dev/null 2>&1 || e2e_fail "registry not written"
"$E2E_WINE" reg add "$key" /v Entries /d 002 /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 000 /d "7,0,$E2E_WIN_DIR\\Gone.trk" /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 001 /d "5,1,$song" /f >/dev/null 2>&1
[ "$(e2e_reg_value 001)" = "5,1,$song" ] || e2e_fail "list not stored: $(e2e_reg_value 001)"

e2e_start
main=$(e2e_wait_window '^Restored Song$' 40) || e2e_fail "the restored song is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
[ "$(e2e_reg_value OK)" = "0" ] || e2e_fail "the list was not marked as used: $(e2e_reg_value OK)"
sleep 0.5
e2e_screenshot restored_song

e2e_click "$main" 400 300
xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
[ "$(e2e_reg_value OK)" = "1" ] || e2e_fail "the exit did not write the list: $(e2e_reg_value OK)"
[ "$(e2e_reg_value Entries)" = "001" ] || e2e_fail "entries: $(e2e_reg_value Entries)"
entry=$(e2e_reg_value 000)
case "$entry" in
  *",1,$song") ;;
  *) e2e_fail "the song was not listed as current: $entry" ;;
esac
echo "PASS"
