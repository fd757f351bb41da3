#!/usr/bin/env bash
# prefix_copy_test.sh FOLDER: a session's copy of a prefix (corvina_copy_prefix) while programs of
# the session it is copied from make and remove files: the copy succeeds, holds every file that
# stays, links the read-only libraries, and has empty temporary and recent-documents folders.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
CORVINA_ROOT=$root
source "$root/testkit/session.sh"
dir=$1
rm -rf "$dir"
from=$dir/from
mkdir -p "$from/drive_c/windows/system32" "$from/drive_c/users/ann/Temp/old" \
  "$from/drive_c/users/ann/AppData/Roaming/Microsoft/Windows/Recent" "$from/drive_c/users/ann/AppData/Local/busy"
echo registry >"$from/user.reg"
echo library >"$from/drive_c/windows/system32/kernel32.dll"
echo settings >"$from/drive_c/users/ann/AppData/Local/settings.ini"
echo recent >"$from/drive_c/users/ann/AppData/Roaming/Microsoft/Windows/Recent/song.lnk"
echo temporary >"$from/drive_c/users/ann/Temp/old/file.tmp"
# Files that come and go in three places as fast as they can, as a session's programs make them.
churn() {
  local i=0
  while [ -e "$dir/churning" ]; do
    i=$((i + 1))
    for place in drive_c/users/ann/Temp drive_c/users/ann/AppData/Local/busy .; do
      mkdir -p "$from/$place/t$i" && echo x >"$from/$place/t$i/f" && echo y >"$from/$place/r$i.tmp"
      rm -rf "$from/$place/t$i" "$from/$place/r$i.tmp"
    done
  done
}
for f in $(seq 1 300); do echo "$f" >"$from/drive_c/users/ann/AppData/Local/busy/kept$f"; done
touch "$dir/churning"
churn &
churner=$!
fail=0
for n in $(seq 1 15); do
  to=$dir/to$n
  if ! corvina_copy_prefix "$from" "$to" 2>"$dir/copy$n.log"; then
    echo "FAIL: copy $n failed: $(cat "$dir/copy$n.log")"
    fail=1
    continue
  fi
  for f in user.reg drive_c/users/ann/AppData/Local/settings.ini drive_c/users/ann/AppData/Local/busy/kept300; do
    cmp -s "$from/$f" "$to/$f" || { echo "FAIL: copy $n lacks $f"; fail=1; }
  done
  [ "$(stat -c %i "$from/drive_c/windows/system32/kernel32.dll")" = \
    "$(stat -c %i "$to/drive_c/windows/system32/kernel32.dll")" ] || { echo "FAIL: copy $n did not link the library"; fail=1; }
  for d in drive_c/users/ann/Temp drive_c/users/ann/AppData/Roaming/Microsoft/Windows/Recent; do
    [ -d "$to/$d" ] && [ -z "$(ls -A "$to/$d")" ] || { echo "FAIL: copy $n: $d is not an empty folder"; fail=1; }
  done
done
rm -f "$dir/churning"
wait "$churner"
[ $fail = 0 ] && echo "15 copies made beside files that came and went"
rm -rf "$dir"
exit $fail
