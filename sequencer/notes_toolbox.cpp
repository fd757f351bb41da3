// The Notes Toolbox's choices and key marks: the lists of its five combos, the keys a root and a
// chord type mark over the note window's rows, the chord that marked keys form, and the keys
// played on it: a gesture of several keys replaces the marks by the keys played and fills the
// selection at once, a single key toggles its own mark.
#include "sequencer/notes_toolbox.h"

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "base/preferences.h"
#include "engine/worker_threads.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_generation.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "song/song_model.h"
#include "ui/buttons.h"
#include "ui/draw_surface.h"
#include "ui/palette.h"

// Holds the marks on the note window's rows and the choices of root, type, spread, rhythm and
// length, and keeps them in step both ways. A chosen root or type passes through MarkChordKeys to
// the marks; a finished key gesture passes through DetectMarkedChord back to the choices.
// EnterNotesToolbox resets this state and reads the marks it starts with, LeaveNotesToolbox clears
// them. Notes are written only through NotesToolboxApply, which holds the mixer lock for the
// track.
NotesToolboxStateRecord NotesToolbox = {0, {}, {}, -1, -1, 0, 0, 0, 0};
// One entry per row: 0 is unmarked, 1 marked, and 2 marked by a press whose gesture is not over;
// the last release turns 2 into 1.
int32_t MarkedKeys[NotesToolboxRows];

namespace {

// The index is the chord type, so the order must match kChordClasses.
const char* const kChordTypeNames[ChordTypeCount] = {
    "Single Pitch", "Octaves", "Semitones", "Diatonic", "Maj Scale", "Min Scale", "Maj 3rd", "Min 3rd", "Aug 5th",
    "Dim 5th",      "Maj 6th", "Min 6th",   "Dom 7th",  "Maj 7th",   "Min 7th",   "Sus 4th", "Sus 2nd", "Blues Scale"};
const char* const kSpreadNames[SpreadCount] = {"Single Notes",  "2 Note Chords", "3 Note Chords", "Random Chords",
                                               "Full Chords",   "Arpeggio Up",   "Arpeggio Down", "Arpeggio Up&Down"};
const char* const kRhythmNames[RhythmCount] = {"All On",     "On Beat",    "Off Beat",   "Random",
                                               "Random 75%", "Random 50%", "Random 25%", "Current"};
const char* const kLengthNames[NoteLengthChoiceCount] = {"1/1", "1/2", "1/3", "1/4",  "1/5", "1/6",
                                                         "1/7", "1/8", "1/12", "1/16", "1/32"};

// Pitch classes of each type from "Octaves" on, -1 ending each list.
const int8_t kChordClasses[ChordTypeCount][13] = {
    {-1},
    {0, -1},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1},
    {0, 2, 4, 6, 8, 10, -1},
    {0, 2, 4, 5, 7, 9, 11, -1},
    {0, 2, 3, 5, 7, 9, 10, -1},
    {0, 4, 7, -1},
    {0, 3, 7, -1},
    {0, 4, 8, -1},
    {0, 3, 6, -1},
    {0, 4, 7, 9, -1},
    {0, 3, 7, 9, -1},
    {0, 4, 7, 10, -1},
    {0, 4, 7, 11, -1},
    {0, 3, 7, 10, -1},
    {0, 5, 7, -1},
    {0, 2, 7, -1},
    {0, 3, 5, 6, 7, 10, -1},
};

// The chords a walk over three and over four marked pitch classes tries, in order.
const int kThreeClassChords[] = {ChordMaj3rd, ChordMin3rd, ChordAug5th, ChordDim5th, ChordSus4th, ChordSus2nd};
const int kFourClassChords[] = {ChordMaj6th, ChordMin6th, ChordDom7th, ChordMaj7th, ChordMin7th};

// A negative value becomes 0, one past the end becomes the fallback: a stored rhythm of 9 gives 0,
// a stored spread of 9 gives 7, the last.
int16_t ClampChoice(int value, int last, int otherwise) {
  return static_cast<int16_t>(value < 0 ? 0 : value > last ? otherwise : value);
}

bool ShownRow(int row) { return row >= NoteView.lowestKey && row < NoteView.lowestKey + NoteView.keysShown; }

bool ToolboxTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

// The chord of walk order whose other classes (above d, taken mod 12) are all in the set.
int MatchChord(const bool* classes, const int* order, int orderCount, int* root) {
  // Roots are the outer loop, so the lowest fitting class wins before the chord order counts. Some
  // chords share their keys: 0, 4, 7, 9 is read as Maj 6th on 0 and not Min 7th on 9, while 0, 3,
  // 7, 10 is Min 7th on 0 and not Maj 6th on 3.
  for (int d = 0; d < 12; ++d) {
    if (!classes[d]) continue;
    for (int i = 0; i < orderCount; ++i) {
      const int8_t* list = kChordClasses[order[i]];
      bool all = true;
      // Only inclusion is tested; it amounts to equality because the callers pass as many classes
      // as the chords in the list have.
      for (int k = 1; list[k] >= 0 && all; ++k) all = classes[(d + list[k]) % 12];
      if (all) {
        *root = d;
        return order[i];
      }
    }
  }
  return -1;
}

}  // namespace

int NotesToolboxItemCount(int combo) {
  switch (combo) {
    case NotesComboRoot: return 12;
    case NotesComboType: return ChordTypeCount;
    case NotesComboNotes: return SpreadCount;
    case NotesComboRhythm: return RhythmCount;
    case NotesComboLength: return NoteLengthChoiceCount;
    default: return 0;
  }
}

// Root names are written into the caller's buffer, which is then returned; the other texts are
// constants and leave the buffer alone. A bad index gives an empty text.
const char* NotesToolboxItem(int combo, int index, bool triplet, char* buffer, int size) {
  if (index < 0 || index >= NotesToolboxItemCount(combo)) return "";
  switch (combo) {
    case NotesComboRoot:
      if (!buffer || size <= 0) return "";
      // The root list runs downwards: entry 0 formats note 12, entry 1 note 11, entry 11 note 1.
      FormatNoteName(12 - index, buffer, size, 0);
      return buffer;
    case NotesComboType: return kChordTypeNames[index];
    case NotesComboNotes: return kSpreadNames[index];
    case NotesComboRhythm: return kRhythmNames[index];
    default: return triplet && index == NoteLengthChoiceCount - 1 ? "1/24" : kLengthNames[index];
  }
}

// The caller's array needs room for 12 entries, the size of "Semitones". "Single Pitch" has no
// classes and gives 0.
int ChordPitchClasses(int type, int* classes) {
  if (type < 0 || type >= ChordTypeCount) return 0;
  int n = 0;
  for (const int8_t* c = kChordClasses[type]; *c >= 0; ++c) classes[n++] = *c;
  return n;
}

void ResetNotesToolbox() {
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  std::memset(NotesToolbox.down, 0, sizeof NotesToolbox.down);
  std::memset(NotesToolbox.pressed, 0, sizeof NotesToolbox.pressed);
  NotesToolbox.root = NotesToolbox.type = -1;
  // The stored settings may lie outside the lists, so each is brought into range before it serves
  // as an index.
  NotesToolbox.notesMode = ClampChoice(NoteType2Setting, SpreadCount - 1, SpreadCount - 1);
  NotesToolbox.rhythm = ClampChoice(NoteTypeSetting, RhythmCount - 1, 0);
  NotesToolbox.lengthIndex = ClampChoice(NoteLengthSetting, NoteLengthChoiceCount - 1, NoteLengthChoiceCount - 1);
}

void MarkChordKeys() {
  int low = 0, high = 0;
  GetNoteKeyRange(&low, &high, true);
  // Cleared before the test, so a missing root or type leaves no marks at all.
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  if (NotesToolbox.root < 0 || NotesToolbox.type < 0) return;
  const int rootClass = RootPitchClass(NotesToolbox.root);
  if (NotesToolbox.type == ChordSinglePitch) {
    // Lifts the single key off the bottom octave: three octaves with 73 rows, one with 25. With 25
    // rows from key 24, class 7 marks row 24 + 7 + 12 = 43.
    const int lift = NoteView.keysShown == 73 ? 36 : NoteView.keysShown == 25 ? 12 : 0;
    const int row = NoteView.lowestKey + rootClass + lift;
    if (row >= 0 && row < NotesToolboxRows) MarkedKeys[row] = 1;
    NotesToolbox.notesComboShown = 0;
  } else {
    bool inSet[12] = {};
    int classes[12];
    const int n = ChordPitchClasses(NotesToolbox.type, classes);
    // Classes wrap at the octave: Min 3rd (0, 3, 7) on root class 9 gives 9, 0 and 4.
    for (int i = 0; i < n; ++i) inSet[(rootClass + classes[i]) % 12] = true;
    int rowsInRange = 0;
    for (int row = low; row < high && row < NotesToolboxRows; ++row) {
      if (row < 0 || !ShownRow(row)) continue;
      ++rowsInRange;
      if (inSet[row % 12]) MarkedKeys[row] = 1;
    }
    // This counts the rows in range, marked or not; a range of one row hides the box.
    NotesToolbox.notesComboShown = static_cast<int16_t>(rowsInRange >= 2);
  }
  SyncNotesToolboxCombos();
}

// Works from pitch classes, so the octave of a key does not matter; the number of marks only
// separates "Octaves" from "Single Pitch".
void DetectMarkedChord() {
  int low = 0, high = 0;
  GetNoteKeyRange(&low, &high, true);
  bool classes[12] = {};
  int marked = 0, distinct = 0, only = -1;
  for (int row = low; row < high && row < NotesToolboxRows; ++row) {
    if (row < 0 || !MarkedKeys[row]) continue;
    ++marked;
    if (!classes[row % 12]) {
      classes[row % 12] = true;
      ++distinct;
      only = row % 12;
    }
  }
  // Two classes, or five and more, are not looked up, so the marks of a scale leave both choices
  // at -1.
  int root = -1, type = -1;
  if (distinct == 1) {
    root = only;
    type = marked > 1 ? ChordOctaves : ChordSinglePitch;
  } else if (distinct == 3) {
    // The 6 here and the 5 below are the lengths of the two chord lists and must change with them.
    type = MatchChord(classes, kThreeClassChords, 6, &root);
  } else if (distinct == 4) {
    type = MatchChord(classes, kFourClassChords, 5, &root);
  }
  if (type < 0) root = -1;
  // Turns the class into the entry of the downward root list: class 7 gives entry 5, class 0 gives
  // entry 0.
  NotesToolbox.root = static_cast<int16_t>(root < 0 ? -1 : (12 - root) % 12);
  NotesToolbox.type = static_cast<int16_t>(type);
  NotesToolbox.notesComboShown = static_cast<int16_t>(marked > 1 && NotesToolbox.active);
  SyncNotesToolboxCombos();
}

void NotesToolboxComboChosen(int combo, int index) {
  if (index < 0 || index >= NotesToolboxItemCount(combo)) return;
  switch (combo) {
    case NotesComboRoot:
    case NotesComboType:
      if (combo == NotesComboRoot) {
        NotesToolbox.root = static_cast<int16_t>(index);
      } else {
        NotesToolbox.type = static_cast<int16_t>(index);
        // A type chosen first gets root entry 0, so marks appear at once; a root chosen without a
        // type marks nothing yet.
        if (NotesToolbox.root < 0) NotesToolbox.root = 0;
      }
      if (NotesToolbox.root >= 0 && NotesToolbox.type >= 0) {
        MarkChordKeys();
        RedrawKeyboardWindow();
      }
      break;
    case NotesComboNotes:
      NotesToolbox.notesMode = static_cast<int16_t>(index);
      // Written back to the preference, from which ResetNotesToolbox takes it the next time.
      NoteType2Setting = NotesToolbox.notesMode;
      break;
    case NotesComboRhythm:
      NotesToolbox.rhythm = static_cast<int16_t>(index);
      NoteTypeSetting = NotesToolbox.rhythm;
      break;
    default:
      NotesToolbox.lengthIndex = static_cast<int16_t>(index);
      NoteLengthSetting = NotesToolbox.lengthIndex;
      break;
  }
  SyncNotesToolboxCombos();
}

void NotesToolboxApply(int merge) {
  if (!ToolboxTrackValid()) return;
  // The track is copied so that the unlock names the same track as the lock, even if the window's
  // track changes between them.
  const int16_t track = NoteWindowTrack;
  LockMixerForTrack(track);
  FillSelectionFromNotesToolbox(1, merge ? 1 : 0);
  UnlockMixerForTrack(track);
}

// A gesture lasts from the first press until no shown key is held: down tells what is held now,
// pressed what the gesture has touched. Playing 10, 14 and 17 on unmarked rows sets each to 2; the
// first two releases return early, the third drops the other marks, makes these 1, finds Maj 3rd
// on class 10 and fills the selection.
void NotesToolboxKey(int row, int down) {
  if (row < 0 || row >= NotesToolboxRows) return;
  NotesToolboxStateRecord& b = NotesToolbox;
  int gesture = 0;
  for (int r = 0; r < NotesToolboxRows; ++r)
    if (ShownRow(r) && b.pressed[r]) ++gesture;
  if (down) {
    b.down[row] = b.pressed[row] = 1;
    // A marked key goes off at the press and is not sounded; an unmarked one is previewed and gets
    // the passing value 2.
    if (MarkedKeys[row]) {
      MarkedKeys[row] = 0;
    } else {
      PreviewNote(row, 0, 0, -1);
      MarkedKeys[row] = 2;
    }
    if (gesture > 0) RedrawKeyboardWindow();
    return;
  }
  // A release without a press in this gesture is ignored, such as one after the state was reset
  // while the key was held.
  if (!b.pressed[row]) return;
  StopPreview();
  b.down[row] = 0;
  for (int r = 0; r < NotesToolboxRows; ++r)
    if (ShownRow(r) && b.down[r]) return;
  for (int r = NoteView.lowestKey; r < NoteView.lowestKey + NoteView.keysShown && r < NotesToolboxRows; ++r) {
    if (r < 0) continue;
    if (!b.pressed[r]) {
      // Only a gesture of several keys drops the other marks; after a single key they stay.
      if (gesture > 1) MarkedKeys[r] = 0;
      continue;
    }
    MarkedKeys[r] = MarkedKeys[r] == 2 ? 1 : 0;
    b.pressed[r] = 0;
  }
  DetectMarkedChord();
  bool anyMarked = false;
  for (int32_t mark : MarkedKeys) anyMarked = anyMarked || mark != 0;
  if (anyMarked && gesture > 1 && ToolboxTrackValid()) NotesToolboxApply(0);
  RedrawKeyboardWindow();
}

void EnterNotesToolbox() {
  ResetNotesToolbox();
  // Set before DetectMarkedChord, which shows the notes box only while the toolbox is active. The
  // reset must come first, as it would wipe the marks taken from the selection.
  NotesToolbox.active = 1;
  MarkSelectionKeys();
  DetectMarkedChord();
}

void LeaveNotesToolbox() {
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  std::memset(NotesToolbox.down, 0, sizeof NotesToolbox.down);
  std::memset(NotesToolbox.pressed, 0, sizeof NotesToolbox.pressed);
  NotesToolbox.active = 0;
}

namespace {
constexpr int KeyboardElement = 3;
struct PanelButton {
  int code, left, right;
  const char* label;
};
// The codes are what NotesToolboxButtonAt returns and what the drawing compares with the pressed
// button.
const PanelButton kPanelButtons[] = {{6, 504, 544, "Update"}, {7, 550, 590, "Merge"}};
}  // namespace

// Edges count as inside. Without a marked key in the rows no button is hit, matching the drawing,
// which then shows none.
int NotesToolboxButtonAt(int x, int y) {
  if (y < 4 || y > 22 || !AnyMarkedKeyInRows()) return -1;
  for (const PanelButton& b : kPanelButtons)
    if (x >= b.left && x <= b.right) return b.code;
  return -1;
}

void DrawNotesToolboxButtons(DrawSurface& s, int pressed) {
  if (!AnyMarkedKeyInRows()) {
    // Clears both buttons together, reaching one pixel beyond their right and bottom edges at 590
    // and 22.
    s.FillRect(UiRect{504, 4, 591, 23}, ElementBrushColour(KeyboardElement, ElementBrush::Background));
    return;
  }
  for (const PanelButton& b : kPanelButtons)
    DrawTextButton(s, UiRect{b.left, 4, b.right, 22}, pressed == b.code ? 1 : 0, 1, b.label, 1, KeyboardElement);
}
