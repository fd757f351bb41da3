# Samples as other programs write them, through a song: the example song's samples converted by
# sox to 24-bit and 32-bit files (sox stores both with the extensible header) and to a 32-bit float
# file are
# opened with the song as a person would (Ctrl+O), with no message, and the song's export is the
# same mix, frame for frame, as the export of the song with its 16-bit samples.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
mkdir -p "$E2E_DIR/plain" "$E2E_DIR/converted"
e2e_example_song "$E2E_DIR/plain/Example Song.trk" || e2e_fail "no example song to open"
e2e_example_song "$E2E_DIR/converted/Converted Song.trk" || e2e_fail "no example song to copy"
convert() {
  local file=$E2E_DIR/converted/$1
  shift
  sox -D "$file" "$@" "$file.new.wav" && mv "$file.new.wav" "$file" || e2e_fail "sox could not convert $file"
}
convert Kick.wav -b 24
convert Snare.wav -b 32 -e signed-integer
convert Pad.wav -b 32 -e floating-point
for f in Kick Snare; do
  [ "$(xxd -s 20 -l 2 -p "$E2E_DIR/converted/$f.wav")" = feff ] || e2e_fail "sox wrote $f.wav without the extensible header"
done

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# open_and_export FOLDER SONG MIX: opens FOLDER\SONG.trk and exports it to MIX.wav in FOLDER.
open_and_export() {
  e2e_click "$main" 400 300  # the keys go where the pointer last clicked
  keys ctrl+o
  e2e_name_in_dialog "Open Song File" "$E2E_WIN_DIR\\$1\\$2.trk"
  e2e_until 20 title_is "$2" || { e2e_screenshot "open_$1"; e2e_fail "$2 did not open: '$(xdotool getwindowname "$main")'"; }
  e2e_click "$main" 400 300
  keys alt Down e
  e2e_name_in_dialog "Export Song" "$E2E_WIN_DIR\\$1\\$3.wav"
  local lower
  lower=$(printf '%s' "$3" | tr 'A-Z' 'a-z')
  e2e_until 60 dialog_gone " $lower\\.wav" || e2e_fail "the progress dialog of $3 stayed open"
  e2e_wait_wav "$E2E_DIR/$1/$3.wav" 60 || e2e_fail "no $3.wav was written"
  e2e_until 20 soxi "$E2E_DIR/$1/$3.wav" >/dev/null 2>&1 || e2e_fail "sox cannot read $3.wav"
}
open_and_export plain "Example Song" "Plain Mix"
open_and_export converted "Converted Song" "Converted Mix"

# No message was shown on the way (a refused sample says "Unsupported file format").
if [ -s "$E2E_DIR/messages.log" ]; then
  e2e_fail "messages were shown: $(tr -d '\r' <"$E2E_DIR/messages.log" | head -3)"
fi
plain=$E2E_DIR/plain/Plain\ Mix.wav
converted=$E2E_DIR/converted/Converted\ Mix.wav
[ "$(soxi -s "$plain")" = "$(soxi -s "$converted")" ] || e2e_fail "the mixes differ in length: $(soxi -s "$plain") and $(soxi -s "$converted") frames"
sox "$plain" -t raw -e signed -b 16 "$E2E_DIR/plain.raw" || e2e_fail "sox could not read the plain mix"
sox "$converted" -t raw -e signed -b 16 "$E2E_DIR/converted.raw" || e2e_fail "sox could not read the converted mix"
python3 - "$E2E_DIR/plain.raw" "$E2E_DIR/converted.raw" <<'PY' || e2e_fail "the converted samples do not mix as the 16-bit ones"
import struct, sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
x = struct.unpack("<%dh" % (len(a) // 2), a)
y = struct.unpack("<%dh" % (len(b) // 2), b)
worst = max(abs(p - q) for p, q in zip(x, y))
loud = max(abs(p) for p in x)
print("samples compared: %d, largest difference %d (loudest sample %d)" % (len(x), worst, loud))
sys.exit(0 if len(x) == len(y) and worst <= 1 and loud > 1000 else 1)
PY

e2e_click "$main" 400 300
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "Corvina did not end after Exit"
exit 0
