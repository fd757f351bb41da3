# Input monitoring through an ASIO driver, as a person switches it on: the loopback driver is both
# the first output and the first input ("Corvina Loopback"), its inputs deliver a known sound
# after some seconds of silence, and what it is given to play is kept in its capture file. The
# recording window's row shows the monitor box; once it is ticked the driver plays its own input,
# sample for sample (full master and main volume), and nothing else.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/recording_lib.sh"
KEEP=$(mktemp -d /tmp/corvina-asio-mon-XXXXXX)
E2E_EVIDENCE+=("$KEEP")
trap 'e2e_cleanup; rm -rf "$KEEP"' EXIT

e2e_new_folder
e2e_unmanaged_windows
SILENCE_S=6
loopback_input "$KEEP" "$SILENCE_S" 3 3
loopback_register Play=0 "Input=Z:${KEEP//\//\\}\\input.raw" "Capture=Z:${KEEP//\//\\}\\capture.raw"
printf '[Audio]\r\nRecordBits=16\r\nDeviceOutName1=Corvina Loopback\r\nDeviceInName1=Corvina Loopback\r\n%s' \
  "$ASIO_ENABLED" >"$E2E_DIR/Corvina.ini"

e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "the main window is not shown: $(e2e_stages)"
opened=$(date +%s.%N)
recording_open_window monitor_not_open
expect_caption "Audio Recording - 44100 Hz 16 bit"
# The monitor box lies at the end of the row's label column (the client width less 360).
click_at $(( RX + RW - 360 - 51 )) $(( RY + 23 ))
ticked=$(date +%s.%N)
python3 -c "import sys; sys.exit(0 if $ticked - $opened < $SILENCE_S - 1 else 1)" ||
  e2e_fail "the monitor box was ticked too late to hear the start of the known sound"
e2e_screenshot monitor_ticked
# Until the driver has delivered the known sound and half a second after it, counted in the
# driver's own frames (its capture holds every buffer it was given since it started): on a loaded
# machine its thread runs behind the clock, but it never skips a buffer.
captured_past_sound() { [ "$(stat -c %s "$KEEP/capture.raw" 2>/dev/null || echo 0)" -ge $(( (SILENCE_S * 2 + 7) * 44100 * 2 )) ]; }
e2e_until 90 captured_past_sound || e2e_fail "the driver did not reach the end of its input's sound"
xdotool key Escape
e2e_until 10 bash -c "! xdotool search --onlyvisible --name '^ Audio Recording' >/dev/null 2>&1" ||
  e2e_fail "Esc did not close the recording window"
[ -s "$KEEP/capture.raw" ] || e2e_fail "the driver was given nothing to play"

python3 - "$KEEP/capture.raw" "$KEEP/known.raw" 512 <<'PY' || e2e_fail "the driver did not play its monitored input"
import array, sys
capture, known, n = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), int(sys.argv[3])
# The capture holds per switch the left then the right output buffer: interleave them.
per = n * 2 * 2
played = array.array("h")
for at in range(0, len(capture) - per + 1, per):
    left = array.array("h", capture[at:at + n * 2])
    right = array.array("h", capture[at + n * 2:at + per])
    for l, r in zip(left, right):
        played.extend((l, r))
played = played.tobytes()
k = known
found = played.find(k[4000 * 4:4000 * 4 + 2048])
if found < 0 or found % 4:
    sys.exit("the known sound is not among what the driver played")
start = found - 4000 * 4
if start < 0:
    sys.exit("the known sound starts before the capture")
if played[:start].strip(b"\0"):
    sys.exit("the driver played something before its input's sound")
length = min(len(k), len(played) - start)
if length < 2 * 44100 * 4:
    sys.exit(f"only {length // 4} frames of the sound were played")
if played[start:start + length] != k[:length]:
    at = next(i for i in range(0, length, 4) if played[start + i:start + i + 4] != k[i:i + 4])
    sys.exit(f"played frame {at // 4} of the sound differs")
print(f"the driver played {length // 4} frames of its input, identical, from frame {start // 4}")
PY
echo "PASS: a monitored ASIO input is played on the driver's output"
