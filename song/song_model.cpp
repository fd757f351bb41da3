/*
 * Holds the song that is being edited as global records and does the work that keeps them
 * consistent: allocating, resizing, resetting, moving and classifying tracks. AllocateSongMemory
 * must run first; ResetSongToDefaults then builds a usable empty song through ResizeBarGrid and
 * GrowTrackTable. Both of these reallocate their block while the engine threads are held through
 * ModelLocks, so pointers taken from Track or GridRow before such a call are stale after it. A
 * track's number is also its column in every grid row, which is why resetting or moving a record
 * touches the grid as well. The rest measures the song, asks about unsaved changes, writes
 * defaults and answers questions about track kinds and groups.
 */
#include "song/song_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/file_browser.h"
#include "browser/playlist.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "app/preferences_file.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_file.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "samples/wave_editor.h"
#include "sequencer/note_lists.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

SongHeader SongHead = {};
SongFolderBlock SongFolder = {};
SongSettingsBlock SongSettings = {};
TrackRecord* TrackTable = nullptr;
int16_t* BarGrid = nullptr;
uint8_t* GridClipboard = nullptr;
int16_t GridClipboardKind = 0;

int16_t SelectionFirstBar = -1;
int16_t SelectionLastBar = -1;
uint8_t LoopButtonState = 0;

// Sized for the largest song, so the flags stay in place when the track table is reallocated.
uint8_t TrackSelectFlags[MaxTrackCount] = {};
int16_t SoloSelectedMode = 0;
int16_t MuteSelectedMode = 0;
int16_t SelectedTracksOnly = 0;
// Kept outside SongSettings so that the choice outlives a new song: ResetSongToDefaults copies it
// into RecordLoopBars.
int16_t LastRecordLoopBars = 0;

namespace {

// The block that holds the spare record and the track table behind it.
TrackRecord* g_track_block = nullptr;

const ModelLockCalls kEngineLocks = {LockMixerForTrack, UnlockMixerForTrack,
                                     LockFileThreadForTrack, UnlockFileThreadForTrack,
                                     LockPreviewThreads, UnlockPreviewThreads};

// The column layout at program start; a new song keeps whatever the layout is.
const TrackColumn kStartColumns[14] = {
    {1, 423, 96}, {3, 580, 33},  {4, 544, 34},  {5, 63, 99},   {2, 388, 32},
    {6, 185, 45}, {14, 231, 44}, {13, 189, 80}, {12, 48, 14},  {23, 297, 33},
    {36, 31, 16}, {39, 334, 35}, {38, 193, 14}, {46, 527, 14}};

const char kDefaults[] = "Defaults";

// The fallback is an empty text, which the readers below take as "no default given".
void ReadDefault(const char* key, char* out, int size) {
  ReadProfileText(SettingsFilePath, kDefaults, key, "", out, size);
}

// A number min..max from a settings text, or -1 when the text holds none in that range.
int ReadNumberInRange(const char* text, int min, int max) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Text after the digits is ignored: "2x" reads as 2. Both callers use a minimum of 0 or more, so
  // -1 cannot be mistaken for a value.
  if (end == text || v < min || v > max) return -1;
  return static_cast<int>(v);
}

void SetProgramStartLayout() {
  std::memcpy(SongSettings.columnsA, kStartColumns, sizeof SongSettings.columnsA);
  // The start layout is one run of 14 columns but the settings block stores it in two places:
  // entries 0 to 9 here, 10 to 13 there.
  std::memcpy(SongSettings.columnsB, kStartColumns + 10, sizeof SongSettings.columnsB);
  // The large cells the song window starts with (its layout then sets them by the screen).
  SongSettings.BarWidth = 17;
  SongSettings.RowHeight = 22;
  SongSettings.BarHeaderHeight = 17;
}

// Releases what a track owns outside its record. It has to run before the record is dropped or
// overwritten.
void FreeTrackArrays(int track) {
  FreeTrackNotes(track);
  FreeTrackStepEntries(track);
  FreeTrackPluginState(static_cast<int16_t>(track));
}

// Each call needs one ReleaseThreadsAfterMove, also when the reallocation in between fails;
// otherwise the threads stay held.
void HoldThreadsForMove() {
  ModelLocks.lockMixer(-1);
  ModelLocks.lockFile(-1);
  ModelLocks.lockPreviews(0);
}

void ReleaseThreadsAfterMove() {
  ModelLocks.unlockMixer(-1);
  ModelLocks.unlockFile(-1);
  ModelLocks.unlockPreviews(0);
}

}  // namespace

ModelLockCalls ModelLocks = kEngineLocks;

void ResetModelLocks() { ModelLocks = kEngineLocks; }

// ---------------------------------------------------------------------------------------------
// Memory

void AllocateSongMemory() {
  // A one-byte block only gives ResizeBarGrid something to reallocate. No grid row exists while
  // BarCount is 0.
  BarGrid = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, 1));
  GridClipboard = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, 1));
  // There is room for the spare record alone, so TrackTable points just past the block's end.
  // Track(-1) is valid from here on, Track(0) only after GrowTrackTable.
  g_track_block = static_cast<TrackRecord*>(HeapAllocZero(GeneralHeap, sizeof(TrackRecord)));
  TrackTable = g_track_block ? g_track_block + 1 : nullptr;
  SongHead.TrackCount = 0;
  SongHead.BarCount = 0;
  SetProgramStartLayout();
}

void FreeSongMemory() {
  // The arrays are found through the track numbers, so they go while the table and TrackCount
  // still stand.
  for (int t = 0; t < SongHead.TrackCount; ++t) FreeTrackArrays(t);
  HeapFreeNull(GeneralHeap, &BarGrid);
  HeapFreeNull(GeneralHeap, &GridClipboard);
  HeapFreeNull(GeneralHeap, &g_track_block);
  // TrackTable points into g_track_block and owns nothing; it is cleared, never freed itself.
  TrackTable = nullptr;
  SongHead.TrackCount = 0;
  SongHead.BarCount = 0;
  FreeEffectCurveCache();
}

bool GrowTrackTable(int track, bool force) {
  // Track numbers run to 998: none beyond can be made valid.
  if (track >= MaxTrackCount) return false;
  // Without force the table never shrinks, and a number that is already valid costs nothing.
  if (!force && track < SongHead.TrackCount) return true;
  // One record beyond the requested track is kept as well: track 1 gives 3 records (0 to 2). Track
  // 998 would give 1000 and is cut to 999.
  int count = track + 2;
  if (count > MaxTrackCount) count = MaxTrackCount;
  if (count < 1) count = 1;
  int old = SongHead.TrackCount;
  // A shrink drops records: their arrays go first, while they can still be reached.
  for (int t = count; t < old; ++t) FreeTrackArrays(t);

  HoldThreadsForMove();
  // The extra record is the spare one in front of track 0.
  void* grown = HeapReallocZero(GeneralHeap, g_track_block,
                                sizeof(TrackRecord) * static_cast<size_t>(count + 1));
  if (grown) {
    g_track_block = static_cast<TrackRecord*>(grown);
    // The spare record is zeroed again on every resize, so anything written through Track(-1) is
    // gone afterwards.
    std::memset(static_cast<void*>(g_track_block), 0, sizeof(TrackRecord));
    // The block may have moved, so the table pointer is derived afresh.
    TrackTable = g_track_block + 1;
    // TrackCount must be raised before the loop, because ResetTrackRecord ignores numbers at or
    // above it.
    SongHead.TrackCount = static_cast<uint16_t>(count);
    // Runs for added records only; after a shrink old is above count and nothing is reset.
    for (int t = old; t < count; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    AllocateEffectCurveCache();
    // The wave editor's record moved with the table.
    if (WaveEditorTrack >= 0)
      WaveEditorRecord = WaveEditorTrack < count ? &TrackTable[WaveEditorTrack] : nullptr;
  }
  ReleaseThreadsAfterMove();
  if (grown) UpdateOverviewScrollRanges();
  return grown != nullptr;
}

bool ResizeBarGrid(int bars, bool updateScroll) {
  // BarCount is a 16-bit field, so 65535 is the most it can state.
  if (bars < 1 || bars > 0xFFFF) return false;
  HoldThreadsForMove();
  // A row takes 2064 bytes (1032 cells of 2 bytes), so 2 bars need 4128.
  void* grown = HeapReallocZero(GeneralHeap, BarGrid,
                                static_cast<size_t>(bars) * static_cast<size_t>(GridRowBytes));
  if (grown) {
    BarGrid = static_cast<int16_t*>(grown);
    SongHead.BarCount = static_cast<uint16_t>(bars);
  }
  ReleaseThreadsAfterMove();
  // On failure BarGrid and BarCount were not touched and still belong together.
  if (!grown) return false;
  if (updateScroll) UpdateOverviewScrollRanges();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Track records

int16_t TrackNumberAfterMove(int16_t track, int16_t from, int16_t to) {
  // With from 5 and to 2, track 5 becomes 2, track 2 becomes -1 and track 7 stays 7. With from -1
  // and to 2, only track 2 changes, to -1.
  if (track < 0 || to < 0 || from == to) return track;
  if (from >= 0 && track == from) return to;
  return track == to ? -1 : track;
}

namespace {

// What serves a track by its number follows the track's record from one number to another (from
// -1: the record at `to` was cleared or overwritten).
void TrackRecordMoved(int16_t from, int16_t to) {
  MoveInputTargetTrack(from, to);
  MoveBrowserTrack(from, to);
  MovePreviewTrack(from, to);
}

}  // namespace

void ClearTrackNotes(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  Track(track).NoteCount = 0;
  // A track without notes still counts as one bar long, not zero.
  Track(track).LengthInBars = 1;
  FreeTrackNotes(track);
}

void ClearTrackControlEvents(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  Track(track).ControlCount = 0;
  FreeTrackStepEntries(track);
}

// The arrays are freed first, while the record's counts and lengths still describe them; then the
// defaults overwrite it.
void ResetTrackRecord(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  FreeTrackArrays(track);
  SetTrackRecordDefaults(Track(track));
  // Track numbers end at 998, so this column can never be the tempo cell 999 or one of the
  // bookmark cells behind it.
  for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[track] = 0;
  ClearTrackNotes(track);
  ClearTrackControlEvents(track);
  // The keys, the browser and the preview no longer serve the track that was here.
  TrackRecordMoved(-1, track);
}

namespace {

// A heap-0 copy of size bytes of block, or null (also when size is 0).
void* CopyBlock(const void* block, size_t size) {
  // Null stands for "nothing there" as well as for a failed allocation. MoveTrackRecord treats
  // both alike and zeroes the matching lengths.
  if (!block || size == 0) return nullptr;
  void* copy = HeapAllocRaw(GeneralHeap, size);
  if (copy) std::memcpy(copy, block, size);
  return copy;
}

}  // namespace

// Despite the name, the source record is not cleared here: a used source keeps its number, and a
// caller that wants it empty has to reset it. Whatever was at the target is lost.
void MoveTrackRecord(int16_t to, int16_t from) {
  if (to == from || to < 0 || from < 0 || to >= SongHead.TrackCount ||
      from >= SongHead.TrackCount)
    return;
  if (!IsTrackUsed(to) && !IsTrackUsed(from)) {
    // An empty track moves too: a browser opened to give it a sound follows it.
    TrackRecordMoved(from, to);
    return;
  }
  if (!IsTrackUsed(from)) {
    // Moving an empty track onto a used one empties the target. The reset first detaches whatever
    // served the old target; the call after it then brings over what served the source.
    ResetTrackRecord(to);
    TrackRecordMoved(from, to);
  } else {
    FreeTrackArrays(to);
    TrackRecord& dst = Track(to);
    const TrackRecord& src = Track(from);
    // This brings over the plain fields, including counts, capacities and lengths. The blocks get
    // copies of their own below, since two tracks sharing one block would both free it.
    dst = src;
    MoveTrackPluginInstances(from, to);
    TrackBlocks& db = BlocksOfTrack(to);
    const TrackBlocks& sb = BlocksOfTrack(from);
    db.PluginState = CopyBlock(sb.PluginState, static_cast<size_t>(src.PluginStateLength));
    // A length without a block would send readers to a null pointer, so the two are cleared
    // together.
    if (!db.PluginState) dst.PluginStateLength = 0;
    db.PluginExtra = CopyBlock(sb.PluginExtra, static_cast<size_t>(src.PluginExtraLength));
    if (!db.PluginExtra) dst.PluginExtraLength = 0;
    // The whole capacity is copied, not just the notes in use, because the target has taken over
    // the source's NoteCapacity.
    db.Notes = static_cast<NoteEvent*>(
        CopyBlock(sb.Notes, sizeof(NoteEvent) * static_cast<size_t>(src.NoteCapacity)));
    if (!db.Notes) {
      dst.NoteCapacity = 0;
      dst.NoteCount = 0;
    }
    db.Controls = static_cast<ControlEvent*>(
        CopyBlock(sb.Controls, sizeof(ControlEvent) * static_cast<size_t>(src.ControlCapacity)));
    if (!db.Controls) {
      dst.ControlCapacity = 0;
      dst.ControlCount = 0;
    }
    for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[to] = GridRow(b)[from];
    // The keys, the browser and the preview stay on their track.
    TrackRecordMoved(from, to);
  }
  UpdateLastUsedTrack();
}

// ---------------------------------------------------------------------------------------------
// The song as a whole

uint16_t TempoFromDefaultText(const char* text) {
  // Examples: an empty text gives 12000, "128.7" gives 12870, "500" is held to 48000. A text
  // without a number reads as 0 and is raised to 3000.
  double bpm = 120.0;
  if (text && text[0]) {
    char bounded[10];
    std::snprintf(bounded, sizeof bounded, "%s", text);
    // The cast at the end truncates. The small addition keeps a value whose binary form lies just
    // under a hundredth from losing that hundredth.
    bpm = std::atof(bounded) + 0.001;
    if (bpm < 30.0) bpm = 30.0;
    if (bpm > 480.0) bpm = 480.0;
  }
  return static_cast<uint16_t>(bpm * 100.0);
}

// Mode 1 is the program start: it loads the startup preferences, resets every record and returns
// before the view, title and playback calls. Mode 0 is the full reset, which also clears the undo
// history. Any other mode does the same as 0 but leaves the undo history and skips the first
// playback stop. The result is always 1.
int ResetSongToDefaults(int mode) {
  // 1: previews.
  StopAllPreviews();
  // 2: the arrays of the old song (every track, so that none of them is left behind).
  if (mode != 1)
    for (int t = 0; t < SongHead.TrackCount; ++t) FreeTrackArrays(t);
  // 3: the song window's per-track pop-up codes, selection modes and a bars clipboard.
  for (int16_t& code : TrackPopupCode) code = -1;
  SoloSelectedMode = 0;
  MuteSelectedMode = 0;
  SelectedTracksOnly = 0;
  // Only a bars clipboard is dropped; copied tracks (kind 2) stay available for the new song.
  if (GridClipboardKind == 1) GridClipboardKind = 0;
  // 4: playback and the undo history.
  if (mode == 0) {
    StopAndResetPlayback(0);
    ClearUndoHistory();
  }
  // 5: folder and tempo mode.
  std::memset(&SongFolder, 0, sizeof SongFolder);
  SongHead.FixedTempoFlag = 1;
  // 6: the tempo default (at most 9 characters are read).
  char text[10];
  ReadDefault("BPM", text, sizeof text);
  uint16_t tempo = TempoFromDefaultText(text);
  // 7: master volume, the GM samples list, the preview toolbox.
  SongSettings.MasterVolume = 255;
  ReadDefault("GMSamples", GmSamplesListPath, GmSamplesPathSize);
  ClosePreviewToolbox();
  // 8: key type and base note.
  SongSettings.KeyType = 0;
  ReadDefault("KeyType", text, sizeof text);
  int keyType = ReadNumberInRange(text, 0, 2);
  if (keyType >= 0) SongSettings.KeyType = static_cast<int16_t>(keyType);
  SongSettings.BaseNoteCode = 0;
  ReadDefault("BaseNote", text, sizeof text);
  int baseNote = ReadNumberInRange(text, 1, 11);
  // The note is stored as its complement: a default of 3 becomes code 9. A text of "0" is out of
  // range here and leaves the code at 0. WriteSongDefaults converts back.
  if (baseNote >= 1) SongSettings.BaseNoteCode = static_cast<int16_t>(12 - baseNote);
  // 9: the preferences read at program start.
  if (mode == 1) LoadStartupPreferences();
  // 10: cursor and settings.
  ShowBusyCursor();
  SetCurrentBar(0);
  SongSettings.size = sizeof(SongSettingsBlock);
  SongSettings.SongTempo = tempo;
  SongSettings.MixerCombinationMode = 0;
  SongSettings.SongLengthSeconds = 0;
  SongSettings.SavedByVersion = 0;
  SongSettings.RecordLoopBars = LastRecordLoopBars;
  // 11: header, grid and a table of exactly three fresh tracks.
  SongHead.size = sizeof(SongHeader);
  // All eight bytes are cleared and seven copied, so the magic is zero-terminated.
  std::memset(SongHead.magic, 0, sizeof SongHead.magic);
  std::memcpy(SongHead.magic, "TNW-TRK", 7);
  SongHead.reserved12[0] = 0;
  SongHead.version = SongFormatVersion;
  SongHead.BarCount = 1;
  // With a count of 0, GrowTrackTable treats every record as new and resets all three. The old
  // count would make it keep records of the previous song, whose arrays step 2 has freed.
  SongHead.TrackCount = 0;
  if (!ResizeBarGrid(2, true))
    ShowAppMessage(MainWindow, "Not Enough Memory for more bars!", "Out of Memory",
                   MessageOk | MessageIconStop);
  // Force is needed for the case that the previous song had a larger table.
  GrowTrackTable(1, true);
  // 12: no tempo changes, empty bookmarks.
  for (int b = 0; b < SongHead.BarCount; ++b)
    for (int c = GridTempoCell; c <= 1030; ++c) GridRow(b)[c] = 0;
  // 13: the view origin.
  FirstVisibleTrack = 0;
  FirstVisibleBar = 0;
  // 14: the records.
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (mode == 1 || IsTrackUsed(t)) ResetTrackRecord(static_cast<int16_t>(t));
  // 15: used tracks, write protect, loop button.
  UpdateLastUsedTrack();
  SongSettings.WriteProtect = 0;
  LoopButtonState = 1;
  // A new song selects no track.
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
  if (mode == 1) {
    ShowArrowCursor();
    return 1;
  }
  // 17: the view goes to track 0, bar 0; titles and engine state follow.
  SetViewOrigin(0, 0);
  UpdateMainTitle(-1);
  ShowArrowCursor();
  StopAndResetPlayback(1);
  return 1;
}

namespace {

// Null when no listed song is current; callers must test the result.
OpenSong* CurrentOpenSong() {
  if (CurrentSongIndex < 0 || CurrentSongIndex >= OpenSongCount || !OpenSongTable) return nullptr;
  return &OpenSongTable[CurrentSongIndex];
}

}  // namespace

void UpdateSongLength() {
  if (CurrentSongIndex < 0) return;
  uint32_t rate = GetPlaybackRate();
  // The rate is the divisor below, so nothing is measured until there is one.
  if (rate == 0) return;
  float seconds = 0.0f;
  int last = LastUsedBar(false);
  for (int b = 0; b < last; ++b)
    seconds += static_cast<float>(SamplesPerBar(b)) / static_cast<float>(rate);
  // The field holds 16 bits: a longer song says 65535 s.
  uint16_t whole = seconds >= 65535.0f ? 65535 : seconds > 0.0f ? static_cast<uint16_t>(seconds) : 0;
  // Fractions of a second are cut: 61.9 is stored as 61.
  SongSettings.SongLengthSeconds = whole;
  OpenSong* song = CurrentOpenSong();
  // The playlist is refilled only when the whole seconds changed, so calling this after every edit
  // does not rebuild it each time.
  if (song && song->lengthSeconds != whole) {
    song->lengthSeconds = whole;
    RefillPlaylist(0);
  }
}

namespace {

// Only kAbandon stops the caller. kNotAsked and kAnsweredNo are kept apart from kGoOn because the
// plain variant refreshes the title for those two.
enum AskResult { kGoOn = 0, kAbandon = 1, kNotAsked = 2, kAnsweredNo = 3 };

AskResult AskSaveWithTitle(bool plainTitle) {
  OpenSong* song = CurrentOpenSong();
  // An empty song is never asked about, even when it is marked as modified.
  if (!song || !song->modified || IsSongEmpty()) return kNotAsked;
  // The extra byte ends the text even when the path fills its whole field.
  char bounded[sizeof song->songPath + 1];
  std::memcpy(bounded, song->songPath, sizeof song->songPath);
  bounded[sizeof song->songPath] = 0;
  char name[260];
  GetFileNamePart(name, bounded, 0, sizeof name);
  char text[400];
  std::snprintf(text, sizeof text,
                "%s has been modified but not saved, do you want to save the file now?", name);
  const char* title = (!plainTitle && AnsweringPowerQuery) ? "Computer Standby" : "Warning";
  unsigned style = MessageYesNoCancel | MessageIconQuestion;
  int answer = plainTitle ? ShowAppMessage(MainWindow, text, title, style)
                          : ShowMessageDialog(MainWindow, text, title, style);
  if (answer == AnswerCancel) return kAbandon;
  // A save that fails or is cancelled counts as abandon, so the caller does not go on and discard
  // the unsaved song.
  if (answer == AnswerYes) return SaveSongCommand(1) ? kGoOn : kAbandon;
  return kAnsweredNo;
}

}  // namespace

int AskSaveModifiedSong() { return AskSaveWithTitle(false) == kAbandon ? 1 : 0; }

int AskSaveModifiedSongPlain() {
  AskResult r = AskSaveWithTitle(true);
  // The song goes on without having been saved here, so the title is brought up to date; after Yes
  // that is not done at this point.
  if (r == kNotAsked || r == kAnsweredNo) UpdateMainTitle(-1);
  return r == kAbandon ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Song defaults in the settings file

void WriteSongDefaults(int which) {
  // Selectors 0, 2 and 3 each write one key; any other value writes nothing.
  char text[32];
  switch (which) {
    case 0:
      // Mirrors TempoFromDefaultText: 12870 becomes 128.701, is written as "128.70" and reads back
      // as 12870.
      std::snprintf(text, sizeof text, "%.2f", SongSettings.SongTempo * 0.01 + 0.001);
      WriteProfileText(SettingsFilePath, kDefaults, "BPM", text);
      break;
    case 2:
      WriteIniInt(kDefaults, "KeyType", SongSettings.KeyType, SettingsFilePath);
      break;
    case 3:
      WriteIniInt(kDefaults, "BaseNote",
                  SongSettings.BaseNoteCode ? 12 - SongSettings.BaseNoteCode : 0,
                  SettingsFilePath);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Track-kind tests

namespace {

// Also rejects -1, so the tests below never look at the spare record.
bool InTable(int track) { return track >= 0 && track < SongHead.TrackCount; }

// Looks at the first byte only and so does not depend on the name being terminated.
bool HasFileName(const TrackRecord& r) { return r.FileName[0] != 0; }

}  // namespace

// Kind 0 alone does not tell: with a file name it is a sound track, without one it is an empty
// record.
bool IsTrackUsed(int track) {
  if (!InTable(track)) return false;
  const TrackRecord& r = Track(track);
  return r.Kind != 0 || HasFileName(r);
}

bool IsSoundTrack(int track) {
  if (!InTable(track)) return false;
  const TrackRecord& r = Track(track);
  return HasFileName(r) && (r.Kind == 0 || r.Kind == 2);
}

bool IsNoteTrack(int track) {
  if (!InTable(track)) return false;
  return Track(track).Kind == 1 || IsPluginInstrumentTrack(static_cast<int16_t>(track)) ||
         IsSoundTrack(track);
}

bool IsEffectTrack(int track) { return InTable(track) && Track(track).Kind == 3; }

bool IsMidiTrack(int track) { return InTable(track) && Track(track).Kind == 1; }

bool IsSectionTrack(int track) {
  // Must precede the table check, which would turn -1 into false.
  if (track == -1) return true;
  return InTable(track) && Track(track).Kind == 4;
}

// Narrower than IsSoundTrack: kind 2 is left out, and so are sample sets that IsSampleSetMidiTrack
// claims.
bool IsSampleTrack(int track) {
  if (!InTable(track)) return false;
  const TrackRecord& r = Track(track);
  return HasFileName(r) && r.Kind == 0 && !IsSampleSetMidiTrack(static_cast<int16_t>(track));
}

bool IsMp3OrWavTrack(int track) {
  if (!IsSampleTrack(track)) return false;
  const TrackRecord& r = Track(track);
  // The field may come from a damaged file: test a terminated copy.
  char name[sizeof r.FileName + 1];
  std::memcpy(name, r.FileName, sizeof r.FileName);
  name[sizeof r.FileName] = 0;
  // A "wav" file counts only when the record's Mp3 field is set; the "mp3" extension is enough
  // alone.
  return HasExtension(name, "mp3") || (HasExtension(name, "wav") && r.Mp3 != 0);
}

bool IsInstrumentTrack(int track) {
  if (!InTable(track)) return false;
  // The answer depends on the owning track, so a row that belongs to a kind 2 track also gives
  // true.
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  return InTable(owner) && Track(owner).Kind == 2;
}

// Scans from the section to the next one or the table's end. If all MIDI-type tracks in it share
// one instrument, the result is that instrument plus 1: 4 and 4 give 5. Differing instruments (4
// and 7), a sample track, no MIDI-type track or an unset instrument give 0. Tracks of other kinds
// are passed over.
int GetSectionGroup(int track) {
  if (!InTable(track) || Track(track).Kind != 4) return -1;
  bool seen = false;
  int instrument = -1;
  for (int t = track + 1; t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    if (r.Kind == 4) break;
    if (r.Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(t))) {
      if (!seen) {
        seen = true;
        instrument = r.MidiInstrument;
      } else if (instrument != r.MidiInstrument) {
        return 0;
      }
    } else if (IsSampleTrack(t)) {
      return 0;
    }
  }
  return seen && instrument >= 0 ? instrument + 1 : 0;
}

bool IsUngroupedSection(int track) {
  if (!IsTrackUsed(track)) return false;
  const TrackRecord& r = Track(track);
  // 0 means a section with no common instrument. A section without a name is not reported.
  return r.Kind == 4 && HasFileName(r) && GetSectionGroup(track) <= 0;
}

int GetTrackGroupNumber(int track) {
  if (!InTable(track)) return 0;
  const TrackRecord& row = Track(track);
  // Tested before the owner lookup, so this code gives 0 whatever track owns the row.
  if (row.SubKind == 98) return 0;
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  if (!InTable(owner)) {
    int code = row.SubKind;
    bool xgRow = code == 16 || code == 17 || code == 91 || code == 93 || code == 94;
    // -1 is a group of its own, given only to ownerless rows with one of these codes while XG
    // effects are in use.
    return (xgRow && XgEffectsInUse()) ? -1 : 0;
  }
  const TrackRecord& o = Track(owner);
  if (o.Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(owner)))
    return o.MidiInstrument >= 0 ? o.MidiInstrument + 1 : 1;
  if (IsSoundTrack(owner)) return 0;
  // Instrument 4 yields group 5 for a section just as for a single MIDI track, so the two can be
  // compared.
  int group = GetSectionGroup(owner);
  return group < 1 ? 0 : group;
}

bool MatchesTrackGroup(int track, int port, int channel) {
  if (!InTable(track)) return false;
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  if (!InTable(owner)) return false;
  const TrackRecord& o = Track(owner);
  // A kind 0 track with a sample set is matched like a MIDI track only once it has an instrument.
  bool setWithInstrument = o.MultisampleSet != 0 && o.MidiInstrument >= 0;
  if (o.Kind == 1 || (o.Kind == 0 && setWithInstrument)) {
    // During a MIDI file export the port argument is ignored and the writer's source port is
    // compared instead.
    bool portMatches = o.MidiPort == (MidiFileExportRunning() ? MidiWriterSourcePort() : port);
    return portMatches && o.MidiChannel == channel;
  }
  if (IsSoundTrack(owner)) return IsSampleSetMidiTrack(static_cast<int16_t>(owner));
  // Port and channel play no part for a section; having one common instrument is enough.
  if (o.Kind == 4) return GetSectionGroup(owner) > 0;
  return false;
}

int16_t CountSelectedBars() {
  if (SelectionFirstBar == -1 || SelectionLastBar == -1) return 0;
  // Both ends are included: bars 4 to 7 count as 4, and a single bar as 1.
  return static_cast<int16_t>(SelectionLastBar - SelectionFirstBar + 1);
}
