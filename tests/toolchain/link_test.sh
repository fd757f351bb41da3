#!/usr/bin/env bash
# link_test.sh MINGW-CLANG TRIPLE FOLDER
# A program linked through the wrapper (by lld) and the same objects linked by the mingw gcc with
# its own linker carry the same image header where the system reads it (stack and heap sizes,
# system versions, characteristics), link the same libraries, and the wrapper's program runs; a
# program given with its source, which the driver compiles on the way, is still linked.
set -u
wrapper=$1
triple=$2
dir=$3
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir" || exit 2
fail() { echo "FAIL: $*"; exit 1; }
driver=$triple-g++-posix
objdump=$triple-objdump
cat >main.cpp <<'EOF'
#include <windows.h>
#include <cstdio>
#include <string>
int main() {
  std::string text = "linked";
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  std::printf("%s %lu\n", text.c_str(), static_cast<unsigned long>((high - low) / 1024));
  return 0;
}
EOF
"$driver" -O0 -D_WIN32_WINNT=0x0602 -c main.cpp -o main.o || fail "the test program did not compile"
flags=(-static -static-libgcc -static-libstdc++)
"$wrapper" c++ "$triple" "${flags[@]}" main.o -o wrapped.exe -luser32 || fail "the wrapper did not link"
"$driver" "${flags[@]}" main.o -o plain.exe -luser32 || fail "the gcc driver did not link"
fields='^(Major|Minor)(OSystem|Subsystem)Version|^SizeOf(Stack|Heap)(Reserve|Commit)|^Subsystem|^DllCharacteristics|^ImageBase'
header() { "$objdump" -p "$1" | grep -E "$fields"; }
imports() { "$objdump" -p "$1" | grep "DLL Name" | sort; }
linker() { "$objdump" -p "$1" | awk '/^MajorLinkerVersion/ { print $2 }'; }
[ "$(linker wrapped.exe)" != "$(linker plain.exe)" ] || fail "the wrapper's program was linked by the gcc's own linker"
diff <(header plain.exe) <(header wrapped.exe) || fail "the image headers differ (above: gcc's linker, below: the wrapper's)"
diff <(imports plain.exe) <(imports wrapped.exe) || fail "the programs import other libraries"
out=$("${WINE_RUN:?}" ./wrapped.exe 2>/dev/null | tr -d '\r')
[ "$out" = "linked 2048" ] || fail "the wrapper's program printed '$out', not 'linked 2048' (its main thread's stack in KB)"
"$wrapper" c++ "$triple" -D_WIN32_WINNT=0x0602 "${flags[@]}" main.cpp -o from_source.exe -luser32 || fail "a link with a source among its inputs failed"
echo "PASS: lld links as the gcc driver's linker does"
