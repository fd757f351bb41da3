# An audio take recorded through an ASIO driver's inputs, as a person records one: the test kit's
# loopback driver, registered in the session's prefix and enabled, is the first input ("Corvina
# Loopback"), and its inputs deliver a known file from the moment the driver starts (after some
# seconds of silence). The recording button opens the recording window, which starts the driver;
# Record starts a take and Record again ends it. The take, read back, holds the known file once,
# at its level (take_check.py), and sample for sample the frames the driver delivered.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/recording_lib.sh"

KEEP=$(mktemp -d /tmp/corvina-asio-rec-XXXXXX)
E2E_EVIDENCE+=("$KEEP")
trap 'e2e_cleanup; rm -rf "$KEEP"' EXIT

e2e_new_folder
e2e_unmanaged_windows
# The driver's inputs: 8 s of silence, 4 s of pink noise, 3 s of silence (16-bit stereo raw).
SILENCE_S=8
loopback_input "$KEEP" "$SILENCE_S" 4 3

loopback_register Play=0 "Input=Z:${KEEP//\//\\}\\input.raw"
printf '[Audio]\r\nRecordBits=16\r\nDeviceInName1=Corvina Loopback\r\n%s' "$ASIO_ENABLED" >"$E2E_DIR/Corvina.ini"
touch "$E2E_DIR/before"

e2e_start
main=$(e2e_wait_window "$E2E_MAIN_TITLE" 40) || e2e_fail "the main window is not shown: $(e2e_stages)"
# Opening the window starts the driver, whose inputs then run through the input file.
opened=$(date +%s.%N)
recording_open_window recording_not_open
expect_caption "Audio Recording - 44100 Hz 16 bit"
e2e_screenshot recording_open_on_asio

click_at $record_x $record_y
expect_caption "Recording Track 001.wav"
started=$(date +%s.%N)
python3 -c "import sys; sys.exit(0 if $started - $opened < $SILENCE_S - 1 else 1)" ||
  e2e_fail "Record came too late to catch the start of the known sound"
# Record on until the driver has delivered the known sound and some of the silence after it,
# counted in the driver's own frames: on a loaded machine its thread runs behind the clock (it
# never skips a buffer), so the take is awaited until it is long enough to reach past the sound
# even had it begun at the driver's first frame.
take_file() { find "$E2E_INSTALL_DIR" "$WINEPREFIX/drive_c" -name 'Track 001.wav' -newer "$E2E_DIR/before" 2>/dev/null | head -1; }
take_past_sound() {
  local f
  f=$(take_file)
  [ -n "$f" ] && [ "$(stat -c %s "$f" 2>/dev/null || echo 0)" -ge $(( (SILENCE_S + 5) * 44100 * 4 + 44 )) ]
}
while python3 -c "import sys, time; sys.exit(0 if time.time() - $opened < $SILENCE_S + 6.5 else 1)"; do sleep 0.5; done
e2e_until 90 take_past_sound || e2e_fail "the take did not grow past the driver's known sound"
click_at $record_x $record_y
expect_caption "Finished Track 001.wav"
e2e_screenshot recording_finished

take=$(take_file)
[ -n "$take" ] || e2e_fail "no take 'Track 001.wav' was written"
echo "take: $take ($(soxi -d "$take"))"
[ "$(soxi -r "$take")" = 44100 ] && [ "$(soxi -c "$take")" = 2 ] && [ "$(soxi -b "$take")" = 16 ] ||
  e2e_fail "the take is not 44100 Hz 16-bit stereo: $(soxi "$take")"
cp "$take" "$KEEP/take.wav"
python3 "$E2E_ROOT/tests/e2e/take_check.py" "$KEEP/known.wav" "$KEEP/take.wav" ||
  e2e_fail "the take does not hold the driver's input"
sox "$KEEP/take.wav" -t raw "$KEEP/take.raw"
python3 - "$KEEP/input.raw" "$KEEP/take.raw" "$SILENCE_S" <<'PY' || e2e_fail "the take is not the frames the driver delivered"
import sys
given, take = (open(p, "rb").read() for p in sys.argv[1:3])
given += bytes(len(take))  # after its file the driver delivers silence
lead = int(sys.argv[3]) * 44100 * 4
# Where a piece of the known sound lies in the take gives the alignment; then every frame of the
# take must be the driver's frame at that offset.
at = lead + 4000 * 4
found = take.find(given[at:at + 1024])
if found < 0 or found % 4:
    sys.exit("the known sound is not in the take")
offset = at - found  # the driver's frame of take frame 0, in bytes
if offset < 0:
    sys.exit(f"the take runs outside what the driver delivered (offset {offset // 4})")
for i in range(0, len(take), 4):
    if take[i:i + 4] != given[offset + i:offset + i + 4]:
        sys.exit(f"take frame {i // 4} differs from the driver's frame {(offset + i) // 4}")
if offset > lead or offset + len(take) < lead + 4 * 44100 * 4:
    sys.exit("the take does not hold the whole known sound")
print(f"all {len(take) // 4} frames of the take are the driver's frames from frame {offset // 4}")
PY
echo "PASS: an audio take recorded through an ASIO driver's inputs holds what the driver delivered"
