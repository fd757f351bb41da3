// The pattern editors' table, layout, mouse edits and header buttons. Each editor shows 16 bars
// of one track from a first bar that is a multiple of 16; a press on a step sets or clears the
// track's row-36 note there and a drag goes on doing the same, a press in the label column
// selects bars (one editor at a time holds a selection), and the header buttons clear, audition,
// shift and page the pattern. Note changes happen under the track's hold; an undo snapshot is
// taken at the press and committed when the track is reselected at the release.
#include "sequencer/pattern_editor.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/edit_menu.h"
#include "app/menu_state.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "browser/track_length.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_input.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_host.h"
#include "samples/effect_state.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_rows.h"
#include "songview/track_texts.h"
#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

// Keeps up to PatternEditorSlots editors and turns mouse input and menu commands into changes of a
// track's notes. A press reaches PatternEditorMouse, which sets a step, starts a bar selection or
// remembers a header button; moves continue the drag, and PatternEditorRelease runs the button or
// finishes the step edit. The range commands start from ActiveRange, change notes under the mixer
// lock and end in FinishPatternEdit, which unlocks and repaints. A slot counts as open while its
// window entry is not null, so that entry is set after creation and cleared before destruction.
PatternEditorTableRecord PatternEditorTable = {};
int16_t ActivePatternEditor = -1;
// Both ends are included and count bars of the sequence, not rows of the page; -1 in the first
// means no selection.
int16_t PatternSelFirst = -1, PatternSelLast = -1;
// The code of the header or page button held down, as PatternControlAtPoint returns it; -1 for
// none.
int16_t PatternPressedCode = -1;
// What a drag does: 0 clears steps, 1 sets steps, 2 selects bars, -1 nothing. The press decides it
// and the moves only follow it.
int16_t PatternDragState = -1;
// The slot the press began in. Moves reported for another slot are ignored.
int16_t PatternPressSlot = -1;
// Whether this track was being auditioned when the button went down. Button 6 acts at the release
// and starts nothing if this is set, so pressing it during an audition does not start another.
int16_t PatternAuditionAtPress = 0;

namespace {

constexpr int PatternElement = 13;  // colour element of the editors
constexpr int PatternRowKey = 36;
constexpr int PatternRowHeight = 14;
// It stays fixed while the other end follows the mouse, so a drag can cross it and grow the other
// way.
int16_t g_selectAnchor = -1;        // the bar a selection drag started on

// The range test comes first, so callers may pass ActivePatternEditor or PatternPressSlot while
// these are -1.
bool PeSlotOpen(int slot) {
  return slot >= 0 && slot < PatternEditorSlots && PatternEditorTable.window[slot] != nullptr;
}
bool PeTrackValid(int track) { return track >= 0 && track < SongHead.TrackCount; }
NoteEvent* PeNotes(int t) { return BlocksOfTrack(t).Notes; }
// A track without a note block counts as having none, so the loops over notes never touch a null
// pointer.
int PeNoteCount(int t) { return PeNotes(t) ? static_cast<int>(Track(t).NoteCount) : 0; }
// The fallback of 32 keeps the result above zero, which the divisions by it rely on.
int PeStepsPerBar(int t) { return StepsPerBar(t) > 0 ? StepsPerBar(t) : 32; }
bool PeTakesNotesKind02(int t) { return IsNoteTrack(t) && Track(t).Kind <= 2; }

// The index of the track's row-36 note at a position, -1 none.
int PeStepNote(int t, int32_t p) {
  // Positions outside the range of a note cannot hold one, so they are answered before the search.
  if (p < 0 || p > MaxNoteTime) return -1;
  int first = 0, stop = 0;
  FindNoteRange(t, p, p, &first, &stop);
  // The stop index is excluded. Notes of other keys can share the position, so each candidate's
  // key is tested.
  for (int i = first; i < stop; ++i)
    if (PeNotes(t)[i].key == PatternRowKey && PeNotes(t)[i].time == p) return i;
  return -1;
}

// The last bar whose steps fit in the 16-bit note positions.
int PeLastBar(int t) { return MaxNoteTime / PeStepsPerBar(t); }

// Needed after edits that append notes or wrap them round, as later searches work on ranges of
// positions. With times 0, 8, 16 and an appended 4, the 16 and the 8 move up one place and the 4
// lands at index 1.
void PeSortNotes(int t) {
  NoteEvent* notes = PeNotes(t);
  const int n = PeNoteCount(t);
  // An insertion sort keeps notes of one position in the order they stood.
  for (int i = 1; i < n; ++i) {
    // Copied out first, because the shifting below overwrites this entry.
    const NoteEvent v = notes[i];
    int k = i - 1;
    while (k >= 0 && notes[k].time > v.time) {
      notes[k + 1] = notes[k];
      --k;
    }
    notes[k + 1] = v;
  }
}

// The callers show this before they lock the mixer and then return without moving a note, so the
// lock is not held while the message waits for an answer.
void PeRefuseMove(WindowHandle owner) {
  ShowAppMessage(owner, "The notes cannot be moved past the end of the sequence.", ProductName,
                 MessageOk | MessageIconExclamation);
}

// The selection of the active editor as note positions: [s, e], S per bar.
struct PeRange {
  int16_t track;
  int slot;
  int S;
  // Both positions are included. With 16 steps per bar and bars 2 to 3 selected, s is 32 and e is
  // 63, so the span is e - s + 1 = 32.
  int32_t s, e;
  int b1, b2;
};

// On false the range is left unfilled and the command must return. A true result guarantees an
// open slot, a valid track and a selection.
bool ActiveRange(PeRange* r) {
  const int slot = ActivePatternEditor;
  if (!PeSlotOpen(slot) || PatternSelFirst < 0) return false;
  const int16_t t = PatternEditorTable.track[slot];
  if (!PeTrackValid(t)) return false;
  r->track = t;
  r->slot = slot;
  r->S = PeStepsPerBar(t);
  r->b1 = PatternSelFirst;
  r->b2 = PatternSelLast;
  r->s = static_cast<int32_t>(r->S) * r->b1;
  r->e = static_cast<int32_t>(r->S) * (r->b2 + 1) - 1;
  return true;
}

// Whether moving the notes at or after a position by some steps keeps them in 16-bit positions.
bool PeNotesFit(int t, int32_t from, int32_t by) {
  // The sum is made in 32 bits and tested before anything is stored, as a 16-bit time would wrap
  // round to an early position.
  for (int i = 0; i < PeNoteCount(t); ++i)
    if (PeNotes(t)[i].time >= from && PeNotes(t)[i].time + by > MaxNoteTime) return false;
  return true;
}

// Call PeNotesFit first, since the cast here would wrap silently. All notes from the position on
// move by the same amount, so for a move to later positions their order holds.
void PeMoveFrom(int t, int32_t from, int32_t by) {
  for (int i = 0; i < PeNoteCount(t); ++i)
    if (PeNotes(t)[i].time >= from) PeNotes(t)[i].time = static_cast<uint16_t>(PeNotes(t)[i].time + by);
}

// Runs from the last index down, so that a removal does not disturb the indexes still to be
// visited. The caller holds the mixer lock.
void PeDeleteIn(int t, int32_t s, int32_t e) {
  for (int i = PeNoteCount(t) - 1; i >= 0; --i)
    if (PeNotes(t)[i].time >= s && PeNotes(t)[i].time <= e) DeleteNoteEvent(t, i);
}

// The end of every command that changed the notes (the track held since its start).
void FinishPatternEdit(int16_t t) {
  // Reselecting happens while the caller's lock is still held; the repaints follow once it is
  // released.
  SelectTrack(t);
  // Releases the lock the caller took. A command that ends here must not unlock again.
  UnlockMixerForTrack(t);
  UpdateSequenceLength(t);
  RepaintSequenceCellAndNoteWindow(t);
  MarkSongModified();
  RedrawPatternEditors(t);
}

void RepaintLabels(int slot) {
  if (PeSlotOpen(slot)) RepaintPatternEditor(slot, PatternPaintLabels);
}

// Makes a slot the one active editor and replaces the selection. The globals change before the
// former editor's labels are painted, because the painting reads them and would otherwise draw the
// old bars as still selected.
void ActivateWithBars(int slot, int first, int last) {
  const int former = ActivePatternEditor;
  ActivePatternEditor = static_cast<int16_t>(slot);
  PatternSelFirst = static_cast<int16_t>(first);
  PatternSelLast = static_cast<int16_t>(last);
  if (former != slot) RepaintLabels(former);
  RepaintLabels(slot);
}

bool NoteSettingsOpenFor(int16_t t) {
  return MixerWindowHandle(5) != nullptr && MixerWindowTrack(5) == t;
}

// The page is closed only if it shows this track; one opened for another track stays.
void CloseTrackPage(int slot, int16_t t) {
  if (MixerWindowHandle(slot) && MixerWindowTrack(slot) == t) CloseMixerWindow(slot);
}

// Opens the note-settings window on a note of the track (the notes page), or moves it there.
void ShowNoteInSettings(int16_t t, int index) {
  // The track, page and note are set before the window is opened or redrawn. An index of -1
  // chooses page 1 and leaves SelectedNote alone.
  NoteSettingsTrack = t;
  NoteSettingsPage = static_cast<int16_t>(index >= 0 ? 0 : 1);
  if (index >= 0) SelectedNote = static_cast<int16_t>(index);
  if (NoteSettingsOpenFor(t)) RedrawMixerSlot(5);
  else OpenMixerWindow(5, t);
  // The step of the note shown has its own colour, so the highlight moves with it.
  RedrawPatternEditors(t);
}

// The bar of the label column under y: a gap next to a selected bar counts for that bar.
int LabelBarAtY(int slot, int y) {
  // Rows are 14 high but start 20 or 28 apart, which leaves gaps. Row 0 covers y 32 to 45 and row
  // 1 starts at 52, so y 48 belongs to row 0 if its bar is selected, otherwise to row 1 if that
  // one is, otherwise to none.
  const int first = PatternEditorTable.firstBar[slot];
  int row = PatternRowAtY(y);
  if (row >= 0) return first + row;
  for (int r = 0; r < PatternRowsShown; ++r) {
    // The last row has no successor, so its gap ends 20 below its top.
    const int top = PatternRowTop(r), next = r + 1 < PatternRowsShown ? PatternRowTop(r + 1) : top + 20;
    if (y < top + PatternRowHeight || y >= next) continue;
    const bool active = ActivePatternEditor == slot && PatternSelFirst >= 0;
    const int above = first + r, below = first + r + 1;
    if (active && above >= PatternSelFirst && above <= PatternSelLast) return above;
    if (active && r + 1 < PatternRowsShown && below >= PatternSelFirst && below <= PatternSelLast) return below;
    return -1;
  }
  return -1;
}

// A step of the grid set (add) or cleared under the track's holds.
void EditStep(int slot, int x, int y, int drag) {
  // Handles both the press and the moves that follow it. The press chooses clearing or setting by
  // what the step holds; reselecting the track and marking the song modified wait for
  // PatternEditorRelease, so a drag over many steps does them once.
  const int16_t t = PatternEditorTable.track[slot];
  int row = -1;
  const int step = PatternStepAtPoint(slot, x, y, &row);
  if (step < 0 || row < 0) return;
  const int bar = PatternEditorTable.firstBar[slot] + row;
  const int32_t p = PatternStepPosition(t, bar, step);
  // The last page can show rows beyond the last position a note can have.
  if (p < 0 || p > MaxNoteTime) return;
  const int index = PeStepNote(t, p);
  const bool settingsOpen = NoteSettingsOpenFor(t);
  if (drag) {
    // Steps already in the wanted state are left alone. A drag that clears skips empty steps and
    // one that sets skips filled ones, so several moves within one cell do not toggle it.
    if (PatternDragState == 0 && index < 0) return;
    if (PatternDragState == 1 && (index >= 0 || settingsOpen)) return;
    if (PatternDragState != 0 && PatternDragState != 1) return;
  } else if (index >= 0 && settingsOpen) {
    NoteSettingsPage = 0;
    SelectedNote = static_cast<int16_t>(index);
    RedrawMixerSlot(5);
    RedrawPatternEditors(t);
    return;
  } else if (index < 0 && settingsOpen) {
    return;
  }
  const bool sample = IsSampleTrack(t);
  // The mixer lock comes first and, for sample tracks, the file thread's second; they are released
  // in the opposite order. Keep this order when adding code here.
  LockMixerForTrack(t);
  if (sample) LockFileThreadForTrack(t);
  if (index >= 0) {
    // The last argument chooses the action: 0 takes the note away, 1 adds it.
    InsertNoteEvent(t, p, PatternRowKey, 0);
    if (!drag) PatternDragState = 0;
  } else {
    InsertNoteEvent(t, p, PatternRowKey, 1);
    if (!drag) PatternDragState = 1;
  }
  if (sample) UnlockFileThreadForTrack(t);
  UnlockMixerForTrack(t);
  RedrawPatternEditors(t);
  UpdateSequenceLength(t);
  RepaintSequenceCellAndNoteWindow(t);
}

// A press selects one bar and sets the anchor; a drag stretches the selection between the anchor
// and the bar under the mouse.
void SelectLabelBar(int slot, int y, int drag) {
  const int bar = LabelBarAtY(slot, y);
  if (drag) {
    if (PatternDragState != 2 || bar < 0 || g_selectAnchor < 0 || ActivePatternEditor != slot) return;
    // The ends are sorted, so the drag works both ways: from anchor 5, bar 3 gives 3 to 5 and bar
    // 7 gives 5 to 7.
    const int first = bar < g_selectAnchor ? bar : g_selectAnchor;
    const int last = bar < g_selectAnchor ? g_selectAnchor : bar;
    // Most moves stay within one bar, so an unchanged selection is not painted again.
    if (first == PatternSelFirst && last == PatternSelLast) return;
    PatternSelFirst = static_cast<int16_t>(first);
    PatternSelLast = static_cast<int16_t>(last);
    RepaintLabels(slot);
    return;
  }
  if (bar < 0) return;
  // A press inside the selection drops it. The drag state is not set to 2, so moving on does not
  // start a new one.
  if (ActivePatternEditor == slot && PatternSelFirst >= 0 && bar >= PatternSelFirst && bar <= PatternSelLast) {
    DeactivatePatternEditor();
    return;
  }
  ActivateWithBars(slot, bar, bar);
  g_selectAnchor = static_cast<int16_t>(bar);
  PatternDragState = 2;
}

void PressToolboxButton(int slot) {
  // Ownership is read before the toolbox is closed, because it tells whether this press opens the
  // toolbox or only closes it.
  const bool owned = PatternToolboxOwner == slot && PatternToolboxWindow() != nullptr;
  ClosePatternToolbox();
  if (!owned) {
    if (ActivePatternEditor != slot) {
      const int16_t t = PatternEditorTable.track[slot];
      const int length = Track(t).LengthInBars > 0 ? Track(t).LengthInBars : 1;
      // A toolbox opened on an inactive editor needs bars to work on. A sequence of 4 bars is
      // selected whole, 0 to 3; one of 16 or more gets bar 0 only.
      ActivateWithBars(slot, 0, length < 16 ? length - 1 : 0);
    }
    OpenPatternToolbox(slot);
  } else if (ActivePatternEditor == slot) {
    DeactivatePatternEditor();
  }
}

void TurnPatternPage(int slot, int by) {
  const int16_t t = PatternEditorTable.track[slot];
  int first = PatternEditorTable.firstBar[slot] + by * PatternRowsShown;
  // Turning stops at bar 0 and at the last bar whose steps still have valid positions, not at the
  // track's length, so notes can be set on pages after the present end.
  if (first < 0 || first > PeLastBar(t)) return;
  PatternEditorTable.firstBar[slot] = static_cast<int16_t>(first);
  // The selected bars may lie on the page just left, so the selection goes with it.
  if (ActivePatternEditor == slot) DeactivatePatternEditor();
  RepaintPatternEditor(slot, PatternPaintAll);
}

// Runs a header or page button once the release has confirmed it. Pages and toolboxes that do not
// belong to the chosen button are closed first, then the command runs, and the buttons are painted
// in their new state.
void ActOnHeaderControl(int slot, int code) {
  const int16_t t = PatternEditorTable.track[slot];
  // Play (6) leaves both mixer pages open, while Note (7) and the button with code 4 each keep
  // just their own.
  if (code != 6 && code != 7) CloseTrackPage(5, t);
  if (code != 4 && code != 6) CloseTrackPage(4, t);
  // If another editor owns the open toolbox, the click only closes it.
  if (PatternToolboxWindow() && PatternToolboxOwner != slot) {
    ClosePatternToolbox();
    return;
  }
  // Button 5 is left out because PressToolboxButton must still see whether the toolbox was open.
  if (code != 5) ClosePatternToolbox();
  switch (code) {
    case 1:
      ClearTrackSequence(t);
      UpdateSequenceLength(t);
      RedrawPatternEditors(t);
      RepaintSequenceCellAndNoteWindow(t);
      MarkSongModified();
      break;
    case 6:
      // While the song plays, and not merely an audition, this button solos the track.
      // DrawPatternHeader uses the same condition to label it, so the two must change together.
      if (!IsPlaying.load() || AuditionState == 1) {
        if (!PatternAuditionAtPress) {
          // The end bar is one past the last selected, so bars 4 to 5 are passed as 4 and 6.
          // Without a selection, playing runs from the page's first bar to the track's length.
          if (ActivePatternEditor == slot && PatternSelFirst >= 0)
            StartTrackAudition(t, PatternSelFirst, PatternSelLast + 1, 1);
          else
            StartTrackAudition(t, PatternEditorTable.firstBar[slot], Track(t).LengthInBars, 0);
        }
      } else {
        ToggleTrackSolo(t);
      }
      break;
    case 4:
      OpenMixerWindow(4, t);
      break;
    case 7: {
      int first = 0, stop = 0;
      // Finds the first note at or after the top of the page. If there is none, -1 opens the
      // settings on their other page.
      FindNoteRange(t, PatternEditorTable.firstBar[slot] * PeStepsPerBar(t), MaxNoteTime, &first, &stop);
      ShowNoteInSettings(t, first < stop ? first : -1);
      break;
    }
    case 5: PressToolboxButton(slot); break;
    case 10: ShiftPatternSteps(0, t); break;
    case 11: ShiftPatternSteps(1, t); break;
    case 8: TurnPatternPage(slot, -1); break;
    case 9: TurnPatternPage(slot, 1); break;
    default: break;
  }
  // The slot is tested again, since a command can have closed windows in the meantime.
  if (PeSlotOpen(slot)) RepaintPatternEditor(slot, PatternPaintHeader | PatternPaintPages);
  SyncPatternToolbox(slot);
}

}  // namespace

// ---- Layout ------------------------------------------------------------------------------------

int PatternRowTop(int row) { return 32 + 20 * row + 8 * (row / 4); }

// The gaps between rows give -1. Row 5 starts at 32 + 100 + 8 = 140, so it covers y 140 to 153.
int PatternRowAtY(int y) {
  for (int r = 0; r < PatternRowsShown; ++r) {
    const int top = PatternRowTop(r);
    if (y >= top && y < top + PatternRowHeight) return r;
  }
  return -1;
}

// Turns the track's step setting into a grid. Drawing, hit testing and step positions all use the
// result, so a cell clicked is the cell drawn.
PatternColumns PatternColumnsOf(int track) {
  PatternColumns c{32, 32, 5, false};
  if (!PeTrackValid(track)) return c;
  const int n = Track(track).Steps;
  // Without a usable step setting, the grid falls back to one column for each position in the bar.
  if (n < 1 || n > 32) {
    c.steps = c.count = PeStepsPerBar(track);
    c.width = PatternGridWidth / 33;
    return c;
  }
  c.steps = n;
  // Fine grids put two steps in a column, one above the other. 32 steps make 16 columns of 12
  // pixels and 24 steps make 12 columns of 16, both 192 wide.
  if (n == 24 || n == 32) {
    c.count = n / 2;
    c.width = 384 / n;
    c.halves = true;
  } else {
    c.count = n;
    c.width = PatternGridWidth / n;
  }
  return c;
}

// Scales a step of the grid to the track's own positions. With 32 positions per bar, step 3 of 16
// in bar 2 is 64 + 3 * 32 / 16 = 70. The product comes before the division: step 3 of 5 gives 96 /
// 5 = 19, where dividing first would give 18.
int32_t PatternStepPosition(int track, int bar, int step) {
  const int S = PeStepsPerBar(track);
  const PatternColumns c = PatternColumnsOf(track);
  return static_cast<int32_t>(bar) * S + static_cast<int32_t>(step) * S / c.steps;
}

// Returns the step and stores the row of the page, not the bar. A point beside the cells or in a
// gap between rows gives -1.
int PatternStepAtPoint(int slot, int x, int y, int* row) {
  *row = -1;
  if (!PeSlotOpen(slot)) return -1;
  const int16_t t = PatternEditorTable.track[slot];
  const PatternColumns c = PatternColumnsOf(t);
  if (x < PatternGridLeft || x >= PatternGridLeft + c.count * c.width) return -1;
  const int r = PatternRowAtY(y);
  if (r < 0) return -1;
  *row = r;
  if (c.halves) {
    const int column = (x - PatternGridLeft) * (c.steps / 2) / PatternGridWidth;
    // The upper half of a cell is the even step and the lower half, from 7 pixels down, the odd
    // one: column 3 gives step 6 or 7.
    return column * 2 + (y >= PatternRowTop(r) + 7 ? 1 : 0);
  }
  return (x - PatternGridLeft) / c.width;
}

// Gives the code of the button under a point. The rectangles repeat those in DrawPatternHeader and
// DrawPatternPages, so a button that moves must be changed in both places.
int PatternControlAtPoint(int slot, int x, int y) {
  if (!PeSlotOpen(slot)) return -1;
  const int16_t t = PatternEditorTable.track[slot];
  if (!PeTrackValid(t)) return -1;
  const TrackRecord& r = Track(t);
  if (y >= 376 && y <= 392) {
    // The back button exists only when an earlier page does.
    if (x >= 178 && x <= 194 && PatternEditorTable.firstBar[slot] > 0) return 8;
    if (x >= 200 && x <= 216) return 9;
    return -1;
  }
  if (y < 3 || y > 20) return -1;
  const bool kinds02 = PeTakesNotesKind02(t);
  if (x >= 4 && x <= 29) return 1;
  if (kinds02) {
    if (x >= 32 && x <= 57) return 6;
    if (x >= 70 && x <= 95 && IsSampleTrack(t)) return 4;
    if (x >= 98 && x <= 123) return 7;
    if (x >= 126 && x <= 151) return 5;
  } else if (r.Kind == 3 || r.Kind == 6) {
    if (x >= 34 && x <= 59) return 5;
  }
  if (r.Kind != 3) {
    if (x >= 164 && x <= 189) return 10;
    if (x >= 192 && x <= 217) return 11;
  }
  return -1;
}

// ---- Life and queries --------------------------------------------------------------------------

void OpenPatternEditor(int track) {
  if (!PeTrackValid(track)) return;
  // Opening a track that already has an editor closes it, so the same command works as a switch.
  for (int slot = 0; slot < PatternEditorSlots; ++slot)
    if (PeSlotOpen(slot) && PatternEditorTable.track[slot] == track) {
      ClosePatternEditors(static_cast<int16_t>(track));
      return;
    }
  int slot = 0;
  while (slot < PatternEditorSlots && PatternEditorTable.window[slot]) ++slot;
  // With all slots taken, the request is dropped.
  if (slot == PatternEditorSlots) return;
  PatternEditorTable.track[slot] = static_cast<int16_t>(track);
  PatternEditorTable.firstBar[slot] = 0;
  PatternEditorTable.rows[slot] = PatternRowsShown;
  PatternEditorTable.modeCombo[slot] = nullptr;
  SyncPatternToolbox(slot);
  WindowPosition& at = PatternEditorPos[slot];
  int x = at.x, y = at.y;
  // A position of -1, -1 stands for a slot not placed yet. Slots are then staggered by 24 pixels,
  // so slot 2 starts at 100, 148.
  if (x == -1 && y == -1) {
    x = 100;
    y = 100 + 24 * slot;
  }
  ClampWindowToScreen(&x, &y, 230, 420, 1);
  at = WindowPosition{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  TrackRecord& r = Track(track);
  if (r.Kind == 3 && r.PatternPositionMode > 4) r.PatternPositionMode = 0;
  PatternDragState = -1;
  WindowHandle window = CreatePatternEditorWindow(slot, x, y);
  // On failure the window entry is still null, so the slot counts as free and the next opening can
  // take it.
  if (!window) return;
  // Stored before the caption and the repaints, because those skip slots without a window.
  PatternEditorTable.window[slot] = window;
  SetPatternEditorCaption(static_cast<int16_t>(track));
  RepaintSequenceCellAndNoteWindow(static_cast<int16_t>(track));
  if (SelectionFirstBar >= 0) ScrollPatternEditorsToBar(SelectionFirstBar, static_cast<int16_t>(track));
  RepaintPatternEditor(slot, PatternPaintAll);
  UpdateMainMenu();
}

// A track of -1 closes all the editors. Each slot gives up its toolbox, pages, selection and press
// before its window goes.
void ClosePatternEditors(int16_t track) {
  if (MixerWindowHandle(5) && (track == -1 || MixerWindowTrack(5) == track)) CloseMixerWindow(5);
  bool closed = false;
  for (int slot = 0; slot < PatternEditorSlots; ++slot) {
    if (!PeSlotOpen(slot)) continue;
    const int16_t t = PatternEditorTable.track[slot];
    if (track != -1 && t != track) continue;
    closed = true;
    if (PatternToolboxOwner == slot || PatternToolboxOwner < 0) ClosePatternToolbox();
    CloseTrackPage(4, t);
    CloseTrackPage(6, t);
    StopPreview();
    WindowHandle window = PatternEditorTable.window[slot];
    // The slot is emptied before the window is destroyed, so anything that runs during the
    // destruction finds it closed.
    PatternEditorTable.window[slot] = nullptr;
    PatternEditorTable.modeCombo[slot] = nullptr;
    PatternEditorTable.track[slot] = -1;
    // The selection is cleared directly here, without the label repaint and toolbox update that
    // DeactivatePatternEditor does for an editor that stays open.
    if (ActivePatternEditor == slot) {
      ActivePatternEditor = -1;
      PatternSelFirst = PatternSelLast = -1;
    }
    // A press still held in this window is forgotten, so it cannot carry over to an editor opened
    // later in the same slot.
    if (PatternPressSlot == slot) {
      PatternPressSlot = -1;
      PatternDragState = -1;
      PatternPressedCode = -1;
    }
    DestroyPatternEditorWindow(window);
    RepaintSequenceCellAndNoteWindow(t);
  }
  // Callers close the windows of many tracks in turn: the menu changes only when an editor went.
  if (closed) UpdateMainMenu();
}

void FormatPatternEditorCaption(int16_t track, char* out, int size) {
  out[0] = 0;
  if (!PeTrackValid(track) || size <= 0) return;
  const TrackRecord& r = Track(track);
  char name[TrackLabelSize];
  if (r.Kind == 3) GetTrackStripLabel(track, name);
  else GetTrackDisplayName(track, name, 0);
  std::snprintf(out, static_cast<size_t>(size), "%d - %s", track + 1, name);
  // snprintf ends the text within the given size, so n stays below it and the tails added below
  // have room for at least the terminator.
  const size_t n = std::strlen(out);
  if (r.Kind == 6) {
    const char* tail = r.SubKind == 126 ? " note cutoff" : r.SubKind ? " level cutoff" : " always on";
    std::snprintf(out + n, static_cast<size_t>(size) - n, "%s", tail);
  } else if (r.Quantise != 0) {
    char length[64];
    NoteLengthText(track, r.Quantise, length, 0);
    std::snprintf(out + n, static_cast<size_t>(size) - n, " - %s quantise", length);
  }
}

void SetPatternEditorCaption(int16_t track) {
  for (int slot = 0; slot < PatternEditorSlots; ++slot) {
    if (!PeSlotOpen(slot) || PatternEditorTable.track[slot] != track) continue;
    char caption[TrackLabelSize + 64];
    FormatPatternEditorCaption(track, caption, sizeof caption);
    SetPatternEditorWindowCaption(PatternEditorTable.window[slot], caption);
  }
}

void RedrawPatternEditors(int16_t track) {
  for (int slot = 0; slot < PatternEditorSlots; ++slot) {
    if (!PeSlotOpen(slot) || (track != -1 && PatternEditorTable.track[slot] != track)) continue;
    // A single track's change touches only the rows; -1 repaints the whole editors.
    RepaintPatternEditor(slot, track == -1 ? PatternPaintAll : PatternPaintRows);
  }
  // An effect track in the note window can be limited to the steps where its owner has notes, so a
  // change of the owner's notes alters what that window shows.
  if (PeTrackValid(track) && NoteWindowTrack >= 0 && NoteWindowTrack != track && IsEffectTrack(NoteWindowTrack) &&
      FindOwnerTrack(NoteWindowTrack) == track && NoteView.noteStepsOnly)
    RefreshNoteWindow();
}

void RepaintSequenceCellAndNoteWindow(int16_t track) {
  if (!PeTrackValid(track)) return;
  {
    // The block ends the surface's life before the note window is refreshed.
    MainSurface s;
    if (s) DrawTrackSequenceCell(*s, track);
  }
  if (NoteWindowTrack >= 0 && IsEffectTrack(NoteWindowTrack) && FindOwnerTrack(NoteWindowTrack) == track &&
      NoteView.noteStepsOnly)
    RefreshNoteWindow();
}

void ScrollPatternEditorsToBar(int bar, int16_t track) {
  // The selection is dropped even if no editor turns out to need scrolling.
  DeactivatePatternEditor();
  for (int slot = 0; slot < PatternEditorSlots; ++slot) {
    if (!PeSlotOpen(slot)) continue;
    const int16_t t = PatternEditorTable.track[slot];
    if ((track != -1 && t != track) || !PeTrackValid(t) || Track(t).Kind > 2) continue;
    int sequenceBar = SequenceBarAtSongBar(t, bar);
    // A song bar for which the track gives no sequence bar shows the first page.
    if (sequenceBar < 0) sequenceBar = 0;
    // Rounds down to the start of a page: with 16 rows, bar 37 shows the page from bar 32.
    const int first = sequenceBar / PatternRowsShown * PatternRowsShown;
    if (first == PatternEditorTable.firstBar[slot]) continue;
    PatternEditorTable.firstBar[slot] = static_cast<int16_t>(first);
    RepaintPatternEditor(slot, PatternPaintAll);
  }
}

void ShowMixerNoteInEditors() {
  const int16_t t = NoteSettingsTrack;
  for (int slot = 0; slot < PatternEditorSlots; ++slot) {
    if (!PeSlotOpen(slot)) continue;
    if (PatternEditorTable.track[slot] == t && NoteSettingsPage == 0 && PeTrackValid(t) && SelectedNote >= 0 &&
        SelectedNote < PeNoteCount(t)) {
      const int S = PeStepsPerBar(t);
      // Goes from the note's time straight to its page. With 16 steps per bar a page has 256
      // positions, so time 600 is on page 2, which starts at bar 32.
      const int first = PeNotes(t)[SelectedNote].time / (S * PatternRowsShown) * PatternRowsShown;
      if (first != PatternEditorTable.firstBar[slot]) {
        PatternEditorTable.firstBar[slot] = static_cast<int16_t>(first);
        if (ActivePatternEditor == slot) DeactivatePatternEditor();
        // Only labels and page buttons are painted here, as the rows follow below in any case.
        RepaintPatternEditor(slot, PatternPaintLabels | PatternPaintPages);
      }
    }
    // Done for editors of other tracks too, so that a highlight left from the note shown before
    // disappears.
    RepaintPatternEditor(slot, PatternPaintRows | PatternPaintHeader);
  }
}

void FollowAuditionPosition(int bar) {
  if (AuditionState != 1 || AuditionTrack < 0) return;
  if (AuditionTrack == NoteWindowTrack) {
    ShowBarInNoteWindow(bar, 0);
    return;
  }
  for (int slot = 0; slot < PatternEditorSlots; ++slot) {
    if (!PeSlotOpen(slot) || PatternEditorTable.track[slot] != AuditionTrack) continue;
    const int first = PatternEditorTable.firstBar[slot];
    // Pages turn only forwards, one per call, once the position has left the page. A position
    // before the page leaves it where the user put it.
    if (bar < first + PatternRowsShown) continue;
    PatternEditorTable.firstBar[slot] = static_cast<int16_t>(first + PatternRowsShown);
    if (ActivePatternEditor == slot) DeactivatePatternEditor();
    RepaintPatternEditor(slot, PatternPaintAll);
  }
}

// Tells which tracks the stepping command may stop at. Kind 3 depends on its pattern source; the
// others need a single pitch and a step setting from 1 to 32.
bool IsPatternCapableTrack(int track) {
  if (!PeTrackValid(track) || !IsTrackUsed(track)) return false;
  const TrackRecord& r = Track(track);
  if (r.Kind == 3) return r.PatternSource == 1;
  if (!IsNoteTrack(track) && r.Kind != 6) return false;
  return r.OnePitch && r.Steps >= 1 && r.Steps <= 32;
}

void StepPatternEditor(int forward, WindowHandle window) {
  int open = 0, only = -1;
  for (int slot = 0; slot < PatternEditorSlots; ++slot)
    if (PeSlotOpen(slot)) {
      ++open;
      only = slot;
    }
  if (open == 0) return;
  const int by = forward ? 1 : -1;
  // With one editor open, stepping moves it to the next suitable track; with several, it moves the
  // focus among them.
  if (open == 1) {
    const int16_t from = PatternEditorTable.track[only];
    const int count = SongHead.TrackCount;
    int t = from;
    for (int tries = 0; tries < count; ++tries) {
      // Adding the count keeps the remainder from going negative: from track 0 of 8, stepping back
      // gives 7.
      t = (t + by + count) % count;
      // Coming round to the starting track means no other is suitable, and the editor stays open
      // as it is.
      if (t == from) return;
      if (IsPatternCapableTrack(t)) {
        ClosePatternEditors(from);
        OpenPatternEditor(t);
        return;
      }
    }
    return;
  }
  int slot = PatternEditorSlot(window);
  // For a window that is not an editor, the start is chosen so that the first step lands on slot 0
  // going forwards and on the last slot going back.
  if (slot < 0) slot = forward ? PatternEditorSlots - 1 : 0;
  for (int k = 1; k <= PatternEditorSlots; ++k) {
    const int next = (slot + by * k + 2 * PatternEditorSlots) % PatternEditorSlots;
    if (PeSlotOpen(next)) {
      FocusPatternEditor(next);
      return;
    }
  }
}

WindowHandle FindPatternEditorWindow(int16_t track) {
  for (int slot = 0; slot < PatternEditorSlots; ++slot)
    if (PeSlotOpen(slot) && PatternEditorTable.track[slot] == track) return PatternEditorTable.window[slot];
  return nullptr;
}

int PatternEditorSlot(WindowHandle window) {
  // Free slots hold null, so a null window would otherwise match one of them.
  if (!window) return -1;
  for (int slot = 0; slot < PatternEditorSlots; ++slot)
    if (PatternEditorTable.window[slot] == window) return slot;
  return -1;
}

int16_t PatternEditorTrack(WindowHandle window) {
  const int slot = PatternEditorSlot(window);
  return slot >= 0 ? PatternEditorTable.track[slot] : static_cast<int16_t>(-1);
}

int16_t PatternSlotTrack(int slot) { return PeSlotOpen(slot) ? PatternEditorTable.track[slot] : static_cast<int16_t>(-1); }

int IsTrackInPatternEditor(int16_t track) { return FindPatternEditorWindow(track) ? 1 : 0; }

bool IsPatternEditorActive() { return PeSlotOpen(ActivePatternEditor) && PatternSelFirst >= 0; }

bool IsActiveEditorPatternTrack() { return IsPatternEditorActive() && IsNoteTrack(PatternEditorTable.track[ActivePatternEditor]); }

// The clipboard must hold at least one whole bar and a single row. One selected bar marks the
// place to paste; a longer selection must have the clipboard's length, so 64 positions at 16 per
// bar need 1 or 4 bars.
bool CanPastePatternSelection() {
  if (!IsPatternEditorActive()) return false;
  const NoteClipboardState& c = NoteClipboard;
  if (c.stepsPerBar <= 0) return false;
  const int bars = c.span / c.stepsPerBar;
  if (bars == 0) return false;
  const int selected = PatternSelLast - PatternSelFirst + 1;
  if (selected > 1 && selected != bars) return false;
  return c.rowOrigin >= 0 && c.rowOrigin == c.rowEnd;
}

void DeactivatePatternEditor() {
  const int former = ActivePatternEditor;
  // Cleared before the repaint, which would otherwise draw the bars as selected. With no active
  // editor nothing is painted, so callers need not ask first.
  ActivePatternEditor = -1;
  PatternSelFirst = PatternSelLast = -1;
  if (former < 0) return;
  RepaintLabels(former);
  SyncPatternToolbox(former);
}

void InvalidatePatternEditors() {
  for (int slot = 0; slot < PatternEditorSlots; ++slot)
    if (PeSlotOpen(slot)) RepaintPatternEditor(slot, PatternPaintAll);
}

NoteEditState PatternEditorEditState() {
  NoteEditState s{};
  // Without an active selection all the flags stay zero.
  if (!IsPatternEditorActive()) return s;
  const int16_t t = PatternEditorTable.track[ActivePatternEditor];
  s.pasteState = static_cast<int16_t>(CanPastePatternSelection());
  s.notesSelected = 1;
  s.rangeFlag = 1;
  s.patternTrack = static_cast<int16_t>(IsActiveEditorPatternTrack());
  s.patternEditorOpen = 1;
  s.patternTakesNotes = static_cast<int16_t>(IsNoteTrack(t));
  return s;
}

// ---- Input -------------------------------------------------------------------------------------

bool PatternEditorLeftPress(int slot, int x, int y) {
  if (!PeSlotOpen(slot)) return false;
  const int16_t t = PatternEditorTable.track[slot];
  // Noted before StopPreview and the rest of the press can change the audition state.
  PatternAuditionAtPress = static_cast<int16_t>(AuditionState == 1 && AuditionTrack == t);
  StopPreview();
  if (PatternToolboxWindow() && PatternToolboxOwner != slot) ClosePatternToolbox();
  CloseToolTip();
  // The snapshot must precede any change to the notes, and it is taken for every press because the
  // button commands run only at the release.
  BeginUndoableChange(t, 1);
  // If the value being typed elsewhere cannot be ended, the press is refused before the drag state
  // or the slot changes.
  if (!EndValueEdit()) return false;
  if (NoteRecordingActive) StopRecordingAndRefresh();
  PatternDragState = -1;
  PatternPressSlot = static_cast<int16_t>(slot);
  PatternEditorMouse(slot, x, y, 1);
  return true;
}

// The kind is 0 for a move, 1 for a left press and anything else for a right press. Moves go by
// the drag state the press left behind; presses are sorted into buttons, label column and grid, in
// that order.
void PatternEditorMouse(int slot, int x, int y, int kind) {
  if (!PeSlotOpen(slot)) return;
  const int16_t t = PatternEditorTable.track[slot];
  if (!PeTrackValid(t)) return;
  if (kind == 0) {
    if (PatternPressSlot != slot) return;
    if (PatternDragState == 2) SelectLabelBar(slot, y, 1);
    else if (PatternDragState == 0 || PatternDragState == 1) EditStep(slot, x, y, 1);
    return;
  }
  ClearNoteSelection();
  const int code = PatternControlAtPoint(slot, x, y);
  if (kind == 1 && code >= 0) {
    // Only the look changes now. The command waits for the release, so it can be cancelled by
    // moving off the button.
    PatternPressedCode = static_cast<int16_t>(code);
    RepaintPatternEditor(slot, PatternPaintHeader | PatternPaintPages);
    return;
  }
  if (x < PatternGridLeft) {
    if (kind == 1) {
      SelectLabelBar(slot, y, 0);
      return;
    }
    const int bar = LabelBarAtY(slot, y);
    if (bar < 0) return;
    // A right press inside the selection keeps it for the menu's commands; outside, the bar under
    // the mouse becomes the selection.
    if (!(ActivePatternEditor == slot && bar >= PatternSelFirst && bar <= PatternSelLast)) ActivateWithBars(slot, bar, bar);
    SyncPatternToolbox(slot);
    RunPatternEditorMenu(slot, x, y);
    UpdateMainMenu();
    return;
  }
  if (kind == 1) {
    EditStep(slot, x, y, 0);
    return;
  }
  // A right press on a set step shows the note in the note-settings window.
  int row = -1;
  const int step = PatternStepAtPoint(slot, x, y, &row);
  // An empty step has no note to show, and tracks that are not note tracks are left out.
  if (step < 0 || row < 0 || !IsNoteTrack(t)) return;
  const int index = PeStepNote(t, PatternStepPosition(t, PatternEditorTable.firstBar[slot] + row, step));
  if (index >= 0) ShowNoteInSettings(t, index);
}

void PatternEditorRelease(int slot, int x, int y) {
  if (!PeSlotOpen(slot)) return;
  const int16_t t = PatternEditorTable.track[slot];
  const int pressed = PatternPressedCode;
  // Cleared before the command runs, so that the repaints it causes draw the button up again.
  PatternPressedCode = -1;
  if (pressed >= 0) {
    // The command runs only if the release is on the button that was pressed; otherwise the button
    // is just painted up.
    if (PatternControlAtPoint(slot, x, y) == pressed) ActOnHeaderControl(slot, pressed);
    else RepaintPatternEditor(slot, PatternPaintHeader | PatternPaintPages);
  }
  ReleasePlayThroughNotes();
  ResetPreviewNoteSlots();
  ReleasePreviewVoices();
  // The button command may have closed this editor, so the slot is tested again before the step
  // edit is finished.
  if (PeSlotOpen(slot) && (PatternDragState == 0 || PatternDragState == 1)) {
    LockMixerForTrack(t);
    // Ends the undoable change begun at the press, once for the whole drag.
    SelectTrackAndReload(t, 1);
    UnlockMixerForTrack(t);
    MarkSongModified();
  } else if (PatternDragState == 2) {
    UpdateMainMenu();
    SyncPatternToolbox(slot);
  }
  // The press is over whichever branch ran, so later moves find nothing to continue.
  PatternDragState = -1;
  PatternPressSlot = -1;
  g_selectAnchor = -1;
}

void PatternEditorModeChosen(int slot, int entry) {
  if (!PeSlotOpen(slot) || entry < 0 || entry > 4) return;
  const int16_t t = PatternEditorTable.track[slot];
  if (!PeTrackValid(t) || Track(t).Kind != 3) return;
  if (Track(t).PatternPositionMode == entry) return;
  Track(t).PatternPositionMode = static_cast<uint8_t>(entry);
  UpdatePlayMarkers();
  MarkSongModified();
}

// ---- Edit commands -----------------------------------------------------------------------------

void CopyPatternSteps() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  const int t = r.track;
  int count = 0;
  // Counts first, so that one block of the right size can be filled in the second pass.
  for (int i = 0; i < PeNoteCount(t); ++i)
    if (PeNotes(t)[i].time >= r.s && PeNotes(t)[i].time <= r.e) ++count;
  // With no notes in the range the pointer stays null and the copy goes on, since empty bars can
  // be copied as well.
  NoteEvent* copy = count ? new (std::nothrow) NoteEvent[static_cast<size_t>(count)] : nullptr;
  if (count && !copy) return;
  int k = 0;
  for (int i = 0; i < PeNoteCount(t); ++i) {
    const NoteEvent& n = PeNotes(t)[i];
    if (n.time < r.s || n.time > r.e) continue;
    copy[k] = n;
    // Times are kept relative to the selection's start, so a note at 37 in a range from 32 is
    // stored as 5 and can be pasted anywhere.
    copy[k].time = static_cast<uint16_t>(n.time - r.s);
    ++k;
  }
  const bool stored = StoreNoteClipboard(1, copy, count, sizeof(NoteEvent));
  delete[] copy;
  if (!stored) return;
  // The span is the whole selection, not the distance to the last note, so empty bars at its end
  // are pasted too.
  NoteClipboard.span = r.e - r.s + 1;
  NoteClipboard.stepsPerBar = r.S;
  NoteClipboard.rowOrigin = NoteClipboard.rowEnd = PatternRowKey;
  RedrawPatternEditors(-1);
  UpdateMainMenu();
}

// Inserts the clipboard at the start of the selection. Notes from there on move later by the
// clipboard's span, and none is overwritten.
void PastePatternSteps() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  const int16_t t = r.track;
  WindowHandle owner = PatternEditorTable.window[r.slot];
  BeginUndoableChange(t, 127);
  if (NoteClipboard.span <= 0) {
    ShowAppMessage(owner, "Nothing to paste.", ProductName, MessageOk | MessageIconStop);
    return;
  }
  // Positions are only comparable between tracks with the same number of steps per bar.
  if (NoteClipboard.kind != 1 || NoteClipboard.stepsPerBar != r.S) {
    ShowAppMessage(owner, "Wrong type of data to paste.", ProductName, MessageOk | MessageIconStop);
    return;
  }
  int count = 0;
  const NoteEvent* clip = NoteClipboardNotes(&count);
  // Both the notes pushed later and the pasted ones must stay within the valid positions;
  // otherwise nothing is changed.
  if (!PeNotesFit(t, r.s, NoteClipboard.span) || r.s + NoteClipboard.span - 1 > MaxNoteTime) {
    PeRefuseMove(owner);
    return;
  }
  LockMixerForTrack(t);
  PeMoveFrom(t, r.s, NoteClipboard.span);
  const int have = PeNoteCount(t);
  if (clip && count > 0 && ReserveTrackNotes(t, have + count)) {
    // The pointer is fetched after the reservation, which may have replaced the block.
    NoteEvent* notes = PeNotes(t);
    int added = 0;
    for (int i = 0; i < count; ++i) {
      const int32_t at = r.s + clip[i].time;
      if (at > MaxNoteTime) continue;
      NoteEvent n = clip[i];
      n.time = static_cast<uint16_t>(at);
      n.key = PatternRowKey;
      // The copy carries the playing state of the note it came from, so that is reset.
      n.playMark = n.playMark2 = -1;
      n.playFlag = 0;
      notes[have + added++] = n;
    }
    Track(t).NoteCount = static_cast<int16_t>(have + added);
  }
  const TrackRecord& tr = Track(t);
  ConvertTrackSteps(t, tr.Steps, tr.OnePitch ? 1 : 0, tr.Steps, tr.OnePitch ? 1 : 0);
  // The pasted notes were appended behind all the others and have to be moved to their places.
  PeSortNotes(t);
  FinishPatternEdit(t);
}

// Empties the selected bars without closing the gap, so later notes keep their times.
void ClearPatternSteps() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  BeginUndoableChange(r.track, 128);
  LockMixerForTrack(r.track);
  PeDeleteIn(r.track, r.s, r.e);
  FinishPatternEdit(r.track);
  DeactivatePatternEditor();
}

void CutOrDeletePatternSteps(int cut) {
  PeRange r;
  if (!ActiveRange(&r)) return;
  const int16_t t = r.track;
  BeginUndoableChange(t, static_cast<int16_t>(cut ? 129 : 140));
  // Copied while the notes are still there; the deletion follows.
  if (cut) CopyPatternSteps();
  LockMixerForTrack(t);
  PeDeleteIn(t, r.s, r.e);
  const int32_t span = r.e - r.s + 1;
  // Closes the gap. With bars 2 to 3 of 16 steps removed, a note at 70 moves to 38. The range is
  // empty by now, so the order holds without sorting.
  for (int i = 0; i < PeNoteCount(t); ++i)
    if (PeNotes(t)[i].time > r.e) PeNotes(t)[i].time = static_cast<uint16_t>(PeNotes(t)[i].time - span);
  FinishPatternEdit(t);
  if (cut) DeactivatePatternEditor();
}

// Inserts as many empty bars as are selected, before the first of them. The selected notes
// themselves move later.
void InsertPatternSpace() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  const int16_t t = r.track;
  BeginUndoableChange(t, 130);
  const int32_t span = r.e - r.s + 1;
  if (!PeNotesFit(t, r.s, span)) {
    PeRefuseMove(PatternEditorTable.window[r.slot]);
    return;
  }
  LockMixerForTrack(t);
  PeMoveFrom(t, r.s, span);
  FinishPatternEdit(t);
}

void SelectAllPatternSteps() {
  // Without an active editor, the one being pressed is used.
  const int slot = ActivePatternEditor >= 0 ? ActivePatternEditor : PatternPressSlot;
  if (!PeSlotOpen(slot)) return;
  const int16_t t = PatternEditorTable.track[slot];
  const int length = Track(t).LengthInBars > 0 ? Track(t).LengthInBars : 1;
  ActivateWithBars(slot, 0, length - 1);
  if (PatternEditorTable.firstBar[slot] != 0) {
    PatternEditorTable.firstBar[slot] = 0;
    RepaintPatternEditor(slot, PatternPaintRows | PatternPaintPages);
  }
  for (int k = 0; k < PatternEditorSlots; ++k) RepaintLabels(k);
  SyncPatternToolbox(slot);
  UpdateMainMenu();
}

// Plays the selected bars in half the time and repeats them to fill the range: odd positions go,
// the rest is pressed into the first half, and that half is copied to the second.
void DoublePatternSpeed() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  const int16_t t = r.track;
  const int32_t s = r.s, e = r.e;
  BeginUndoableChange(t, 135);
  LockMixerForTrack(t);
  for (int i = PeNoteCount(t) - 1; i >= 0; --i) {
    const int32_t p = PeNotes(t)[i].time;
    // Halving would drop an odd position onto its even neighbour: from 32, both 36 and 37 would
    // become 34.
    if (p >= s && p <= e && p % 2 != 0) DeleteNoteEvent(t, i);
  }
  for (int i = 0; i < PeNoteCount(t); ++i) {
    NoteEvent& n = PeNotes(t)[i];
    if (n.time >= s && n.time <= e) n.time = static_cast<uint16_t>(s + (n.time - s) / 2);
  }
  const int before = PeNoteCount(t);
  // For 32 to 63, half is 47 and by is 16, so the notes at 32 to 47 are copied to 48 to 63.
  const int32_t half = s + (e - s) / 2, by = (e - s + 1) / 2;
  // The count is fixed beforehand, so the copies appended in the loop are not copied again.
  for (int i = 0; i < before; ++i) {
    // Taken by value, because reserving room for the copy may move the notes.
    const NoteEvent n = PeNotes(t)[i];
    if (n.time < s || n.time > half) continue;
    const int count = PeNoteCount(t);
    if (n.time + by > MaxNoteTime || !ReserveTrackNotes(t, count + 1)) break;
    PeNotes(t)[count] = n;
    PeNotes(t)[count].time = static_cast<uint16_t>(n.time + by);
    Track(t).NoteCount = static_cast<int16_t>(count + 1);
  }
  PeSortNotes(t);
  TrackRecord& tr = Track(t);
  // Halved times can fall between the steps of a coarse grid, where the editor has no cell for
  // them. Doubling the setting, say from 16 to 32, gives them one.
  if (tr.Steps < 24 && tr.Steps >= 1 && TrackNotesOffGrid(t, 0)) {
    tr.Steps = static_cast<uint16_t>(tr.Steps * 2);
    RepaintPatternEditor(r.slot, PatternPaintHeader);
    SetPatternEditorCaption(t);
  }
  FinishPatternEdit(t);
}

// Stretches the first half of the selection over the whole of it; the notes of the second half are
// lost.
void HalvePatternSpeed() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  const int16_t t = r.track;
  const int32_t s = r.s, e = r.e;
  const int32_t secondHalf = s + (e - s + 1) / 2;
  BeginUndoableChange(t, 136);
  for (int i = 0; i < PeNoteCount(t); ++i) {
    // All stretched times are tested before the lock and before any change, so a refusal leaves
    // the pattern whole.
    const int32_t p = PeNotes(t)[i].time;
    if (p >= s && p < secondHalf && 2 * p - s > MaxNoteTime) {
      PeRefuseMove(PatternEditorTable.window[r.slot]);
      return;
    }
  }
  LockMixerForTrack(t);
  // Must come before the stretching, or the old notes of the second half would be stretched as
  // well.
  PeDeleteIn(t, secondHalf, e);
  for (int i = 0; i < PeNoteCount(t); ++i) {
    NoteEvent& n = PeNotes(t)[i];
    // Doubles the distance from the start: in 32 to 63, a note at 40 goes to 48 and one at 47 to
    // 62, still inside the range.
    if (n.time >= s && n.time <= e) n.time = static_cast<uint16_t>(2 * n.time - s);
  }
  PeSortNotes(t);
  FinishPatternEdit(t);
}

void ShiftPatternSteps(int later, int16_t track) {
  if (!PeTrackValid(track)) return;
  const int S = PeStepsPerBar(track);
  // The whole sequence is shifted unless this track's editor is active; then only its selected
  // bars are.
  int b1 = 0, b2 = (Track(track).LengthInBars > 0 ? Track(track).LengthInBars : 1) - 1;
  if (IsPatternEditorActive() && PatternEditorTable.track[ActivePatternEditor] == track) {
    b1 = PatternSelFirst;
    b2 = PatternSelLast;
  }
  const int32_t s = static_cast<int32_t>(S) * b1;
  int32_t e = static_cast<int32_t>(S) * (b2 + 1) - 1;
  if (e > MaxNoteTime) e = MaxNoteTime;
  const PatternColumns c = PatternColumnsOf(track);
  // One step of the grid in positions: 32 per bar with 16 steps gives 2. It is at least 1, so the
  // command always moves something.
  const int32_t step = S / c.steps > 0 ? S / c.steps : 1;
  const int32_t span = e - s + 1;
  BeginUndoableChange(track, 132);
  LockMixerForTrack(track);
  for (int i = 0; i < PeNoteCount(track); ++i) {
    NoteEvent& n = PeNotes(track)[i];
    if (n.time < s || n.time > e) continue;
    // Worked out in a signed 32-bit value, since a shift to earlier can go below zero. Notes
    // leaving one end come back at the other: in 0 to 63 with a step of 4, 62 becomes 66 and then
    // 2, and 2 becomes -2 and then 62.
    int32_t p = n.time + (later ? step : -step);
    if (p > e) p -= span;
    if (p < s) p += span;
    n.time = static_cast<uint16_t>(p);
  }
  // Wrapped notes are now out of order in the list.
  PeSortNotes(track);
  FinishPatternEdit(track);
}

void ExportPatternToMidiFile() {
  PeRange r;
  if (!ActiveRange(&r)) return;
  int first = 0, stop = 0;
  FindNoteRange(r.track, r.s, r.e, &first, &stop);
  // A range without notes is refused with a message instead of writing a file.
  if (first >= stop) {
    ShowAppMessage(PatternEditorTable.window[r.slot],
                   "You should add some notes to the selected part of the sequence before saving.",
                   "Save Sequence File", MessageOk | MessageIconInformation);
    return;
  }
  WriteMidiFile(r.track, r.b1, r.b2, PatternRowKey, PatternRowKey);
}

void EditPatternStepsCommand(int command) {
  switch (command) {
    case 40007: CutOrDeletePatternSteps(1); break;
    case 40008: CopyPatternSteps(); break;
    case 40009: PastePatternSteps(); break;
    case 40010: ClearPatternSteps(); break;
    case 40021: InsertPatternSpace(); break;
    case 40026: CutOrDeletePatternSteps(0); break;
    case 40093: SelectAllPatternSteps(); break;
    default: break;
  }
}

void PatternEditorMenuCommand(int command) {
  switch (command) {
    case 30005: DoublePatternSpeed(); break;
    case 30006: HalvePatternSpeed(); break;
    case 30011: ExportPatternToMidiFile(); break;
    default: break;
  }
}

// ---- Painting ----------------------------------------------------------------------------------

ColourValue PatternEmptyColour() { return ElementBrushColour(PatternElement, ElementBrush::Background); }

// The first rule that fits decides: the note shown in the settings is highlighted, then a track
// with its own colour shades it by the level at this position, then the track's kind chooses.
ColourValue PatternStepColour(int track, int noteIndex, int position) {
  if (NoteSettingsOpenFor(static_cast<int16_t>(track)) && NoteSettingsPage == 0 && SelectedNote == noteIndex)
    return ElementBrushColour(PatternElement, ElementBrush::Highlight);
  const TrackRecord& r = Track(track);
  if (r.OwnColour) {
    // An index out of range passes a null note for the level instead of reading outside the list.
    const NoteEvent* note = noteIndex >= 0 && noteIndex < PeNoteCount(track) ? &PeNotes(track)[noteIndex] : nullptr;
    const int level = GetTrackLevelAtPosition(static_cast<int16_t>(track), position, note);
    return TrackShadeColour(level, true, static_cast<ColourValue>(int32_t(r.Colour)));
  }
  if (r.Kind == 3) return ElementBrushColour(DialogColourElement, ElementBrush::Highlight);
  if (r.Kind == 6) return GateRed;
  return SequenceBlue;
}

namespace {

void DrawPatternHeader(DrawSurface& s, int slot) {
  const int16_t t = PatternEditorTable.track[slot];
  const TrackRecord& r = Track(t);
  FillElementRect(s, 0, 0, PatternClientWidth, 24, PatternElement);
  struct Button {
    int code, left, right;
    const char* text;
    bool shown;
  };
  const bool kinds02 = PeTakesNotesKind02(t);
  const bool toolboxHere = PatternToolboxOwner == slot && PatternToolboxWindow() != nullptr;
  const bool soloLabel = IsPlaying.load() && AuditionState != 1;
  const Button buttons[] = {
      {1, 4, 29, "New", true},
      {6, 32, 57, soloLabel ? "Solo" : "Play", kinds02},
      {4, 70, 95, IsSampleTrack(t) ? "Env" : "Snd", IsNoteTrack(t)},
      {7, 98, 123, "Note", kinds02},
      {5, kinds02 ? 126 : 34, kinds02 ? 151 : 59, "Tool", true},
      {10, 164, 189, "<<", r.Kind != 3},
      {11, 192, 217, ">>", r.Kind != 3},
  };
  for (const Button& b : buttons) {
    if (!b.shown) continue;
    // Button 5 stays down as long as this editor's toolbox is open, not just while it is held.
    const bool pressed = PatternPressedCode == b.code || (b.code == 5 && toolboxHere);
    // The table holds the last pixel of each button, as the hit test does, while the rectangle's
    // right edge is excluded, hence the added 1.
    DrawTextButton(s, UiRect{b.left, 4, b.right + 1, 21}, pressed ? 1 : 0, 1, b.text, 1, PatternElement);
  }
  if (r.Kind == 3)
    s.Text("Retrigger", UiRect{84, 4, 134, 20}, TextLeft | TextVCentre | TextSingleLine | TextNoPrefix, UiFont::Small,
           GetTextColour(PatternElement));
}

void DrawPatternLabels(DrawSurface& s, int slot) {
  const int first = PatternEditorTable.firstBar[slot];
  const bool active = ActivePatternEditor == slot && PatternSelFirst >= 0;
  for (int row = 0; row < PatternRowsShown; ++row) {
    const int bar = first + row, top = PatternRowTop(row);
    const bool selected = active && bar >= PatternSelFirst && bar <= PatternSelLast;
    const UiRect box{2, top, 19, top + PatternRowHeight + 1};
    char text[12];
    std::snprintf(text, sizeof text, "%d", bar + 1);
    if (selected) {
      s.Rectangle(box, Rgb(255, 255, 255), Rgb(128, 128, 128));
      s.Text(text, box, TextCentre | TextVCentre | TextSingleLine, UiFont::Small, Rgb(255, 255, 255));
    } else {
      s.Rectangle(box, GetGridColour(PatternElement), ElementBrushColour(PatternElement, ElementBrush::Background));
      s.Text(text, box, TextCentre | TextVCentre | TextSingleLine, UiFont::Small, GetTextColour(PatternElement));
    }
  }
}

// The beat mark of an empty cell, by the step setting (inset left, top, right, bottom).
bool BeatMarkInset(const PatternColumns& c, int column, bool upperHalf, UiRect* inset) {
  // Marks every fourth column for 16 and 32 steps and every third for 12 and 24. In grids with two
  // steps per column, only the upper cell gets one; other settings have none.
  if (c.steps == 16 && column % 4 == 0) *inset = UiRect{4, 6, 2, 4};
  else if (c.steps == 32 && column % 4 == 0 && upperHalf) *inset = UiRect{4, 2, 2, 0};
  else if (c.steps == 12 && column % 3 == 0) *inset = UiRect{6, 6, 4, 4};
  else if (c.steps == 24 && column % 3 == 0 && upperHalf) *inset = UiRect{6, 2, 4, 0};
  else return false;
  return true;
}

void DrawPatternCell(DrawSurface& s, int t, const PatternColumns& c, int bar, int step, const UiRect& cell, int column,
                     bool upperHalf) {
  const int32_t p = PatternStepPosition(t, bar, step);
  const int index = PeStepNote(t, p);
  const ColourValue grid = GetGridColour(PatternElement);
  if (index >= 0) {
    s.Rectangle(cell, grid, PatternStepColour(t, index, p));
    return;
  }
  s.Rectangle(cell, grid, PatternEmptyColour());
  UiRect inset;
  if (!BeatMarkInset(c, column, upperHalf, &inset)) return;
  // Leaves out the border a cell shares with its neighbour. A cell 12 wide and 14 high with insets
  // 4, 6, 2, 4 gets a mark from 4 to 10 across and 6 to 10 down.
  const int right = cell.right - 1, bottom = cell.bottom - 1;
  s.FillRect(UiRect{cell.left + inset.left, cell.top + inset.top, right - inset.right, bottom - inset.bottom},
             ElementBrushColour(PatternElement, ElementBrush::Blend));
}

void DrawPatternRows(DrawSurface& s, int slot) {
  const int16_t t = PatternEditorTable.track[slot];
  const PatternColumns c = PatternColumnsOf(t);
  const int first = PatternEditorTable.firstBar[slot];
  for (int row = 0; row < PatternRowsShown; ++row) {
    // Lets the engine run between rows, as a full grid takes many drawing calls.
    s.YieldToEngine();
    const int bar = first + row, top = PatternRowTop(row), bottom = top + PatternRowHeight;
    // Bars past the last valid position have no steps, so their rows get no cells.
    if (bar > PeLastBar(t)) break;
    for (int column = 0; column < c.count; ++column) {
      const int left = PatternGridLeft + column * c.width, right = left + c.width;
      if (c.halves) {
        // Each cell reaches one pixel into the next, so neighbours share a border line instead of
        // drawing a double one.
        DrawPatternCell(s, t, c, bar, column * 2, UiRect{left, top, right + 1, top + 7 + 1}, column, true);
        DrawPatternCell(s, t, c, bar, column * 2 + 1, UiRect{left, top + 7, right + 1, bottom + 1}, column, false);
      } else {
        DrawPatternCell(s, t, c, bar, column, UiRect{left, top, right + 1, bottom + 1}, column, true);
      }
    }
  }
}

void DrawPatternPages(DrawSurface& s, int slot) {
  // The background is filled first, so the back button vanishes when the first page is reached.
  FillElementRect(s, 170, 372, PatternClientWidth, 396, PatternElement);
  if (PatternEditorTable.firstBar[slot] > 0)
    DrawTextButton(s, UiRect{178, 376, 195, 393}, PatternPressedCode == 8, 1, "<", 1, PatternElement);
  DrawTextButton(s, UiRect{200, 376, 217, 393}, PatternPressedCode == 9, 1, ">", 1, PatternElement);
}

}  // namespace

// The parts are bits and can be combined. The slot and track are checked here once, and the
// drawing functions above rely on it.
void DrawPatternEditor(DrawSurface& s, int slot, int parts) {
  if (!PeSlotOpen(slot) || !PeTrackValid(PatternEditorTable.track[slot])) return;
  if (parts & PatternPaintHeader) DrawPatternHeader(s, slot);
  if (parts & PatternPaintLabels) DrawPatternLabels(s, slot);
  if (parts & PatternPaintRows) DrawPatternRows(s, slot);
  if (parts & PatternPaintPages) DrawPatternPages(s, slot);
}
