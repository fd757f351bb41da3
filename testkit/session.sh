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

# Wine's environment for this project: a prefix under build/, quiet logs, no Mono or Gecko prompts.
corvina_wine_env() {
  export WINEPREFIX=${WINEPREFIX:-$CORVINA_ROOT/build/wineprefix}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
  export WINEARCH=win64
}

# A free X display number: no lock file and no socket.
corvina_free_display() {
  local n
  for n in $(seq 90 199); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then echo $n; return 0; fi
  done
  return 1
}

corvina_start_xvfb() {
  local n
  n=$(corvina_free_display) || { corvina_log "no free X display"; return 1; }
  Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -noreset >"$CORVINA_SESSION_DIR/xvfb.log" 2>&1 &
  local pid=$!
  CORVINA_SESSION_PIDS+=("$pid")
  local i
  for i in $(seq 1 100); do
    if [ -e /tmp/.X11-unix/X$n ]; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then corvina_log "Xvfb failed to start"; return 1; fi
    sleep 0.05
  done
  export DISPLAY=:$n
  CORVINA_XVFB_PID=$pid
  corvina_log "Xvfb on $DISPLAY (pid $pid)"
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

# The project's Wine prefix: made once with wineboot, reused afterwards.
corvina_wine_prefix() {
  corvina_wine_env
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    corvina_log "creating Wine prefix $WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$(corvina_wine64)" wineboot -i >"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
    "$(corvina_wineserver)" -w
  fi
  # Wine draws the caption buttons of the windows it frames itself with the Marlett font, which
  # Debian ships apart (fonts-wine) where this Wine does not look for it.
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
  fi
}

# A persistent wineserver for the prefix, so that each Wine process starts quickly.
corvina_start_wineserver() {
  corvina_wine_env
  "$(corvina_wineserver)" -k >/dev/null 2>&1 || true
  "$(corvina_wineserver)" -p -f >"$CORVINA_SESSION_DIR/wineserver.log" 2>&1 &
  local pid=$!
  CORVINA_SESSION_PIDS+=("$pid")
  CORVINA_WINESERVER_PID=$pid
  sleep 0.2
  # Start Wine's own services now, detached from any test's output, so that a test process
  # never leaves them holding the pipe its runner reads.
  "$(corvina_wine64)" wineboot </dev/null >>"$CORVINA_SESSION_DIR/wineboot.log" 2>&1
  corvina_log "wineserver (pid $pid) for $WINEPREFIX"
}

corvina_session_start() {
  CORVINA_SESSION_DIR=${CORVINA_SESSION_DIR:-$CORVINA_ROOT/build/session}
  mkdir -p "$CORVINA_SESSION_DIR"
  export CORVINA_SESSION_DIR
  trap corvina_session_stop EXIT
  if [ "${1:-}" != "keep-display" ] || [ -z "${DISPLAY:-}" ]; then
    corvina_start_xvfb || return 1
  fi
  corvina_start_pulse || return 1
  corvina_wine_prefix || return 1
  corvina_start_wineserver || return 1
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
