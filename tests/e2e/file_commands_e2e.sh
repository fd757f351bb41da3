# The song commands of the File menu through the real dialogs, as a person would: Ctrl+O (and
# File > Open) opens a song in "Open Song File" and the title shows its name; File > Save As
# writes it under a new name typed into "Save Song File", and the file written loads back and
# saves again to the same bytes; a name that exists is asked about first: No keeps the old file,
# Yes replaces it; a song saved with "Write Protect" ticked keeps the flag in its file and
# File > Save then asks for a name again; Ctrl+N makes a new untitled song; File > Exit runs the
# shut-down stages in order and the process ends. Screenshots of the save dialog and of its
# question before a replace are kept.
source "$(dirname "$0")/e2e_lib.sh"
e2e_start_main
main=$E2E_MAIN
song="$E2E_DIR/Start.trk"
e2e_example_song "$song" || e2e_fail "no example song to open"

keys() { xdotool key --delay 120 "$@"; }
title_is() { xdotool getwindowname "$main" 2>/dev/null | grep -qx "$1"; }
expect_title() {
  e2e_until 20 title_is "$1" || e2e_fail "title '$(xdotool getwindowname "$main")', not '$1'"
}
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
wait_dialog() {
  e2e_wait_window "^$1\$" 30 || { e2e_screenshot "no_dialog"; e2e_fail "no '$1' dialog"; }
}
# type_name DIALOG NAME: types a name into the dialog's file name box (clicked, its text
# replaced) and presses Enter.
type_name() {
  e2e_click "$1" 240 210
  keys End shift+Home
  xdotool type --delay 30 "$2"
  keys Return
}
name_in_dialog() {
  local dialog
  dialog=$(wait_dialog "$1") || exit 1
  type_name "$dialog" "$2"
}
dialog_closes() { e2e_until 20 dialog_gone "$1" || { e2e_screenshot "$2"; e2e_fail "'$1' stayed open"; }; }
save_as() {
  e2e_click "$main" 400 300
  keys alt Down a
  name_in_dialog "Save Song File" "$1"
}

# File > Open (Ctrl+O): the song's name becomes the title.
keys ctrl+o
name_in_dialog "Open Song File" "$E2E_WIN_DIR\\Start.trk"
dialog_closes "Open Song File" open_dialog_stayed
expect_title "Start"

# File > Save As: a new name; the file written is the song as it was read.
save_as "$E2E_WIN_DIR\\Saved"
dialog_closes "Save Song File" save_dialog_stayed
expect_title "Saved"
[ -f "$E2E_DIR/Saved.trk" ] || e2e_fail "Save As wrote no Saved.trk"
# Only the folder block (bytes 48 to 175) may differ: it holds the data folder of the program
# that saved the song.
same_but_folder_block() {
  cmp -s <(head -c 48 "$1") <(head -c 48 "$2") && cmp -s <(tail -c +177 "$1") <(tail -c +177 "$2")
}
same_but_folder_block "$song" "$E2E_DIR/Saved.trk" || e2e_fail "the saved song differs from the one opened"

# The saved file loads back and saves again to the same bytes.
e2e_new_song_by_key
expect_title "Untitled Song\( ([0-9]*)\)\?"
# This time File > Open from the menu: Alt, Down opens File on "&New", O chooses "&Open...".
e2e_click "$main" 400 300
keys alt Down o
name_in_dialog "Open Song File" "$E2E_WIN_DIR\\Saved.trk"
dialog_closes "Open Song File" reopen_dialog_stayed
expect_title "Saved"
save_as "$E2E_WIN_DIR\\Again.trk"
dialog_closes "Save Song File" again_dialog_stayed
expect_title "Again"
cmp -s "$E2E_DIR/Saved.trk" "$E2E_DIR/Again.trk" || e2e_fail "the reloaded song saved differently"

# Save As onto an existing file asks first; No keeps the dialog open, Escape then cancels and the
# old file stays as it was.
save_as "$E2E_WIN_DIR\\Start.trk"
e2e_wait_other_windows "$main" 2 20 || { e2e_screenshot replace_question_missing; e2e_fail "no question before replacing Start.trk"; }
e2e_screenshot replace_question
keys n
e2e_wait_other_windows "$main" 1 20 || e2e_fail "No left the question open"
xdotool search --onlyvisible --name '^Save Song File$' >/dev/null || e2e_fail "No closed the save dialog"
keys Escape
dialog_closes "Save Song File" cancel_dialog_stayed
expect_title "Again"
cmp -s "$song" "$E2E_ROOT/examples/Example Song.trk" || e2e_fail "a refused replace changed Start.trk"
# Asked again, Yes replaces it with the song in hand.
save_as "$E2E_WIN_DIR\\Start.trk"
e2e_wait_other_windows "$main" 2 20 || e2e_fail "no question before replacing Start.trk again"
keys y
dialog_closes "Save Song File" replace_dialog_stayed
expect_title "Start"
cmp -s "$song" "$E2E_DIR/Again.trk" || e2e_fail "Yes did not replace Start.trk with the song"

# "Write Protect" ticked in the save dialog travels with the song (the settings block's flag at
# file offset 176 + 116); File > Save on a write-protected song asks for a name again.
e2e_click "$main" 400 300
keys alt Down a
dialog=$(wait_dialog "Save Song File") || exit 1
e2e_click "$dialog" 113 292
e2e_screenshot save_dialog_write_protect
type_name "$dialog" "$E2E_WIN_DIR\\Locked.trk"
dialog_closes "Save Song File" locked_dialog_stayed
expect_title "Locked"
[ "$(od -An -tu2 -j292 -N2 "$E2E_DIR/Locked.trk" | tr -d ' ')" = 1 ] ||
  e2e_fail "Locked.trk is not write-protected"
e2e_click "$main" 400 300
keys alt Down s
e2e_wait_window '^Save Song File$' 30 >/dev/null || e2e_fail "Save on a write-protected song asked for no name"
keys Escape
dialog_closes "Save Song File" protected_dialog_stayed
expect_title "Locked"

# File > New (Ctrl+N): a new untitled song.
keys ctrl+n
expect_title "Untitled Song\( ([0-9]*)\)\?"

# File > Exit: the shut-down stages in order, and the process ends.
keys alt Down x
e2e_wait_gone "$E2E_PID" 30 || e2e_fail "the program did not end after File > Exit: $(e2e_stages)"
e2e_exit_stages_ran || e2e_fail "exit stages: $(e2e_stages)"
echo "PASS"
