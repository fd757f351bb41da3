// Calls into the song window that is not built yet: each does the safe nothing.
#include "songview/arrangement_refresh.h"

int16_t ArrangementRefreshPending = 0;
void SongWindowControlAction() {}
void RedrawTrackRowsFrom(DrawContext, int) {}
void RedrawBarRange(int, int) {}

#include "core/song_model.h"
#include "songview/song_view.h"
#include "songview/track_lists.h"
#include <cstdio>
// ---- Song model neighbours ------------------------------------------------------------------
int16_t TrackPopupCode[999];
int16_t FirstVisibleTrack = 0;
int16_t FirstVisibleBar = 0;
int ToolbarHeight = 20;
LiveEditRowState LiveEditRow = {nullptr, -1};

void SetViewOrigin(int firstTrack, int firstBar) {
  FirstVisibleTrack = static_cast<int16_t>(firstTrack);
  FirstVisibleBar = static_cast<int16_t>(firstBar);
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
}

void UpdateOverviewScrollRanges() {}
void DrawGridCell(int, int, void*) {}

bool IsSongEmpty() {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) return false;
  return true;
}

int AutomationTargetName(int, char* out, int, int) {
  std::snprintf(out, 260, "??");
  return 0;
}

void TrackValueText(int, int, char* out) { out[0] = 0; }

void SelectBars(int first, int count) {
  SelectionFirstBar = static_cast<int16_t>(first);
  SelectionLastBar = static_cast<int16_t>(first + count - 1);
}

// ---- Row repaint for model commands ----------------------------------------------------------
void DrawTrackRow(void*, int, int) {}
// ---- Application shell neighbours ---------------------------------------------------------
#include "songview/song_view.h"

void CreateSongWindowControls() {}
void LayoutMainWindow(int) {}
void PaintMainWindow(const void*, void*) {}
void CloseTrackPopups(int) {}
void CloseSongOverview() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "songview/song_view.h"

void SongWindowTick() {}
int16_t TrackRowDrawing = 0;
int16_t SongFileAudition = 0;

// ---- Application shell neighbours ---------------------------------------------------------
#include "songview/song_view.h"

int ControlAtPoint(int, int) { return -1; }
int16_t ControlCursorMode = 0;
int16_t SplitterPressActive = 0;
void ClearSongWindowPressMode() {}
void HoverSongWindow(int, int, int, int) {}
void SongWindowLeftDown(int, int) {}
void SongWindowRightClick(int, int) {}
void ClearHoverHighlight(int) {}
void ScrollBarsLeft() {}
void ScrollBarsRight() {}
void ScrollBarsPageLeft() {}
void ScrollBarsPageRight() {}
void ScrollToBar(int) {}
void ScrollTracksUp() {}
void ScrollTracksDown() {}
void ScrollTracksPageUp() {}
void ScrollTracksPageDown() {}
void ScrollToShownRow(int) {}
int16_t TrackAtShownRow(int row, int) { return static_cast<int16_t>(row); }
void EndSongFileAudition() {}
int16_t KeepTrackSelection = 0;
void RedrawPickerColumn(int) {}
void* DelayTypePicker = nullptr;
void* LevelTypePicker = nullptr;

// ---- Engine neighbours: the position display's track meters -------------------------------------
#include "songview/song_view.h"

int16_t SongSelectionFlag = 0;
void DrawTrackLevelMeter(int, int, int) {}

// ---- Song file neighbours -------------------------------------------------------------------
#include "core/song_model.h"
#include "songview/song_view.h"

// Both are plain reads and writes of the model, whole here already.
void SetBarBookmark(int bar, const char* text) {
  if (bar < 0 || bar >= SongHead.BarCount || !text) return;
  for (int i = 0; i < GridBookmarkLength; ++i)
    GridRow(bar)[GridBookmarkCell + i] = static_cast<int16_t>(static_cast<signed char>(text[i]));
}

int16_t TrackContentBars(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return 0;
  const TrackRecord& r = Track(track);
  if (r.LengthInBars > 1) return r.LengthInBars;
  return (r.NoteCount > 0 || r.ControlCount > 0) ? 1 : 0;
}

// ---- Track activation neighbours --------------------------------------------------------------
#include "songview/song_view.h"

int16_t PressedTrack = -1;
void RefreshOverviewAndNavigators() {}
void ShowFileBrowser(int16_t, int) {}
void EndRecordingOnTrackChange(int16_t) {}
void UpdateNoteWindowCaption(int16_t) {}
void ClosePatternEditors(int16_t) {}
int FirstMidiInstrumentEffect(int, char* name, size_t size) {
  if (name && size) name[0] = 0;
  return -1;
}

// ---- Open songs neighbours ------------------------------------------------------------------
#include "songview/song_view.h"

int16_t AuditionReturnSong = -1;
void AuditionSongFile(const char*) {}

// ---- Grid edit neighbours ---------------------------------------------------------------------
#include <cstring>

#include "songview/track_grouping.h"

// Nothing collapses a section yet: every track is shown.
uint8_t TrackShownFlags[999] = {};
int16_t LastSelectionPress = 0;

namespace {
struct ShownAtStart {
  ShownAtStart() { std::memset(TrackShownFlags, 1, sizeof TrackShownFlags); }
} g_shown_at_start;
}  // namespace

void RecomputeShownTracks() { std::memset(TrackShownFlags, 1, sizeof TrackShownFlags); }

// The selection queries read only the flags, so they are whole here already.
bool IsTrackShown(int track) {
  if (track > 998) return false;
  if (track < 0 || track >= SongHead.TrackCount) return true;
  return TrackShownFlags[track] != 0;
}

bool IsTrackSelected(int track) {
  if (track < 0 || track >= SongHead.TrackCount || track >= 999) return false;
  if (IsTrackShown(track)) return TrackSelectFlags[track] != 0;
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  return owner >= 0 && owner < 999 && TrackSelectFlags[owner] != 0;
}

int16_t CountSelectedTracks() {
  int16_t n = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackSelected(t)) ++n;
  return n;
}

int16_t CountSelectedShownTracks() {
  int16_t n = 0;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t)
    if (TrackSelectFlags[t] && IsTrackShown(t)) ++n;
  return n;
}

void PropagateTrackSelection(void*, int, int) {}
void RedrawGrid(int, void*) {}
void DrawBarSelection(int, void*) {}
void DrawTrackSelectCell(int, void*) {}
void RefreshTrackGroup(int) {}
int ScrollTrackIntoView(int track) { return IsTrackShown(track) ? 1 : 0; }
void RefreshHoverAfterScroll() {}
void CloseTrackCellPicker(int) {}

// ---- Edit menu neighbours ------------------------------------------------------------------------
#include "songview/song_view.h"
void OpenNameEditor(int, int) {}

// ---- Toolkit neighbours: the icons of the owner-drawn list marks ----------------------------
#include "songview/grid_cells.h"
void DrawCrossIcon(void*, int, int, int) {}
void DrawTickIcon(void*, int, int, int) {}

// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "songview/song_view.h"
bool AcceptsLiveAutomation(int16_t) { return false; }
