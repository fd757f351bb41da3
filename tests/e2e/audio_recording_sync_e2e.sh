# A Song Sync take recorded as a person records one: a song whose kick (one hit at the start of
# its one-bar sound) plays in its second and third bars, at 120 BPM, with one bar of count-in ([Defaults]
# "AudioIntro"); the recording window's Song Sync box, then Record, which plays the song. The
# sound server's default source is the monitor of the session's sink, so the take hears the song.
# The take holds the song's bars only: its first kick lies in its second bar (after the output's
# and the input's latency), not a bar later, where a written count-in would put it.
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/recording_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"
TEMPO=12000
BAR_FRAMES=88200

e2e_new_folder
e2e_unmanaged_windows
pactl set-default-source "${CORVINA_PULSE_SINK:-corvina_null}.monitor" || e2e_fail "the sink's monitor is not the default source"
"$E2E_MAKER" --one-sound --placed 1 2 --tempo $TEMPO "$E2E_DIR/Kicks.trk" || e2e_fail "the song was not made"
printf '[Defaults]\r\nAudioIntro=1\r\n[Audio]\r\nRecordBits=16\r\n[Audio Latency]\r\nPulseAudio=150\r\n' >"$E2E_DIR/Corvina.ini"
touch "$E2E_DIR/before"

e2e_start "$E2E_WIN_DIR\\Kicks.trk"
main=$(e2e_wait_window '^Kicks' 40) || e2e_fail "the song's window is not shown: $(e2e_stages)"
recording_open_window sync_not_open
click_at $(( RX + 44 )) $(( bottom + 16 ))   # Song Sync
click_at $record_x $record_y                 # Record: the song plays
e2e_until 10 caption_is "Recording Track 001.wav" || e2e_fail "caption '$(xdotool getwindowname "$rec")'"
e2e_screenshot sync_recording
# The count-in bar and the song's three bars take 8 s; the song loops (as a loaded song does), so
# Record ends the take, and the song with it.
sleep 4
# Past the count-in the main window's caption no longer counts its beats.
main_caption=$(xdotool getwindowname "$main" 2>/dev/null)
case "$main_caption" in "Recording Intro"*) e2e_fail "the caption still reads '$main_caption' after the count-in" ;; esac
echo "caption while the song plays: '$main_caption'"
sleep 4
click_at $(( RX + RW - 42 )) $(( bottom + 16 ))
e2e_until 20 caption_is "Finished Track 001.wav" || e2e_fail "caption '$(xdotool getwindowname "$rec")', not finished"

take=$(find "$E2E_INSTALL_DIR" "$WINEPREFIX/drive_c" -name 'Track 001.wav' -newer "$E2E_DIR/before" 2>/dev/null | head -1)
[ -n "$take" ] || e2e_fail "no take 'Track 001.wav' was written"
cp "$take" "$E2E_DIR/take.wav"
echo "take: $(soxi -s "$take") frames"
python3 - "$E2E_DIR/take.wav" $BAR_FRAMES <<'PY' || e2e_fail "the take does not follow the song's bars"
import array, sys, wave
bar = int(sys.argv[2])
with wave.open(sys.argv[1], "rb") as w:
    frames = w.getnframes()
    data = array.array("h", w.readframes(frames))
left = data[0::2]
if frames < 3 * bar:
    sys.exit(f"the take is {frames} frames, shorter than the song's three bars of {bar}")
loud = [i for i, v in enumerate(left) if abs(v) > 3000]
if not loud:
    sys.exit("the take is silent")
first = loud[0]
print(f"{frames / bar:.2f} bars, first kick at frame {first} ({first / bar:.3f} bars)")
# The kick starts the second bar of the song; the take hears it after the round trip through the
# output and the input (well under a beat here). Had the count-in bar been written, it would lie
# a bar later.
if not bar <= first < bar + 22050:
    sys.exit(f"the first kick is at {first / bar:.3f} bars, not in the second bar's first beat")
# The next kick starts the song's third bar: it lies in the take's third bar (the playback may
# come a little late on a busy machine, never a bar).
later = [i for i in loud if i > first + bar // 2]
if not later or not 2 * bar <= later[0] < 2 * bar + 22050:
    sys.exit(f"the second kick is not in the third bar's first beat ({[x / bar for x in later[:1]]})")
PY
echo "PASS: a Song Sync take holds the song's bars without the count-in"
