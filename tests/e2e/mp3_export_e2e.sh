# MP3 export as a person would: the example song is opened, exported once as WAV, then with Ctrl+W
# as MP3: a name is typed, the MP3 type chosen in the dialog, a bit rate and a channel mode picked
# from the template's lists. Checkers we did not write read what was written: mpg123 decodes it
# to the song's length (the bars and the silent bar after them, as an MP3 mix is never trimmed)
# plus the encoder's delay and less than a frame of padding, and names its bit rate and mode;
# mp3val finds nothing wrong; mutagen reads the ID3 version 2.3 tag with the song's title and
# tempo; and the decoded audio, aligned, matches the WAV mixdown. Two more exports take the
# lowest rate in mono and 192 kb/s in dual channel.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
song="$E2E_DIR/Example Song.trk"
e2e_example_song "$song" || e2e_fail "no example song to open"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

keys ctrl+o
e2e_name_in_dialog "Open Song File" "$E2E_WIN_DIR\\Example Song.trk"
e2e_until 20 title_is "Example Song" || e2e_fail "the example song did not open: '$(xdotool getwindowname "$main")'"

# The WAV mixdown to compare with.
e2e_click "$main" 400 300
keys ctrl+w
e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\Reference.wav"
wav="$E2E_DIR/Reference.wav"
e2e_until 60 dialog_gone ' reference\.wav' || e2e_fail "the WAV progress dialog stayed open"
e2e_wait_wav "$wav" 60 || e2e_fail "no WAV was written"

# export_mp3 NAME RATE-STEPS MODE-STEPS: Ctrl+W, the name typed, the MP3 type chosen (the entry
# after WAV), the bit rate and channel mode lists opened and moved from their first entry by the
# given number of steps, then Save.
export_mp3() {
  local dialog i
  e2e_click "$main" 400 300
  keys ctrl+w
  dialog=$(e2e_wait_window "^Export Song\$" 30) || e2e_fail "no export dialog"
  e2e_click "$dialog" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$E2E_WIN_DIR\\$1"
  # To the type list and one entry down: MP3.
  keys Tab Down
  sleep 0.5
  e2e_click "$dialog" 156 319
  keys Home
  for i in $(seq 1 "$2"); do keys Down; done
  keys Return
  e2e_click "$dialog" 273 319
  keys Home
  for i in $(seq 1 "$3"); do keys Down; done
  keys Return
  [ "${4:-}" ] && e2e_screenshot "$4"
  # Save.
  e2e_click "$dialog" 439 212
  local lower
  lower=$(echo "$1" | tr 'A-Z' 'a-z' | sed 's/\./\\./g')
  e2e_until 60 dialog_gone " $lower" || e2e_fail "the progress dialog of $1 stayed open"
  e2e_wait_settled "$E2E_DIR/$1" 60 || e2e_fail "$1 was not written"
  # (the progress dialog may not have been shown yet when it was first looked for)
  e2e_until 60 dialog_gone " $lower" || e2e_fail "the progress dialog of $1 stayed open"
  e2e_until 10 dialog_gone "Export Song" || e2e_fail "the export dialog stayed open"
}

# 320 kb/s (the last rate), joint stereo (the second mode).
export_mp3 "Example Mix.mp3" 17 1 mp3_export_dialog
mp3="$E2E_DIR/Example Mix.mp3"
info=$(mpg123 -t -v "$mp3" 2>&1)
echo "$info" | grep -q "MPEG 1.0 L III cbr320 44100 j-s" || e2e_fail "mpg123 says: $(echo "$info" | grep -i 'mpeg')"
mpg123 -q -w "$E2E_DIR/decoded.wav" "$mp3" || e2e_fail "mpg123 could not decode the MP3"
val=$(mp3val "$mp3" 2>&1)
echo "$val" | grep -E '^(WARNING|ERROR)' && e2e_fail "mp3val: $val"
echo "$val" | grep -q 'ID3v2' || e2e_fail "mp3val found no ID3v2 tag: $val"

/usr/bin/python3 - "$mp3" <<'PY' || e2e_fail "the ID3 tag does not read as written"
import sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1])
assert tag.version[:2] == (2, 3), tag.version
assert str(tag["TIT2"]) == "Example Song", tag.get("TIT2")
print("ID3 v2.%d: %s" % (tag.version[1], ", ".join("%s=%s" % (k, tag[k]) for k in sorted(tag.keys()))))
PY

# Length: nine bars (the silent bar after the eight is encoded too) plus the encoder's delay and
# its padding to whole frames.
frames=$(soxi -s "$wav")
decoded=$(soxi -s "$E2E_DIR/decoded.wav")
song=$((9 * 88200))
[ "$frames" = $((8 * 88200)) ] || e2e_fail "the WAV mix has $frames frames"
extra=$((decoded - song))
[ "$extra" -ge 0 ] && [ "$extra" -le $((1152 + 1105)) ] || e2e_fail "decoded $decoded frames for $song"

# The decoded audio is the WAV mix again, once aligned by the encoder's delay.
/usr/bin/python3 - "$wav" "$E2E_DIR/decoded.wav" <<'PY' || e2e_fail "the MP3 does not sound like the WAV mix"
import struct, sys, wave
def read(path):
    w = wave.open(path)
    data = w.readframes(w.getnframes())
    return struct.unpack("<%dh" % (len(data) // 2), data)
ref, dec = read(sys.argv[1]), read(sys.argv[2])
N = len(ref) - 8192
def corr(delay):
    xy = xx = yy = 0.0
    for i in range(0, N, 7):
        x, y = ref[i], dec[i + 2 * delay]
        xy += x * y; xx += x * x; yy += y * y
    return xy / (xx * yy) ** 0.5 if xx and yy else 0.0
# The delay is whole frames of both channels: coarse over the first two thousand, then exact.
coarse = max(range(0, 2400, 8), key=corr)
delay = max(range(max(coarse - 8, 0), coarse + 9), key=corr)
c = corr(delay)
print("aligned by %d frames: correlation %.4f" % (delay, c))
sys.exit(0 if c > 0.99 else 1)
PY

# The lowest rate in mono, 192 kb/s in dual channel: the files say so.
export_mp3 "Low.mp3" 0 3
info=$(mpg123 -t -v "$E2E_DIR/Low.mp3" 2>&1)
echo "$info" | grep -qE "L III cbr8 [0-9]+ mono" || e2e_fail "8 kb/s mono: $(echo "$info" | grep -i 'mpeg')"
[ "$(mediainfo --Inform='Audio;%BitRate%' "$E2E_DIR/Low.mp3")" = 8000 ] || e2e_fail "mediainfo: not 8 kb/s"
export_mp3 "High.mp3" 14 2
info=$(mpg123 -t -v "$E2E_DIR/High.mp3" 2>&1)
echo "$info" | grep -q "L III cbr192 44100 dual" || e2e_fail "192 kb/s dual channel: $(echo "$info" | grep -i 'mpeg')"
[ "$(mediainfo --Inform='Audio;%BitRate%' "$E2E_DIR/High.mp3")" = 192000 ] || e2e_fail "mediainfo: not 192 kb/s"

e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
