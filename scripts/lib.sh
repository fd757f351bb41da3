# Shared shell helpers of the scripts.
say() { printf '[corvina] %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }
corvina_jobs() { echo "${CORVINA_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
