# The plug-in scan child of a fresh installation: "-pluginsetup" walks the program's VstPlugins
# folder (orielsynth.dll when it is built, and our test plug-ins), probes each library, shows the
# "Plugins" dialog and writes "plugins.dat" (exit code 4); the DirectX filters are searched for
# first (the prefix registers none that take float audio). A plug-in that faults in effOpen is
# named, disabled under "Plugin Exceptions", and the scan finishes. An empty folder ends with 3;
# cancelling the question about a failed plug-in ends with 2. A "plugerr.dat" left by a crash is
# reported at the next start and disables its plug-in.
source "$(dirname "$0")/e2e_lib.sh"
e2e_new_folder
e2e_unmanaged_windows
bin=$(dirname "$E2E_BUILT_EXE")
plugins_built=$(dirname "$bin")/testplugins

# install DIR: a fresh installation (the program alone, with an empty VstPlugins folder).
install() {
  rm -rf "$1"
  mkdir -p "$1/VstPlugins"
  cp "$E2E_EXE" "$1/Corvina.exe"
}
# The installations lie in a quiet folder of their own: the shell's folder picker finds its start
# folder through each folder above it, and one whose entries come and go while it opens (as
# /tmp's do) can hide it from the picker.
base=$(mktemp -d /var/tmp/corvina-scan-XXXXXX)
trap 'rm -rf "$base"; e2e_cleanup' EXIT
E2E_EVIDENCE+=("$base")
prog="$base/prog"
win_prog="Z:${prog//\//\\}"

# child ARGUMENTS: the scan child of the installation, in the background; its pid in child_pid.
child() {
  CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$win_prog\\Corvina.exe" -pluginsetup 00000000 0 \
    >>"$E2E_DIR/wine.log" 2>&1 &
  child_pid=$!
  E2E_PIDS+=("$child_pid")
}
# press WINDOW KEY: clicks into a message box or dialog and presses the key that closes it. One
# still shown five seconds later never had the key (a key pressed as a window comes up is lost
# now and then, the more often the busier the machine): it is pressed again.
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
press() {
  local try
  for try in 1 2 3; do
    e2e_click "$1" 30 40
    xdotool key "$2"
    e2e_until 5 gone "$1" && return 0
  done
  e2e_fail "the window $1 stayed after $2 was pressed three times"
}
# answer TITLE KEY: waits for a window by its title and answers it with the key.
answer() {
  local w
  w=$(e2e_wait_window "$1" 40) || e2e_fail "no window \"$1\"; stages $(e2e_stages)"
  press "$w" "$2"
}
child_code() {
  e2e_wait_gone "$child_pid" 60 || e2e_fail "the scan child did not end"
  wait "$child_pid"
  code=$?
}
ini() { tr -d '\r' <"$E2E_DIR/Corvina.ini" 2>/dev/null; }

# ---- A full scan: exit code 4 -----------------------------------------------------------------
install "$prog"
for p in effect synth4 synthplain faultopen; do
  cp "$plugins_built/corvina_test_$p.dll" "$prog/VstPlugins/"
done
oriel=0
if [ -f "$bin/VstPlugins/orielsynth.dll" ]; then
  cp "$bin/VstPlugins/orielsynth.dll" "$prog/VstPlugins/"
  oriel=1
fi
child
answer '^Plugin Settings$' Return       # "Reload DX plugin files?": Yes (the prefix has none)
answer '^Plugin Settings$' Return       # "Reload VST plugin files?": Yes
answer '^VST Plugins Folder$' Return    # the folder picker shows the program's VstPlugins folder
answer '^VST Plugins$' Return           # the plug-in that faulted in effOpen is named
w=$(e2e_wait_window '^Plugins$' 40) || e2e_fail "no Plugins dialog"
e2e_screenshot plugin_scan_dialog
press "$w" Return
child_code
[ "$code" = 4 ] || e2e_fail "the scan ended with $code"
[ -f "$prog/plugins.dat" ] || e2e_fail "no plugins.dat"
[ ! -e "$prog/plugerr.dat" ] || e2e_fail "the crash guard was left behind"
listed=$(python3 - "$prog/plugins.dat" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:12] == b'plugins.dat\0', 'header'
assert struct.unpack_from('<h', data, 12)[0] == 500, 'version'
rows = []
for off in range(526, len(data) - 457, 458):
    name = data[off + 16:off + 144].split(b'\0')[0].decode()
    path = data[off + 144:off + 400].split(b'\0')[0].decode()
    kind = struct.unpack_from('<h', data, off + 444)[0]
    rows.append('%s|%d|%s' % (name, kind, path.split('\\')[-1].lower()))
print('\n'.join(sorted(rows)))
EOF
) || e2e_fail "plugins.dat does not read back"
expected="Corvina Test Effect|2|corvina_test_effect.dll
Corvina Test Synth 4|3|corvina_test_synth4.dll
Corvina Test Synth Plain|3|corvina_test_synthplain.dll"
if [ "$oriel" = 1 ]; then
  echo "$listed" | grep -q '|3|orielsynth.dll$' || e2e_fail "orielsynth is not listed: $listed"
  listed=$(echo "$listed" | grep -v '|orielsynth.dll$')
fi
[ "$listed" = "$expected" ] || e2e_fail "plugins.dat lists: $listed"
ini | grep -qi '^Z:.*corvina_test_faultopen.dll=1$' || e2e_fail "the faulting plug-in is not disabled: $(ini)"
# The picker opened on the program's VstPlugins folder and OK took it. (A picker that opened on a
# folder above it had the scan walk that one as well as the program's own, which found the
# faulting plug-in twice and asked about it again, under "VST Plugins".)
ini | grep -qixF "VSTPath=$win_prog\\VstPlugins\\" ||
  e2e_fail "the folder picker did not take the program's VstPlugins folder: $(ini | grep -i '^VSTPath=')"
grep -q "loaded ok" "$prog/plugin_setup_log.txt" || e2e_fail "no scan log"

# ---- The next scan asks about the disabled plug-in; Cancel ends it with 2 ------------------------
child
answer '^Plugin Settings$' Return
answer '^Plugin Settings$' Return
answer '^VST Plugins Folder$' Return
answer '^VST Plugins$' Escape            # "There was previously an error loading ...": Cancel
child_code
[ "$code" = 2 ] || e2e_fail "the cancelled scan ended with $code"

# ---- An empty folder: exit code 3 ---------------------------------------------------------------
# A fresh installation in a folder of its own, with settings that name no plug-in folder yet (the
# cancelled scan kept the last one).
prog="$base/empty"
win_prog="Z:${prog//\//\\}"
install "$prog"
sed -i '/^VSTPath=/d; /^LastVSTPath=/d' "$E2E_DIR/Corvina.ini"
child
answer '^Plugin Settings$' Return
answer '^Plugin Settings$' Return
answer '^VST Plugins Folder$' Return
child_code
[ "$code" = 3 ] || e2e_fail "the scan of an empty folder ended with $code"

# ---- A crash marker left behind is reported at the next start -----------------------------------
install "$prog"
victim="$win_prog\\VstPlugins\\crashed.dll"
python3 - "$prog/plugerr.dat" "$victim" <<'EOF'
import sys
key = sys.argv[2].encode()
open(sys.argv[1], 'wb').write(key.ljust(256, b'\0') + key.ljust(256, b'\0'))
EOF
CORVINA_TEST_FOLDER="$E2E_WIN_DIR" "$E2E_WINE" "$win_prog\\Corvina.exe" >>"$E2E_DIR/wine.log" 2>&1 &
E2E_PID=$!
E2E_PIDS+=("$E2E_PID")
w=$(e2e_wait_window '^VST Plugins$' 40) || e2e_fail "the crash was not reported at the start"
e2e_screenshot plugin_crash_reported
press "$w" Return
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "no main window after the report"
[ ! -e "$prog/plugerr.dat" ] || e2e_fail "the crash marker was not removed"
ini | grep -qiF "crashed.dll=1" || e2e_fail "the crashed plug-in is not disabled: $(ini)"
e2e_click "$main" 400 300
xdotool key --delay 120 alt+f x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end"
echo "PASS"
