# Shell helpers that give a run of tests (or of the program) its own screen, sound sink and Wine
# prefix. Source this file; every service started here is stopped again by corvina_session_stop,
# by process id. Nothing outside the project's build folder is touched.

CORVINA_ROOT=${CORVINA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
CORVINA_SESSION_PIDS=()

corvina_log() { printf '[corvina] %s\n' "$*" >&2; }

corvina_wine64() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine64 || command -v wine; fi
}
corvina_wineserver() {
  if [ -x /usr/lib/wine/wineserver64 ]; then echo /usr/lib/wine/wineserver64; else command -v wineserver; fi
}

# Wine's environment for this project: a prefix under build/, quiet logs, no Mono or Gecko prompts,
# and no desktop integration: Wine would start its menu builder (a Wine process of its own) for
# every document a program adds to the shell's recent documents, which each song load does.
corvina_wine_env() {
  export WINEPREFIX=${WINEPREFIX:-$CORVINA_ROOT/build/wineprefix}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
  export WINEARCH=win64
}

# A free X display number: no lock file and no socket. Another session may take it first; the
# caller then tries the next.
corvina_free_display() {
  local n
  for n in $(seq "${1:-90}" 199); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then echo $n; return 0; fi
  done
  return 1
}

# The screen is ours once its socket is there and the display's lock file names our server; when
# a session that started at the same moment took the number, our server exits and the next free
# number is tried.
corvina_start_xvfb() {
  local n=89 pid i owner
  while n=$(corvina_free_display $((n + 1))); do
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >"$CORVINA_SESSION_DIR/xvfb.log" 2>&1 &
    pid=$!
    for i in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      owner=$(tr -d ' \n' 2>/dev/null </tmp/.X$n-lock)
      if [ -e /tmp/.X11-unix/X$n ] && [ "$owner" = "$pid" ]; then
        CORVINA_SESSION_PIDS+=("$pid")
        export DISPLAY=:$n
        CORVINA_XVFB_PID=$pid
        corvina_log "Xvfb on $DISPLAY (pid $pid)"
        return 0
      fi
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      wait "$pid" 2>/dev/null
      corvina_log "Xvfb did not start on :$n within 10 s"
      return 1
    fi
    wait "$pid" 2>/dev/null
  done
  corvina_log "no free X display"
  return 1
}

# A private PulseAudio daemon whose default sink is a null sink, so that Wine plays into it in
# real time and a test can record the sink's monitor with parec. The sink makes no rewinds (with
# them its monitor loses the first milliseconds of each new stream), and clients keep 100 ms
# buffered (with Wine's small default the stream underruns now and then, which puts gaps of
# silence into what is heard).
corvina_start_pulse() {
  local rt=$CORVINA_SESSION_DIR/pulse
  mkdir -p "$rt"
  chmod 700 "$rt"
  export PULSE_RUNTIME_PATH=$rt
  export PULSE_STATE_PATH=$rt/state
  export PULSE_SERVER=unix:$rt/native
  export PULSE_COOKIE=$rt/cookie
  export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC:-100}
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
    -L "module-native-protocol-unix socket=$rt/native auth-anonymous=1" \
    -L "module-null-sink sink_name=corvina_null rate=44100 channels=2 norewinds=1" \
    -L "module-always-sink" \
    --log-target=file:"$CORVINA_SESSION_DIR/pulse.log" >"$CORVINA_SESSION_DIR/pulse.out" 2>&1 &
  local pid=$!
  CORVINA_SESSION_PIDS+=("$pid")
  local i
  for i in $(seq 1 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then corvina_log "PulseAudio failed to start"; return 1; fi
    sleep 0.05
  done
  pactl set-default-sink corvina_null >/dev/null 2>&1
  export CORVINA_PULSE_SINK=corvina_null
  CORVINA_PULSE_PID=$pid
  corvina_log "PulseAudio null sink at $PULSE_SERVER (pid $pid)"
}

# corvina_wine_prefix [Y|N]: the project's Wine prefix, made once with wineboot and reused
# afterwards; brought up to date here when Wine changed since, so that no copy of it (see
# corvina_copy_prefix) is updated on its own; with Y or N its windows made managed or not (see
# corvina_windows_managed).
corvina_wine_prefix() {
  corvina_wine_env
  mkdir -p "$(dirname "$WINEPREFIX")"
  local lock
  exec {lock}>"$WINEPREFIX.lock"
  flock "$lock"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    corvina_log "creating Wine prefix $WINEPREFIX"
    "$(corvina_wine64)" wineboot -i >"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
    "$(corvina_wineserver)" -w
  elif ! corvina_prefix_current; then
    corvina_log "updating Wine prefix $WINEPREFIX"
    "$(corvina_wineserver)" -k >/dev/null 2>&1
    "$(corvina_wine64)" wineboot -u >"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
    "$(corvina_wineserver)" -w
  fi
  # Wine draws the caption buttons of the windows it frames itself with the Marlett font, which
  # Debian ships apart (fonts-wine) where this Wine does not look for it.
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
  local status=0
  corvina_no_controller_polling || status=1
  [ -z "${1:-}" ] || corvina_windows_managed "$1" || status=1
  exec {lock}>&-
  return $status
}

# corvina_prefix_holds FILE KEY LINE: true when the prefix's registry file FILE (system.reg or
# user.reg) holds LINE under KEY, both as the file writes them (KEY with its backslashes doubled).
corvina_prefix_holds() {
  # Through the environment: awk would read the backslashes of -v values as escapes.
  CORVINA_REG_KEY="[$2]" CORVINA_REG_LINE=$3 awk '
    /^\[/ { inside = index($0, ENVIRON["CORVINA_REG_KEY"]) == 1 }
    inside && $0 == ENVIRON["CORVINA_REG_LINE"] { found = 1 } END { exit !found }' "$WINEPREFIX/$1" 2>/dev/null
}

# Wine's bus for game controllers reads them through SDL, whose thread keeps waking in every
# session that runs a program (about 2 % of a core each, while the program runs); no test uses a
# controller. Changed only when it differs, before the session's wineserver starts, so that the
# copies of the prefix have it too.
corvina_no_controller_polling() {
  corvina_prefix_holds system.reg 'System\\CurrentControlSet\\Services\\winebus' \
    '"Enable SDL"=dword:00000000' && return 0
  "$(corvina_wineserver)" -k >/dev/null 2>&1
  "$(corvina_wine64)" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v "Enable SDL" \
    /t REG_DWORD /d 0 /f </dev/null >>"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
  "$(corvina_wineserver)" -w
}

# True when Wine would not update the prefix as it starts: its stamp holds the time of Wine's
# setup file (or "disable").
corvina_prefix_current() {
  local inf stamp
  stamp=$(tr -d '\r\n' 2>/dev/null <"$WINEPREFIX/.update-timestamp") || return 1
  [ "$stamp" = disable ] && return 0
  for inf in /usr/share/wine/wine.inf /usr/share/wine/wine/wine.inf; do
    [ -f "$inf" ] && { [ "$stamp" = "$(stat -c %Y "$inf")" ]; return; }
  done
  return 0
}

# corvina_copy_prefix FROM TO: a prefix of its own for a session, made from a prepared one in a
# fraction of a second. Wine's libraries, programs, code pages and fonts, nearly all of the prefix's
# size, are only read: they are hard links to FROM's files (copies when TO lies on another file
# system). Everything else is copied: the registry (the wineserver replaces its files whole when
# it saves them, which would leave a link intact anyway) and the files a program may rewrite in
# place. FROM's temporary files and its list of recent documents are left out (their folders are
# made empty). FROM may be in use meanwhile (the test session's programs make and remove their
# temporary files, its wineserver saves the registry through a new file): a file that goes away
# while it is copied is one the copy need not have.
CORVINA_PREFIX_SHARED=(-iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o
  -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.ds' -o
  -iname '*.nls' -o -iname '*.ttf')
corvina_copy_prefix() {
  local from=$1 to=$2
  local left=(\( -path './drive_c/users/*/Temp'
              -o -path './drive_c/users/*/AppData/Roaming/Microsoft/Windows/Recent' \))
  mkdir -p "$to" || return 1
  (
    set -o pipefail
    cd "$from" || exit 1
    # vanished COMMAND...: runs the command; failing only on files gone meanwhile is no failure.
    vanished() {
      local errors status
      errors=$(mktemp) || return 1
      "$@" 2>"$errors"
      status=$?
      if [ $status != 0 ] && { [ ! -s "$errors" ] || grep -qv 'No such file or directory$' "$errors"; }; then
        cat "$errors" >&2
        rm -f "$errors"
        return $status
      fi
      rm -f "$errors"
    }
    walk() { vanished find . -ignore_readdir_race "${left[@]}" -prune -o "$@"; }
    # Every folder, the ones left out among them (listed, not entered).
    vanished find . -ignore_readdir_race \( "${left[@]}" -type d -prune -o -type d \) -print0 |
      (cd "$to" && xargs -0 mkdir -p) || exit 1
    walk \( -type l -o -type f ! \( "${CORVINA_PREFIX_SHARED[@]}" \) \) -print0 |
      vanished xargs -0 -r cp -a --parents -t "$to" || exit 1
    walk -type f \( "${CORVINA_PREFIX_SHARED[@]}" \) -print0 >"$to/.shared" || exit 1
    if ! vanished xargs -0 -r cp -al --parents -t "$to" <"$to/.shared" 2>/dev/null; then
      corvina_log "no hard links from $from to $to: copying the whole prefix"
      vanished xargs -0 -r cp -a --remove-destination --parents -t "$to" <"$to/.shared" || exit 1
    fi
    rm -f "$to/.shared"
  )
}

# Windows are shown on the session's own screen, which has no window manager: there Wine waits
# for one (two seconds) each time it maps or unmaps a managed window, and every dialog a test
# opens would wait that long. The prefix's programs therefore get unmanaged windows, which Wine
# frames itself as Windows does, while the session runs its own screen; on a person's display
# (keep-display) windows go back to its window manager. Changed before the session's wineserver
# starts, and only when it differs, so the setting is in the registry's files for copies.
corvina_windows_managed() {
  local want=$1 now=Y
  corvina_prefix_holds user.reg 'Software\\Wine\\X11 Driver' '"Managed"="N"' && now=N
  [ "$now" = "$want" ] && return 0
  "$(corvina_wineserver)" -k >/dev/null 2>&1
  if [ "$want" = N ]; then
    "$(corvina_wine64)" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  else
    "$(corvina_wine64)" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f
  fi </dev/null >>"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
  "$(corvina_wineserver)" -w
}

# True once the wineserver of the prefix listens (its socket lies in a folder named by the
# prefix's device and inode).
corvina_wineserver_listens() {
  local dev ino dir
  dev=$(stat -c %D "$WINEPREFIX" 2>/dev/null) || return 1
  ino=$(printf %x "$(stat -c %i "$WINEPREFIX")")
  for dir in "/tmp/.wine-$(id -u)" "/tmp/$(cat "$WINEPREFIX/wineserver" 2>/dev/null)"; do
    [ -S "$dir/server-$dev-$ino/socket" ] && return 0
  done
  return 1
}

# A persistent wineserver for the prefix, so that each Wine process starts quickly.
corvina_start_wineserver() {
  corvina_wine_env
  "$(corvina_wineserver)" -k >/dev/null 2>&1 || true
  "$(corvina_wineserver)" -p -f >"$CORVINA_SESSION_DIR/wineserver.log" 2>&1 &
  local pid=$! i
  CORVINA_SESSION_PIDS+=("$pid")
  CORVINA_WINESERVER_PID=$pid
  sleep 0.1
  for i in $(seq 1 100); do
    corvina_wineserver_listens && break
    kill -0 "$pid" 2>/dev/null || { corvina_log "the wineserver did not start"; return 1; }
    sleep 0.1
  done
  # Start Wine's own services now, detached from any test's output, so that a test process
  # never leaves them holding the pipe its runner reads.
  "$(corvina_wine64)" wineboot </dev/null >>"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
  corvina_log "wineserver (pid $pid) for $WINEPREFIX"
}

# corvina_session_start [keep-display]: the session's screen (kept from DISPLAY with keep-display
# when there is one), sound server, prefix and wineserver.
corvina_session_start() {
  CORVINA_SESSION_DIR=${CORVINA_SESSION_DIR:-$CORVINA_ROOT/build/session}
  mkdir -p "$CORVINA_SESSION_DIR"
  export CORVINA_SESSION_DIR
  trap corvina_session_stop EXIT
  local managed=Y
  if [ "${1:-}" != "keep-display" ] || [ -z "${DISPLAY:-}" ]; then
    corvina_start_xvfb || return 1
    managed=N
  fi
  corvina_start_pulse || return 1
  corvina_wine_prefix $managed || return 1
  corvina_start_wineserver || return 1
}

# corvina_private_session_start: a session of its own, so that programs under test can run side
# by side without seeing each other's windows, sounds or Wine processes: its own screen and sound
# server, and a copy of the project's prefix with a wineserver of its own. CORVINA_SESSION_DIR
# names a fresh folder for it; corvina_session_stop ends it.
corvina_private_session_start() {
  : "${CORVINA_SESSION_DIR:?corvina_private_session_start needs CORVINA_SESSION_DIR}"
  mkdir -p "$CORVINA_SESSION_DIR"
  export CORVINA_SESSION_DIR
  corvina_wine_prefix || return 1
  corvina_copy_prefix "$WINEPREFIX" "$CORVINA_SESSION_DIR/prefix" || return 1
  export WINEPREFIX=$CORVINA_SESSION_DIR/prefix
  corvina_session_start
}

corvina_session_stop() {
  local pid
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${CORVINA_WINESERVER_PID:-}" ]; then
    "$(corvina_wineserver)" -k >/dev/null 2>&1 || true
  fi
  for pid in "${CORVINA_SESSION_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${CORVINA_SESSION_PIDS[@]}"; do
    local i
    for i in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  done
  CORVINA_SESSION_PIDS=()
}
