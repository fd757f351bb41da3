# Shared steps of the end-to-end scripts: start Corvina with a test folder of its own, find its
# windows by title, keep screenshots, read its stage log, and end it. Every wait is bounded; the
# program is killed when the script exits. Needs DISPLAY and the Wine prefix of the test session.
set -u
E2E_EXE=$1
E2E_BUILT_EXE=$1  # the program in the installation the build laid out
E2E_SHOT=$2
E2E_ARTIFACTS=$3
E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$E2E_ROOT/testkit/session.sh"
corvina_wine_env
E2E_WINE=$(corvina_wine64)
E2E_PIDS=()
mkdir -p "$E2E_ARTIFACTS"

# e2e_fail MESSAGE: ends the script as failed, naming the windows still shown on its screen, and
# keeps what it saw (e2e_keep_evidence).
e2e_fail() {
  local id titles=()
  for id in $(command xdotool search --onlyvisible --name . 2>/dev/null); do
    titles+=("\"$(command xdotool getwindowname "$id" 2>/dev/null)\"")
  done
  echo "FAIL: $* (shown: ${titles[*]:-no window})" >&2
  e2e_keep_evidence "$*"
  exit 1
}
# Folders a script adds to what a failure keeps, besides its test folder.
E2E_EVIDENCE=()
# e2e_keep_evidence MESSAGE: keeps, in a folder of the artifacts named for the script and the
# time, the screen, every window of the desktop with the texts of its controls, and the files of
# the test folder (wine.log, Corvina.ini, the stage and event logs) and of the E2E_EVIDENCE
# folders, less their programs, libraries and files of 4 MB or more (recordings). Never fails the
# script itself.
e2e_keep_evidence() {
  local to item name
  to=$E2E_ARTIFACTS/failed-$(basename "$0" .sh)-$(date +%H%M%S)-$$
  mkdir -p "$to" || return 0
  echo "$1" >"$to/message.txt"
  "$E2E_WINE" "$E2E_SHOT" "Z:${to//\//\\}\\screen.png" >/dev/null 2>&1
  "$E2E_WINE" "$E2E_SHOT" --windows "Z:${to//\//\\}\\windows.txt" >/dev/null 2>&1
  xwininfo -root -tree >"$to/x-windows.txt" 2>&1
  for item in "${E2E_DIR:-}" "${E2E_EVIDENCE[@]}"; do
    [ -n "$item" ] && [ -d "$item" ] || continue
    name=$(basename "$item")
    mkdir -p "$to/$name"
    ls -lR "$item" >"$to/$name.list" 2>&1
    (cd "$item" && find . -type f -size -4M ! -iname '*.exe' ! -iname '*.dll' -print0 | tar --null -T - -cf -) \
      2>/dev/null | tar -C "$to/$name" -xf - 2>/dev/null
  done
  echo "kept in $to" >&2
  return 0
}
# The main window's caption: the product name while it starts, then the name of the new song.
E2E_MAIN_TITLE='^(Corvina|Untitled Song)$'

e2e_cleanup() {
  local p
  for p in "${E2E_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
  [ -n "${E2E_INSTALL_DIR:-}" ] && rm -rf "$E2E_INSTALL_DIR"
}
trap e2e_cleanup EXIT

# Every script begins as a newcomer: the program's settings in the session's copy of the prefix
# are what the project's prefix gathered from earlier runs (a recent-files list among them, which
# decides what the first start opens), so they go before the script's first start.
"$E2E_WINE" reg delete 'HKCU\Software\Corvina' /f >/dev/null 2>&1

# e2e_install DIR: the installation the build lays out (the program, "setup.dat", VstPlugins and
# Examples) copied into DIR, as a fresh install that has not run yet: what the build's program
# folder gained from earlier starts (the plug-in list, "midi.cfg", default folders) stays behind.
# A start with an empty recent-files list opens "Examples\Example Song.trk"; most scripts begin
# from a new untitled song, so the copy holds the example song only when E2E_EXAMPLE_SONG is 1.
e2e_install() {
  local built
  built=$(dirname "$E2E_BUILT_EXE")
  mkdir -p "$1" || return 1
  cp "$built/Corvina.exe" "$built/setup.dat" "$built/nlame.dll" "$built/qxasio.dll" "$1/" || return 1
  cp -r "$built/VstPlugins" "$built/Examples" "$1/" || return 1
  [ "${E2E_EXAMPLE_SONG:-0}" = 1 ] || rm -f "$1/Examples/Example Song.trk"
}

# A fresh test folder (Unix path in E2E_DIR, Windows path in E2E_WIN_DIR). The first one also
# brings a fresh installation of the script's own to start (E2E_EXE, in E2E_INSTALL_DIR, kept
# until the script ends), unless the script chose a program of its own.
E2E_INSTALL_DIR=
e2e_new_folder() {
  E2E_DIR=$(mktemp -d /tmp/corvina-e2e-XXXXXX)
  E2E_WIN_DIR="Z:${E2E_DIR//\//\\}"
  if [ "$E2E_EXE" = "$E2E_BUILT_EXE" ]; then
    E2E_INSTALL_DIR=$(mktemp -d /tmp/corvina-install-XXXXXX)
    e2e_install "$E2E_INSTALL_DIR" || e2e_fail "the installation could not be copied"
    E2E_EXE=$E2E_INSTALL_DIR/Corvina.exe
  fi
}

# Without a window manager, Wine draws the program's frame itself only for unmanaged windows;
# then maximising, the caption and its buttons behave as on Windows.
e2e_unmanaged_windows() {
  "$E2E_WINE" reg add 'HKCU\Software\Wine\AppDefaults\Corvina.exe\X11 Driver' /v Managed /d N /f \
    >/dev/null 2>&1
}

# e2e_start [ARGUMENTS...]: starts the program in the background; its pid in E2E_PID.
e2e_start() {
  CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$E2E_EXE" "$@" >>"$E2E_DIR/wine.log" 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

# e2e_wait_window TITLE-REGEX [SECONDS]: prints the first window whose title matches.
e2e_wait_window() {
  local i id tries=$(( ${2:-30} * 5 ))
  for i in $(seq 1 $tries); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}

# e2e_wait_gone PID [SECONDS]: true when the process ended in time.
e2e_wait_gone() {
  local i tries=$(( ${2:-20} * 5 ))
  for i in $(seq 1 $tries); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}

# e2e_wait_stage NUMBER [SECONDS]: waits until the stage log holds the number.
# The end of start-up (2005) also waits for the file browser a start without a song docks, whose
# dialog would take the keys a script presses meanwhile.
e2e_wait_stage() {
  local i tries=$(( ${2:-20} * 5 ))
  for i in $(seq 1 $tries); do
    if tr -d '\r' 2>/dev/null <"$E2E_DIR/stages.log" | grep -qx "$1"; then
      if [ "$1" = 2005 ] && command xdotool search --onlyvisible --name '^Untitled Song$' >/dev/null 2>&1; then
        e2e_wait_startup_browser
      fi
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# e2e_example_song DEST: copies the example song to DEST with its samples beside it, so that
# loading it finds every sample and asks nothing.
e2e_example_song() {
  cp "$E2E_ROOT/examples/Example Song.trk" "$1" || return 1
  cp "$E2E_ROOT/examples/Kick.wav" "$E2E_ROOT/examples/Snare.wav" "$E2E_ROOT/examples/Pad.wav" "$(dirname "$1")/"
}
# e2e_open_example_song: a new test folder with the example song, opened from the command line;
# waits for its window (its id in E2E_SONG_WINDOW) and for the start-up to finish.
e2e_open_example_song() {
  e2e_new_folder
  e2e_unmanaged_windows
  e2e_example_song "$E2E_DIR/Example Song.trk" || e2e_fail "example song not copied"
  e2e_start "$E2E_WIN_DIR\\Example Song.trk"
  E2E_SONG_WINDOW=$(e2e_wait_window '^Example Song' 40) || e2e_fail "the example song's window is not shown: $(e2e_stages)"
  e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
}
# e2e_same_song_but_folder SAVED EXPECTED NAME: the two songs differ at most in the folder block
# (bytes 48 to 175); songs that differ are kept among the artifacts as NAME_saved.trk and
# NAME_expected.trk.
e2e_same_song_but_folder() {
  cmp -s <(head -c 48 "$1") <(head -c 48 "$2") && cmp -s <(tail -c +177 "$1") <(tail -c +177 "$2") && return 0
  cp "$1" "$E2E_ARTIFACTS/$3_saved.trk"
  cp "$2" "$E2E_ARTIFACTS/$3_expected.trk"
  return 1
}
# e2e_name_in_dialog TITLE NAME [SHOT]: types NAME into the file-name box of the file dialog
# titled TITLE and presses Return (keeping a screenshot SHOT of the dialog first, when given).
e2e_name_in_dialog() {
  local dialog
  dialog=$(e2e_wait_window "^$1\$" 30) || { e2e_screenshot "no_dialog"; e2e_fail "no '$1' dialog"; }
  e2e_click "$dialog" 240 210
  xdotool key --delay 120 End shift+Home
  xdotool type --delay 30 "$2"
  [ -n "${3:-}" ] && e2e_screenshot "$3"
  xdotool key --delay 120 Return
}

e2e_stages() { tr -d '\r' 2>/dev/null <"$E2E_DIR/stages.log" | tr '\n' ' ' | sed 's/ $//'; }

# e2e_screenshot NAME: keeps the screen as NAME.png among the artifacts.
e2e_screenshot() {
  # A second and third try: the tool's own Wine process failed now and then (once in a whole
  # run), and what it printed is shown when every try failed.
  local try log
  log=$(mktemp /tmp/corvina-e2e-shot-XXXXXX)
  for try in 1 2 3; do
    if "$E2E_WINE" "$E2E_SHOT" "Z:${E2E_ARTIFACTS//\//\\}\\$1.png" >"$log" 2>&1; then
      rm -f "$log"
      return 0
    fi
    sleep 0.5
  done
  cat "$log" >&2
  rm -f "$log"
  e2e_fail "screenshot $1 not written"
}

# e2e_click WINDOW X Y: a real pointer click at a point inside a window (focus follows it).
e2e_click() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

# The program's event log (menu commands and transport requests), one event a line.
e2e_events() { tr -d '\r' 2>/dev/null <"$E2E_DIR/events.log"; }

# e2e_until SECONDS COMMAND...: polls the command every 0.2 s until it succeeds; false on time-out.
e2e_until() {
  local i tries=$(( $1 * 5 ))
  shift
  for i in $(seq 1 $tries); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# e2e_wav_whole FILE: true when the program has finished writing the WAV FILE. An export writes
# its header with both sizes 0 first and the real sizes when it closes the file, so until then
# the file already exists and reads as a WAV of no frames; the RIFF size is the file's size less
# 8 only once it is closed.
e2e_wav_whole() {
  local size riff
  [ -s "$1" ] || return 1
  size=$(stat -c %s "$1" 2>/dev/null) || return 1
  riff=$(od -An -tu4 -j4 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$riff" ] && [ "$riff" -gt 4 ] && [ $((riff + 8)) -eq "$size" ]
}
# e2e_wait_wav FILE [SECONDS]: waits (60 s unless told) until the WAV FILE is whole.
e2e_wait_wav() { e2e_until "${2:-60}" e2e_wav_whole "$1"; }
# e2e_wait_settled FILE [SECONDS]: waits until FILE is not empty and its size has not changed for
# a second (for files written without a size to patch at the end, such as an MP3 export).
e2e_wait_settled() {
  local i last=-1 size still=0 tries=$(( ${2:-60} * 5 ))
  for i in $(seq 1 $tries); do
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    if [ "$size" -gt 0 ] && [ "$size" = "$last" ]; then
      still=$((still + 1))
      [ $still -ge 5 ] && return 0
    else
      still=0
    fi
    last=$size
    sleep 0.2
  done
  return 1
}

# Keys reach the window with the keyboard focus. For a moment after a window is shown, or after a
# dialog closed, none of the program's windows has it yet (the focus is on no window, on the
# screen's root, or on the dialog just hidden) and keys pressed then are lost, the more often the
# busier the machine. So every key and text a script presses through xdotool first waits (at most
# 10 s) until the focus is on a shown window.
e2e_focus_on_window() {
  local focus
  focus=$(command xdotool getwindowfocus 2>/dev/null) || return 1
  case $focus in
    '' | *[!0-9]* | 0) return 1 ;;
    1) return 0 ;;  # PointerRoot: keys go to the window under the pointer
  esac
  if [ -z "${E2E_ROOT_WINDOW:-}" ]; then
    E2E_ROOT_WINDOW=$(xwininfo -root 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-fA-F]*\).*/\1/p')
    E2E_ROOT_WINDOW=$((${E2E_ROOT_WINDOW:-0}))
  fi
  [ "$focus" -ne "$E2E_ROOT_WINDOW" ] || return 1
  xwininfo -id "$focus" 2>/dev/null | grep -q 'Map State: IsViewable'
}
xdotool() {
  case ${1:-} in
    key | type)
      e2e_until 10 e2e_focus_on_window || echo "no shown window has the keyboard focus; pressing $* anyway" >&2 ;;
  esac
  command xdotool "$@"
}

e2e_event_count_reached() { [ "$(e2e_events | grep -cxF "$1")" -ge "$2" ]; }
# e2e_wait_event TEXT [COUNT] [SECONDS]: waits until the event log holds the line COUNT times.
e2e_wait_event() { e2e_until "${3:-20}" e2e_event_count_reached "$1" "${2:-1}"; }

# The program's visible windows besides WINDOW (the menu popups and dialogs it has open).
e2e_other_windows() {
  xdotool search --onlyvisible --class corvina 2>/dev/null | grep -vx "$1" | wc -l
}
e2e_other_windows_are() { [ "$(e2e_other_windows "$1")" -eq "$2" ]; }
# e2e_wait_other_windows WINDOW COUNT [SECONDS]: waits until that many other windows are shown.
e2e_wait_other_windows() { e2e_until "${3:-20}" e2e_other_windows_are "$1" "$2"; }

# e2e_start_main [ARGUMENTS...]: a fresh test folder, the program started and its start-up done,
# the pointer clicked into its main window (so that keys reach it); the window in E2E_MAIN.
e2e_start_main() {
  e2e_new_folder
  e2e_unmanaged_windows
  e2e_start "$@"
  E2E_MAIN=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window"
  e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
  e2e_wait_startup_browser
  e2e_click "$E2E_MAIN" 400 300
  # The scripts check a settled window: the start is given a second more (a key pressed earlier
  # is not lost: startup_first_key_e2e.sh presses it at once).
  sleep 1
}

# A start without a song opens the file browser at once, whose dialog holds the keys while it is
# made: when the program says it opens one ("startup"), the script waits until it is shown and
# the song window has the keys again. The browser hands them back twice, once its dialog is made
# and once its first folder is shown (the shell's view of it may take the focus in between).
e2e_browser_ready() {
  tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log" | awk '/^folder /{f=1} f && /^ready$/{r++} END{exit !(r >= 2)}'
}
e2e_browser_starting() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log" | grep -qx startup; }
e2e_wait_startup_browser() {
  e2e_until 2 e2e_browser_starting || return 0
  e2e_until 30 e2e_browser_ready || e2e_fail "the start-up browser did not open"
}

# e2e_new_song_by_key: Ctrl+N. A new untitled song docks the file browser again, whose dialog
# holds the keys while it is made: waits (at most 10 s) until it has handed them back twice, as
# at start-up, so that the next step meets a settled window.
e2e_browser_readies() { tr -d '\r' 2>/dev/null <"$E2E_DIR/browser.log" | grep -cx ready; }
e2e_browser_readies_reach() { [ "$(e2e_browser_readies)" -ge "$1" ]; }
e2e_new_song_by_key() {
  local before
  before=$(e2e_browser_readies)
  xdotool key --delay 120 ctrl+n
  e2e_until 10 e2e_browser_readies_reach $((before + 2)) || true
  sleep 0.5
}

# The shut-down stages of File > Exit and of the main window's end, in order.
E2E_EXIT_STAGES="1081 1082 1097 1098 1099 1083 1084 1085 1086 1087 1088 1089 1090 1091 1092 1093"
e2e_exit_stages_ran() { e2e_stages | grep -q "$E2E_EXIT_STAGES\$"; }
