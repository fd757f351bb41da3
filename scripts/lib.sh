# Shared shell helpers of the scripts.
say() { printf '[corvina] %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }
# corvina_cpus: the processors this run may really use: those it may run on (nproc), fewer when
# the control group's CPU quota allows fewer (a container often sees every processor of its host
# but may use only a share of them).
corvina_cpus() {
  local cpus quota period
  cpus=$(nproc 2>/dev/null || echo 2)
  if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r quota period </sys/fs/cgroup/cpu.max 2>/dev/null
  elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
    quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us 2>/dev/null)
    period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us 2>/dev/null)
  fi
  case ${quota:-max}${period:-} in *[!0-9]* | '') ;; *)
    if [ "$quota" -gt 0 ] && [ "$period" -gt 0 ]; then
      quota=$(( (quota + period - 1) / period ))
      [ "$quota" -lt "$cpus" ] && cpus=$quota
    fi ;;
  esac
  [ "$cpus" -ge 1 ] 2>/dev/null || cpus=1
  echo "$cpus"
}
# corvina_jobs: how many jobs a build or a test run takes at once: CORVINA_JOBS when set, else
# the usable processors (corvina_cpus) less those other programs keep busy (the load average of
# the last minute, as CORVINA_IDLE_LOAD when a script measured it before its own work began), at
# least 2.
corvina_jobs() {
  if [ -n "${CORVINA_JOBS:-}" ]; then echo "$CORVINA_JOBS"; return; fi
  local cpus load jobs
  cpus=$(corvina_cpus)
  load=${CORVINA_IDLE_LOAD:-0}
  jobs=$(( cpus - load ))
  [ "$jobs" -ge 2 ] || jobs=2
  [ "$jobs" -le "$cpus" ] || jobs=$cpus
  echo "$jobs"
}
# corvina_load_now: the load average of the last minute, rounded to whole processors.
corvina_load_now() { awk '{ printf "%d", $1 + 0.5 }' /proc/loadavg 2>/dev/null || echo 0; }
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
