# The playlist as a person uses it: with song windows on and two songs open, Ctrl+P shows the
# playlist; the space bar in it plays all: the first song, then the second, and play-all ends
# after the last (the sink hears the first song's two bars, then the second song's three); the
# Save button writes the list as a ".qxp" file, the New button closes every song and the Open
# button brings both back from it; a song file dropped on it joins them; the Export button lists the songs, writes the ASX file that
# python3's xml.etree reads with both entries, and says that no media player is there to load it.
source "$(dirname "$0")/e2e_lib.sh"
E2E_MAKER=$E2E_ROOT/build/native/testkit/examples/make_example_song
E2E_CAPTURE=$E2E_ROOT/testkit/capture/sink-capture
[ -x "$E2E_MAKER" ] || e2e_fail "the native build's make_example_song is needed"
TEMPO=24000                                     # 240 BPM: a bar lasts a second
BAR_FRAMES=$(( 44100 * 4 * 60 * 100 / TEMPO ))  # 44100

key='HKCU\Software\Corvina\Startup'
forget_lists() {
  "$E2E_WINE" reg delete "$key" /f >/dev/null 2>&1
  "$E2E_WINE" reg delete 'HKCU\Software\Corvina\MRU Files' /f >/dev/null 2>&1
}
trap 'forget_lists; e2e_cleanup' EXIT
keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() { e2e_until "${2:-20}" title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"; }
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# playlist_click X Y: a click at a point of the playlist's client area (its caption is 18 high
# in the frame Wine draws).
playlist_click() { e2e_click "$playlist" "$(( $1 + 3 ))" "$(( $2 + 22 ))"; sleep 0.3; }
# answer TITLE: waits for the message titled TITLE and presses Return on it.
answer() {
  local message
  message=$(e2e_wait_window "^$1\$" 20) || { e2e_screenshot playlist_no_message; e2e_fail "no message '$1'"; }
  sleep 0.3
  keys Return
  e2e_until 10 gone_id "$message" || e2e_fail "the message '$1' stayed"
}
gone_id() { ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

e2e_new_folder
e2e_unmanaged_windows
"$E2E_MAKER" --one-sound --placed 1 2 --tempo $TEMPO "$E2E_DIR/First.trk" || e2e_fail "no first song"
"$E2E_MAKER" --one-sound --placed 1 3 --tempo $TEMPO "$E2E_DIR/Second.trk" || e2e_fail "no second song"
"$E2E_MAKER" --one-sound --placed 1 1 --tempo $TEMPO "$E2E_DIR/Third.trk" || e2e_fail "no third song"
first="$E2E_WIN_DIR\\First.trk"
second="$E2E_WIN_DIR\\Second.trk"
# Both songs were exported to sound files after they were saved.
sleep 1.1
: >"$E2E_DIR/first & one.wav"
: >"$E2E_DIR/Second.wav"
{
  printf '[Audio]\r\nSongWindows=1\r\nRestoreStart=1\r\n'
  printf '[Audio Latency]\r\nPulseAudio=150\r\n'
  printf '[LastCopyName]\r\n%s=%s\r\n%s=%s\r\n' "$first" "$E2E_WIN_DIR\\first & one.wav" \
    "$second" "$E2E_WIN_DIR\\Second.wav"
} >"$E2E_DIR/Corvina.ini"
forget_lists
"$E2E_WINE" reg add "$key" /v OK /d 1 /f >/dev/null 2>&1 || e2e_fail "registry not written"
"$E2E_WINE" reg add "$key" /v Entries /d 002 /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 000 /d "3,1,$first" /f >/dev/null 2>&1
"$E2E_WINE" reg add "$key" /v 001 /d "4,0,$second" /f >/dev/null 2>&1

e2e_start
main=$(e2e_wait_window '^First$' 40) || e2e_fail "the first song is not shown: $(e2e_stages)"
e2e_wait_stage 2005 20 || e2e_fail "start-up did not finish: $(e2e_stages)"
e2e_click "$main" 200 -8
sleep 0.5
keys ctrl+p
playlist=$(e2e_wait_window '^Playlist$' 20) || { e2e_screenshot playlist_not_open; e2e_fail "Ctrl+P showed no playlist"; }
sleep 0.5
e2e_screenshot playlist_open

# Play-all from the first song: the second follows it, and play-all ends after it.
"$E2E_CAPTURE" start "$E2E_DIR/recording.pcm" "$E2E_DIR/capture" 120 || e2e_fail "the sink is not recorded"
playlist_click 230 12
keys space
expect_title "Second" 20
# The second song's four bars and two more: play-all does not go round to the first song again.
sleep "$(python3 -c "print(6 * $BAR_FRAMES / 44100)")"
title_is "Second" || e2e_fail "after the last song play-all went on to '$(xdotool getwindowname "$main")'"
"$E2E_CAPTURE" stop "$E2E_DIR/capture" 0.5 || e2e_fail "the recording did not stop"
python3 - "$E2E_ROOT/tests/e2e" "$E2E_DIR/recording.pcm" "$BAR_FRAMES" >"$E2E_ARTIFACTS/playlist_check.txt" 2>&1 <<'EOF'
import array, sys
sys.path.insert(0, sys.argv[1])
from onsets_check import find_attacks
path, bar = sys.argv[2], int(sys.argv[3])
raw = open(path, "rb").read()
data = array.array("h", raw[: len(raw) // 4 * 4])
mono = [max(abs(data[i]), abs(data[i + 1])) for i in range(0, len(data) - 1, 2)]
peak = max(mono, default=0)
attacks = find_attacks(mono, peak // 4, peak // 40)
gaps = [b - a for a, b in zip(attacks, attacks[1:])]
print("attacks at frames", attacks, "peak", peak, "gaps", gaps)
near = lambda g: abs(g - bar) <= 44100 * 0.015 + 22050
ok = peak >= 2000 and len(attacks) == 5 and near(gaps[0]) and near(gaps[2]) and near(gaps[3]) and gaps[1] > 1.5 * bar
print("two bars of the first song, then three of the second:", "yes" if ok else "no")
sys.exit(0 if ok else 1)
EOF
status=$?
cat "$E2E_ARTIFACTS/playlist_check.txt"
if [ $status != 0 ]; then
  cp "$E2E_DIR/recording.pcm" "$E2E_ARTIFACTS/playlist_recording.pcm"
  e2e_fail "the sink did not hear the first song and then the second"
fi
e2e_screenshot playlist_played

# Save the list, close every song, open the list again.
playlist_click 80 12
e2e_name_in_dialog "Save Playlist" "$E2E_WIN_DIR\\Set.qxp"
e2e_until 20 window_gone "Save Playlist" || e2e_fail "the save dialog stayed open"
e2e_until 10 test -s "$E2E_DIR/Set.qxp" || e2e_fail "no Set.qxp"
python3 - "$E2E_DIR/Set.qxp" "$first" "$second" <<'EOF' || e2e_fail "Set.qxp does not list both songs"
import struct, sys
data = open(sys.argv[1], "rb").read()
version, count, current = struct.unpack_from("<HHH", data)
paths = [data[6 + i * 258: 6 + i * 258 + 256].split(b"\0")[0].decode() for i in range(count)]
print(version, count, current, paths)
sys.exit(0 if version == 500 and paths == sys.argv[2:] else 1)
EOF
playlist=$(e2e_wait_window '^Playlist - Set$' 10) || e2e_fail "the caption does not name the list"
playlist_click 16 12
expect_title 'Untitled Song'
playlist_click 48 12
e2e_name_in_dialog "Open Playlist" "$E2E_WIN_DIR\\Set.qxp"
expect_title "First"
# A click on the second entry makes that song current; Up in the list goes back to the first.
playlist_click 60 47
expect_title "Second"
keys Up
expect_title "First"

# A song file dropped on the playlist from the file manager joins the open songs.
read -r wx wy < <(xdotool getwindowgeometry "$playlist" | sed -n 's/.*Position: \(-\?[0-9]*\),\(-\?[0-9]*\).*/\1 \2/p')
/usr/bin/python3 /work/shared/tools/xdnd-drop.py "$playlist" $((wx + 140)) $((wy + 200)) "$E2E_DIR/Third.trk" ||
  e2e_fail "the playlist did not take the drop"
expect_title "Third"
e2e_screenshot playlist_dropped

# The export to a media playlist: the third song was never exported and stays out.
playlist_click 150 322
answer "Export to Media Playlist"
e2e_name_in_dialog "Export to Media Playlist" "$E2E_WIN_DIR\\Set.asx"
answer "Export to Media Playlist"
[ -s "$E2E_DIR/Set.asx" ] || e2e_fail "no Set.asx"
python3 - "$E2E_DIR/Set.asx" "$E2E_WIN_DIR\\first & one.wav" "$E2E_WIN_DIR\\Second.wav" <<'EOF' ||
import sys, xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
refs = [e.find("REF").get("HREF") for e in root.iter("ENTRY")]
titles = [e.find("TITLE").text for e in root.iter("ENTRY")]
print(refs, titles)
sys.exit(0 if refs == sys.argv[2:] and titles == ["First", "Second"] else 1)
EOF
  { cp "$E2E_DIR/Set.asx" "$E2E_ARTIFACTS/"; e2e_fail "the ASX file does not hold both songs' sound files"; }

e2e_screenshot playlist_exported
# The last message said that no media player is there to load the list (and nothing failed).
messages=$(tr -d '\r' 2>/dev/null <"$E2E_DIR/messages.log")
grep -q "No media player is registered" <<<"$messages" || e2e_fail "no word of the missing player: $messages"
grep -q "First.trk will be included as" <<<"$messages" || e2e_fail "the songs were not listed: $messages"
grep -q "Third.trk will not be included (audio / midi file not exported)" <<<"$messages" ||
  e2e_fail "the third song was not named as left out: $messages"
playlist_click 230 12
keys Escape
e2e_until 10 window_gone "Playlist - Set" || e2e_fail "Escape did not close the playlist"
e2e_click "$main" 200 -8
keys alt+F4
e2e_wait_gone "$E2E_PID" 20 || e2e_fail "the program did not end after Alt+F4: $(e2e_stages)"
echo "PASS: the playlist played all, saved, loaded and exported"
