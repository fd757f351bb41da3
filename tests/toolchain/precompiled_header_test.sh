#!/usr/bin/env bash
# precompiled_header_test.sh MINGW-CLANG TRIPLE FOLDER
# A header precompiled again with other flags (as the build does when the test programs' flags
# change) replaces the one before it, and a source compiled with the new flags uses it.
set -u
compile=$1
triple=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 2
printf '#include <vector>\n' >pch.hxx
: >pch.hxx.cxx
printf 'int main() { std::vector<int> v{1}; return v[0] - 1; }\n' >user.cpp
precompile() {
  "$compile" c++ "$triple" -O0 "$@" -Xclang -fno-pch-timestamp -x c++-header \
    -include "$dir/pch.hxx" -o pch.hxx.gch -c pch.hxx.cxx
}
precompile || { echo "FAIL: the first precompilation failed"; exit 1; }
first=$(stat -c %s pch.hxx.gch)
precompile -DCHANGED_FLAGS || { echo "FAIL: the second precompilation failed"; exit 1; }
second=$(stat -c %s pch.hxx.gch)
if [ "$second" -lt $((first / 2)) ]; then
  echo "FAIL: the header precompiled again holds $second bytes, the first $first: it refers to the first"
  exit 1
fi
if ! "$compile" c++ "$triple" -O0 -DCHANGED_FLAGS -Winvalid-pch -include "$dir/pch.hxx" \
       -o user.o -c user.cpp; then
  echo "FAIL: a source compiled with the new flags cannot use the header precompiled with them"
  exit 1
fi
echo "the header precompiled again replaced the first ($first and $second bytes)"
