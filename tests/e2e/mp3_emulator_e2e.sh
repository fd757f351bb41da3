# The MP3 emulator as a person uses it: with the example song open, Utilities > "MP3 Emulator..."
# opens its window; with 320 Kb/s chosen in its list, Space plays the song as it sounds encoded,
# then again with 32 Kb/s; Escape closes the window and the song plays plainly once more. The sink
# is recorded each time and found in the song's own rendering: the one at 320 kb/s matches it
# closely, the one at 32 kb/s differs measurably.
# The outputs ran at 24 bits with two buffers a bar before; after the window closed, the settings
# written at the exit say so again.
source "$(dirname "$0")/e2e_lib.sh"
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
E2E_RENDER=$E2E_ROOT/build/native/testkit/render/render_song
[ -x "$E2E_RENDER" ] || e2e_fail "the native build's render_song is needed"
e2e_new_folder
e2e_unmanaged_windows
song="$E2E_DIR/Example Song.trk"
e2e_example_song "$song" || e2e_fail "no example song"
{
  printf '[Defaults]\r\nTitlePlayPos=3\r\n'
  printf '[Audio]\r\nPlaybackBits=24\r\nBufferSpeed=2\r\n'
  printf '[Audio Latency]\r\nPulseAudio=150\r\n'
} >"$E2E_DIR/Corvina.ini"
"$E2E_RENDER" "$song" "$E2E_DIR/reference.pcm" >/dev/null || e2e_fail "the song did not render"
keys() { xdotool key --delay 150 "$@"; }

e2e_start "$E2E_WIN_DIR\\Example Song.trk"
main=$(e2e_wait_window '^Example Song' 40) || e2e_fail "no main window showing the song"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"

# play NAME [WINDOW]: Space in the window (the main window's caption clicked by default), four
# seconds of the song recorded, Space.
starts=0
play() {
  "$E2E_CAPTURE" start "$E2E_DIR/$1.pcm" "$E2E_DIR/capture-$1" 60 || e2e_fail "the sink is not recorded"
  if [ -n "${2:-}" ]; then e2e_click "$2" 60 8; else e2e_click "$main" 200 -8; fi
  sleep 0.5
  keys space
  starts=$((starts + 1))
  e2e_wait_event "transport start" "$starts" 10 || e2e_fail "Space did not start playback ($1)"
  sleep 4.5
  keys space
  sleep 1
  "$E2E_CAPTURE" stop "$E2E_DIR/capture-$1" 0.5 || e2e_fail "the recording $1 did not stop"
}

# choose STEPS: the emulator's bit-rate list opened and moved from "Off" by STEPS entries.
choose() {
  local i
  e2e_click "$emu" 48 30
  keys Home
  for i in $(seq 1 "$1"); do keys Down; done
  keys Return
  sleep 0.5
}

play plain
e2e_click "$main" 200 -8
keys alt Right Right Right Down e
emu=$(e2e_wait_window '^MP3 Emulator$' 10) || { e2e_screenshot emulator_missing; e2e_fail "the MP3 Emulator did not open"; }
choose 18
e2e_screenshot emulator_320
play high "$emu"
choose 4
e2e_screenshot emulator_32
play low "$emu"
e2e_click "$emu" 60 8
keys Escape
e2e_until 10 test -z "$(xdotool search --onlyvisible --name '^MP3 Emulator$' 2>/dev/null)" ||
  e2e_fail "Escape did not close the MP3 Emulator"
play after

/usr/bin/python3 - "$E2E_DIR" <<'PY' || e2e_fail "the emulated playback does not sound as it should"
import sys
import numpy as np
d = sys.argv[1]
def load(name):
    a = np.fromfile("%s/%s.pcm" % (d, name), dtype="<i2").astype(np.float64)
    return a[: len(a) // 2 * 2].reshape(-1, 2).mean(axis=1)
ref = load("reference")
N = 44100 * 2
def likeness(name):
    # Two seconds from the start of the sound, found in the song's own rendering (each playback
    # starts where the last one stopped) and compared there.
    x = load(name)
    loud = np.nonzero(np.abs(x) > 2000)[0]
    assert len(loud), name + ": silent"
    seg = x[loud[0] + 4000: loud[0] + 4000 + N]
    assert len(seg) == N, name + ": too short"
    size = 1 << int(np.ceil(np.log2(len(ref) + N)))
    corr = np.fft.irfft(np.fft.rfft(ref, size) * np.conj(np.fft.rfft(seg, size)), size)[: len(ref) - N]
    at = int(np.argmax(corr))
    part = ref[at: at + N]
    c = float(np.dot(part, seg) / (np.linalg.norm(part) * np.linalg.norm(seg) + 1e-9))
    e = float(np.linalg.norm(part - seg) / (np.linalg.norm(part) + 1e-9))
    print("%s: at %.3f s of the song, correlation %.4f, relative difference %.3f" % (name, at / 44100, c, e))
    return c, e
r = {n: likeness(n) for n in ("plain", "high", "low", "after")}
# The plain playbacks are only shown (at 24 bits and two buffers a bar this session's sound server
# drops now and then, which moves them), beyond that the song was heard after the window closed;
# the emulated ones are held to the song itself.
ok = (r["after"][0] > 0.85 and r["high"][0] > 0.97 and
      r["low"][1] > 1.5 * r["high"][1] and r["low"][0] < r["high"][0])
sys.exit(0 if ok else 1)
PY

e2e_click "$main" 200 -8
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
ini=$(tr -d '\r' <"$E2E_DIR/Corvina.ini")
echo "$ini" | grep -qx 'PlaybackBits=24' || e2e_fail "PlaybackBits not restored: $(echo "$ini" | grep PlaybackBits)"
echo "$ini" | grep -qx 'BufferSpeed=2' || e2e_fail "BufferSpeed not restored: $(echo "$ini" | grep BufferSpeed)"
exit 0
