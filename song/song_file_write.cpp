// The song writer: the current song as a song file of format version 321.
#include <cstring>

#include "base/app_state.h"
#include "base/exception_report.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "app/recent_files.h"
#include "base/safe_replace.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/track_events.h"
#include "browser/file_dialog.h"
#include "engine/bar_mapping.h"
#include "app/transport.h"
#include "plugins/plugin_state.h"
#include "songview/song_view.h"

namespace {

// Gathers the writer's small pieces into larger writes.
class BufferedSink {
 public:
  explicit BufferedSink(SongSink* sink) : sink_(sink) {}
  ~BufferedSink() { Flush(); }
  void Put(const void* bytes, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
      size_t room = sizeof buffer_ - used_;
      size_t take = count < room ? count : room;
      std::memcpy(buffer_ + used_, from, take);
      used_ += take;
      from += take;
      count -= take;
      if (used_ == sizeof buffer_) Flush();
    }
  }
  void PutZeros(size_t count) {
    static const uint8_t zeros[256] = {};
    while (count > 0) {
      size_t take = count < sizeof zeros ? count : sizeof zeros;
      Put(zeros, take);
      count -= take;
    }
  }
  void PutMarker(SongSection section) {
    const char* marker = SectionMarker(section);
    Put(marker, std::strlen(marker) + 1);
  }
  void Flush() {
    if (used_) sink_->Put(buffer_, static_cast<uint32_t>(used_));
    used_ = 0;
  }

 private:
  SongSink* sink_;
  uint8_t buffer_[65536];
  size_t used_ = 0;
};

// What a used track stores beyond its record. The record written says exactly this much, so
// that a reader that takes the counts from the records finds every section where it belongs.
struct StoredAmounts {
  int32_t notes;
  int32_t controls;
  uint32_t state;
  uint32_t extra;
};

StoredAmounts AmountsOf(int track) {
  const TrackRecord& r = Track(track);
  StoredAmounts a;
  a.notes = r.NoteCount > 0 ? r.NoteCount : 0;
  a.controls = r.ControlCount > 0 ? static_cast<int32_t>(r.ControlCount) : 0;
  a.state = GetTrackPluginStateSize(static_cast<int16_t>(track));
  a.extra = a.state ? GetTrackPluginExtraSize(static_cast<int16_t>(track)) : 0;
  return a;
}

void PutRecord(BufferedSink& out, int track, const StoredAmounts& a) {
  TrackRecord stored = Track(track);
  stored.NoteCount = static_cast<int16_t>(a.notes);
  stored.ControlCount = a.controls;
  stored.OldControlCount = 0;
  stored.PluginStateLength = static_cast<int32_t>(a.state);
  stored.PluginExtraLength = static_cast<int32_t>(a.extra);
  // The capacities belong to the memory blocks, which the file does not hold.
  stored.NoteCapacity = 0;
  stored.ControlCapacity = 0;
  // A track switched off only because its plug-in is missing here is stored as it was loaded,
  // so that it plays again where the plug-in exists.
  if (stored.MissingPluginOff) {
    stored.Enabled = 1;
    stored.SubKind = stored.MissingPluginCode;
  }
  stored.MissingPluginOff = 0;
  stored.MissingPluginCode = 0;
  uint8_t image[TrackRecordSize];
  WriteTrackRecordImage(stored, image);
  out.Put(image, sizeof image);
}

// A block of the model, or zeros where the model lacks it, so the section keeps its length.
void PutBlock(BufferedSink& out, const void* block, size_t bytes) {
  if (block)
    out.Put(block, bytes);
  else
    out.PutZeros(bytes);
}

void PutNotes(BufferedSink& out, int track, int32_t count) {
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  if (!notes || Track(track).NoteCapacity < count) {
    out.PutZeros(static_cast<size_t>(count) * NoteStoredBytes);
    return;
  }
  for (int32_t i = 0; i < count; ++i) out.Put(&notes[i], NoteStoredBytes);
}

void PutControls(BufferedSink& out, int track, int32_t count) {
  const ControlEvent* controls = BlocksOfTrack(track).Controls;
  bool whole = controls && Track(track).ControlCapacity >= count;
  PutBlock(out, whole ? controls : nullptr, static_cast<size_t>(count) * StoredControlBytes);
}

// One grid column of the written bars, gathered into a buffer and written at once. A bar 0
// without a tempo cell plays at the song tempo; the file says so, as every load would.
void PutColumn(BufferedSink& out, int16_t* column, int cell, int bars) {
  for (int b = 0; b < bars; ++b) column[b] = b < SongHead.BarCount ? GridRow(b)[cell] : 0;
  if (cell == GridTempoCell && bars > 0 && column[0] == 0)
    column[0] = static_cast<int16_t>(SongSettings.SongTempo);
  out.Put(column, static_cast<size_t>(bars) * 2);
}

bool MemoryTrackUsed(int track) { return track < SongHead.TrackCount && IsTrackUsed(track); }

int LastTrackInUse() {
  int last = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) last = t;
  return last;
}

}  // namespace

int WrittenTrackCount() {
  int count = LastTrackInUse() + 3;
  return count < MaxTrackCount ? count : MaxTrackCount;
}

int WrittenBarCount() {
  // The bars in use and one empty bar after them, as a loaded song holds them: fewer when the
  // song holds more, an empty one added when the song lacks it.
  int bars = LastUsedBar(true) + 1;
  return bars < MaxStoredBars ? bars : MaxStoredBars;
}

bool WriteSongImage(SongSink* sink) {
  sink->failed = false;
  BufferedSink out(sink);
  // The tracks and bars a load of the file gives back; the song in memory keeps its own counts,
  // which the engine may be reading while this runs.
  int written = WrittenTrackCount();
  int tracks = written < SongHead.TrackCount ? written : SongHead.TrackCount;
  int bars = WrittenBarCount();

  SongHeader head = SongHead;
  head.size = SongHeaderBytes;
  head.version = SongFormatVersion;
  head.TrackCount = static_cast<uint16_t>(written);
  head.HighestUsedTrack = static_cast<int16_t>(LastTrackInUse());
  head.BarCount = static_cast<uint16_t>(bars);
  out.Put(&head, sizeof head);

  // The data folder comes as a whole path (GetDataFolder writes up to 260 bytes); the block
  // keeps what fits.
  SongFolderBlock folder = {};
  char dataFolder[260] = {};
  GetDataFolder(dataFolder);
  dataFolder[sizeof dataFolder - 1] = 0;
  std::memcpy(folder.path, dataFolder, sizeof folder.path - 1);
  out.Put(&folder, sizeof folder);
  SongSettingsBlock settings = SongSettings;
  settings.SavedByVersion = SavedByProgramVersion;
  out.Put(&settings, sizeof settings);

  out.PutMarker(SongSection::Tracks);
  for (int t = 0; t < written; ++t) {
    uint8_t used = MemoryTrackUsed(t) ? 1 : 0;
    out.Put(&used, 1);
  }
  for (int t = 0; t < tracks; ++t)
    if (MemoryTrackUsed(t)) PutRecord(out, t, AmountsOf(t));

  out.PutMarker(SongSection::Notes);
  for (int t = 0; t < tracks; ++t)
    if (MemoryTrackUsed(t)) PutNotes(out, t, AmountsOf(t).notes);

  out.PutMarker(SongSection::Controls);
  for (int t = 0; t < tracks; ++t)
    if (MemoryTrackUsed(t)) PutControls(out, t, AmountsOf(t).controls);

  out.PutMarker(SongSection::Bars);
  int16_t* column = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(bars) * 2));
  if (!column) {
    out.Flush();
    sink->failed = true;
    return false;
  }
  for (int t = 0; t < tracks; ++t)
    if (MemoryTrackUsed(t)) PutColumn(out, column, t, bars);
  for (int c = GridTempoCell; c < GridCellsPerBar; ++c) PutColumn(out, column, c, bars);
  HeapFreeNull(GeneralHeap, &column);

  out.PutMarker(SongSection::Plugins);
  for (int t = 0; t < tracks; ++t) {
    if (!MemoryTrackUsed(t)) continue;
    uint32_t state = AmountsOf(t).state;
    if (state) PutBlock(out, BlocksOfTrack(t).PluginState, state);
  }
  for (int t = 0; t < tracks; ++t) {
    if (!MemoryTrackUsed(t)) continue;
    uint32_t extra = AmountsOf(t).extra;
    if (extra) PutBlock(out, BlocksOfTrack(t).PluginExtra, extra);
  }
  out.Flush();
  return !sink->failed;
}

namespace {

bool WriteToSafeFile(void* context, const void* bytes, uint32_t count) {
  return SafeWriteBytes(static_cast<SafeFileWrite*>(context), bytes, count);
}

OpenSong* CurrentSong() {
  if (CurrentSongIndex < 0 || CurrentSongIndex >= OpenSongCount || !OpenSongTable) return nullptr;
  return &OpenSongTable[CurrentSongIndex];
}

}  // namespace

bool SaveSongFile(const char* path, int mode) {
  UpdateSongLength();
  SafeFileWrite file;
  bool ok = BeginSafeFileWrite(&file, path);
  ShowBusyCursor();
  if (mode == SaveModeCopySamples) CopyOrMoveSamples(0);
  if (ok) {
    SongSink sink = {WriteToSafeFile, &file, false};
    // A failed image (a short write, a buffer that could not be had) ends the save as failed
    // and leaves the song's file as it was: only a whole image replaces it.
    if (WriteSongImage(&sink)) {
      ok = CommitSafeFileWrite(&file);
    } else {
      AbandonSafeFileWrite(&file);
      ok = false;
    }
  }
  if (ok && mode != SaveModeSilent) {
    UpdateRecentFiles();
    OpenSong* song = CurrentSong();
    if (song && song->modified) {
      song->modified = 0;
      if (song->swapPath[0]) replace_platform::Remove(song->swapPath);
      UpdateMainTitle(-1);
    }
  }
  ShowArrowCursor();
  if (!ok && mode != SaveModeSilent)
    ShowAppMessage(MainWindow,
                   "There was an error saving the song.\n\nMake sure there is sufficient space "
                   "on the destination disk and try again.",
                   "File Error", MessageIconStop);
  if (ok) ContinueReportShown.store(0);
  if (mode == SaveModeCopySamples) ProbeAllTrackSamples();
  return ok;
}
