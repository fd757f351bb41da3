// The song loader. It reads a song file of any accepted version over the model, section by
// section, checking every count and length against its limit and the bytes left, and upgrades
// older versions. The song that was in memory is kept aside until the new one has been read
// whole; when anything fails, it is put back as it was.
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "app/recent_files.h"
#include "base/shell_services.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/song_upgrade.h"
#include "song/track_clipboard.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/preview_voices.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "mixer/note_settings.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"


namespace {

constexpr size_t MessageSize = 1024;

void ShowLoadMessage(const char* text, const char* title, unsigned icon) {
  ShowAppMessage(MainWindow, text, title, MessageOk | icon);
}

// The song that was in memory when the load began: its blocks, records, grid and arrays, kept
// aside until the new song has been read whole.
class SavedSong {
 public:
  ~SavedSong() { Free(); }

  // Takes the song aside; its arrays leave the model with it. False when there is no memory.
  bool Take() {
    head_ = SongHead;
    std::memcpy(selected_, TrackSelectFlags, sizeof selected_);
    folder_ = SongFolder;
    settings_ = SongSettings;
    tracks_ = SongHead.TrackCount;
    bars_ = SongHead.BarCount;
    size_t trackBytes = sizeof(TrackRecord) * static_cast<size_t>(tracks_);
    size_t gridBytes = static_cast<size_t>(GridRowBytes) * static_cast<size_t>(bars_);
    records_ = static_cast<TrackRecord*>(HeapAllocRaw(GeneralHeap, trackBytes));
    blocks_ = static_cast<TrackBlocks*>(
        HeapAllocZero(GeneralHeap, sizeof(TrackBlocks) * static_cast<size_t>(tracks_)));
    grid_ = static_cast<int16_t*>(HeapAllocRaw(GeneralHeap, gridBytes));
    if (!records_ || !blocks_ || !grid_) {
      Free();
      return false;
    }
    if (trackBytes) std::memcpy(static_cast<void*>(records_), TrackTable, trackBytes);
    if (gridBytes && BarGrid) std::memcpy(grid_, BarGrid, gridBytes);
    for (int t = 0; t < tracks_; ++t) {
      blocks_[t] = BlocksOfTrack(t);
      BlocksOfTrack(t) = TrackBlocks{};
      TrackRecord& r = Track(t);
      r.NoteCount = 0;
      r.NoteCapacity = 0;
      r.ControlCount = 0;
      r.ControlCapacity = 0;
      r.PluginStateLength = 0;
      r.PluginExtraLength = 0;
    }
    taken_ = true;
    return true;
  }

  // Puts the song back in place of whatever the load left in the model.
  void Restore() {
    if (!taken_) return;
    for (int t = 0; t < SongHead.TrackCount; ++t) FreeLoadedArrays(t);
    bool room = GrowTrackTable(tracks_ - 2, true) && SongHead.TrackCount >= tracks_ &&
                ResizeBarGrid(bars_ > 0 ? bars_ : 1, true);
    if (!room) {
      // Without memory for the old song the model can only become a new one.
      FreeOldArrays();
      Free();
      ResetSongToDefaults(0);
      return;
    }
    if (tracks_)
      std::memcpy(static_cast<void*>(TrackTable), records_,
                  sizeof(TrackRecord) * static_cast<size_t>(tracks_));
    for (int t = 0; t < tracks_; ++t) BlocksOfTrack(t) = blocks_[t];
    if (bars_)
      std::memcpy(BarGrid, grid_, static_cast<size_t>(GridRowBytes) * static_cast<size_t>(bars_));
    SongHead = head_;
    SongFolder = folder_;
    SongSettings = settings_;
    std::memcpy(TrackSelectFlags, selected_, sizeof selected_);
    Free();
  }

  // The new song stands: the old song's arrays go.
  void Release() {
    if (!taken_) return;
    FreeOldArrays();
    Free();
  }

 private:
  static void FreeLoadedArrays(int track) {
    FreeTrackNotes(track);
    FreeTrackStepEntries(track);
    FreeTrackPluginState(static_cast<int16_t>(track));
  }

  void FreeOldArrays() {
    for (int t = 0; t < tracks_; ++t) {
      HeapFreeNull(GeneralHeap, &blocks_[t].Notes);
      HeapFreeNull(GeneralHeap, &blocks_[t].Controls);
      HeapFreeNull(GeneralHeap, &blocks_[t].PluginState);
      HeapFreeNull(GeneralHeap, &blocks_[t].PluginExtra);
    }
  }

  void Free() {
    HeapFreeNull(GeneralHeap, &records_);
    HeapFreeNull(GeneralHeap, &blocks_);
    HeapFreeNull(GeneralHeap, &grid_);
    taken_ = false;
  }

  SongHeader head_{};
  SongFolderBlock folder_{};
  SongSettingsBlock settings_{};
  uint8_t selected_[MaxTrackCount] = {};
  int tracks_ = 0;
  int bars_ = 0;
  TrackRecord* records_ = nullptr;
  TrackBlocks* blocks_ = nullptr;
  int16_t* grid_ = nullptr;
  bool taken_ = false;
};

bool SameMagic(const char* magic, const char* text) { return std::memcmp(magic, text, 8) == 0; }

// One load: the source, the header's numbers and the sections read one after the other. Every
// reader returns false when the load must end.
class SongLoad {
 public:
  SongLoad(SongReader& in, const char* path) : in_(in), path_(path ? path : "") {
    GetFileNamePart(name_, path_, 1, sizeof name_);
  }

  bool Run(int firstTrack, int firstBar);

 private:
  // Reports a damaged section once; true when loading goes on past it ("-noloaderror").
  bool Damaged(SongSection section) {
    int i = static_cast<int>(section);
    if (!reported_[i]) {
      reported_[i] = true;
      char text[MessageSize];
      FormatSectionMessage(section, name_, text, sizeof text);
      ShowLoadMessage(text, "Open Song File", MessageIconStop);
    }
    return StopOnLoadError == 0;
  }
  bool OutOfMemory() {
    char text[MessageSize];
    std::snprintf(text, sizeof text, "Can't load %s (Not enough memory)", name_);
    ShowLoadMessage(text, "Load Song File", MessageIconStop);
    return false;
  }
  // The section's marker, from version 310.
  bool Marker(SongSection section) {
    if (version_ < 310 || in_.ReadMarker(SectionMarker(section))) return true;
    return Damaged(section);
  }

  bool ReadHeader();
  void TakeSettings(const SongSettingsBlock& file);
  bool ReadTracks();
  bool ReadRecord(int track);
  bool ReadNotes();
  bool ReadStepMasks(int track);
  bool ReadNoteList(int track);
  bool ReadControls();
  bool ReadOldStepBlock(int track);
  bool ReadBars();
  bool ReadColumn(int cell, int16_t* column);
  bool ReadPluginBlocks(bool extra);
  void FinishTracks();
  void ShowSong(int firstTrack, int firstBar);

  SongReader& in_;
  const char* path_;
  char name_[260];
  SongHeader head_{};
  int version_ = 0;
  int tracks_ = 0;
  int bars_ = 0;
  bool mixFile_ = false;
  int16_t mixFirst_ = 0;
  int16_t mixLast_ = 0;
  bool mixSolo_ = false;
  bool reported_[5] = {};
};

bool SongLoad::ReadHeader() {
  char text[MessageSize];
  const int64_t got = in_.Remaining() < SongHeaderBytes ? in_.Remaining() : SongHeaderBytes;
  if (got == 0) return true;
  if (got < SongHeaderBytes || !in_.Read(&head_, SongHeaderBytes) ||
      (!SameMagic(head_.magic, "TNW-TRK") && !SameMagic(head_.magic, "KRV-TRK"))) {
    std::snprintf(text, sizeof text, "Can't load %s as it's not recognised as a valid song.",
                  name_);
    ShowLoadMessage(text, "Open Song File", MessageIconExclamation);
    return false;
  }
  version_ = head_.version;
  if (!CheckSongVersion(version_, name_, text, sizeof text)) {
    ShowLoadMessage(text, "Open Song File", MessageIconExclamation);
    return false;
  }
  if (head_.TrackCount > MaxStoredTracks) {
    std::snprintf(text, sizeof text,
                  "This song contains %d tracks and a maximum of %d tracks are available with "
                  "this version of the software.",
                  static_cast<int>(head_.TrackCount), MaxTrackCount);
    ShowLoadMessage(text, "Open Song File", MessageIconExclamation);
    return false;
  }
  tracks_ = head_.TrackCount;
  bars_ = head_.BarCount;
  return true;
}

// Only these settings (and the reserved bytes) come from the file; the track-list layout and
// the grid sizes stay the program's own. Values outside their ranges are brought into them as a new song's are.
void SongLoad::TakeSettings(const SongSettingsBlock& file) {
  int32_t tempo = file.SongTempo;
  if (version_ < 227) tempo *= 10;
  if (tempo >= MinSongTempo && tempo <= MaxSongTempo)
    SongSettings.SongTempo = static_cast<uint16_t>(tempo);
  int volume = file.MasterVolume;
  SongSettings.MasterVolume = static_cast<int16_t>(volume < 0 ? 0 : volume > 255 ? 255 : volume);
  int base = file.BaseNoteCode;
  if (base > 12 || base < 0) base = 0;
  if (version_ < 300 && base != 0) base = 12 - base;
  SongSettings.BaseNoteCode = static_cast<int16_t>(base);
  int keyType = file.KeyType;
  SongSettings.KeyType = static_cast<int16_t>(keyType >= 0 && keyType <= 2 ? keyType : 0);
  SongSettings.MixerCombinationMode = file.MixerCombinationMode;
  // Reserved bytes travel from the file to memory and back unchanged.
  std::memcpy(SongSettings.reserved70, file.reserved70, sizeof file.reserved70);
  std::memcpy(SongSettings.reserved110, file.reserved110, sizeof file.reserved110);
  std::memcpy(SongSettings.reserved114, file.reserved114, sizeof file.reserved114);
  std::memcpy(SongSettings.reserved118, file.reserved118, sizeof file.reserved118);
  std::memcpy(SongSettings.reserved130, file.reserved130, sizeof file.reserved130);
  SongSettings.SongLengthSeconds = file.SongLengthSeconds;
  SongSettings.WriteProtect = file.WriteProtect;
  if (file.AudioOutputCount >= 1 && file.AudioOutputCount <= 4)
    SongSettings.AudioOutputCount = file.AudioOutputCount;
  int loop = file.RecordLoopBars;
  SongSettings.RecordLoopBars = static_cast<int16_t>(loop >= 0 && loop <= 16 ? loop : 0);
  if (mixFile_) {
    SongSettings.WriteProtect = 1;
    mixFirst_ = file.MixFirstBar;
    mixLast_ = file.MixLastBar;
    // "Solo Selected Tracks" comes on only once the mix has loaded.
    mixSolo_ = file.MixSelectedOnly != 0;
  }
}

bool SongLoad::ReadRecord(int track) {
  TrackRecord fresh;
  SetTrackRecordDefaults(fresh);
  uint8_t image[TrackRecordSize];
  WriteTrackRecordImage(fresh, image);
  if (!in_.Read(image, StoredTrackRecordBytes(version_))) return false;
  TrackRecord& r = Track(track);
  ReadTrackRecordImage(image, r);
  r.Name[sizeof r.Name - 1] = 0;
  r.FileName[sizeof r.FileName - 1] = 0;
  if (version_ < 300) {
    // The oldest records kept the file name where the name now is.
    std::memcpy(r.FileName, r.Name, sizeof r.Name);
    std::memset(r.Name, 0, sizeof r.Name);
  }
  // The arrays are not loaded yet: a capacity without its block means nothing.
  r.NoteCapacity = 0;
  r.ControlCapacity = 0;
  if (version_ < 321) r.PluginExtraLength = 0;
  if (!IsTrackUsed(track)) SetTrackRecordDefaults(r);
  return true;
}

bool SongLoad::ReadTracks() {
  if (!Marker(SongSection::Tracks)) return false;
  uint8_t used[MaxTrackCount] = {};
  if (!in_.Read(used, tracks_) && !Damaged(SongSection::Tracks)) return false;
  for (int t = 0; t < MaxTrackCount; ++t) {
    TrackSelectFlags[t] = 0;
    if (t >= tracks_) continue;
    if (used[t] && ReadRecord(t)) continue;
    SetTrackRecordDefaults(Track(t));
    if (used[t] && !Damaged(SongSection::Tracks)) return false;
  }
  return true;
}

bool SongLoad::ReadStepMasks(int track) {
  const int64_t bytes = static_cast<int64_t>(OldStepMaskBars) * OldStepMaskBytesPerBar;
  if (!in_.Holds(bytes, 1)) return Damaged(SongSection::Notes);
  int32_t* matrix = static_cast<int32_t*>(
      HeapAllocZero(GeneralHeap, sizeof(int32_t) * OldStepMaskBars * KeyRows));
  if (!matrix) return OutOfMemory();
  for (int b = 0; b < OldStepMaskBars; ++b) {
    uint8_t rows[OldStepMaskBytesPerBar];
    in_.Read(rows, sizeof rows);
    std::memcpy(matrix + b * KeyRows, rows, sizeof rows);
  }
  const TrackRecord& r = Track(track);
  if (r.Kind == 6 && version_ >= 223) {
    int length = r.OldLengthInBars < OldStepMaskBars ? r.OldLengthInBars : OldStepMaskBars;
    for (int b = 0; b < length; ++b) matrix[b * KeyRows + 36] = ~matrix[b * KeyRows + 36];
  }
  ResortTrackNotes(track, matrix, 1, OldStepMaskBars);
  HeapFreeNull(GeneralHeap, &matrix);
  return true;
}

bool SongLoad::ReadNoteList(int track) {
  TrackRecord& r = Track(track);
  const int count = r.NoteCount;
  const int bytes = StoredNoteBytes(version_);
  if (count < 0 || count > MaxTrackNotes || !in_.Holds(count, bytes)) {
    r.NoteCount = 0;
    return Damaged(SongSection::Notes);
  }
  if (count == 0) return true;
  if (!ReserveTrackNotes(track, count)) {
    r.NoteCount = 0;
    return OutOfMemory();
  }
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  for (int i = 0; i < count; ++i) {
    NoteEvent& n = notes[i];
    std::memset(&n, 0, sizeof n);
    if (bytes == NoteStoredBytes) {
      in_.Read(&n, NoteStoredBytes);
      // Lengths were once counted in sixteenths more.
      if (version_ < 315) n.length = static_cast<int16_t>(static_cast<int>(0.5 - n.length * -0.9375));
    } else {
      uint8_t b[OldNoteBytes];
      in_.Read(b, sizeof b);
      n.time = static_cast<uint16_t>(b[0] | (b[1] << 8));
      n.key = static_cast<int8_t>(b[2]);
      int16_t* values = &n.fine;
      for (int column = 0; column < 7; ++column)
        values[column] = static_cast<int16_t>(
            SliderToNoteLength(track, column, static_cast<int8_t>(b[3 + column])));
    }
    n.playMark = -1;
    n.playMark2 = -1;
    n.playFlag = 0;
  }
  return true;
}

bool SongLoad::ReadNotes() {
  if (!Marker(SongSection::Notes)) return false;
  for (int t = 0; t < tracks_; ++t) {
    if (!IsTrackUsed(t)) continue;
    bool ok = version_ < 300 ? ReadStepMasks(t) : ReadNoteList(t);
    if (!ok) return false;
  }
  return true;
}

// The step block of versions below 308: 16 rows of 32 signed bytes, -1 where no step is set.
bool SongLoad::ReadOldStepBlock(int track) {
  TrackRecord& r = Track(track);
  ClearTrackControlEvents(static_cast<int16_t>(track));
  if (r.Kind == 3) r.PatternResolution = static_cast<int16_t>(StepsPerBar(track));
  bool stepPattern = r.Kind == 3 && r.PatternSource == 2;
  if (version_ >= 300 && !stepPattern) return true;
  int8_t block[OldStepBlockBytes];
  if (!in_.Read(block, sizeof block)) return Damaged(SongSection::Controls);
  if (!stepPattern) return true;
  int steps = StepsPerBar(track);
  int resolution = steps;
  if (r.Old96Steps) {
    resolution = 96;
    r.PatternResolution = 96;
    r.LengthInBars = static_cast<int16_t>((r.LengthInBars - 1) / 4 + 1);
  }
  for (int row = 0; row < 16; ++row)
    for (int k = 0; k < steps && k < 32; ++k) {
      int value = block[row * 32 + k];
      if (value != -1)
        SetStepEntry(track, (row * steps + k) * TicksPerBar / resolution, value, 0);
    }
  return true;
}

bool SongLoad::ReadControls() {
  if (!Marker(SongSection::Controls)) return false;
  if (version_ < 308) {
    for (int t = 0; t < tracks_; ++t)
      if (IsTrackUsed(t) && !ReadOldStepBlock(t)) return false;
    return true;
  }
  for (int t = 0; t < tracks_; ++t) {
    TrackRecord& r = Track(t);
    if (r.OldControlCount != 0) {
      r.ControlCount = static_cast<int32_t>(r.OldControlCount);
      r.OldControlCount = 0;
    }
    int32_t count = r.ControlCount;
    if (count == 0) continue;
    if (!in_.Holds(count, StoredControlBytes)) {
      r.ControlCount = 0;
      if (!Damaged(SongSection::Controls)) return false;
      continue;
    }
    if (!ReserveTrackStepEntries(t, count)) {
      r.ControlCount = 0;
      return OutOfMemory();
    }
    in_.Read(BlocksOfTrack(t).Controls, static_cast<int64_t>(count) * StoredControlBytes);
  }
  return true;
}

bool SongLoad::ReadColumn(int cell, int16_t* column) {
  if (!in_.Read(column, static_cast<int64_t>(bars_) * 2)) return Damaged(SongSection::Bars);
  for (int b = 0; b < bars_; ++b) GridRow(b)[cell] = column[b];
  return true;
}

bool SongLoad::ReadBars() {
  if (!Marker(SongSection::Bars)) return false;
  // The grid is grown only for bars the file really holds.
  int64_t columns = version_ >= 302 ? SongLevelColumns : version_ >= 212 ? 1 : 0;
  for (int t = 0; t < tracks_; ++t) columns += IsTrackUsed(t) ? 1 : 0;
  if (!in_.Holds(columns * bars_, 2) && !Damaged(SongSection::Bars)) return false;
  // One bar more than the file holds, as storing the last bar keeps an empty one after it.
  int gridBars = bars_ + 1 > MaxStoredBars ? MaxStoredBars : bars_ + 1;
  if (!ResizeBarGrid(gridBars, true)) return OutOfMemory();
  std::memset(BarGrid, 0, static_cast<size_t>(GridRowBytes) * static_cast<size_t>(gridBars));
  int16_t* column =
      static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(bars_) * 2));
  if (!column) return OutOfMemory();
  bool ok = true;
  for (int t = 0; t < tracks_ && ok; ++t)
    if (IsTrackUsed(t)) ok = ReadColumn(t, column);
  if (ok && version_ >= 302) {
    for (int c = GridTempoCell; c < GridCellsPerBar && ok; ++c) ok = ReadColumn(c, column);
  } else if (ok && version_ >= 212) {
    if (in_.Read(column, static_cast<int64_t>(bars_) * 2)) {
      for (int b = 0; b < bars_; ++b) {
        if (column[b] == 0) continue;
        char text[GridBookmarkLength + 1] = {};
        std::snprintf(text, sizeof text, "<Bar %d Bookmark>", b + 1);
        SetBarBookmark(b, text);
      }
    } else {
      ok = Damaged(SongSection::Bars);
    }
  }
  HeapFreeNull(GeneralHeap, &column);
  return ok;
}

bool SongLoad::ReadPluginBlocks(bool extra) {
  for (int t = 0; t < tracks_; ++t) {
    if (!IsTrackUsed(t)) continue;
    TrackRecord& r = Track(t);
    LeInt32& length = extra ? r.PluginExtraLength : r.PluginStateLength;
    int32_t bytes = length;
    if (bytes == 0) continue;
    if (!in_.Holds(bytes, 1)) {
      length = 0;
      if (!Damaged(SongSection::Plugins)) return false;
      continue;
    }
    void* block = HeapAllocRaw(GeneralHeap, static_cast<size_t>(bytes));
    if (!block) {
      length = 0;
      return OutOfMemory();
    }
    in_.Read(block, bytes);
    void*& slot = extra ? BlocksOfTrack(t).PluginExtra : BlocksOfTrack(t).PluginState;
    slot = block;
    // A kind that keeps no block drops it again.
    uint32_t kept = extra ? GetTrackPluginExtraSize(static_cast<int16_t>(t))
                          : GetTrackPluginStateSize(static_cast<int16_t>(t));
    if (kept == 0) {
      HeapFreeNull(GeneralHeap, &slot);
      length = 0;
    }
  }
  return true;
}

// The notes of a note track lie on the keyboard's rows.
void KeepNotesOnTheKeys(int tracks) {
  for (int t = 0; t < tracks; ++t) {
    if (!IsTrackUsed(t) || !IsNoteTrack(t)) continue;
    NoteEvent* notes = BlocksOfTrack(t).Notes;
    for (int i = 0; notes && i < Track(t).NoteCount; ++i) {
      if (notes[i].key < 0) notes[i].key = 0;
      if (notes[i].key >= KeyRows) notes[i].key = KeyRows - 1;
    }
  }
}

// Keys inside the note rows, no plug-in instance yet, events in order.
void SongLoad::FinishTracks() {
  KeepNotesOnTheKeys(tracks_);
  for (int t = 0; t < tracks_; ++t) {
    if (!IsTrackUsed(t)) continue;
    Track(t).InstanceIndex = -1;
    Track(t).MissingPluginOff = 0;
    Track(t).MissingPluginCode = 0;
    SortTrackEvents(t);
  }
}

void SongLoad::ShowSong(int firstTrack, int firstBar) {
  RefreshTrackMidiSounds(-1);
  ReloadAllSampleSets();
  SongLoadRunning = 0;
  // The rows the view shows follow from the tracks in use, which the file's header may misstate.
  UpdateLastUsedTrack();
  SetViewOrigin(firstTrack, firstBar);
  SetCurrentBar(firstBar);
  HoldEngine();
  BeginSongLoadPlugins();
  LoadTrackEffectPresets(0);
  LoadTrackEffectPresets(1);
  // An instrument track without a file name has just been given its preset's, which makes it a
  // note track: its notes are kept on the keys as every later load of the song would keep them.
  KeepNotesOnTheKeys(tracks_);
  ShowBusyCursor();
  StopAndResetPlayback(1);
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t) || Track(t).PluginIndex < 0) continue;
    Track(t).MidiSoundValue = -1;
    if (Track(t).Enabled) RebuildTrackEffects(static_cast<int16_t>(t), 1);
  }
  ReleaseEngine();
  EndSongLoadPlugins();
  UpdateSongLength();
  UpdateMainTitle(-1);
  if (!mixFile_) UpdateRecentFiles();
  SongHead.version = SongFormatVersion;
  UpdateLastUsedTrack();
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);
  ShowArrowCursor();
  // A song switch reloads a song the user already opened; an audition is no opening at all.
  if (!AuditionState && !SongSwitchRunning) AddToRecentDocuments(path_);
  if (mixFirst_ > 0 && mixLast_ > 0) {
    SelectionFirstBar = static_cast<int16_t>(mixFirst_ - 1);
    SelectionLastBar = static_cast<int16_t>(mixLast_ - 1);
    SetViewOrigin(FirstVisibleTrack, mixFirst_ - 2 > 0 ? mixFirst_ - 2 : 0);
    SelectionFirstBar = static_cast<int16_t>(mixFirst_ - 1);
    SelectionLastBar = static_cast<int16_t>(mixLast_ - 1);
    LoopButtonState = 1;
    SetCurrentBar(mixFirst_ - 1);
  }
}

bool SongLoad::Run(int firstTrack, int firstBar) {
  if (!ReadHeader()) return false;
  if (in_.position == 0) {
    // An empty file is a new song.
    ResetSongToDefaults(0);
    return true;
  }
  mixFile_ = HasExtension(path_, "tkl") != 0;
  SavedSong saved;
  if (!saved.Take()) return OutOfMemory();
  if (version_ < 303) head_.FixedTempoFlag = 1;

  SongFolderBlock folder = {};
  SongSettingsBlock settings = {};
  bool blocks = (version_ < 303 || in_.Read(&folder, sizeof folder)) &&
                in_.Read(&settings, sizeof settings);
  folder.path[sizeof folder.path - 1] = 0;
  if (!blocks) {
    char text[MessageSize];
    std::snprintf(text, sizeof text, "Can't load %s as it's not recognised as a valid song.",
                  name_);
    ShowLoadMessage(text, "Open Song File", MessageIconExclamation);
    saved.Restore();
    return false;
  }

  // Room for the file's tracks and two more, within the 999 there can be.
  if (!GrowTrackTable(tracks_ < MaxTrackCount ? tracks_ : MaxTrackCount - 1, true)) {
    saved.Restore();
    return OutOfMemory();
  }
  for (int t = 0; t < SongHead.TrackCount; ++t) SetTrackRecordDefaults(Track(t));
  SongLoadRunning = 1;
  ShowBusyCursor();
  // The grid keeps its rows until the bars are read.
  uint16_t gridRows = SongHead.BarCount;
  SongHead = head_;
  SongHead.BarCount = gridRows;
  SongFolder = folder;
  TakeSettings(settings);

  bool ok = ReadTracks() && ReadNotes();
  if (ok) UpgradeLoadedRecords(version_);
  ok = ok && ReadControls() && ReadBars() && Marker(SongSection::Plugins) &&
       ReadPluginBlocks(false) && (version_ < 321 || ReadPluginBlocks(true));
  ok = ok && ApplyLateUpgrades(version_, tracks_, bars_);
  if (ok) {
    FinishTracks();
    ok = ProbeAllTrackSamples();
  }
  if (!ok) {
    SongLoadRunning = 0;
    saved.Restore();
    ShowArrowCursor();
    return false;
  }
  saved.Release();
  if (mixSolo_) SoloSelectedMode = 1;
  ShowSong(firstTrack, firstBar);
  return true;
}

}  // namespace

bool LoadSongImage(const uint8_t* bytes, size_t size, const char* path, int firstTrack,
                   int firstBar) {
  ClearUndoHistory();
  SoloSelectedMode = 0;
  MuteSelectedMode = 0;
  StopAllPreviews();
  if (GridClipboardKind == 1) GridClipboardKind = 0;
  SongReader in = {InvalidFileHandle, bytes, static_cast<int64_t>(size), 0};
  SongLoad load(in, path);
  return load.Run(firstTrack, firstBar);
}

bool LoadSongFile(const char* path, int32_t offset, int firstTrack, int firstBar) {
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file == InvalidFileHandle) {
    ShowLoadMessage(path ? path : "", "Error Opening Song File", MessageIconExclamation);
    return false;
  }
  // The whole song is read into memory first, so that every count can be checked against the
  // bytes really there.
  int64_t end = SeekFile(file, 0, SeekFromEnd);
  int64_t start = offset > 0 ? offset : 0;
  int64_t size = end > start ? end - start : 0;
  uint8_t* bytes = nullptr;
  bool read = end >= 0 && SeekFile(file, static_cast<int32_t>(start), SeekFromBegin) == start;
  // No song comes near this size; a larger file is refused as too large for memory without
  // an allocation of its size being tried.
  if (size > MaxSongFileBytes) read = false;
  if (read && size > 0) {
    bytes = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(size)));
    SongReader source = {file, nullptr, size, 0};
    read = bytes && source.Read(bytes, size);
  }
  CloseFileHandle(file);
  bool ok = false;
  if (read) {
    ok = LoadSongImage(bytes, static_cast<size_t>(size), path, firstTrack, firstBar);
  } else if (size > MaxSongFileBytes || (size > 0 && !bytes)) {
    char name[260];
    char text[MessageSize];
    GetFileNamePart(name, path, 1, sizeof name);
    std::snprintf(text, sizeof text, "Can't load %s (Not enough memory)", name);
    ShowLoadMessage(text, "Load Song File", MessageIconStop);
  } else {
    ShowLoadMessage(path, "Error Opening Song File", MessageIconExclamation);
  }
  HeapFreeNull(GeneralHeap, &bytes);
  return ok;
}

bool ProbeAllTrackSamples() {
  LocateDeclined = 0;
  SampleProbeRunning = 1;
  bool whole = true;
  for (int t = 0; t < SongHead.TrackCount && whole; ++t) {
    if (!IsSampleTrack(t)) continue;
    TrackRecord& r = Track(t);
    r.MultisampleSet = (HasExtension(r.FileName, "set") || HasExtension(r.FileName, "kit")) ? 1 : 0;
    if (r.MultisampleSet) {
      if (!r.Enabled) continue;
      int found = LocateMultisampleFile(r.FileName, static_cast<int16_t>(t));
      if (found == 0) r.Enabled = 0;
      if (found == -1) whole = false;
      continue;
    }
    float factor = ProbeTrackSample(&r, static_cast<int16_t>(t), r.Enabled, nullptr);
    r.LengthFactor = factor;
    if (factor == -1.0f)
      whole = false;
    else
      UpdateTrackLength(static_cast<int16_t>(t));
  }
  SampleProbeRunning = 0;
  return whole;
}
