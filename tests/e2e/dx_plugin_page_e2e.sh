# The DirectX gain's editor, used as a person uses it: a click on the effect track's plug-in cell
# opens the plug-in frame with the gain's property page (its stored level 2.0 at the scroll bar's
# right end); five clicks into the scroll bar's trough page the level down to 1.5; the frame's
# close box closes the editor and the track keeps the new level. The song mixed down to a WAV file
# then holds the effect's bars 1.5 times as loud as the dry ones (2.0 before the change).
source "$(dirname "$0")/e2e_lib.sh"
source "$(dirname "$0")/plugin_song_lib.sh"
plugin_song_install directx
plugin_song_open "Plugin Song.trk" "Plugin Song"
frame_title='^Track 2 - Corvina Test Gain'
cell() { xdotool mousemove 225 146 click 1; }
cell
frame=$(e2e_wait_window "$frame_title" 20) || { e2e_screenshot dx_page_no_frame; e2e_fail "no editor frame for the gain"; }
sleep 0.5
e2e_screenshot dx_page_open
for i in 1 2 3 4 5; do
  e2e_click "$frame" 47 75
  sleep 0.3
done
e2e_screenshot dx_page_changed
e2e_click "$frame" 242 9  # the frame's close box
frame_gone() { ! xdotool search --onlyvisible --name "$frame_title" >/dev/null 2>&1; }
e2e_until 20 frame_gone || { e2e_screenshot dx_page_not_closed; e2e_fail "the editor frame stayed open"; }

plugin_song_export "Page Mix"
python3 - "$E2E_DIR/mix.pcm" $BAR_FRAMES >"$E2E_ARTIFACTS/dx_page_check.txt" 2>&1 <<'PY'
import array, math, sys
data = open(sys.argv[1], "rb").read()
x = array.array("h")
x.frombytes(data[: len(data) // 4 * 4])
left = x[0::2]
bar = int(sys.argv[2])
def rms(a, b):
    return math.sqrt(sum(v * v for v in left[a:b]) / max(b - a, 1))
levels = [rms(b * bar + bar // 4 + 2205, b * bar + 3 * bar // 4 - 2205) for b in range(6)]
ratios = [levels[b] / levels[b - 3] if levels[b - 3] else 0 for b in range(3, 6)]
print("levels", ["%.0f" % v for v in levels], "ratios", ["%.2f" % r for r in ratios])
ok = all(1.35 <= r <= 1.65 for r in ratios)
print("PASS" if ok else "FAIL: the effect's bars are not 1.5 times as loud")
sys.exit(0 if ok else 1)
PY
status=$?
cat "$E2E_ARTIFACTS/dx_page_check.txt"
[ $status = 0 ] || e2e_fail "the page's change did not reach the sound"
echo "PASS: the gain's property page changed the sound"
