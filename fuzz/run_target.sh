#!/usr/bin/env bash
# Runs one fuzz target as a test: FUZZER FINDINGS-FOLDER [libFuzzer arguments...].
# libFuzzer prints a line for every new input, so its whole output stays in a log beside the
# findings, and a failing run prints what tells the failure apart: the seed, the last lines with
# the report, and where the input that failed was kept (a run with that input and the same
# binary repeats it).
set -u
fuzzer=$1
findings=$2
shift 2
name=$(basename "$fuzzer")
mkdir -p "$findings"
log=$findings/$name.log
"$fuzzer" -artifact_prefix="$findings/" "$@" >"$log" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
  echo "$name failed (exit $rc); whole output in $log"
  grep -m1 '^INFO: Seed:' "$log"
  # The report, without the progress lines of the inputs that came before it.
  grep -Ev '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)|^[[:space:]]NEW_FUNC' "$log" | tail -n 60
  for f in "$findings"/crash-* "$findings"/leak-* "$findings"/oom-* "$findings"/timeout-* "$findings"/slow-unit-*; do
    [ -e "$f" ] || continue
    echo "kept input: $f ($(wc -c <"$f") bytes): $(od -An -tx1 -N64 "$f" | tr -s ' \n' ' ')"
  done
else
  tail -n 1 "$log"
fi
exit $rc
