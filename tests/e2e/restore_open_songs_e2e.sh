# With song windows and "RestoreStart" on, the list of open songs in the registry is restored at
# start-up and marked as used, the Window menu switches between the songs, and the exit writes the
# list again with the song that is current.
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

# Empty song files open as new songs under their own names.
: >"$E2E_DIR/First Song.trk"
: >"$E2E_DIR/Second Song.trk"
first="$E2E_WIN_DIR\\First Song.trk"
second="$E2E_WIN_DIR\\Second Song.trk"
printf '[Audio]\r\nSongWindows=1\r\nRestoreStart=1\r\n' >"$E2E_DIR/Corvina.ini"
e2e_forget_lists
"$E2E_WINE" reg add "$key" /v OK /d 1 /f >/dev/null 2>&1 || e2e_fail "registry not written"
"$E2E_WINE" reg add "$key" /v Entries /d 003 /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 000 /d "3,0,$first" /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 001 /d "7,0,$E2E_WIN_DIR\\Gone.trk" /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 002 /d "5,1,$second" /f >/dev/null 2>&1
[ "$(e2e_reg_value 002)" = "5,1,$second" ] || e2e_fail "list not stored: $(e2e_reg_value 002)"

# The song that was current comes back as the current one; the missing file is skipped.
e2e_start
main=$(e2e_wait_window '^Second Song$' 40) || e2e_fail "the current song is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
[ "$(e2e_reg_value OK)" = "0" ] || e2e_fail "the list was not marked as used: $(e2e_reg_value OK)"
sleep 0.5
e2e_screenshot restored_songs

# The Window menu lists both songs; its first item (hot when opened by key) makes the first song
# current.
e2e_click "$main" 400 300
xdotool key --delay 120 alt+w Return
e2e_wait_window '^First Song$' 20 >/dev/null || e2e_fail "the Window menu did not switch songs"
# Tab goes on to the next open song and Shift+Tab back.
xdotool key Tab
e2e_wait_window '^Second Song$' 20 >/dev/null || e2e_fail "Tab did not switch to the next song"
xdotool key shift+Tab
e2e_wait_window '^First Song$' 20 >/dev/null || e2e_fail "Shift+Tab did not switch back"

xdotool key alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
[ "$(e2e_reg_value OK)" = "1" ] || e2e_fail "the exit did not write the list: $(e2e_reg_value OK)"
[ "$(e2e_reg_value Entries)" = "002" ] || e2e_fail "entries: $(e2e_reg_value Entries)"
case "$(e2e_reg_value 000)" in
  *",1,$first") ;;
  *) e2e_fail "the first song was not listed as current: $(e2e_reg_value 000)" ;;
esac
case "$(e2e_reg_value 001)" in
  *",0,$second") ;;
  *) e2e_fail "the second song was not listed: $(e2e_reg_value 001)" ;;
esac
echo "PASS"
