// The name editor's model half: what it edits, what it shows at opening and what a commit
// stores.
#include "songview/name_editor.h"

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_windows.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/cell_picker.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"

namespace {

// The text the editor showed when it opened on a track (what an unchanged commit compares with).
char g_openingText[260];

// Both limits matter, as the song's count may exceed the table's maximum. Callers check this
// before they touch Track(t).
bool EditorTrackValid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && t < MaxTrackCount; }

// What the name editor shows for a track.
void TrackEditText(int t, char* out, size_t size) {
  const TrackRecord& r = Track(t);
  const int16_t track = static_cast<int16_t>(t);
  if (r.Kind == 4) {
    std::snprintf(out, size, "%.255s", r.FileName);
  } else if (IsPluginInstrumentTrack(track) || IsControllerAutomationTrack(track) || IsParameterAutomationTrack(track)) {
    std::snprintf(out, size, "%.142s", r.Name);
  } else {
    // This name may be made up for display rather than stored in the record, so a commit compares
    // with the opening text and not with r.Name.
    char name[300] = "";
    GetTrackDisplayName(t, name, 0);
    std::snprintf(out, size, "%s", name);
  }
}

void CloseEditorWindow() {
  DestroyNameEditorWindow();
  CellPopupState.editorWindow = nullptr;
}

}  // namespace

void StripNameControlCharacters(char* name) {
  // Works in place, as out never gets ahead of in: "A", tab, "B" becomes "AB". The unsigned cast
  // keeps bytes above 127, which would be negative where char is signed.
  char* out = name;
  for (const char* in = name; *in; ++in)
    if (static_cast<unsigned char>(*in) >= 32) *out++ = *in;
  *out = 0;
}

void GetBarBookmark(int bar, char* out) {
  // Terminated before any check, so every early return leaves an empty string. The caller's buffer
  // must hold GridBookmarkLength + 1 bytes.
  out[0] = 0;
  if (!BarGrid || bar < 0 || bar >= SongHead.BarCount) return;
  for (int i = 0; i < GridBookmarkLength; ++i) out[i] = static_cast<char>(GridRow(bar)[GridBookmarkCell + i]);
  out[GridBookmarkLength] = 0;
}

void SetBarBookmark(int bar, const char* text) {
  if (bar < 0 || bar >= SongHead.BarCount || !text || !BarGrid) return;
  // The name ends at its terminator; the cells after it are cleared.
  bool ended = false;
  for (int i = 0; i < GridBookmarkLength; ++i) {
    // Once ended is set, text is no longer read, so a short string is not overrun: "Hi" fills two
    // cells and zeroes the rest.
    ended = ended || text[i] == 0;
    GridRow(bar)[GridBookmarkCell + i] = ended ? 0 : static_cast<int16_t>(static_cast<signed char>(text[i]));
  }
}

bool IsSectionNameEditorOpen(int t) {
  return CellPopupState.editorWindow && CellPopupState.editorTrack == t && EditorTrackValid(t) && Track(t).Kind == 4;
}

void OpenNameEditor(int track, int bar) {
  CellPopupStateRecord& p = CellPopupState;
  if (p.editorWindow) {
    // Compared before the commit, which resets both fields to -1. Opening the same target again
    // therefore just closes the editor.
    const bool same = p.editorTrack == track && p.editorBar == bar;
    CommitNameEditor();
    if (same) return;
  }
  char caption[64];
  char text[260] = "";
  if (track < 0) {
    if (!BarGrid || bar < 0 || bar >= SongHead.BarCount) return;
    // One of editorTrack and editorBar is -1 while the editor is open; CommitNameEditor tells a
    // bookmark from a track by editorBar.
    p.editorTrack = -1;
    p.editorBar = static_cast<int16_t>(bar);
    std::snprintf(caption, sizeof caption, "Bar %d Bookmark", bar + 1);
    GetBarBookmark(bar, text);
  } else {
    if (!EditorTrackValid(track)) return;
    p.editorTrack = static_cast<int16_t>(track);
    p.editorBar = -1;
    std::snprintf(caption, sizeof caption, Track(track).Kind == 4 ? "Track %d Section Name" : "Track %d Name", track + 1);
    TrackEditText(track, text, sizeof text);
  }
  std::snprintf(g_openingText, sizeof g_openingText, "%s", text);
  YieldToAudioEngine();
  CreateNameEditorWindow(caption, text);
  YieldToAudioEngine();
  if (track < 0) DrawBarSelection(0, nullptr);
}

void CommitNameEditor() {
  CellPopupStateRecord& p = CellPopupState;
  if (!p.editorWindow) return;
  char text[NameEditorLimit + 1] = "";
  ReadNameEditorText(text, sizeof text);
  if (p.editorBar >= 0) {
    const int bar = p.editorBar;
    char old[BookmarkTextSize];
    GetBarBookmark(bar, old);
    SetBarBookmark(bar, text);
    CloseEditorWindow();
    p.editorBar = -1;
    DrawBarSelection(0, nullptr);
    // Both sides of the comparison are read back from the grid, so a text that leaves the cells as
    // they were does not mark the song modified.
    char now[BookmarkTextSize];
    GetBarBookmark(bar, now);
    if (std::strcmp(now, old) == 0) return;
    RefreshOverviewAndNavigators();
    MarkSongModified();
    return;
  }
  const int t = p.editorTrack;
  // The track may have gone while the editor was open; the text is then dropped.
  if (!EditorTrackValid(t)) {
    CloseEditorWindow();
    p.editorTrack = -1;
    return;
  }
  TrackRecord& r = Track(t);
  const int16_t track = static_cast<int16_t>(t);
  const bool section = r.Kind == 4;
  // A section's name is its file-name field. The field takes only the first NameEditorLimit
  // characters of a longer text: those unchanged leave the name as it was.
  char* field = section ? r.FileName : r.Name;
  const size_t fieldSize = section ? sizeof r.FileName : sizeof r.Name;
  char opening[NameEditorLimit + 1];
  // The opening text is cut to 30 characters like the field's own. A 40-character section name
  // left alone matches on its first 30 and keeps all 40.
  std::snprintf(opening, sizeof opening, "%s", section ? r.FileName : g_openingText);
  if (std::strcmp(text, opening) == 0) {
    CloseEditorWindow();
    p.editorTrack = -1;
    return;
  }
  // The undo step opens before the field is written, so that it can hold the old name.
  BeginUndoableChange(track, 235);
  LockMixerForTrack(track);
  std::snprintf(field, fieldSize, "%s", text);
  StripNameControlCharacters(field);
  // Checked after stripping, so a name made only of control characters also counts as empty and
  // resets the section's volume and pan.
  if (section && field[0] == 0) {
    r.Volume = 127;
    r.Pan = 0;
  }
  UnlockMixerForTrack(track);
  CloseEditorWindow();
  {
    MainSurface s;
    if (s) DrawTrackRow(*s, t, 0);
  }
  MarkSongModified();
  SelectTrack(track);
  p.editorTrack = -1;
  RelayoutMixerWindows();
}
