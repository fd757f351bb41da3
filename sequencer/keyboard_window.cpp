// The keyboard window's own work, free of the window system: its state, the key layout and the
// hit-testing of keys, name cells and panel buttons, its caption and size by input mode, its
// opening and closing, the end of a recording take, and what a click, a key or a combo does. The
// window itself (keyboard_window_win.cpp) hands its messages here.
#include "sequencer/keyboard_window.h"

#include "browser/multisample_mode.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_programs.h"
#include "samples/sample_sets.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/common_keys.h"
#include "sequencer/multisample_editor.h"
#include "sequencer/notes_toolbox.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/recording_playback.h"
#include "songview/arrangement_refresh.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "songview/button_commands.h"
#include "songview/song_view.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

// The null window pointer is what marks the keyboard window as closed. OpenKeyboardWindow sets the
// key width, marks, pressed key and button, transpose and shown mode again for each new window, so
// nothing of those carries over from the one before.
KeyboardWindowStateRecord KeyboardWindowState = {nullptr, -1, -1, 14, {}, {}, 0, 2, -1, 0, 0, -2, 0, {}};

namespace {

// While this is null, KeyboardWindowSound asks BrowserSound instead.
KeyboardSoundFn g_kbSoundSource = nullptr;

// These are Windows virtual-key codes; a letter key has the code of its upper-case character, so X
// needs no separate lower-case test.
constexpr int KeyEscapeCode = 0x1B;
constexpr int KeyF1Code = 0x70;
constexpr int KeyXCode = 'X';
constexpr int KeyEnterCode = 0x0D;
// The option bar's keyboard button.
constexpr int KeyboardOptionButton = 14;

// Guards the uses of Track(t) in this file: it fails while there is no track table and for -1,
// which stands for "no track".
bool KbValidTrack(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

// Mode 1 is the MultiSample Editor, 2 the Notes Toolbox, 6 the keyboard itself with its record
// buttons; a negative mode means that there is no input target.
int InputMode() { return InputTarget.mode; }

// The modes with a strip of buttons above the keys. The key area's top and the window height both
// rest on this test, so drawing, hit-testing and size stay in step.
bool PanelShown(int mode) { return mode == 1 || mode == 2 || mode == 6; }

// Returns a pointer into the given path, not a copy, so it lives only as long as the path. Both
// separators count: "a\b/c.wav" gives "c.wav", and a path without any comes back whole.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

void TrackCaption(int16_t t, char* out, int size) {
  if (!KbValidTrack(t)) {
    out[0] = 0;
    return;
  }
  // The track name is copied by its full field size and ended by hand, so a name that fills the
  // field without a closing zero still prints correctly. This buffer has to stay larger than the
  // field.
  char name[144];
  std::memcpy(name, Track(t).Name, sizeof Track(t).Name);
  name[sizeof Track(t).Name] = 0;
  std::snprintf(out, static_cast<size_t>(size), "Track %d - %s", t + 1, name);
}

// A sound selected in the browser wins over the file of the target track. The track is handed out
// even when the result is false, which lets FormatKeyboardTitle caption a track that has no file.
bool BrowserSound(char* path, int size, int16_t* track) {
  *track = BrowserTargetTrack();
  if (GetBrowserSelection(path, static_cast<size_t>(size))) return true;
  if (KbValidTrack(*track) && Track(*track).FileName[0]) {
    std::snprintf(path, static_cast<size_t>(size), "%s", Track(*track).FileName);
    return true;
  }
  path[0] = 0;
  return false;
}

}  // namespace

void SetKeyboardSoundSource(KeyboardSoundFn source) { g_kbSoundSource = source; }

// The outputs are set to "no track" and an empty path before the source is asked, so a caller sees
// defined values after a failure too. The track pointer may be null.
bool KeyboardWindowSound(char* path, int size, int16_t* track) {
  int16_t unused = -1;
  if (!track) track = &unused;
  *track = -1;
  if (!path || size <= 0) return false;
  path[0] = 0;
  return g_kbSoundSource ? g_kbSoundSource(path, size, track) : BrowserSound(path, size, track);
}

// ---- Geometry ------------------------------------------------------------------------------------

void BuildKeyboardLayout(int baseNote) {
  // Indexed by semitone within the octave: 1, 3, 6, 8 and 10 are the black keys.
  static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  // The second remainder brings negative base notes into 0..11: -1 becomes 11.
  int first = ((baseNote % 12) + 12) % 12;
  // The leftmost key must be white, so a black start moves down one semitone, for example from 10
  // to 9. Without this a leading black key would get white index -1 and a rectangle left of the
  // window.
  if (kBlack[first]) first = (first + 11) % 12;
  KeyboardWindowState.firstSemitone = static_cast<int16_t>(first);
  int white = -1;
  for (int k = 0; k < KeyboardKeyCount; ++k) {
    const bool black = kBlack[(first + k) % 12];
    if (!black) ++white;
    KeyboardWindowState.keyIsBlack[k] = static_cast<int8_t>(black ? 1 : 0);
    // A black key shares the index of the white key on its left: starting at semitone 0, keys 0, 1
    // and 2 get 0, 0 and 1.
    KeyboardWindowState.keyWhiteIndex[k] = static_cast<int8_t>(white);
  }
}

// Coordinates are relative to the key area, without the panel above it. With a key width of 14,
// the black key of index 0 spans x 9..18 and y 0..28, straddling the white keys' border at 14,
// while white keys reach down to 46.
bool KeyboardKeyRect(int key, int* left, int* top, int* right, int* bottom, bool* black) {
  if (key < 0 || key >= KeyboardKeyCount) return false;
  const int w = KeyboardWindowState.keyWidth;
  const int i = KeyboardWindowState.keyWhiteIndex[key];
  const bool isBlack = KeyboardWindowState.keyIsBlack[key] != 0;
  if (isBlack) {
    *left = i * w + 2 * w / 3;
    *right = *left + 2 * w / 3;
    *top = 0;
    *bottom = 2 * w;
  } else {
    *left = i * w;
    *right = (i + 1) * w;
    *top = 0;
    *bottom = 3 * w + 4;
  }
  if (black) *black = isBlack;
  return true;
}

// Black keys are tried first because they lie on top of the white ones. Edges are inclusive and
// the first match wins, so with width 14 the point (14, 40) belongs to the left one of the two
// white keys meeting there.
int KeyboardKeyAt(int x, int y) {
  const int w = KeyboardWindowState.keyWidth;
  if (y < 0) return -1;
  for (int k = 0; k < KeyboardKeyCount; ++k) {
    if (!KeyboardWindowState.keyIsBlack[k]) continue;
    int l, t, r, b;
    KeyboardKeyRect(k, &l, &t, &r, &b, nullptr);
    if (x >= l && x <= r && y <= 2 * w) return k;
  }
  for (int k = 0; k < KeyboardKeyCount; ++k) {
    if (KeyboardWindowState.keyIsBlack[k]) continue;
    int l, t, r, b;
    KeyboardKeyRect(k, &l, &t, &r, &b, nullptr);
    if (x >= l && x <= r && y <= 3 * w + 4) return k;
  }
  return -1;
}

int KeyboardNameCellKey(int x, int y) {
  const int w = KeyboardWindowState.keyWidth;
  const int x0 = KeyboardSize + 4;
  // Negative offsets must be turned away before the divisions: these round towards zero, so a
  // point just left of or above the cells would otherwise count as column or row 0.
  if (x < x0 || y < 0) return -1;
  const int column = (x - x0) / (7 * w + 1);
  const int row = y / 16;
  if (column >= 6 || row >= 12) return -1;
  // Each cell is followed by one pixel of gap to the right and below, which belongs to no key.
  if ((x - x0) % (7 * w + 1) >= 7 * w || y % 16 >= 15) return -1;
  // Keys count from the bottom left, six to a row: row 11, column 0 is key 0 and row 0, column 5
  // is key 71.
  return (11 - row) * 6 + column;
}

void KeyboardCellName(int key, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (key < 0 || key >= KeyboardKeyCount) return;
  // The editor has its own name table; the other modes read the names that LoadKeyboardKeyNames
  // filled.
  const char* name = InputMode() == 1 ? MultiSampleKeyNames[key] : KeyboardKeyNames[key];
  // Key 11 gives 35 before the first drum key is subtracted. The index is checked against the drum
  // table as well as the key against 11..40, and a key's own name takes precedence over the drum
  // name.
  const int drum = key + 24 - GmDrumFirstKey;
  if (!name[0] && MultiSampleGmDrumNames && key >= 11 && key <= 40 && drum >= 0 && drum < GmDrumNameCount)
    std::snprintf(out, static_cast<size_t>(size), "[GM %s]", GmDrumNames[drum]);
  else
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

bool KeyboardNameCellRect(int key, int* left, int* top, int* right, int* bottom) {
  // Twelve rows of six hold 72 cells, so key 72 has none, although it is a key row that can be
  // played.
  if (key < 0 || key >= 72) return false;
  const int w = KeyboardWindowState.keyWidth;
  const int row = 11 - key / 6, column = key % 6;
  *left = KeyboardSize + 4 + column * (7 * w + 1);
  *right = *left + 7 * w;
  *top = row * 16;
  *bottom = *top + 15;
  return true;
}

// The first 4 belongs to the height of the white keys, the second is the gap below them. With
// width 14 the names start 50 pixels under the top of the key area.
int KeyboardNameAreaTop(int mode) { return KeyboardKeyAreaTop(mode) + 3 * KeyboardWindowState.keyWidth + 4 + 4; }

int KeyboardKeyAreaTop(int mode) { return PanelShown(mode) ? KeyboardPanelHeight : 0; }

// Needs the key width and the names flag to be final, as both go into the result. With width 14
// the height is 49 plus the strips shown: 46 for the keys and 3 below them.
void KeyboardClientSize(int mode, int* width, int* height) {
  const int w = KeyboardWindowState.keyWidth;
  *width = KeyboardWhiteKeys * w + 3;
  int strips = PanelShown(mode) ? KeyboardPanelHeight : 0;
  if (KeyboardWindowState.keyNamesShown) strips += KeyboardNameAreaHeight;
  *height = 3 * w + strips + 7;
}

namespace {

// The MultiSample Editor's panel buttons (y 4..24): each answers only in its own state.
int MultiSamplePanelButtonAt(int x, int y) {
  if (y < 4 || y > 24) return 0;
  const int k = MultiSampleSelectedKey;
  const bool selected = k >= 0 && k < KeyboardKeyCount;
  // The range test comes first in the condition, so a selection of -1 never indexes the key table.
  const bool selectedSample = selected && MultiSampleEditorKeys[k].SampleFile[0] != 0;
  if (x >= 6 && x <= 37) return 1;
  if (x >= 38 && x <= 69) return 2;
  if (x >= 70 && x <= 101) return 3;
  if (x >= 102 && x <= 133) return 7;
  // One spot serves two buttons: 5 when the selected key has a sample, otherwise 8.
  if (x >= 156 && x <= 172) return selectedSample ? 5 : 8;
  if (x >= 464 && x <= 528 && selected) return 9;
  // The ranges of buttons 6 and 4 overlap at x 564..578. Button 6 is tried first there, and only
  // while no key is used; otherwise the test for 4 follows.
  if (x >= 554 && x <= 578 && !AnyMultiSampleKeyUsed()) return 6;
  if (x >= 564 && x <= 588 && selectedSample) return 4;
  return 0;
}

}  // namespace

// Gives 0 for no button. The codes are only meaningful together with the input mode: 6 is a button
// in both the editor and the toolbox, with different actions.
int KeyboardPanelButtonAt(int x, int y) {
  if (InputMode() == 1) return MultiSamplePanelButtonAt(x, y);
  if (InputMode() == 2) {
    const int code = NotesToolboxButtonAt(x, y);
    return code > 0 ? code : 0;
  }
  if (y < 4 || y > 22) return 0;
  if (InputMode() != 6) return 0;
  // The code is 11 plus the record mode. Neighbouring buttons share their edge pixel, so x 48 goes
  // to step recording if that answers at the moment, and otherwise to realtime recording.
  if (x >= 8 && x <= 48 && KeyboardRecordButtonAnswers(2)) return 13;
  if (x >= 48 && x <= 88 && KeyboardRecordButtonAnswers(1)) return 12;
  if (x >= 88 && x <= 128 && KeyboardRecordButtonAnswers(0)) return 11;
  if (x >= 140 && x <= 164 && KeyboardRecordButtonAnswers(3)) return 14;
  return 0;
}

void KeyboardWindowToolTipText(int x, int y, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  // The tooltip words the buttons by its own numbering of the modes: 0 the keyboard's record
  // buttons, 1 the Notes Toolbox, 2 the MultiSample Editor.
  const int mode = InputMode();
  const int tipMode = mode == 6 ? 0 : mode == 2 ? 1 : mode == 1 ? 2 : -1;
  if (tipMode < 0) return;
  KeyboardButtonToolTip(KeyboardPanelButtonAt(x, y), tipMode, out, size);
}

bool KeyboardKeyDimmed(int key) {
  const int mode = InputMode();
  // Without an input target a key has nowhere to go, so the whole keyboard is dimmed.
  if (mode < 0) return true;
  // In these modes only the rows visible in the note window stay bright: a lowest key of 12 with
  // 36 keys shown leaves 12..47 undimmed.
  const bool noteRows = mode == 0 || mode == 2 || (mode == 5 && InputTarget.track == NoteWindowTrack);
  if (noteRows && NoteWindowTrack >= 0) {
    if (key < NoteView.lowestKey || key >= NoteView.lowestKey + NoteView.keysShown) return true;
  }
  if (mode == 2) {
    // The toolbox narrows the bright keys further. The starting values cover the whole keyboard,
    // and the upper bound is exclusive.
    int low = 0, high = KeyboardKeyCount;
    GetNoteKeyRange(&low, &high, false);
    if (key < low || key >= high) return true;
  }
  return false;
}

void FormatKeyboardTitle(char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const int mode = InputMode();
  char sound[256];
  int16_t soundTrack = -1;
  switch (mode) {
    case 0:
    case 3:
    case 5:
      TrackCaption(InputTarget.track, out, size);
      return;
    case 1:
      MultiSampleEditorTitle(out, static_cast<size_t>(size));
      return;
    case 2: {
      char track[200];
      TrackCaption(NoteWindowTrack, track, sizeof track);
      std::snprintf(out, static_cast<size_t>(size), "Notes Toolbox - %s", track);
      return;
    }
    case 4:
    case 6:
      // While recording, the caption uses the sound copied at the start of the take, so choosing
      // another file in the browser doesn't rename the running recording. A preview follows the
      // current sound instead.
      if (KeyboardRecordFlag == 1 && KeyboardSoundPath[0]) {
        std::snprintf(out, static_cast<size_t>(size), "%s recording", FileNamePart(KeyboardSoundPath));
      } else if (KeyboardWindowSound(sound, sizeof sound, &soundTrack)) {
        std::snprintf(out, static_cast<size_t>(size), "%s%s", FileNamePart(sound), KeyboardRecordFlag == 2 ? " preview" : "");
      } else if (KbValidTrack(soundTrack)) {
        TrackCaption(soundTrack, out, size);
      } else {
        std::snprintf(out, static_cast<size_t>(size), "Sound Files");
      }
      return;
    default:
      // Reached by the remaining modes, negative ones included; the angle brackets set this
      // caption apart from those of the named modes.
      if (KbValidTrack(InputTarget.track)) {
        char track[200];
        TrackCaption(InputTarget.track, track, sizeof track);
        std::snprintf(out, static_cast<size_t>(size), "<%s>", track);
      } else {
        std::snprintf(out, static_cast<size_t>(size), "<Keyboard>");
      }
      return;
  }
}

// ---- Queries -------------------------------------------------------------------------------------

bool KeyboardWindowExists() { return KeyboardWindowState.window != nullptr; }
bool NoteInputGoesToKeyboard() { return InputTarget.mode == 6; }
int KeyboardWindowOctave() {
  const int t = KeyboardWindowState.transpose;
  // Named keys are played as they are named: the transpose is "Off" while they are shown.
  if (KeyboardWindowState.keyNamesShown) return 2;
  // The value is an entry of the transpose combo, from 0 for "+24" to 4 for "-24", not a count of
  // octaves. Entry 2, "Off", also stands in for a closed window and for a value out of range.
  return KeyboardWindowExists() && t >= 0 && t < 5 ? t : 2;
}
// True for a recording but not for a preview, whose flag is 2.
bool KeyboardWindowCapturesKeys() { return KeyboardRecordFlag == 1; }
int KeyboardRecordingMode() { return KeyboardRecordFlag ? KeyboardRecordFlag : -1; }
int KeyboardRecordSubMode() { return KeyboardRecordFlag ? KeyboardRecordMode : -1; }

// ---- Opening and closing ---------------------------------------------------------------------------

namespace {

// The key names of the keyboard's sound: a plug-in instrument's, or the labels of a kit or set;
// 1 when any key has one.
int LoadKeyboardKeyNames(int mode) {
  // Cleared before anything else so that each early return leaves no names of the previous sound
  // behind.
  std::memset(KeyboardKeyNames, 0, sizeof KeyboardKeyNames);
  if (mode != 4 && mode != 6) return 0;
  char path[256];
  int16_t track = -1;
  if (!KeyboardWindowSound(path, sizeof path, &track)) return 0;
  if (KbValidTrack(track) && IsInstrumentTrack(track)) return GetPluginKeyName(0, track) ? 1 : 0;
  const size_t n = std::strlen(path);
  // The length test has to come first, because the extension is read four characters back from the
  // end of the path.
  if (n < 4 || (strcasecmp(path + n - 4, ".kit") != 0 && strcasecmp(path + n - 4, ".set") != 0)) return 0;
  const bool kit = !strcasecmp(path + n - 4, ".kit");
  // The key map is shared, so the lock is held from loading the file until the labels have been
  // copied out of it.
  std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
  if (!LoadMultisample(path, kit ? MultisampleModeKit : MultisampleModeSet, 0, 0)) return 0;
  int named = 0;
  for (int k = 0; k < KeyboardKeyCount; ++k) {
    std::snprintf(KeyboardKeyNames[k], sizeof KeyboardKeyNames[k], "%s", CurrentKeyMap[k].Label);
    if (KeyboardKeyNames[k][0]) named = 1;
  }
  return named;
}

}  // namespace

// Refreshes the whole window for the current input mode, not just its title. The key names are
// settled before the size is worked out, since a shown name area makes the window taller.
void UpdateKeyboardWindowTitle(int previousMode) {
  (void)previousMode;
  if (!KeyboardWindowExists()) return;
  // The base note code is turned into a semitone from the other side of the octave: code 3 gives
  // 9, and code 2 gives 10, a black key that the layout moves to 9.
  BuildKeyboardLayout(SongSettings.BaseNoteCode ? 12 - SongSettings.BaseNoteCode : 0);
  const int mode = InputMode();
  // Compared before the shown mode is overwritten below, so the toolbox is entered once per change
  // of mode and not at each refresh.
  const bool modeChanged = KeyboardWindowState.shownMode != mode;
  AcceptKeyboardDropsPlatform(mode == 1);
  if (mode == 5) std::memset(KeyboardWindowState.marks, 0, sizeof KeyboardWindowState.marks);
  if (mode == 1) {
    // The editor names every key in the name area, which it always shows.
    BuildKeyNames(1, nullptr);
    KeyboardWindowState.keyNamesShown = 1;
  } else {
    KeyboardWindowState.keyNamesShown = static_cast<int16_t>(LoadKeyboardKeyNames(mode));
  }
  KeyboardWindowState.shownMode = static_cast<int16_t>(mode);
  if (mode == 2 && modeChanged) {
    // The toolbox takes its remembered choices and marks the keys of the note window's selection.
    EnterNotesToolbox();
    FillNotesToolboxCombosPlatform();
  }
  char caption[400];
  FormatKeyboardTitle(caption, sizeof caption);
  int width = 0, height = 0;
  KeyboardClientSize(mode, &width, &height);
  LayoutKeyboardWindowPlatform(caption, width, height);
  RepaintKeyboardWindowPlatform(0);
}

// A call with 0 withdraws the wish for the keyboard but closes the window only if neither the
// toolbox nor the editor uses it. If one of them is active and the window doesn't exist yet, the
// same call goes on to create it.
void OpenKeyboardWindow(int show) {
  KeyboardWindowState.wanted = static_cast<int16_t>(show ? 1 : 0);
  if (!show && !NotesToolbox.active && !MultiSampleEditorIsOpen()) {
    if (KeyboardWindowExists()) DestroyKeyboardWindow();
    return;
  }
  if (KeyboardWindowExists()) return;
  const bool playing = IsPlaying.load() != 0;
  if (InputTarget.mode < 0 && playing && IsInstrumentTrack(InputTarget.sourceTrack) &&
      InputTarget.sourceTrack == BrowserTargetTrack())
    StopPlay(1);
  if (playing) SetUiPriorityForPlayback(1);
  YieldToAudioEngine();
  // The keys are 14 pixels wide at size 0 and two more for each size step.
  KeyboardWindowState.keyWidth = static_cast<int16_t>(2 * KeyboardSize + 14);
  // Here -2 means that nothing is to be locked, because -1 can be the target's own track value.
  // The track is kept in a local so that the unlocks match the locks even if the target changes
  // meanwhile; they run in reverse order.
  const int16_t held = InputTarget.mode == 6 ? InputTarget.track : -2;
  if (held != -2) {
    LockMixerForTrack(held);
    LockFileThreadForTrack(held);
  }
  const bool made = CreateKeyboardWindowPlatform();
  if (held != -2) {
    UnlockFileThreadForTrack(held);
    UnlockMixerForTrack(held);
  }
  YieldToAudioEngine();
  if (playing) SetUiPriorityForPlayback(0);
  // By now the locks are released and the priority is set back, so a failed creation can simply
  // return.
  if (!made) return;
  std::memset(KeyboardWindowState.marks, 0, sizeof KeyboardWindowState.marks);
  KeyboardWindowState.pressedKey = -1;
  KeyboardWindowState.pressedButton = 0;
  KeyboardWindowState.transpose = 2;
  // No input mode equals -2, so the first refresh counts as a change of mode and can enter the
  // toolbox.
  KeyboardWindowState.shownMode = -2;
  // The target has to be chosen before the refresh, which takes caption, size and key names from
  // its mode.
  UpdateInputTarget(0);
  UpdateKeyboardWindowTitle(-2);
  if (KbValidTrack(held)) DrawTrackRow(nullptr, held, 1);
  ShowKeyboardWindowPlatform();
  OptionBar.keyboardOpen = true;
  DrawOptionBar(nullptr, KeyboardOptionButton);
}

// Ends recording or preview. Both locks are held throughout, so the flag, the note buffer and the
// take are reset together. A second call finds flag and count at 0 and commits nothing.
void EndKeyboardCapture(int repaint, int stop) {
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  StopPreview();
  // Both answers are taken before the flag is cleared; only a real recording with notes is
  // committed, never a preview.
  const bool recorded = RecordingBuffer.count > 0 && KeyboardRecordFlag == 1;
  const bool wasRecording = KeyboardRecordFlag != 0;
  KeyboardRecordFlag = 0;
  if (repaint && KeyboardWindowExists()) {
    UpdateKeyboardWindowTitle(-2);
    RedrawPlayButton();
  }
  if (wasRecording && KbValidTrack(KeyboardTrack)) {
    DrawTrackRow(nullptr, KeyboardTrack, 1);
    if (stop && IsInstrumentTrack(KeyboardTrack) && IsPlaying.load()) StopPlay(1);
  }
  // The commit reads the mode and the sound of the take that ends.
  if (recorded) CommitKeyboardRecording();
  // Cleared only after the commit, which still needs the sound and the notes of the take.
  KeyboardSoundPath[0] = 0;
  RecordingBuffer.count = 0;
  KeyboardTake.origin = -1;
  MarkRecordedKeys();
  if (wasRecording) ReprepareAllAhead(0);
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
}

void DestroyKeyboardWindow() {
  if (!KeyboardWindowExists()) return;
  // Comes before the window goes, so that closing it in the middle of a take still commits the
  // recorded notes.
  EndKeyboardCapture(0, 0);
  KeyboardWindowState.wanted = 0;
  KeyboardShown = 0;  // the song window's keyboard button opens it again with one click
  const int16_t held = InputTarget.mode == 6 ? InputTarget.track : -2;
  if (held != -2) {
    LockMixerForTrack(held);
    LockFileThreadForTrack(held);
  }
  DestroyKeyboardWindowPlatform();
  // From here on KeyboardWindowExists is false, so refreshes triggered by the steps below do
  // nothing to the closed window.
  KeyboardWindowState.window = nullptr;
  if (held != -2) {
    UnlockFileThreadForTrack(held);
    UnlockMixerForTrack(held);
    if (KbValidTrack(held)) DrawTrackRow(nullptr, held, 1);
  }
  if (NoteRecordingActive) StopNoteRecordingMode();
  KeyboardWindowState.pressedButton = 0;
  KeyboardWindowState.pressedKey = -1;
  KeyboardWindowState.keyNamesShown = 0;
  char selected[256];
  if (BrowserTargetTrack() < 0 && GetBrowserSelection(selected, sizeof selected)) ClearBrowserSelection();
  OptionBar.keyboardOpen = false;
  DrawOptionBar(nullptr, KeyboardOptionButton);
  if (NotesToolbox.active) {
    std::memset(KeyboardWindowState.marks, 0, sizeof KeyboardWindowState.marks);
    LeaveNotesToolbox();
    if (InputTarget.mode == 2) ClearNoteSelection();
    RepaintNoteView(-1);
  }
  // Chosen last, when neither the window nor the toolbox is left to take the input.
  UpdateInputTarget(0);
}

// False only when the editor refused to be left; having no window to close counts as success.
bool CloseKeyboardWindow(int ask) {
  // The MultiSample Editor drawn in the window is left first; it may ask to save and be refused.
  if (!LeaveMultiSampleEditor(ask)) return false;
  if (KeyboardWindowExists()) DestroyKeyboardWindow();
  return true;
}

void RedrawKeyboardAndTracks() {
  RedrawKeyboardWindow();
  RedrawTrackRowsFrom(nullptr, 0);
}

void CloseKeyboardTools() {
  if (MultiSampleEditorIsOpen()) {
    // The editor asks to save first; a cancel keeps it open. The window's end gives the main
    // window the focus it had.
    CloseKeyboardWindow(1);
    return;
  }
  if (NotesToolbox.active && KeyboardShown && NoteWindowTrack >= 0 && InputTarget.mode == 2) {
    // The keyboard stays for itself; only the toolbox beside the note window closes.
    LockInputTarget(1);
    KeyboardFocusToNoteWindow();
    LockInputTarget(0);
    LeaveNotesToolbox();
    ClearNoteSelection();
    UpdateInputTarget(0);
    // The window already exists, so this only records that the keyboard itself is wanted.
    OpenKeyboardWindow(1);
    RepaintNoteView(-1);
    return;
  }
  // Ends the take before the focus moves. DestroyKeyboardWindow makes the same call again, which
  // then has nothing left to commit.
  EndKeyboardCapture(0, 0);
  // The focus moves without re-choosing the input target.
  LockInputTarget(1);
  KeyboardFocusToMainWindow();
  LockInputTarget(0);
  DestroyKeyboardWindow();
}

// ---- Input ---------------------------------------------------------------------------------------

void RedrawKeyboardWindow() {
  if (KeyboardWindowExists()) RepaintKeyboardWindowPlatform(0);
}

void RedrawKeyboardPanel(int part) {
  // A part of 0 is sent as -1, the panel strip, because 0 tells the platform to repaint the whole
  // window.
  if (KeyboardWindowExists()) RepaintKeyboardWindowPlatform(part ? part : -1);
}

namespace {

// The key under a client point: a name cell while names are shown, else a key of the key area.
int KeyUnderPoint(int x, int y) {
  const int mode = InputMode();
  const int top = KeyboardKeyAreaTop(mode);
  if (y < top) return -1;
  const int namesTop = KeyboardNameAreaTop(mode);
  // The names begin below the keys, and each hit test gets y relative to its own area. The gap
  // between the two yields -1.
  if (KeyboardWindowState.keyNamesShown && y >= namesTop) return KeyboardNameCellKey(x, y - namesTop);
  return KeyboardKeyAt(x, y - top);
}

// A panel button of the editor or the toolbox released: its action runs when the release is
// over the button pressed (a release elsewhere lets go of it).
void ToolPanelRelease(int mode, int button, int x, int y) {
  if (!button || KeyboardPanelButtonAt(x, y) != button) return;
  // Button 9 is the level slider, which has already acted on the press and the drag, so its
  // release does nothing more.
  if (mode == 1 && button != 9) MultiSampleEditorButton(button);
  if (mode == 2 && (button == 6 || button == 7)) NotesToolboxApply(button == 7 ? 1 : 0);
}

}  // namespace

void KeyboardMouse(int x, int y, int down) {
  const int mode = InputMode();
  if (!down) {
    const int key = KeyboardWindowState.pressedKey;
    // The pressed key and button are copied and cleared first, so the actions below run with
    // nothing held down.
    KeyboardWindowState.pressedKey = -1;
    const int button = KeyboardWindowState.pressedButton;
    KeyboardWindowState.pressedButton = 0;
    if (mode == 1) {
      // A release on a key selects it, or deselects it when it was selected.
      if (key >= 0) {
        const int released = KeyUnderPoint(x, y);
        if (released >= 0) ClickMultiSampleKey(released);
      }
      ToolPanelRelease(mode, button, x, y);
      RepaintKeyboardWindowPlatform(0);
      return;
    }
    // The release goes to the key that was pressed, wherever the mouse is by now, so the note that
    // was started is the one that ends. Key rows are sent 12 higher: key 0 goes out as 12.
    if (key >= 0) DispatchNoteInput(key + 12, 0, -1, 6);
    // Codes 11..14 become record modes 0..3.
    if (button >= 11 && button <= 14) KeyboardRecordButton(button - 11);
    if (mode == 2) ToolPanelRelease(mode, button, x, y);
    RepaintKeyboardWindowPlatform(0);
    return;
  }
  StopPreview();
  CloseToolTip();
  CloseTrackPopups(-1);
  // If the open value edit can't be ended, the press is dropped and neither a key nor a button
  // becomes pressed.
  if (!EndValueEdit()) return;
  const int top = KeyboardKeyAreaTop(mode);
  if (y < top) {
    KeyboardWindowState.pressedButton = static_cast<int16_t>(KeyboardPanelButtonAt(x, y));
    if (!KeyboardWindowState.pressedButton) return;
    // The level slider follows the mouse from the press on.
    if (mode == 1 && KeyboardWindowState.pressedButton == 9) DragMultiSampleLevel(x);
    RepaintKeyboardWindowPlatform(mode == 1 || mode == 2 ? -1 : KeyboardWindowState.pressedButton);
    return;
  }
  const int key = KeyUnderPoint(x, y);
  if (key < 0) return;
  KeyboardWindowState.pressedKey = static_cast<int16_t>(key);
  // The editor's keys are chosen by the release; the others play from the press.
  if (mode != 1) DispatchNoteInput(key + 12, 1, -1, 6);
  RepaintKeyboardWindowPlatform(0);
}

void KeyboardMouseDrag(int x, int y) {
  (void)y;
  // Dragging moves the level slider only; a key held while the mouse moves over others keeps its
  // note until the release.
  if (InputMode() == 1 && KeyboardWindowState.pressedButton == 9) DragMultiSampleLevel(x);
}

void KeyboardFilesDropped(int x, int y, const char* firstPath) {
  // Files can only be dropped while the editor is shown; elsewhere the keys have no sample to
  // replace.
  if (InputMode() != 1 || !firstPath || !firstPath[0]) return;
  const int key = KeyUnderPoint(x, y);
  if (key >= 0) DropFileOnMultiSampleKey(firstPath, key);
}

void KeyboardRightClick(int down) {
  // While note recording enters steps without the song, a right click on the keyboard is a rest.
  if (InputMode() != 0 || RecordingWithSong || NoteRecordingMode != 2) return;
  StopPreview();
  // The rest is entered on the release; the press only silences the preview.
  if (!down) NoteWindowRecordingButton(0);
}

// Returns 1 when the key is used up here or by the common keys. Shortcuts are handled last and
// still return 0.
int KeyboardWindowKey(int key, int down, intptr_t keyData) {
  CloseToolTip();
  if (down && key == KeyEscapeCode) {
    if (KeyboardRecordFlag) {
      // Escape takes the same path as a click on the button of the running record mode, for a
      // preview as well as for a recording.
      KeyboardRecordButton(KeyboardRecordMode);
    } else {
      CloseKeyboardTools();
    }
    return 1;
  }
  if (down && key == KeyF1Code) {
    ShowHelpTopic(static_cast<uint16_t>(InputMode() == 2 ? 64 : InputMode() == 1 ? 196 : 181), 0, NoteRecordingActive != 0);
    return 1;
  }
  if (down && key == KeyXCode && KeyboardRecordFlag == 1) {
    DiscardKeyboardRecording();
    return 1;
  }
  if (key == KeyEnterCode && InputMode() == 2) {
    // Enter presses "Update Notes" and its release runs it.
    if (down) {
      // Asks the hit test at a point of the button's place, so Enter works only when a click there
      // would. The release below acts only if this press was accepted.
      if (NotesToolboxButtonAt(504, 12) == 6) {
        KeyboardWindowState.pressedButton = 6;
        RepaintKeyboardWindowPlatform(-1);
      }
    } else if (KeyboardWindowState.pressedButton == 6) {
      KeyboardWindowState.pressedButton = 0;
      NotesToolboxApply(0);
      RepaintKeyboardWindowPlatform(0);
    }
    return 1;
  }
  if (HandleCommonKeyDown(KeyboardWindowState.window, key, down, keyData)) return 1;
  if (down) HandleShortcutKey(key, 0, KeyboardWindowState.window, 4, keyData, 0);
  return 0;
}

// ---- Combos ----------------------------------------------------------------------------------------

void KeyboardComboContents(int combo, KeyboardComboList* list) {
  static const char* const kSteps[9] = {"16 bars", "8 bars", "4 bars", "2 bars", "1 bar", "1/4", "1/8", "1/12", "1/16"};
  static const char* const kQuantise[5] = {"Off", "1/4", "1/8", "1/12", "1/16"};
  static const char* const kTranspose[5] = {"+24", "+12", "Off", "-12", "-24"};
  // An unknown combo therefore stays an empty, hidden list.
  std::memset(list, 0, sizeof *list);
  const int mode = InputMode();
  if (combo == KeyboardComboQuantise) {
    const bool step = KeyboardRecordMode == 2;
    const char* const* items = step ? kSteps : kQuantise;
    list->count = step ? 9 : 5;
    for (int i = 0; i < list->count; ++i) list->items[i] = items[i];
    // The step size and the quantise are remembered separately, in entries 1 and 0. The clamp
    // keeps a stored value within its list: 9 would select "1/16" among the steps.
    const int chosen = PSizeSetting[step ? 1 : 0];
    list->selected = chosen < 0 ? 0 : chosen >= list->count ? list->count - 1 : chosen;
    list->shown = mode == 6 && KeyboardRecordFlag != 0;
  } else if (combo == KeyboardComboTranspose) {
    list->count = 5;
    for (int i = 0; i < 5; ++i) list->items[i] = kTranspose[i];
    // With key names shown the combo reads "Off", matching KeyboardWindowOctave, while the stored
    // choice is kept for later.
    list->selected = KeyboardWindowState.keyNamesShown ? 2 : KeyboardWindowState.transpose;
    list->shown = mode == 6 && !KeyboardWindowState.keyNamesShown;
  } else if (combo == KeyboardComboSampleTranspose) {
    list->count = TransposeChoiceCount;
    for (int i = 0; i < TransposeChoiceCount; ++i) list->items[i] = TransposeChoiceTexts[i];
    list->selected = CurrentTransposeChoice();
    list->shown = mode == 1;
  }
}

void KeyboardComboChosen(int combo, int entry) {
  if (entry < 0) return;
  if (combo == KeyboardComboQuantise) {
    // Must be the same test as in KeyboardComboContents, since it decides which list the entry
    // counts in: entry 3 is "2 bars" as a step but "1/12" as a quantise.
    const bool step = KeyboardRecordMode == 2;
    if (entry >= (step ? 9 : 5)) return;
    PSizeSetting[step ? 1 : 0] = static_cast<int16_t>(entry);
  } else if (combo == KeyboardComboTranspose) {
    if (entry >= 5) return;
    KeyboardWindowState.transpose = static_cast<int16_t>(entry);
    // Plays the sound again so that the new transposition is heard at once, if previewing on
    // selection is on.
    if (PreviewSoundsOnSelection()) PreviewDefaultNote(1, 0);
  } else if (combo == KeyboardComboSampleTranspose) {
    if (entry >= TransposeChoiceCount) return;
    ChooseMultiSampleTransposition(entry);
  }
}
