// The song in memory: header, folder and settings blocks, the track table, the bar grid and the
// shared cursor and selection state. Plain global records read by every subsystem and changed
// only on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/track_record.h"

constexpr int MaxTrackCount = 999;          // tracks a song can hold
constexpr int GridCellsPerBar = 1032;       // cells of one bar row
constexpr int GridTempoCell = 999;          // the bar's tempo change, hundredths of a BPM
constexpr int GridBookmarkCell = 1000;      // first of the 32 bookmark characters
constexpr int GridBookmarkLength = 32;
constexpr int GridRowBytes = GridCellsPerBar * 2;
constexpr int MaxPlayedBars = 8191;
constexpr int SongFormatVersion = 321;      // the format every song is written in
constexpr int MinSongTempo = 3000;          // hundredths of a BPM
constexpr int MaxSongTempo = 48000;

// The 48-byte head of a song, the same bytes in memory and at the start of a song file.
struct SongHeader {
  int32_t size;               // 48
  char magic[8];              // "TNW-TRK" written, "KRV-TRK" also read
  uint8_t reserved12[26];     // a new song clears the first byte only
  int16_t HighestUsedTrack;   // last track in use, 0 when none
  int16_t FixedTempoFlag;     // 1: the song tempo holds throughout
  uint16_t TrackCount;        // records allocated, at most 999
  uint16_t BarCount;          // rows of the bar grid
  uint16_t version;           // 321 for songs made or saved here
};
static_assert(sizeof(SongHeader) == 48, "SongHeader is 48 bytes");
static_assert(offsetof(SongHeader, HighestUsedTrack) == 38, "header layout");
static_assert(offsetof(SongHeader, version) == 46, "header layout");

// The data folder of the program that saved the song, zero-terminated.
struct SongFolderBlock {
  char path[128];
};
static_assert(sizeof(SongFolderBlock) == 128, "SongFolderBlock is 128 bytes");

// One column of the track list: the value it shows, its x and its width.
struct TrackColumn {
  uint16_t code;
  uint16_t x;
  uint16_t width;
};
static_assert(sizeof(TrackColumn) == 6, "TrackColumn is 6 bytes");

// The song-level settings, stored whole in song files and undo snapshots.
struct SongSettingsBlock {
  int32_t size;                 // 144
  TrackColumn columnsA[10];     // track-list columns 0..9
  uint16_t BarWidth;            // 64
  uint16_t RowHeight;           // 66
  uint16_t SongTempo;           // 68: hundredths of a BPM
  uint8_t reserved70[2];
  int16_t MasterVolume;         // 72: 0..255, 255 full level
  uint16_t BarHeaderHeight;     // 74
  int16_t BaseNoteCode;         // 76: 12 minus the base note, 0 for base note 0
  int16_t KeyType;              // 78: 0..2
  TrackColumn columnsB[4];      // 80: track-list columns 10..13
  int16_t MixFirstBar;          // 104: mix files, 1-based
  int16_t MixLastBar;           // 106
  int16_t MixSelectedOnly;      // 108
  uint8_t reserved110[2];
  int16_t MixExportSetting;     // 112
  uint8_t reserved114[2];
  int16_t WriteProtect;         // 116
  uint8_t reserved118[2];
  int16_t MixerCombinationMode; // 120
  int16_t AudioOutputCount;     // 122: 1..4
  uint16_t SongLengthSeconds;   // 124
  uint16_t SavedByVersion;      // 126
  int16_t RecordLoopBars;       // 128: 1..16, 0 not yet chosen
  uint8_t reserved130[14];
};
static_assert(sizeof(SongSettingsBlock) == 144, "SongSettingsBlock is 144 bytes");
static_assert(offsetof(SongSettingsBlock, BarWidth) == 64, "settings layout");
static_assert(offsetof(SongSettingsBlock, SongTempo) == 68, "settings layout");
static_assert(offsetof(SongSettingsBlock, MasterVolume) == 72, "settings layout");
static_assert(offsetof(SongSettingsBlock, columnsB) == 80, "settings layout");
static_assert(offsetof(SongSettingsBlock, SongLengthSeconds) == 124, "settings layout");
static_assert(offsetof(SongSettingsBlock, RecordLoopBars) == 128, "settings layout");

// The model.
extern SongHeader SongHead;
extern SongFolderBlock SongFolder;
extern SongSettingsBlock SongSettings;
extern TrackRecord* TrackTable;   // TrackCount records; a zeroed spare record stands before [0]
extern int16_t* BarGrid;          // BarCount rows of GridCellsPerBar cells
extern uint8_t* GridClipboard;    // the grid clipboard buffer (heap 0)
extern int16_t GridClipboardKind; // 0 nothing, 1 bars, 2 tracks

// The bar selection: first and last selected bar, -1 when nothing is selected.
extern int16_t SelectionFirstBar;
extern int16_t SelectionLastBar;
// Bars in the bar selection (last - first + 1), 0 when nothing is selected.
int16_t CountSelectedBars();
extern uint8_t LoopButtonState;   // looped playback of the selection is on

// The track selection and its two play modes (behaviour in the song window).
extern uint8_t TrackSelectFlags[MaxTrackCount];
extern int16_t SoloSelectedMode;  // only selected tracks play (all when none is selected)
extern int16_t MuteSelectedMode;  // selected tracks are silent
extern int16_t SelectedTracksOnly;  // bar edits act on the selected tracks only

// The last note-recording loop length chosen in this run (0 none yet).
extern int16_t LastRecordLoopBars;

// The hold calls the model makes around changes that the worker threads could see half done.
// They are the engine's own calls; tests may put observers in their place.
struct ModelLockCalls {
  void (*lockMixer)(int16_t track);
  void (*unlockMixer)(int16_t track);
  void (*lockFile)(int16_t track);
  void (*unlockFile)(int16_t track);
  void (*lockPreviews)(int which);
  void (*unlockPreviews)(int which);
};
extern ModelLockCalls ModelLocks;
// Restores the engine's own hold calls.
void ResetModelLocks();

// Memory of the model.
void AllocateSongMemory();
void FreeSongMemory();
// Makes track number `track` valid (the table then holds track + 2 records, at most 999); with
// force the table also shrinks to that. False, with the table as it was, for a number of 999 or
// more or when the memory cannot be had.
bool GrowTrackTable(int track, bool force);
bool ResizeBarGrid(int bars, bool updateScroll);

// The song as a whole.
int ResetSongToDefaults(int mode);
void UpdateSongLength();
int AskSaveModifiedSong();
int AskSaveModifiedSongPlain();

// Song defaults in the settings file (section "Defaults").
void WriteSongDefaults(int which);
// The tempo a "BPM" default text gives, hundredths of a BPM (12000 when the text is empty).
uint16_t TempoFromDefaultText(const char* text);

// Track-kind tests. Each takes a track number; one outside 0 .. TrackCount - 1 gives false
// unless said otherwise.
bool IsTrackUsed(int track);
bool IsNoteTrack(int track);
bool IsEffectTrack(int track);
bool IsMidiTrack(int track);
bool IsSectionTrack(int track);          // also true for -1
bool IsSoundTrack(int track);
bool IsSampleTrack(int track);
bool IsMp3OrWavTrack(int track);
bool IsInstrumentTrack(int track);
bool IsUngroupedSection(int track);
int GetSectionGroup(int track);          // -1 for a track that is no section
int GetTrackGroupNumber(int track);
bool MatchesTrackGroup(int track, int port, int channel);

// The track record at an index that the caller knows is valid; the spare record for -1.
inline TrackRecord& Track(int track) { return TrackTable[track]; }
// The cell row of a bar that the caller knows is inside the grid.
inline int16_t* GridRow(int bar) { return BarGrid + static_cast<ptrdiff_t>(bar) * GridCellsPerBar; }

// Track record primitives: a fresh empty track (its arrays and blocks freed, its grid column
// cleared), a record moved to another index with its own copies of the arrays and blocks, and
// the two arrays emptied.
// The keys' target, the browser serving a track and the preview of a track follow the record.
void ResetTrackRecord(int16_t track);
void MoveTrackRecord(int16_t to, int16_t from);
// The number of the track `track` after its record or another moved from `from` to `to` (from
// -1: the record at `to` was cleared): `to` for `from`, -1 when its own record was overwritten.
int16_t TrackNumberAfterMove(int16_t track, int16_t from, int16_t to);
void ClearTrackNotes(int16_t track);
void ClearTrackControlEvents(int16_t track);
