# The first key of a start reaches its command whenever it is pressed once the main window shows:
# Ctrl+O opens "Open Song File" when pressed at once, when the start-up browser begins and when
# it first hands the keys back (a fresh start each). Start-up is still busy making the browser
# then, so the key is handled after the hand has let go of Ctrl: the Ctrl it was pressed with
# still counts. Ctrl+N docks the browser again: Ctrl+O pressed straight after it opens the
# dialog too.
source "$(dirname "$0")/e2e_lib.sh"

browser_says() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log" | grep -qx "$1"; }
open_dialog_shows() {
  e2e_wait_window '^Open Song File$' 20 >/dev/null || { e2e_screenshot "no_open_dialog_$1"; e2e_fail "Ctrl+O $1 opened no 'Open Song File'"; }
}
dialog_gone() { ! command xdotool search --onlyvisible --name '^Open Song File$' >/dev/null 2>&1; }

# start_and_press MOMENT: a fresh start (its own folder, settings as a newcomer's), Ctrl+O at the
# moment named, and the dialog it must open.
previous_dirs=()
trap 'e2e_cleanup; rm -rf "${previous_dirs[@]}"' EXIT
start_and_press() {
  if [ -n "${E2E_PID:-}" ]; then
    kill "$E2E_PID" 2>/dev/null
    e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the previous start did not end"
    previous_dirs+=("$E2E_DIR")
    "$E2E_WINE" reg delete 'HKCU\Software\Corvina' /f >/dev/null 2>&1
  fi
  e2e_new_folder
  e2e_unmanaged_windows
  e2e_start
  E2E_MAIN=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
  case $1 in
    shown) ;;
    startup) e2e_until 30 browser_says startup || e2e_fail "the start-up browser did not begin" ;;
    ready) e2e_until 30 browser_says ready || e2e_fail "the start-up browser did not hand the keys back" ;;
  esac
  xdotool key ctrl+o
  open_dialog_shows "$1"
}

start_and_press shown
start_and_press startup
start_and_press ready

# The dialog cancelled, a new song docks the browser again; the Ctrl+O pressed with the Ctrl+N
# opens the dialog once the new song is made. (After a dialog closes, Wine without a window
# manager may leave the keyboard focus on no window: the click puts it on the main window, as a
# person's would.)
xdotool key Escape
e2e_until 20 dialog_gone || e2e_fail "Escape left 'Open Song File' open"
e2e_click "$E2E_MAIN" 400 300
readies=$(tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log" | grep -cx ready)
xdotool key ctrl+n ctrl+o
open_dialog_shows "after Ctrl+N"
# The new song did dock the browser (it handed the keys back again), so the Ctrl+O met it.
e2e_until 20 sh -c "[ \$(tr -d '\r' <'$E2E_DIR/browser.log' | grep -cx ready) -gt $readies ]" ||
  e2e_fail "Ctrl+N docked no browser"
echo "PASS"
