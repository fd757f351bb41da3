// The Pattern Toolbox's fills and its life beside its pattern editor. A fill deletes every note of
// the selected bars and sets the grid steps the action chooses as row-36 notes, under the track's
// hold, as one undoable step; the random actions choose their steps with PickRandomSteps, which
// the Notes Toolbox shares.
#include "sequencer/pattern_toolbox.h"

#include <cstring>
#include <vector>

#include "app/menu_state.h"
#include "app/note_preview.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "mixer/note_settings.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "ui/buttons.h"
#include "ui/drawing.h"

// An action is the index of its name in this list, and the fill constants and
// PatternToolboxPercent depend on that order. One toolbox window exists at a time, tied to an
// editor slot by OpenPatternToolbox and shown, hidden or closed by SyncPatternToolbox. Pressing
// Apply only sets a flag; its release clears the flag and leads through ApplyPatternToolboxAction
// to FillPatternBars, which rewrites the selected bars and then has the views redrawn.
const char* const PatternToolboxActionNames[PatternToolboxActionCount] = {
    "All On", "All Off", "Invert", "On Beat", "Off Beat", "Random", "Random 75%", "Random 50%", "Random 25%"};

int16_t PatternToolboxAction = 0;
int16_t PatternToolboxOwner = -1;
int16_t PatternToolboxApplyPressed = 0;

namespace {

WindowHandle g_patternToolboxWindow = nullptr;

// "All On", entry 0, needs no constant: it is what the fill does when none of its exceptions
// applies.
constexpr int PatternFillAllOff = 1, PatternFillInvert = 2, PatternFillOnBeat = 3, PatternFillOffBeat = 4, PatternFillRandom = 5;
constexpr int PatternFillKey = 36;

}  // namespace

// "All Off", "Invert" and the beat actions also get 100 here; FillPatternBars drops their unwanted
// steps afterwards.
int PatternToolboxPercent(int action) {
  switch (action) {
    case PatternFillRandom: return 25 + RandomBelow(75);
    case 6: return 75;
    case 7: return 50;
    case 8: return 25;
    default: return 100;
  }
}

void PickRandomSteps(uint8_t* flags, int count, int percent, int n) {
  if (!flags || count <= 0) return;
  if (percent >= 100 || (n != 0 && n >= count)) {
    std::memset(flags, 1, static_cast<size_t>(count));
    return;
  }
  std::memset(flags, 0, static_cast<size_t>(count));
  // Halves round up: 10 steps at 25 percent give 2.5 + 0.5, so 3.
  if (n == 0) n = static_cast<int>(count * percent / 100.0 + 0.5);
  int set = 0;
  // The limit guarantees an end but not n set steps: for 16 steps it stops after 128 draws,
  // whatever has been reached.
  for (int draws = 0; set < n && draws < count * 8; ++draws) {
    const int k = RandomBelow(count);
    if (flags[k]) continue;
    flags[k] = 1;
    ++set;
  }
}

void FillPatternBars(int16_t track, int firstBar, int lastBar, int action) {
  if (track < 0 || track >= SongHead.TrackCount || firstBar < 0 || lastBar < firstBar) return;
  if (action < 0 || action >= PatternToolboxActionCount) return;
  const TrackRecord& r = Track(track);
  const int S = StepsPerBar(track);
  // A step count outside 1 to 32 falls back to S, which makes d 1. With S 192 and 16 steps, d is
  // 12; more steps than S would give 0, so d is raised to 1 before it divides.
  const int steps = r.Steps >= 1 && r.Steps <= 32 ? r.Steps : S;
  int d = S / steps;
  if (d < 1) d = 1;
  // Both ends are inclusive: with S 16, bars 1 to 2 run from 16 to 47. A range starting past
  // MaxNoteTime returns before the lock is taken.
  const int32_t c = static_cast<int32_t>(S) * firstBar;
  int32_t e = static_cast<int32_t>(S) * (lastBar + 1) - 1;
  if (c > MaxNoteTime) return;
  if (e > MaxNoteTime) e = MaxNoteTime;
  LockMixerForTrack(track);
  BeginUndoableChange(track, 134);
  // Which positions of the range held a note (of any row) before the fill.
  std::vector<uint8_t> had(static_cast<size_t>(e - c + 1), 0);
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  // Going backwards, a deletion does not disturb the indices still to be visited. The note block
  // is looked up again each time, so no pointer has to survive a deletion.
  for (int i = (notes ? Track(track).NoteCount : 0) - 1; i >= 0; --i) {
    const int32_t p = BlocksOfTrack(track).Notes[i].time;
    if (p < c || p > e) continue;
    had[static_cast<size_t>(p - c)] = 1;
    DeleteNoteEvent(track, i);
  }
  const int count = (e - c) / d + 1;
  std::vector<uint8_t> chosen(static_cast<size_t>(count), 0);
  PickRandomSteps(chosen.data(), count, PatternToolboxPercent(action), 0);
  for (int k = 0; k < count; ++k) {
    const int32_t p = c + static_cast<int32_t>(k) * d;
    if (!chosen[static_cast<size_t>(k)] || action == PatternFillAllOff) continue;
    // Invert leaves a step empty only if a note stood exactly on it; notes between steps were
    // deleted all the same.
    if (action == PatternFillInvert && had[static_cast<size_t>(p - c)]) continue;
    if (action == PatternFillOnBeat && k % 2 != 0) continue;
    if (action == PatternFillOffBeat && k % 2 == 0) continue;
    InsertNoteEvent(track, p, PatternFillKey, 1);
  }
  UpdateMainMenu();
  SelectTrack(track);
  // The lock covers the note changes and ends before the length update and the repaints.
  UnlockMixerForTrack(track);
  UpdateSequenceLength(track);
  RepaintSequenceCellAndNoteWindow(track);
  MarkSongModified();
  RedrawPatternEditors(track);
}

void ApplyPatternToolboxAction() {
  // The selection variables describe the active editor, so an owner that is not active must not
  // fill from them.
  if (!g_patternToolboxWindow || PatternToolboxOwner < 0 || PatternToolboxOwner != ActivePatternEditor) return;
  if (PatternSelFirst < 0) return;
  const int16_t track = PatternSlotTrack(PatternToolboxOwner);
  if (track < 0) return;
  FillPatternBars(track, PatternSelFirst, PatternSelLast, PatternToolboxAction);
}

void OpenPatternToolbox(int slot) {
  if (slot < 0 || slot >= PatternEditorSlots || !PatternEditorTable.window[slot]) return;
  if (g_patternToolboxWindow) ClosePatternToolbox();
  PatternToolboxApplyPressed = 0;
  g_patternToolboxWindow = CreatePatternToolboxWindow(slot);
  if (g_patternToolboxWindow) PatternToolboxOwner = static_cast<int16_t>(slot);
}

// The state is cleared before the window goes, so messages sent during its destruction already
// find no toolbox. The owner is copied first for the focus and the header repaint.
void ClosePatternToolbox() {
  const int owner = PatternToolboxOwner;
  WindowHandle window = g_patternToolboxWindow;
  g_patternToolboxWindow = nullptr;
  PatternToolboxOwner = -1;
  PatternToolboxApplyPressed = 0;
  if (window) {
    WindowHandle focus = owner >= 0 && owner < PatternEditorSlots && PatternEditorTable.window[owner]
                             ? PatternEditorTable.window[owner]
                             : MainWindow;
    DestroyPatternToolboxWindow(window, focus);
  }
  if (owner >= 0 && owner < PatternEditorSlots && PatternEditorTable.window[owner])
    RepaintPatternEditor(owner, PatternPaintHeader);
}

void SyncPatternToolbox(int slot) {
  if (!g_patternToolboxWindow) return;
  if (slot != PatternToolboxOwner) {
    ClosePatternToolbox();
    return;
  }
  ShowPatternToolboxWindow(g_patternToolboxWindow, ActivePatternEditor == slot && PatternSelFirst >= 0);
}

void PressPatternToolboxApply() {
  if (!g_patternToolboxWindow) return;
  PatternToolboxApplyPressed = 1;
  RepaintPatternToolboxButton(g_patternToolboxWindow);
}

// Without an earlier press nothing happens, so a stray release cannot start a fill. With apply 0
// the button just comes up.
void ReleasePatternToolboxApply(int apply) {
  if (!g_patternToolboxWindow || !PatternToolboxApplyPressed) return;
  PatternToolboxApplyPressed = 0;
  RepaintPatternToolboxButton(g_patternToolboxWindow);
  if (apply) ApplyPatternToolboxAction();
}

void ChoosePatternToolboxAction(int entry) {
  // This also discards the -1 a list returns when nothing is selected.
  if (entry >= 0 && entry < PatternToolboxActionCount) PatternToolboxAction = static_cast<int16_t>(entry);
}

void DrawPatternToolbox(DrawSurface& s, int width, int height, int erase) {
  if (erase) PaintWindowBackground(s, 0, 0, width, height, 13);
  DrawTextButton(s, UiRect{110, 6, 150, 23}, PatternToolboxApplyPressed ? 1 : 0, 1, "Apply", 1, 13);
}

// The area reaches one pixel beyond the button's coordinates on each side.
bool IsPatternToolboxApplyAt(int x, int y) { return x >= 109 && x <= 151 && y >= 5 && y <= 24; }

WindowHandle PatternToolboxWindow() { return g_patternToolboxWindow; }
