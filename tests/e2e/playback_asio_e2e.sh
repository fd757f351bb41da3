# "Example Song" played through an ASIO driver, as a person plays it: the test kit's loopback
# driver, registered in the session's prefix and enabled in [ASIO Disabled], chosen as the first
# output ("Corvina Loopback"). The driver plays what it receives to the sound server, which
# playback_lib.sh records and compares as for waveOut; besides, what the driver received (kept in
# its capture file) must be the WAV mixdown of the song, aligned, within one step of 16 bits, for
# the first eight seconds.
source "$(dirname "$0")/playback_lib.sh"
source "$(dirname "$0")/recording_lib.sh"
KEEP=$(mktemp -d /tmp/corvina-asio-XXXXXX)
E2E_EVIDENCE+=("$KEEP")
trap 'e2e_cleanup; rm -rf "$KEEP"' EXIT
loopback_register Play=1 "Capture=Z:${KEEP//\//\\}\\capture.raw"

PLAYBACK_DEVICE="Corvina Loopback"
PLAYBACK_INI_MORE=$ASIO_ENABLED
PLAYBACK_KEEP=$KEEP
playback_run asio
[ -s "$KEEP/capture.raw" ] || e2e_fail "the driver received nothing"

python3 - "$KEEP/capture.raw" "$KEEP/mixdown.pcm" 512 >"$E2E_ARTIFACTS/asio_capture_check.txt" 2>&1 <<'PY'
import array, sys
capture, mixdown, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
raw = open(capture, "rb").read()
per = n * 2 * 2
left, right = array.array("h"), array.array("h")
for at in range(0, len(raw) - per + 1, per):
    left.extend(array.array("h", raw[at:at + n * 2]))
    right.extend(array.array("h", raw[at + n * 2:at + per]))
mix = array.array("h", open(mixdown, "rb").read())
ml, mr = mix[0::2], mix[1::2]
def first(a):
    return next((i for i, v in enumerate(a) if abs(v) > 1), None)
a, b = first(left), first(ml)
if a is None or b is None:
    sys.exit("no sound in %s" % ("the capture" if a is None else "the mixdown"))
length = 8 * 44100
if a + length > len(left) or b + length > len(ml):
    sys.exit("too short: capture %d frames from %d, mixdown %d from %d" % (len(left), a, len(ml), b))
worst = 0
for i in range(length):
    d = max(abs(left[a + i] - ml[b + i]), abs(right[a + i] - mr[b + i]))
    if d > worst:
        worst = d
    if d > 1:
        sys.exit("frame %d differs by %d (capture %d/%d, mixdown %d/%d)" % (
            i, d, left[a + i], right[a + i], ml[b + i], mr[b + i]))
print("the driver received the mixdown: %d frames from capture frame %d, mixdown frame %d, largest difference %d"
      % (length, a, b, worst))
PY
status=$?
cat "$E2E_ARTIFACTS/asio_capture_check.txt"
[ $status = 0 ] || e2e_fail "what the driver received is not the mixdown"
echo "PASS: ASIO playback"
