# Shared shell helpers of the scripts.
say() { printf '[corvina] %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }
corvina_jobs() { echo "${CORVINA_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
# corvina_windows_args WINE START ARGUMENT...: the arguments for the program under Wine, in
# CORVINA_ARGS. One that names an existing file or folder by a Linux path (absolute, or relative to
# the folder START) becomes the Windows path Wine maps it to; switches and other words pass as they
# are.
corvina_windows_args() {
  local wine=$1 start=$2 arg
  shift 2
  CORVINA_ARGS=()
  for arg in "$@"; do
    case $arg in /*) ;; *) [ -e "$start/$arg" ] && arg=$start/$arg ;; esac
    if [ -e "$arg" ]; then
      arg=$("$wine" winepath -w "$arg" 2>/dev/null | tr -d '\r')
    fi
    CORVINA_ARGS+=("$arg")
  done
}
