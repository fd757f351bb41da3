// The note window's life: opening it on a track in a mode, closing it, and the queries by which
// the song window, the menus and the other windows consult it. Its window (note_window_win.cpp)
// and the view it shows (note_view*.cpp) do the rest.
#include "sequencer/note_window.h"

#include <cstring>

#include "midi/midi_input.h"
#include "song/track_events.h"

#include "sequencer/effects_toolbox.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/pattern_editor.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "ui/value_edit.h"

void OpenNoteWindow(int16_t track, int mode) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  if (!EndValueEdit()) return;
  std::memset(&HeldNote, 0, sizeof HeldNote);
  LayNoteView(track, mode, ScreenSizeClass() >= 2);
  ShowNoteWindowPlatform();
  ShowBarInNoteWindow(SelectionFirstBar, 1);
  RepaintNoteView(-1);
  RefreshEffectsToolbox();
  // The window on its track may take the keys.
  UpdateInputTarget(0);
}

void CloseNoteWindow() {
  if (NoteWindowTrack < 0) return;
  // A recording runs in the window: it ends with it, its take kept.
  StopNoteRecordingMode();
  // The window gives up its track first: what closes with it (the Effects Toolbox, the focus)
  // chooses the keys' target without it, rather than load its track's sound once more.
  NoteWindowTrack = -1;
  CloseEffectsToolbox();
  CloseNoteWindowPlatform();
  NoteView.selFirst = NoteView.selLast = -1;
  NoteView.keyLow = NoteView.keyHigh = -1;
}

bool NoteWindowShows(int16_t track, int barLevels) {
  if (track < 0 || NoteWindowTrack != track) return false;
  return barLevels ? NoteView.mode == 2 : NoteView.mode != 2;
}

int16_t GetNoteEditTarget() {
  if (IsPatternEditorActive()) return 4;
  if (NoteWindowTrack < 0) return 0;
  if (NoteView.mode == 0 && NoteView.keyLow >= 0) return 1;
  if (NoteView.selFirst >= 0) return static_cast<int16_t>(NoteView.mode + 1);
  return 0;
}

void RefreshNoteWindow() {
  if (NoteWindowTrack < 0) return;
  ResetNoteViewCache();
  RepaintNoteView(-1);
}

void RedrawNoteWindowTrack(int16_t track) {
  if (track >= 0 && track == NoteWindowTrack) RepaintNoteView(0);
  if (track >= 0) RedrawPatternEditors(track);
}

void RedrawNoteKeyArea(int16_t track) {
  if (track >= 0 && track == NoteWindowTrack) RepaintNoteView(-1);
}

void RedrawNoteWindowOnTransport() {}

void UpdateNoteBarLevelCell(int16_t track, int) {
  if (track >= 0 && track == NoteWindowTrack && NoteView.mode == 2) RepaintNoteView(0);
}

void ShowBarInSequencerWindows(int bar, int patternEditors) {
  if (NoteWindowTrack >= 0) ShowBarInNoteWindow(bar, 0);
  if (patternEditors && bar >= 0) ScrollPatternEditorsToBar(bar, -1);
}
void ClearNoteWindowHover() { NoteView.hoveredKey = -1; }

// The note window sets its caption whenever it paints; the pattern editors set theirs now.
void UpdateNoteWindowCaption(int16_t track) { SetPatternEditorCaption(track); }
