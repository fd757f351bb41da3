/*
 * Keeps the editable copy of a multisample set, one record per key, and carries out the commands
 * of the keyboard window, buttons, note input and file drops on it. Loading goes through the
 * shared key map under its lock and copies the entries into MultiSampleEditorKeys; edits change
 * that array alone, until saving writes it out and reloads the tracks that play the set. Key
 * selection ties the parts together: it steers the preview values, the transpose combo, the level
 * slider and the docked browser. Edits raise MultiSampleModified, which the save question tests,
 * so callers ask ConfirmSaveMultiSampleSet before they replace the set.
 */
#include "plugins/plugin_table.h"
#include "sequencer/multisample_editor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/safe_replace.h"
#include "browser/dialog_options.h"
#include "browser/file_browser.h"
#include "browser/file_browser_hook.h"
#include "browser/file_dialog.h"
#include "browser/sample_copy.h"
#include "engine/preview_voices.h"
#include "engine/take_names.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "mixer/drum_key_names.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/button_commands.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"

// The working copy of the set. An empty SampleFile marks an unused key; PitchSpread is the
// sample's shift in semitones, with -1 meaning "Off".
MultisampleKey MultiSampleEditorKeys[KeyMapKeyCount];
// Index of the selected key, -1 for none. SelectMultiSampleKey is the way to change it, since the
// preview and the browser must follow.
int16_t MultiSampleSelectedKey = -1;
char MultiSampleSetPath[MultiSamplePathSize] = "Untitled Set";
// Nonzero while the working copy differs from its file. Loading, saving and starting a new set
// clear it.
int16_t MultiSampleModified = 0;
// The track the set was opened from, or -1 when it belongs to none. The save dialog receives it,
// and OpenMultiSampleEditor compares against it to tell a second click from a change of track.
int16_t MultiSampleEditedTrack = -1;
int16_t MultiSampleGmDrumNames = 0;
// The sample the next preview loads. SelectKeySample copies it from a key together with the level
// and tempo below, so a changed key has to be selected again or mirrored here.
char MultiSamplePreviewPath[MultiSamplePathSize] = "";
int16_t MultiSamplePreviewLevel = 127;
int16_t MultiSamplePreviewTempo = 0;
// When nonzero, a sample placed without a root note gets its tempo estimated at once; otherwise
// its Tempo starts at 0.
int16_t MultiSampleStretchOption = 0;
char MultiSampleKeyNames[KeyMapKeyCount][MultiSampleKeyNameSize];

// Runs parallel to kTransposeValues: the position in the combo is the index into both arrays, so
// they must be changed together.
const char* const TransposeChoiceTexts[TransposeChoiceCount] = {"+24", "+12", "0", "-12", "-24", "-36", "Off"};

namespace {

constexpr const char* kEditorTitle = "MultiSample Editor";
constexpr const char* kUntitled = "Untitled Set";
// The -1 of the last entry is a mark for "Off" and no shift of one semitone. Code that finds no
// match falls back on this last position, so "Off" has to stay at the end.
constexpr int kTransposeValues[TransposeChoiceCount] = {24, 12, 0, -12, -24, -36, -1};
// The farthest an empty key is served above the key that holds the sample (in semitones of shift).
constexpr int kLongestSpread = 36;
// The level slider of the panel: x 464 .. 528 for levels 0 .. 127.
constexpr int kLevelSliderLeft = 464;
// A log line without a key.
constexpr int kNoKeyInLog = -1000;

bool HasSample(const MultisampleKey& key) { return key.SampleFile[0] != 0; }
bool ValidKey(int key) { return key >= 0 && key < KeyMapKeyCount; }

// The song's base note, 0..11.
int SongBaseNote() { return (12 - SongSettings.BaseNoteCode % 12) % 12; }

// A file name without its folder, and without its extension unless keep is set.
void FileNameOf(const char* path, bool keep, char* out, size_t size) {
  GetFileNamePart(out, path, keep ? 1 : 0, size);
}

void Repaint() {
  RedrawKeyboardAndTracks();
  DrawOptionBar(nullptr, 0);
}

void ShowTooLong(const char* path) {
  char text[1100];
  std::snprintf(text, sizeof text, "%s\r\n\r\nThis file name exceeds the 255 character available length.", path);
  ShowAppMessage(MainWindow, text, "File Error", MessageOk | MessageIconExclamation);
}

// A name with its shift: "%s + %d", "%s - %d", or the name alone for 0 and -1.
void NameWithShift(char* out, size_t size, const char* name, int t) {
  if (t > 0)
    std::snprintf(out, size, "%s + %d", name, t);
  else if (t < -1)
    std::snprintf(out, size, "%s - %d", name, -t);
  else
    CopyText(out, size, name);
}

// Names keys upwards with a running shift (the rules of the key-name area).
int NameKeys(const MultisampleKey* keys, bool ownKeys, bool kit, char (*names)[MultiSampleKeyNameSize]) {
  // Walks from the lowest key up, carrying the shift s of the last sample. A sample on key 40 with
  // shift -12 names key 41 "- 11", key 52 "  0" and key 53 "+ 1". The return value counts the keys
  // that got a name.
  int named = 0;
  bool lower = false;
  int lowerShift = -1;
  int s = 0;
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    char* name = names[k];
    name[0] = 0;
    const MultisampleKey& key = keys[k];
    if (HasSample(key)) {
      char file[MultiSamplePathSize];
      // The editor's own keys go by file name, with the extension if the browser shows it. Keys of
      // a loaded file prefer their stored label.
      if (ownKeys)
        FileNameOf(key.SampleFile, BrowserExtSetting != 0, file, sizeof file);
      else if (key.Label[0])
        CopyText(file, sizeof file, key.Label);
      else
        FileNameOf(key.SampleFile, false, file, sizeof file);
      NameWithShift(name, MultiSampleKeyNameSize, file, key.PitchSpread);
      s = key.PitchSpread;
      lower = true;
      lowerShift = key.PitchSpread;
    } else {
      // An empty key stays unnamed when no sample lies below it, when that sample is "Off", when
      // the spread is used up, or in a kit. The test comes before the increment, so "+ 36" is the
      // last name given.
      if (!lower || lowerShift == -1 || s >= kLongestSpread || kit) continue;
      ++s;
      if (s > 0)
        std::snprintf(name, MultiSampleKeyNameSize, "+ %d", s);
      else if (s < 0)
        std::snprintf(name, MultiSampleKeyNameSize, "- %d", -s);
      else
        CopyText(name, MultiSampleKeyNameSize, "  0");
    }
    if (name[0]) ++named;
  }
  return named;
}

void StopAudition() { StopPreview(); }

// Test runs log what the editor does, so that a script sees it: "open", "closed", "select 5",
// "key 5 <path>", "saved <path>".
void LogEditor(const char* what, int key, const char* path) {
  // Without a test folder nothing is logged.
  if (!TestFolder[0]) return;
  char line[MultiSamplePathSize + 64];
  // A null path selects the shorter format; the surplus argument is then ignored by snprintf.
  if (key != kNoKeyInLog)
    std::snprintf(line, sizeof line, path ? "%s %d %s" : "%s %d", what, key, path);
  else
    std::snprintf(line, sizeof line, path ? "%s %s" : "%s", what, path);
  AppendTestLog("multisample.log", line);
}

}  // namespace

// ---- The transpose combo ---------------------------------------------------------------------------

int TransposeChoiceValue(int choice) {
  // A choice outside the list counts as "Off".
  return choice >= 0 && choice < TransposeChoiceCount ? kTransposeValues[choice] : -1;
}

// The reverse of TransposeChoiceValue. A shift the combo doesn't offer, such as 7, shows as the
// last choice, "Off".
int TransposeChoiceOf(int transposition) {
  for (int i = 0; i < TransposeChoiceCount; ++i)
    if (kTransposeValues[i] == transposition) return i;
  return TransposeChoiceCount - 1;
}

// What the combo should show for the selection; no selection and a key without its own sample both
// give "Off".
int CurrentTransposeChoice() {
  const int k = MultiSampleSelectedKey;
  if (!ValidKey(k) || !HasSample(MultiSampleEditorKeys[k])) return TransposeChoiceCount - 1;
  return TransposeChoiceOf(MultiSampleEditorKeys[k].PitchSpread);
}

// ---- Names and labels ------------------------------------------------------------------------------

int BuildKeyNames(int kind, const char* path) {
  // Kind 1 names the keys from the unsaved working copy, so path is not used. The other kinds read
  // a file, and kind 2 puts the result into the note window's table.
  if (kind == 1) return NameKeys(MultiSampleEditorKeys, true, false, MultiSampleKeyNames);
  char (*names)[MultiSampleKeyNameSize] = kind == 2 ? DrumKeyNames : MultiSampleKeyNames;
  // The old names go before the path is checked, so a missing, overlong or unreadable file leaves
  // the table blank instead of showing another set's names.
  for (int k = 0; k < KeyMapKeyCount; ++k) names[k][0] = 0;
  if (!path || !path[0] || std::strlen(path) >= MultiSamplePathSize) return 0;
  char file[MultiSamplePathSize];
  CopyText(file, sizeof file, path);
  const bool kit = HasExtension(file, "kit") != 0;
  // Static to keep the large table off the stack.
  static MultisampleKey keys[KeyMapKeyCount];
  {
    // LoadMultisample fills the one shared key map. The lock spans the load and the copying, so
    // another thread that takes it can't put a different set there in between.
    std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
    if (!LoadMultisample(file, kit ? MultisampleModeKit : MultisampleModeSet, 0, 0)) return 0;
    for (int k = 0; k < KeyMapKeyCount; ++k) GetKeyMapEntry(k, &keys[k]);
  }
  return NameKeys(keys, false, kit, names);
}

// The note window's drum names of a set or kit are its key names (kind 2); other sound files name
// no keys here.
int LoadSoundFileDrumNames(int kind, const char* file) {
  if (!file || !(HasExtension(file, "set") || HasExtension(file, "kit"))) return 0;
  return BuildKeyNames(kind, file);
}

// Describes what a key plays. Its own sample shows as a plain name; a sample borrowed from a lower
// key shows in angle brackets with the shift it gets there. "<No Sound>" is written first, so the
// early returns leave a valid label.
void FormatKeyLabel(int key, char* out, size_t size) {
  if (!out || !size) return;
  CopyText(out, size, "<No Sound>");
  if (!ValidKey(key)) return;
  const MultisampleKey& own = MultiSampleEditorKeys[key];
  char name[MultiSamplePathSize];
  if (HasSample(own)) {
    FileNameOf(own.SampleFile, false, name, sizeof name);
    NameWithShift(out, size, name, own.PitchSpread);
    return;
  }
  // The nearest sample below serves the key, even if one further down has a longer reach.
  int k = key - 1;
  while (k >= 0 && !HasSample(MultiSampleEditorKeys[k])) --k;
  if (k < 0) return;
  const int t = MultiSampleEditorKeys[k].PitchSpread;
  // The shift grows by one per key. With a sample on key 40 at -12, key 45 gives -12 + 5 = -7 and
  // reads "< name - 7 >"; key 52 gives 0 and shows the bare name.
  const int d = t + (key - k);
  // An "Off" sample sounds on its own key alone. The limit matches the one in NameKeys, so label
  // and key name end at the same key.
  if (t == -1 || d > kLongestSpread) return;
  FileNameOf(MultiSampleEditorKeys[k].SampleFile, false, name, sizeof name);
  if (d == 0)
    std::snprintf(out, size, "< %s >", name);
  else if (d > 0)
    std::snprintf(out, size, "< %s + %d >", name, d);
  else
    std::snprintf(out, size, "< %s - %d >", name, -d);
}

// Reads the note from the end of the file name backwards: octave digit, then '#', then letter.
// With base note 0, "Piano C#3.wav" becomes "PianoC#3" and gives 3 + 1 + 36 - 0 - 3 = key 37.
// Returns -1 when no note is found or the key lies outside the map.
int ParseSampleNoteName(const char* path) {
  if (!path) return -1;
  char name[MultiSamplePathSize];
  FileNameOf(path, false, name, sizeof name);
  std::string s;
  for (const char* p = name; *p; ++p)
    if (*p != ' ') s.push_back(*p);
  int i = static_cast<int>(s.size()) - 1;
  // The octave for a name that ends without a digit.
  int octave = 3;
  if (i >= 0 && s[i] >= '0' && s[i] <= '8') {
    octave = s[i] - '0';
    --i;
    // Skips the zero of a two-digit octave such as "C04". "C10" is refused: its 0 is taken as the
    // octave and the 1 is no note letter.
    if (i >= 0 && s[i] == '0') --i;
  }
  int sharp = 0;
  if (i >= 0 && s[i] == '#') {
    sharp = 1;
    --i;
  }
  if (i < 0) return -1;
  // Semitones counted so that C is 3 and A and B lie above G at 12 and 14. Taking off 3 below
  // turns this into C = 0 up to B = 11.
  static const int letters[7] = {12, 14, 3, 5, 7, 8, 10};  // A B C D E F G
  const char letter = s[i];
  // Capitals only, and the letter need not stand apart from the name: "BASE.wav" reads as E in
  // octave 3, key 40 with base note 0. Flats are not understood, as "Bb3" ends in a small b.
  if (letter < 'A' || letter > 'G') return -1;
  // Key 0 is the song's base note, so the same file lands on another key in another song. With
  // base note 2, C0 would be -2 and is refused.
  const int key = letters[letter - 'A'] + sharp + 12 * octave - SongBaseNote() - 3;
  return ValidKey(key) ? key : -1;
}

bool AnyMultiSampleKeyUsed() {
  for (const MultisampleKey& key : MultiSampleEditorKeys)
    if (HasSample(key)) return true;
  return false;
}

// An empty file name leaves the bare editor title, without the dash.
void MultiSampleEditorTitle(char* out, size_t size) {
  char name[MultiSamplePathSize];
  FileNameOf(MultiSampleSetPath, false, name, sizeof name);
  if (name[0])
    std::snprintf(out, size, "%s - %s", kEditorTitle, name);
  else
    CopyText(out, size, kEditorTitle);
}

// ---- Editing -----------------------------------------------------------------------------------------

void ClearMultiSampleKey(MultisampleKey& key) {
  // Zeros alone would not make a neutral key: a level of 0 is silent, and a PitchSpread of 0 would
  // let a sample put here later spread to the keys above.
  std::memset(&key, 0, sizeof key);
  key.Level = 127;
  key.PitchSpread = -1;
}

// Discards the working copy without asking, so callers confirm first. The selection and the edited
// track are left as they are.
void NewMultiSampleSet() {
  for (MultisampleKey& key : MultiSampleEditorKeys) ClearMultiSampleKey(key);
  CopyText(MultiSampleSetPath, sizeof MultiSampleSetPath, kUntitled);
  RedrawKeyboardAndTracks();
  MultiSampleModified = 0;
}

// Puts a file on a key, or on the lowest empty one when key is negative. With root set the shift
// is 0 and the sample also serves the empty keys above it; without root it is "Off" and stays on
// its own key.
void SetMultiSampleKey(const char* path, int key, int root) {
  if (!path || !path[0]) return;
  // The field must hold the terminating zero too, so 255 characters is the longest path.
  if (std::strlen(path) >= sizeof MultiSampleEditorKeys[0].SampleFile) {
    ShowTooLong(path);
    return;
  }
  if (key < 0) {
    key = 0;
    while (key < KeyMapKeyCount && HasSample(MultiSampleEditorKeys[key])) ++key;
  }
  // Also reached with a full map: the search above then stops at KeyMapKeyCount, which is no valid
  // key, and the file is dropped silently.
  if (!ValidKey(key)) return;
  MultisampleKey& k = MultiSampleEditorKeys[key];
  // Removes the label, window and tempo of the sample that was here before.
  std::memset(&k, 0, sizeof k);
  CopyText(k.SampleFile, sizeof k.SampleFile, path);
  k.Level = 127;
  if (root) {
    k.Tempo = 0;
    k.PitchSpread = 0;
  } else {
    k.PitchSpread = -1;
    int bars = 0;
    // A Tempo of 0 means no stretching, the same value button 5 uses to switch it off.
    k.Tempo = MultiSampleStretchOption ? static_cast<int16_t>(EstimateFileTempo(path, &bars)) : 0;
  }
  MultiSampleModified = 1;
  RedrawKeyboardAndTracks();
  RedrawLowerPaneTitle();
  RememberFolderForKind(0, path);
  // Works on the key's own copy, before the log line, so the log shows the path as the set holds
  // it.
  TidyFileNameCase(k.SampleFile);
  LogEditor("key", key, k.SampleFile);
}

// Copies the key's preview values but loads and plays nothing. An empty key gives an empty path;
// an invalid key leaves the previous values in place.
void SelectKeySample(int key) {
  StopAudition();
  if (!ValidKey(key)) return;
  const MultisampleKey& k = MultiSampleEditorKeys[key];
  CopyText(MultiSamplePreviewPath, sizeof MultiSamplePreviewPath, k.SampleFile);
  MultiSamplePreviewLevel = k.Level;
  MultiSamplePreviewTempo = k.Tempo;
}

// Makes key the selection, with an invalid index meaning none. Choosing the same key again does
// not deselect it here; ClickMultiSampleKey and MultiSampleEditorNoteInput do that.
void SelectMultiSampleKey(int key) {
  if (WaveEditorIsOpen()) CloseWaveEditor();
  if (!ValidKey(key)) key = -1;
  // Kept because the browser's file is placed only when the selection goes from none to a key.
  const int before = MultiSampleSelectedKey;
  MultiSampleSelectedKey = static_cast<int16_t>(key);
  LogEditor("select", key, nullptr);
  if (key >= 0) SelectKeySample(key);
  StopAudition();
  // Going from no selection to an empty key puts the wav file marked in the browser there. Moving
  // from one key to another doesn't, so stepping through the keyboard can't fill it by accident.
  // The preview values were copied earlier and still lack this file; PreviewMultiSampleKey copies
  // them afresh.
  if (before < 0 && key >= 0 && !HasSample(MultiSampleEditorKeys[key])) {
    char selected[MultiSamplePathSize];
    if (GetBrowserSelection(selected, sizeof selected) && HasExtension(selected, "wav")) {
      MultisampleKey& k = MultiSampleEditorKeys[key];
      CopyText(k.SampleFile, sizeof k.SampleFile, selected);
      MultiSampleModified = 1;
    }
  }
  // The browser follows the key: an empty one clears its selection, a used one shows the sample in
  // its folder. This has to come after the placing above, which reads the browser's selection.
  if (key < 0 || !HasSample(MultiSampleEditorKeys[key])) {
    ClearBrowserSelection();
  } else {
    const char* sample = MultiSampleEditorKeys[key].SampleFile;
    ClearBrowserSelection();
    ShowBrowserFolderFile(sample, 0);
  }
  Repaint();
}

// Finds the voice that previews a key, using the nearest sample at or below it. For key 45 and a
// sample on key 40 at -12, the note is PreviewRootVoice - 7. On failure the result and *sampleKey
// are both -1.
int MultiSamplePreviewNote(int selectedKey, int* sampleKey) {
  if (sampleKey) *sampleKey = -1;
  if (!ValidKey(selectedKey)) return -1;
  int k = selectedKey;
  while (k >= 0 && !HasSample(MultiSampleEditorKeys[k])) --k;
  if (k < 0) return -1;
  const int t = MultiSampleEditorKeys[k].PitchSpread;
  int note;
  // A shifted sample sounds at the distance from its own key plus its shift. An "Off" sample has
  // just its own key, at the root.
  if (t != -1)
    note = selectedKey + t - k + PreviewRootVoice;
  else if (k == selectedKey)
    note = PreviewRootVoice;
  else
    return -1;
  if (note < 0 || note > 72) return -1;
  if (sampleKey) *sampleKey = k;
  return note;
}

void PreviewMultiSampleKey() {
  if (!MultiSampleEditorIsOpen()) return;
  int k = -1;
  const int note = MultiSamplePreviewNote(MultiSampleSelectedKey, &k);
  if (note < 0) return;
  StopAudition();
  // k may lie below the selected key: the sample comes from k, while note already contains the
  // distance between them.
  SelectKeySample(k);
  // The preview threads stay locked while the sound is replaced and the note started. The unlock
  // stands outside the condition, so a failed load releases them as well.
  LockPreviewThreads(0);
  const int loaded = LoadPreviewSound(MultiSamplePreviewPath, -1, 0);
  if (loaded) {
    NotePreviewActive = 1;
    PreviewEndTime = 0;
    PreviewNote(note, -1, 0, -1);
  }
  UnlockPreviewThreads(0);
}

// Applies the combo's choice to the selected sample. An unchanged value returns early, so it
// neither marks the set as modified nor redraws.
void ChooseMultiSampleTransposition(int choice) {
  const int k = MultiSampleSelectedKey;
  if (!ValidKey(k) || !HasSample(MultiSampleEditorKeys[k])) return;
  const int before = MultiSampleEditorKeys[k].PitchSpread;
  const int after = TransposeChoiceValue(choice);
  if (before == after) return;
  MultiSampleEditorKeys[k].PitchSpread = static_cast<int16_t>(after);
  MultiSampleModified = 1;
  RedrawKeyboardAndTracks();
  // On its own key a sample sounds at the root for both 0 and "Off", so a switch between those two
  // would be inaudible there and is not previewed.
  const auto outside = [](int t) { return t < -1 || t > 0; };
  if (outside(before) || outside(after)) PreviewMultiSampleKey();
}

int MultiSampleLevelAt(int x) {
  // Two levels per pixel: x 496 gives 64, and x 528 gives 128, which is cut to 127.
  const int level = 2 * (x - kLevelSliderLeft);
  return level < 0 ? 0 : level > 127 ? 127 : level;
}

// Follows the slider while it is dragged. Moves that leave the level unchanged stop early, which
// saves redrawing the keyboard.
void DragMultiSampleLevel(int x) {
  const int k = MultiSampleSelectedKey;
  if (!ValidKey(k)) return;
  const int16_t level = static_cast<int16_t>(MultiSampleLevelAt(x));
  if (MultiSampleEditorKeys[k].Level == level) return;
  MultiSampleEditorKeys[k].Level = level;
  MultiSamplePreviewLevel = level;
  MultiSampleModified = 1;
  RedrawKeyboardAndTracks();
}

// Runs a button of the editor's panel. A case that ends in break gets the common repaint; one that
// returns has been refused or cancelled.
void MultiSampleEditorButton(int code) {
  const int k = MultiSampleSelectedKey;
  const bool selectedSample = ValidKey(k) && HasSample(MultiSampleEditorKeys[k]);
  switch (code) {
    case 1:  // "New File"
      // Asked before the selection or the keys change, so a cancelled question or a failed save
      // leaves the editor as it was.
      if (!ConfirmSaveMultiSampleSet(1)) return;
      SelectMultiSampleKey(-1);
      NewMultiSampleSet();
      break;
    case 2:  // "Open File"
      if (!ConfirmSaveMultiSampleSet(1)) return;
      SelectMultiSampleKey(-1);
      LoadMultiSampleSet(-1, nullptr);
      if (!BrowserShown) OpenMultiSampleEditorBrowser();  // the open dialog closed it
      break;
    case 3:  // "Save File"
      SelectMultiSampleKey(-1);
      SaveMultiSampleSet();
      if (!BrowserShown) OpenMultiSampleEditorBrowser();  // the save dialog closed it
      break;
    case 4:  // "Remove Sample"
      if (!selectedSample) return;
      ClearMultiSampleKey(MultiSampleEditorKeys[k]);
      MultiSampleModified = 1;
      // Copies the emptied key into the preview values, which would otherwise still name the
      // removed sample.
      SelectKeySample(k);
      break;
    case 5:  // "Timestretch Sample"
      if (!selectedSample) return;
      // Switches between no stretching and the file's estimated tempo; the preview's tempo is kept
      // in step below.
      if (MultiSampleEditorKeys[k].Tempo) {
        MultiSampleEditorKeys[k].Tempo = 0;
      } else {
        int bars = 0;
        MultiSampleEditorKeys[k].Tempo = static_cast<int16_t>(EstimateFileTempo(MultiSampleEditorKeys[k].SampleFile, &bars));
      }
      MultiSamplePreviewTempo = MultiSampleEditorKeys[k].Tempo;
      MultiSampleModified = 1;
      break;
    case 6:  // "Add Folder Note Names"
      // Placing by note name replaces what a key holds, so it is offered for a wholly empty set.
      // "Add Folder Files" fills empty keys and needs no such test.
      if (AnyMultiSampleKeyUsed()) return;
      SearchSampleNotes(1);
      break;
    case 7:  // "Add Folder Files"
      SearchSampleNotes(0);
      break;
    case 8:
      MultiSampleGmDrumNames = static_cast<int16_t>(!MultiSampleGmDrumNames);
      break;
    default:
      return;
  }
  Repaint();
}

// A click on the selected key takes the selection away.
void ClickMultiSampleKey(int key) {
  if (!ValidKey(key)) return;
  SelectMultiSampleKey(key == MultiSampleSelectedKey ? -1 : key);
}

// Selects keys from played notes. Note-offs are ignored, and repeating the selected note deselects
// it, as a click does.
void MultiSampleEditorNoteInput(int row, int on) {
  LogEditor("note", row, nullptr);
  if (!on || !ValidKey(row) || !MultiSampleEditorIsOpen()) return;
  const int before = MultiSampleSelectedKey;
  if (row == before) {
    SelectMultiSampleKey(-1);
  } else {
    SelectMultiSampleKey(row);
    // A key without its own sample is sounded through the sample below that serves it, if there is
    // one.
    if (!HasSample(MultiSampleEditorKeys[row])) PreviewMultiSampleKey();
  }
  if (!BrowserShown) {
    OpenMultiSampleEditorBrowser();
  } else {
    DrawOptionBar(nullptr, 0);
    if (MultiSampleSelectedKey != before) RedrawLowerPaneTitle();
  }
}

// A drop needs a real key. The test keeps a negative one from reaching SetMultiSampleKey, which
// would pick the first empty key instead.
void DropFileOnMultiSampleKey(const char* path, int key) {
  if (ValidKey(key)) SetMultiSampleKey(path, key, 0);
}

namespace {

// Travels through the file enumeration as its context pointer: the extension wanted and the names
// found so far.
struct FolderFiles {
  const char* extension;
  std::vector<std::string> names;
};

void CollectFile(const char* name, void* context) {
  auto* files = static_cast<FolderFiles*>(context);
  if (HasExtension(name, files->extension)) files->names.emplace_back(name);
}

// A file opens as a sample.
bool OpensAsSample(const char* path) {
  char file[MultiSamplePathSize];
  CopyText(file, sizeof file, path);
  TrackStream stream{};
  // The error mode is changed only around the probe and then put back, because it is a global that
  // other sample loading uses too.
  const int16_t quiet = SampleErrorMode;
  SampleErrorMode = -1;
  const int opened = OpenSampleFile(file, &stream, 0, 0, nullptr, static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0, 0, 0);
  SampleErrorMode = quiet;
  if (opened == 1) CloseStream(&stream);
  return opened == 1;
}

int FirstEmptyKey() {
  for (int k = 0; k < KeyMapKeyCount; ++k)
    if (!HasSample(MultiSampleEditorKeys[k])) return k;
  return -1;
}

}  // namespace

// Places the samples of a folder and returns how many placements it made. By note name it takes
// wav files; otherwise it takes wav files first and then mp3 files, each on the next empty key.
int SearchSampleNotesIn(const char* folder, int noteNames) {
  if (!folder || !folder[0]) return 0;
  const size_t folderLength = std::strlen(folder);
  int placed = 0;
  for (const char* extension : {"wav", "mp3"}) {
    if (noteNames && std::strcmp(extension, "mp3") == 0) break;
    FolderFiles files{extension, {}};
    take_platform::ForEachFileIn(folder, CollectFile, &files);
    // Sorting without regard to case makes the placement independent of the order in which the
    // folder lists its files. Digits compare as characters, so "10.wav" comes before "2.wav".
    std::sort(files.names.begin(), files.names.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
      });
    });
    for (const std::string& name : files.names) {
      char path[MultiSamplePathSize];
      if (!BuildSamplePath(path, folder, folderLength, name.c_str())) continue;
      if (noteNames) {
        const int key = ParseSampleNoteName(path);
        // The name is parsed first, so files without a note are not opened at all.
        if (key < 0 || !OpensAsSample(path)) continue;
        // When two files name the same key, the later one in the sorted order stays and both are
        // counted.
        SetMultiSampleKey(path, key, 1);
        ++placed;
      } else {
        // A full map ends the whole search, including the mp3 pass, before another file is opened.
        if (FirstEmptyKey() < 0) return placed;
        if (!OpensAsSample(path)) continue;
        SetMultiSampleKey(path, -1, 0);
        ++placed;
      }
    }
  }
  return placed;
}

// Runs the search in the browser's current folder. Finding nothing is reported only for note
// names, where the message explains the naming pattern.
void SearchSampleNotes(int noteNames) {
  char folder[MultiSamplePathSize];
  GetBrowserFolder(folder, sizeof folder);
  if (!folder[0]) return;
  const int placed = SearchSampleNotesIn(folder, noteNames);
  if (noteNames && placed == 0)
    ShowAppMessage(MainWindow,
                   "There were no multisample notes found in the current folder.\n\nMultisample note files should be "
                   "of the format <name>C1.wav or <name>C#1.wav",
                   "MultiSample Note Search", MessageOk | MessageIconExclamation);
}

// ---- Files ---------------------------------------------------------------------------------------------

int LoadMultiSampleSet(int track, const char* path) {
  // The source is chosen in this order: the track's file, the given path, then the open dialog. A
  // refused or failed load returns 0 before the working copy is touched, so the set being edited
  // survives.
  char file[MultiSamplePathSize] = "";
  if (track >= 0 && track < SongHead.TrackCount && Track(track).FileName[0]) {
    CopyText(file, sizeof file, Track(track).FileName);
  } else if (path && path[0]) {
    // A kit given by path is refused, since the load below reads the file as a set.
    if (HasExtension(path, "kit") || std::strlen(path) >= sizeof file) return 0;
    CopyText(file, sizeof file, path);
  } else {
    if (!RunFileDialog(FileDialogLoadMultisample, -1, MainWindow, 0)) return 0;
    if (std::strlen(ChosenFilePath) >= sizeof file) {
      ShowTooLong(ChosenFilePath);
      return 0;
    }
    CopyText(file, sizeof file, ChosenFilePath);
  }
  {
    std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
    if (!LoadMultisample(file, MultisampleModeSet, 0, 0)) return 0;
    for (int k = 0; k < KeyMapKeyCount; ++k) GetKeyMapEntry(k, &MultiSampleEditorKeys[k]);
  }
  MultiSampleGmDrumNames = 0;
  CopyText(MultiSampleSetPath, sizeof MultiSampleSetPath, file);
  MultiSampleModified = 0;
  Repaint();
  return 1;
}

namespace {

// Low byte first, whatever the machine's own order. The unsigned copy makes the shift well defined
// for negative values: -1 is stored as FF FF.
void Put16(uint8_t* at, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  at[0] = static_cast<uint8_t>(u & 0xFF);
  at[1] = static_cast<uint8_t>(u >> 8);
}

void Put32(uint8_t* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

// One key as the file holds it: its 16-bit index, then the 432-byte record field by field.
constexpr size_t kStoredKeySize = 2 + sizeof(MultisampleKey);
// Offsets are written out so the file doesn't depend on how the compiler lays out the struct.
// SampleFile fills 12 to 267, Label 268 to 395, and the three 16-bit fields 396 to 401. Changing
// the record changes the file format.
void StoreKey(uint8_t* out, int index, const MultisampleKey& key) {
  std::memset(out, 0, kStoredKeySize);
  Put16(out, static_cast<int16_t>(index));
  uint8_t* r = out + 2;
  Put32(r + 0, key.WindowStart);
  Put32(r + 4, key.WindowEnd);
  Put32(r + 8, key.Reserved8);
  std::memcpy(r + 12, key.SampleFile, sizeof key.SampleFile);
  std::memcpy(r + 268, key.Label, sizeof key.Label);
  Put16(r + 396, key.Level);
  Put16(r + 398, key.PitchSpread);
  Put16(r + 400, key.Tempo);
  std::memcpy(r + 402, key.Reserved402, sizeof key.Reserved402);
}

// The text is a printf format that must contain exactly one %s, for the path.
void ShowCopyRefusal(const char* text, const char* path) {
  char message[1200];
  std::snprintf(message, sizeof message, text, path);
  ShowAppMessage(MainWindow, message, kEditorTitle, MessageOk | MessageIconExclamation);
}

}  // namespace

// Writes the version and then one record per used key, without a count. With the 432-byte record,
// three samples make 2 + 3 * 434 = 1304 bytes. Empty keys are left out, so each record carries its
// own index.
int WriteMultiSampleSetFile(const char* path) {
  SafeFileWrite write{};
  if (!path || !path[0] || !BeginSafeFileWrite(&write, path)) return 0;
  uint8_t version[2];
  Put16(version, MultisampleSetVersion);
  SafeWriteBytes(&write, version, sizeof version);
  uint8_t stored[kStoredKeySize];
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    if (!HasSample(MultiSampleEditorKeys[k])) continue;
    StoreKey(stored, k, MultiSampleEditorKeys[k]);
    SafeWriteBytes(&write, stored, sizeof stored);
  }
  return CommitSafeFileWrite(&write) ? 1 : 0;
}

// Gathers the samples in a folder beside the set: "Piano.set" gets "Piano samples". It first plans
// the copies, then makes them together, and only then points the keys at them, so a refusal or
// failed copy leaves the keys' paths unchanged.
int CopyMultiSampleSamples(const char* setPath) {
  char name[MultiSamplePathSize];
  FileNameOf(setPath, false, name, sizeof name);
  char folder[MultiSamplePathSize];
  if (!BuildSamplePath(folder, setPath, SampleFolderLength(setPath), name, " samples\\")) {
    ShowCopyRefusal("%s samples\r\n\r\nThe samples folder's name exceeds the 255 character available length.", name);
    return 0;
  }
  std::vector<std::string> sources, targets;
  // For each key, its place in sources and targets; -1 means the key keeps its present path.
  std::vector<int> keyTarget(KeyMapKeyCount, -1);
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    const char* sample = MultiSampleEditorKeys[k].SampleFile;
    // A sample whose file is missing doesn't stop the save; its key keeps the old path.
    if (!sample[0] || !FileExists(sample)) continue;
    const char* file = sample + SampleFolderLength(sample);
    char target[MultiSamplePathSize];
    if (!BuildSamplePath(target, folder, std::strlen(folder), file)) {
      char shown[2 * MultiSamplePathSize];
      std::snprintf(shown, sizeof shown, "%s%s", folder, file);
      ShowCopyRefusal("%s\r\n\r\nThis file name exceeds the 255 character available length.", shown);
      return 0;
    }
    if (SamePathIgnoringCase(sample, target)) continue;
    int index = -1;
    for (size_t i = 0; i < sources.size(); ++i) {
      // Several keys may share one sample, which is then copied once. This test must precede the
      // target test: a repeated source has the same target too and would be refused as a clash.
      if (SamePathIgnoringCase(sources[i].c_str(), sample)) {
        index = static_cast<int>(i);
        break;
      }
      if (SamePathIgnoringCase(targets[i].c_str(), target)) {
        // Two different samples of one name would land on one file: one of them would be lost.
        ShowCopyRefusal("%s\r\n\r\nAnother sample of the set has the same file name.", sample);
        return 0;
      }
    }
    if (index < 0) {
      index = static_cast<int>(sources.size());
      sources.emplace_back(sample);
      targets.emplace_back(target);
    }
    keyTarget[k] = index;
  }
  // Nothing needs copying, so no empty folder is created.
  if (sources.empty()) return 1;
  char made[MultiSamplePathSize];
  CopyText(made, sizeof made, folder);
  made[std::strlen(made) - 1] = 0;  // without its final separator
  MakeFolderIfMissing(made);
  if (!CopyFilesTogether(sources, targets, false)) return 0;
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    if (keyTarget[k] < 0) continue;
    MultisampleKey& key = MultiSampleEditorKeys[k];
    CopyText(key.SampleFile, sizeof key.SampleFile, targets[static_cast<size_t>(keyTarget[k])].c_str());
  }
  return 1;
}

// Asks for a name, copies the samples if wanted, writes the set and reloads it into the tracks
// that use it. Copying comes before writing because the file must contain the new sample paths.
int SaveMultiSampleSet() {
  if (!RunFileDialog(FileDialogSaveMultisample, MultiSampleEditedTrack, MainWindow, 0)) return 0;
  char chosen[MultiSamplePathSize];
  if (std::strlen(ChosenFilePath) >= sizeof chosen) {
    ShowTooLong(ChosenFilePath);
    return 0;
  }
  CopyText(chosen, sizeof chosen, ChosenFilePath);
  AddExtensionIfMissing(chosen, "set", sizeof chosen);
  const bool copySamples = CopySamplesToSubfolder != 0;
  char old[MultiSamplePathSize];
  // The former path is what the tracks still refer to, so it is needed below to find them.
  CopyText(old, sizeof old, MultiSampleSetPath);
  CopyText(MultiSampleSetPath, sizeof MultiSampleSetPath, chosen);
  if (copySamples && !CopyMultiSampleSamples(chosen)) return 0;
  if (!WriteMultiSampleSetFile(chosen)) {
    ShowAppMessage(MainWindow, "Error saving MultiSample file.", kEditorTitle, MessageOk | MessageIconStop);
    return 0;
  }
  // Saving over the same file reloads the tracks at once. Under a new name each matching track is
  // asked about, and a track that declines keeps the old file.
  const bool moved = !SamePathIgnoringCase(old, chosen);
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    TrackRecord& r = Track(t);
    if (!r.Enabled || !r.MultisampleSet || !SamePathIgnoringCase(r.FileName, old)) continue;
    if (moved) {
      char question[64];
      std::snprintf(question, sizeof question, "Load new file into track %d?", t + 1);
      if (ShowAppMessage(MainWindow, question, "MultiSample Editor.", MessageYesNo | MessageIconQuestion) != AnswerYes)
        continue;
    }
    // SetTrackSample is given only the track number; the path is handed over in NewSamplePath.
    CopyText(NewSamplePath, sizeof NewSamplePath, chosen);
    SetTrackSample(static_cast<int16_t>(t));
  }
  MultiSampleModified = 0;
  Repaint();
  LogEditor("saved", kNoKeyInLog, chosen);
  return 1;
}

// Returns 1 when the caller may go on and 0 when it must stop. With cancelFlag 0 the result is 1
// in every case, even if the save fails, so such callers can't be held back.
int ConfirmSaveMultiSampleSet(int cancelFlag) {
  if (!MultiSampleEditorIsOpen() || !MultiSampleModified) return 1;
  char name[MultiSamplePathSize];
  FileNameOf(MultiSampleSetPath, false, name, sizeof name);
  char question[MultiSamplePathSize + 32];
  std::snprintf(question, sizeof question, "Save changes to %s?", name);
  const int answer = ShowAppMessage(MainWindow, question, kEditorTitle,
                                    (cancelFlag ? MessageYesNoCancel : MessageYesNo) | MessageIconQuestion);
  // A message box that could not be answered counts as Cancel, so unsaved edits are not dropped by
  // it.
  if (answer == AnswerCancel || answer == MessageRefused) return cancelFlag ? 0 : 1;
  if (answer == AnswerNo) {
    // The edits are given up, so a later check in the same action doesn't ask again.
    if (cancelFlag) MultiSampleModified = 0;
    return 1;
  }
  const int saved = SaveMultiSampleSet();
  if (!cancelFlag) return 1;
  if (saved && !BrowserShown) OpenMultiSampleEditorBrowser();
  return saved;
}

// The mark is cleared before the row is drawn, so the redraw already sees the track as no longer
// edited. The range test guards against a track number the song no longer has.
void ClearMultiSampleTrackMark() {
  const int16_t track = MultiSampleEditedTrack;
  MultiSampleEditedTrack = -1;
  if (track >= 0 && track < SongHead.TrackCount) DrawTrackRow(nullptr, track, 1);
  DrawOptionBar(nullptr, 0);
}

// ---- Opening -----------------------------------------------------------------------------------------

namespace {

bool g_editorOpen = false;

// A track whose set the editor edits: used, with a sample set, not one played through MIDI.
bool EditableSetTrack(int track) {
  // Tested first because the number indexes the track table below.
  if (track < 0 || track >= SongHead.TrackCount) return false;
  const TrackRecord& r = Track(track);
  return r.Enabled && r.MultisampleSet && !IsSampleSetMidiTrack(static_cast<int16_t>(track));
}

}  // namespace

bool MultiSampleEditorIsOpen() { return g_editorOpen; }

// Changes the open state together with the option bar's copy of it, so the buttons and
// MultiSampleEditorIsOpen agree.
void SetMultiSampleEditorOpen(bool open) {
  g_editorOpen = open;
  OptionBar.multiSampleEditor = open;
  DrawOptionBar(nullptr, 16);  // the window strip's MultiSample Editor button
  DrawOptionBar(nullptr, 9);   // and the docked browser's
  LogEditor(open ? "open" : "closed", kNoKeyInLog, nullptr);
}

// Shows the browser dialog directly if it exists, else schedules its opening.
void OpenMultiSampleEditorBrowser() {
  BrowserWindowFlag = 1;
  if (FileBrowserDialog)
    ShowFileBrowser(-1, 1);
  else
    ScheduleMultiSampleBrowser();
}

// Also closes the editor: called while it is open with no track, or with the track being edited,
// it stops after closing. Another track's number closes the current set and goes on to open that
// one.
void OpenMultiSampleEditor(int16_t track) {
  if (MultiSampleEditorIsOpen()) {
    // Read before the window closes, so the comparison uses the track that was being edited.
    const int16_t edited = MultiSampleEditedTrack;
    if (!CloseKeyboardWindow(1)) return;
    if (track < 0 || track == edited) return;
  } else {
    CloseKeyboardWindow(0);
  }
  // Without a track the browser's target is tried, then a set selected in the browser, then the
  // note window's track. If none of these fits, the editor opens with an empty set.
  if (track < 0) track = BrowserTargetTrack();
  if (!EditableSetTrack(track)) track = -1;
  char file[MultiSamplePathSize] = "";
  if (track < 0) {
    char selected[MultiSamplePathSize];
    if (BrowserShown && BrowserTargetTrack() < 0 && GetBrowserSelection(selected, sizeof selected) &&
        HasExtension(selected, "set"))
      CopyText(file, sizeof file, selected);
    else if (EditableSetTrack(NoteWindowTrack) && !IsMidiTrack(NoteWindowTrack))
      track = NoteWindowTrack;
  }
  CloseWaveEditor();
  CloseSongOverview();
  SetMultiSampleEditorOpen(true);
  // Cleared before loading, so an index from an earlier session can't point into the new set.
  MultiSampleSelectedKey = -1;
  const bool loaded = track >= 0 ? LoadMultiSampleSet(track, nullptr) != 0
                                 : file[0] ? LoadMultiSampleSet(-1, file) != 0 : false;
  if (!loaded) NewMultiSampleSet();
  UpdateInputTarget(0);
  OpenKeyboardWindow(1);
  // Whatever opening the window did, a freshly opened set counts as unmodified.
  MultiSampleModified = 0;
  ClearUndoHistory();
  // Set before the track's row is drawn, so the row can show the track as being edited.
  MultiSampleEditedTrack = track;
  DrawOptionBar(nullptr, 0);
  if (track >= 0) DrawTrackRow(nullptr, track, 1);
  RedrawKeyboardAndTracks();
  FocusKeyboardWindowPlatform();
  OpenMultiSampleEditorBrowser();
}
