#include "song/undo_history.h"

#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "app/menu_state.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_snapshot.h"
#include "browser/autocue.h"
#include "browser/track_length.h"
#include "engine/memory_budget.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "mixer/song_mixer.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_state.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"
#include "samples/timestretch_window.h"
#include "samples/wave_editor.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "sequencer/track_windows.h"
#include "songview/arrangement_refresh.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "songview/track_rows.h"

UndoStore UndoRing = {};
UndoStore RedoStack = {};
PendingUndoSnapshot PendingSnapshot = {nullptr, 0, -1, -1, 0, 0};
uint32_t UndoMemoryUsed = 0;
uint32_t UndoMemoryBudget = 32u << 20;
int16_t UndoSuspended = 0;
int16_t UndoInProgress = 0;
int16_t StepBeingApplied = 0;
int32_t UndoStepParam = 0;

namespace {

UndoAllocationHook g_alloc_hook = nullptr;
// The track kind kept with the step being applied, written into the opposite step.
int16_t g_applied_kind = 0;
// The tempo bar of the song-level step being applied: its opposite step holds the same bar.
int16_t g_applied_bar = -1;
bool g_applying_song_level = false;

uint8_t* AllocSnapshot(uint32_t bytes) {
  if (g_alloc_hook && !g_alloc_hook(bytes)) return nullptr;
  return static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, bytes ? bytes : 1));
}

void FreeBlock(uint8_t** block) { HeapFreeNull(GeneralHeap, block); }

int16_t Wrap(int index) { return static_cast<int16_t>((index + UndoSlotCount) % UndoSlotCount); }

void AdvanceStore(UndoStore& store) {
  store.next = Wrap(store.next + 1);
  if (store.count < UndoSlotCount) ++store.count;
}

void RefreshMenuUnlessClosing() {
  if (!AppClosing.load()) UpdateMainMenu();
}

bool Recording() { return UndoSuspended || SongMixerRecording; }

// The pending bar of a song-level tempo step.
int16_t PendingTempoBar(int16_t action) {
  if (g_applying_song_level) return g_applied_bar;
  if ((action != 7 && action != 20) || SongHead.FixedTempoFlag != 0) return -1;
  if (SelectionFirstBar >= 0 && IsPlaying.load()) return SelectionFirstBar;
  return CurrentBar;
}

// A tempo edit (the typed tempo, the tempo spin) writes the bar's tempo cell and, at bar 0, the
// song tempo as well, so its song-level snapshot holds both halves: a bar step the cell and the
// song tempo, a settings step (fixed tempo: the edit is always at bar 0) the block and bar 0's cell.
bool IsTempoAction(uint8_t action) { return action == 7 || action == 20; }

uint32_t SongLevelSnapshotSize(int16_t bar, uint8_t action) {
  if (bar >= 0) return 4;
  return sizeof SongSettings + (IsTempoAction(action) ? 2u : 0u);
}

int16_t TempoCellOf(int16_t bar) {
  return bar >= 0 && bar < SongHead.BarCount ? GridRow(bar)[GridTempoCell] : static_cast<int16_t>(0);
}

void WriteSongLevelSnapshot(uint8_t* block, int16_t bar, uint8_t action) {
  if (bar >= 0) {
    const int16_t cell = TempoCellOf(bar);
    std::memcpy(block, &cell, 2);
    std::memcpy(block + 2, &SongSettings.SongTempo, 2);
    return;
  }
  std::memcpy(block, &SongSettings, sizeof SongSettings);
  if (IsTempoAction(action)) {
    const int16_t cell = TempoCellOf(0);
    std::memcpy(block + sizeof SongSettings, &cell, 2);
  }
}

int16_t RecodeAction(int16_t row, int16_t action) {
  if (row < 0 || !IsNoteTrack(row)) return action;
  if (action == 4) {
    if (MixColumnMode == 1) return 149;
    if (MixColumnMode == 2) return 150;
    if (MixColumnMode == 3) return 145;
  } else if (action == 3) {
    if (MixColumnMode == 2) return 151;
    if (MixColumnMode == 3) return 146;
  } else if (action == 39) {
    if (TimingColumnMode == 0) return 144;
    if (TimingColumnMode == 2) return 147;
    if (TimingColumnMode == 3) return 148;
  }
  return action;
}

UndoEntry& NewestOf(UndoStore& store) { return store.slots[Wrap(store.next - 1)]; }

// A step of a plug-in's automation track that the plug-in host recorded or that changed the
// plug-in's state: once its cells are back, the instance is brought in line with them, as the
// recording itself had it follow the moved values.
bool RestoresPluginAutomation(const UndoEntry& e) {
  const TrackRecord& r = Track(e.row);
  if (r.Kind != 3 || r.SubKind != EffectAutomation) return false;
  const uint8_t a = e.action;
  return a == 5 || (a >= 205 && a <= 208) || (a >= 214 && a <= 216) || a == 230 || a == 231;
}

// A step that changed a plug-in track's own state: once its blocks are back, the instance takes
// them.
bool RestoresPluginState(const UndoEntry& e) {
  const uint8_t a = e.action;
  return a == 5 || (a >= 205 && a <= 208) || (a >= 214 && a <= 216) || a == 231;
}

// ---- Restores --------------------------------------------------------------------------------

void RestoreTrackRow(const UndoEntry& e) {
  int16_t track = e.row;
  if (track < 0 || track >= MaxTrackCount) return;
  if (track >= SongHead.TrackCount && !GrowTrackTable(track, false)) return;
  const TrackRecord& current = Track(track);
  uint8_t oldSet = current.MultisampleSet;
  uint8_t oldKit = current.SliceLevel;
  CloseTrackPopups(track);
  SnapshotReader in{e.Snapshot, static_cast<uint32_t>(e.SnapshotSize)};
  if (!undo_snapshot::RestoreTrack(in, track, e.count, in.left(), true)) return;
  if (RestoresPluginAutomation(e)) {
    ApplyPluginAutomationNow(track, 1);
  } else if (RestoresPluginState(e)) {
    // The step's mark says how much of the state goes back (1: the values only).
    RestorePluginStateAfterUndo(track, e.param);
  }
  bool setChanged = Track(track).MultisampleSet != oldSet || Track(track).SliceLevel != oldKit;
  if (setChanged) CloseTrackWindows(track);
  if (e.action == 5) CloseTrackWindows(track);
  RefreshTimestretchWindow(track);
  CloseTrackStream(track);
  ReprepareAllAhead(1);
  SelectTrack(track);
  UndoSuspended = 0;
  UpdateLastUsedTrack();
  RebuildTrackEffects(track, 0);
  RedrawTrackRowsFrom(nullptr, track);
  if (track == WaveEditorTrack) SetWaveEditorRange(1);
}

void RestoreSongLevel(const UndoEntry& e) {
  if (e.bar >= 0 && SongHead.FixedTempoFlag) return;
  bool wasPlaying = IsPlaying.load() != 0;
  bool wasRecording = NoteRecordingActive != 0;
  if (wasRecording)
    StopNoteRecordingMode();
  else if (wasPlaying)
    StopPlay(1);
  if (e.bar >= 0) {
    if (e.SnapshotSize >= 2 && e.bar < SongHead.BarCount) {
      int16_t cell;
      std::memcpy(&cell, e.Snapshot, 2);
      GridRow(e.bar)[GridTempoCell] = cell;
    }
    // Only bar 0's tempo is also the song tempo.
    if (e.SnapshotSize >= 4 && e.bar == 0) std::memcpy(&SongSettings.SongTempo, e.Snapshot + 2, 2);
  } else if (e.SnapshotSize >= static_cast<int32_t>(sizeof SongSettings)) {
    std::memcpy(&SongSettings, e.Snapshot, sizeof SongSettings);
    if (e.SnapshotSize >= static_cast<int32_t>(sizeof SongSettings + 2) && SongHead.BarCount > 0)
      std::memcpy(&GridRow(0)[GridTempoCell], e.Snapshot + sizeof SongSettings, 2);
  }
  CloseAllSampleStreams();
  // The sample tracks' lengths in bars follow the tempo; the shown values follow the block.
  RefreshAllTrackSounds();
  UpdatePositionTime();
  UpdateSongLength();
  {
    MainSurface s;
    if (s) {
      DrawSongInfoCells(*s);
      if (e.bar >= 0 && e.bar < SongHead.BarCount) {
        if (e.bar == CurrentBar)
          DrawPlayPositionMarker(*s, e.bar);
        else
          DrawBarHeaderCell(*s, e.bar, 0);
      }
    }
  }
  if (wasPlaying || wasRecording) {
    UpdateMainTitle(-1);
    StartPlay(0);
  }
}

void RestoreTrackMarker(const UndoEntry& e) {
  CloseTrackWindows(-1);
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  for (int t = e.row; t < e.row + e.count && t < MaxTrackCount; ++t)
    if (t >= 0) TrackSelectFlags[t] = 1;
  int16_t kind = GridClipboardKind;
  UndoSuspended = 1;
  CutOrDeleteSelection(0, 0);
  UndoSuspended = 0;
  GridClipboardKind = kind;
  ReprepareAllAhead(1);
  UpdateLastUsedTrack();
  RebuildTrackEffects(-1, 0);
}

void RestoreBarMarker(const UndoEntry& e) {
  StopPlay(1);
  int16_t first = SelectionFirstBar, last = SelectionLastBar;
  int16_t kind = GridClipboardKind;
  // The insert left the song cells of its first bar where they were: they stay there.
  int16_t songCells[GridCellsPerBar - GridTempoCell] = {};
  bool keepCells = e.row >= 0 && e.row < SongHead.BarCount;
  if (keepCells) std::memcpy(songCells, GridRow(e.row) + GridTempoCell, sizeof songCells);
  SelectionFirstBar = e.row;
  SelectionLastBar = static_cast<int16_t>(e.row + e.count - 1);
  UndoSuspended = 1;
  CutOrDeleteSelection(0, 1);
  UndoSuspended = 0;
  if (keepCells) std::memcpy(GridRow(e.row) + GridTempoCell, songCells, sizeof songCells);
  GridClipboardKind = kind;
  SelectionFirstBar = first;
  SelectionLastBar = last;
  RedrawBarRange(-1, -1);
}

void RestoreBarRows(const UndoEntry& e) {
  StopPlay(1);
  int first = e.row, count = e.count;
  if (first < 0 || count <= 0 || !e.Snapshot) return;
  if (first + count > SongHead.BarCount && !ResizeBarGrid(first + count, true)) return;
  size_t bytes = static_cast<size_t>(count) * GridRowBytes;
  if (static_cast<size_t>(e.SnapshotSize) < bytes) return;
  std::memcpy(GridRow(first), e.Snapshot, bytes);
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    bool runs = Track(t).SingleBarEdit == 0;
    for (int b = first; b < first + count; ++b) {
      if (runs && GridRow(b)[t] == 1) {
        GridRow(b)[t] = 0;
        PlaceSound(b, t);
      }
      DrawGridCell(b, t, nullptr);
    }
  }
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    int kind = Track(t).Kind;
    // Run-exempt tracks keep a value a bar: there is no run to repair.
    if ((kind <= 2 || kind == 6) && Track(t).SingleBarEdit == 0) {
      int length = TrackSoundBars(t);
      for (int b = first > 1 ? first : 1; b < SongHead.BarCount; ++b) {
        int16_t before = GridRow(b - 1)[t];
        int16_t& cell = GridRow(b)[t];
        int16_t was = cell;
        if (cell == 0 && before > 0 && before < length)
          cell = static_cast<int16_t>(before + 1);
        else if (cell > 1 && before <= 0)
          cell = 0;
        if (cell != was) DrawGridCell(b, t, nullptr);
      }
    }
    ApplyTrackChange(static_cast<int16_t>(t));
  }
}

// which: 0 an undo, 1 a redo.
void RestoreWholeSong(const UndoEntry& e, int16_t which) {
  SnapshotReader in{e.Snapshot, static_cast<uint32_t>(e.SnapshotSize)};
  if (!undo_snapshot::RestoreWholeSong(in, e.count)) return;
  CloseAllSampleStreams();
  ReprepareAllAhead(1);
  UpdateLastUsedTrack();
  // Every instance follows the automation the restored song holds at the current position.
  ApplyPluginAutomationNow(-1, 1);
  // The live insert-copy moved the selection onto the copy: while it still lies there, an undo
  // moves it back by its own length and a redo forward again.
  if (e.action == 29 && e.param >= 0 && e.extra >= e.param) {
    const int n = e.extra - e.param + 1;
    const int moved = which == 0 ? n : -n;
    if (SelectionFirstBar == e.param + moved && SelectionLastBar == e.extra + moved)
      ShiftBarSelection(which == 0 ? -1 : 1);
  }
  if (e.action == 19 && e.param >= 0 && e.extra >= e.param) SelectBars(e.param, e.extra - e.param + 1);
  RebuildTrackEffects(-1, 0);
  RedrawTrackRowsFrom(nullptr, -1);
  RedrawBarRange(-1, -1);
}

void RestoreStep(const UndoEntry& e, int16_t which) {
  switch (e.kind) {
    case UndoRowStep:
      if (e.row >= 0)
        RestoreTrackRow(e);
      else
        RestoreSongLevel(e);
      break;
    case UndoTrackMarker:
      RestoreTrackMarker(e);
      break;
    case UndoBarMarker:
      RestoreBarMarker(e);
      break;
    case UndoWholeSong:
      RestoreWholeSong(e, which);
      break;
    case UndoBarRows:
      RestoreBarRows(e);
      break;
    default:
      break;
  }
}

}  // namespace

void SetUndoAllocationHook(UndoAllocationHook hook) { g_alloc_hook = hook; }

uint32_t UndoBudgetForMemory(uint32_t memoryMB, int undoSize) {
  uint32_t d = 32;
  switch (undoSize) {
    case 0: d = 64; break;
    case 1: d = 32; break;
    case 2: d = 16; break;
    case 3: d = 8; break;
    default: break;
  }
  uint32_t mb = memoryMB / d;
  if (mb < 1) mb = 1;
  // A budget beyond 4 GB cannot be counted in 32 bits; it is as good as none.
  if (mb > 4095) mb = 4095;
  return mb << 20;
}

void SetUndoMemoryBudget(int16_t undoSize) {
  if (TotalMemoryMB == 0) ComputeAudioMemoryBudget();
  UndoMemoryBudget = UndoBudgetForMemory(TotalMemoryMB, undoSize);
}

bool UndoStepExists() { return UndoRing.count > 0; }
bool RedoStepExists() { return RedoStack.count > 0; }

void DiscardPendingSnapshot() {
  FreeBlock(&PendingSnapshot.block);
  PendingSnapshot.row = -1;
  PendingSnapshot.bar = -1;
  PendingSnapshot.size = 0;
}

void FreeUndoSlot(int16_t which) {
  UndoStore& store = which ? RedoStack : UndoRing;
  UndoEntry& slot = store.slots[store.next];
  if (slot.Snapshot) {
    UndoMemoryUsed -= static_cast<uint32_t>(slot.SnapshotSize);
    FreeBlock(&slot.Snapshot);
  }
  slot.SnapshotSize = 0;
}

void TrimUndoHistory() {
  if (UndoMemoryUsed < UndoMemoryBudget) return;
  int newest = Wrap(UndoRing.next - 1);
  int freed = -1;  // the newest freed slot
  for (int i = Wrap(UndoRing.next + 1); i != newest; i = Wrap(i + 1)) {
    UndoEntry& slot = UndoRing.slots[i];
    if (slot.Snapshot && slot.SnapshotSize != 0) {
      UndoMemoryUsed -= static_cast<uint32_t>(slot.SnapshotSize);
      FreeBlock(&slot.Snapshot);
      slot.SnapshotSize = 0;
      freed = i;
      if (UndoMemoryUsed < UndoMemoryBudget) break;
    }
  }
  if (freed < 0) return;
  // The steps newer than the newest freed slot are the ones that can still be undone. During an
  // undo the step being applied (at next) is still inside the count, so the count's top is one
  // slot further.
  int top = UndoInProgress && StepBeingApplied ? Wrap(UndoRing.next + 1) : UndoRing.next;
  int left = Wrap(top - freed - 1);
  if (UndoRing.count > left) UndoRing.count = static_cast<int16_t>(left);
}

void ClearRedoStack() {
  while (RedoStack.count != 0) {
    NewestOf(RedoStack).kind = UndoDropped;
    ApplyUndoStep(1);
  }
  RefreshMenuUnlessClosing();
}

void ClearUndoHistory() {
  while (UndoRing.count != 0) {
    NewestOf(UndoRing).kind = UndoDropped;
    ApplyUndoStep(0);
  }
  // Slots outside the count may still hold blocks (the ring wrapped over trimmed steps).
  for (UndoEntry& slot : UndoRing.slots) {
    FreeBlock(&slot.Snapshot);
    slot.SnapshotSize = 0;
  }
  DiscardPendingSnapshot();
  ClearRedoStack();
  for (UndoEntry& slot : RedoStack.slots) {
    FreeBlock(&slot.Snapshot);
    slot.SnapshotSize = 0;
  }
  UndoMemoryUsed = 0;
  RefreshMenuUnlessClosing();
}

void DropNewestUndoStep() {
  if (UndoRing.count == 0) return;
  NewestOf(UndoRing).kind = UndoDropped;
  ApplyUndoStep(0);
  RefreshMenuUnlessClosing();
}

void BeginUndoableChange(int16_t row, int16_t action) {
  action = RecodeAction(row, action);
  DiscardPendingSnapshot();
  if (row < 0 && row != UndoSongLevelRow) return;
  if (row >= MaxTrackCount) return;
  if (row == UndoSongLevelRow) PendingSnapshot.bar = PendingTempoBar(action);
  PendingSnapshot.row = row;
  PendingSnapshot.action = static_cast<uint8_t>(action);
  PendingSnapshot.barCount = SongHead.BarCount;
  uint32_t size;
  if (row >= 0) {
    // A track the table cannot grow to does not exist: there is nothing to take.
    if (row >= SongHead.TrackCount && !GrowTrackTable(row, false)) {
      DiscardPendingSnapshot();
      return;
    }
    size = undo_snapshot::TrackSize(row, SongHead.BarCount);
  } else {
    size = SongLevelSnapshotSize(PendingSnapshot.bar, PendingSnapshot.action);
  }
  PendingSnapshot.block = AllocSnapshot(size);
  if (!PendingSnapshot.block) {
    ClearUndoHistory();
    return;
  }
  PendingSnapshot.size = static_cast<int32_t>(size);
  if (row >= 0) {
    undo_snapshot::WriteTrack(PendingSnapshot.block, row, SongHead.BarCount);
  } else {
    WriteSongLevelSnapshot(PendingSnapshot.block, PendingSnapshot.bar, PendingSnapshot.action);
  }
}

void CommitUndoableChange(int16_t row) {
  if (row != PendingSnapshot.row || PendingSnapshot.row == -1 || Recording()) return;
  if (AutoCueHoldsTrack()) return;
  UndoStore& store = UndoInProgress ? RedoStack : UndoRing;
  if (!UndoInProgress && !StepBeingApplied) ClearRedoStack();
  FreeUndoSlot(UndoInProgress ? 1 : 0);
  TrimUndoHistory();
  uint32_t size = static_cast<uint32_t>(PendingSnapshot.size);
  uint8_t* block = AllocSnapshot(size);
  if (!block || !PendingSnapshot.block) {
    FreeBlock(&block);
    ClearUndoHistory();
    return;
  }
  std::memcpy(block, PendingSnapshot.block, size);
  UndoMemoryUsed += size;
  UndoEntry& slot = store.slots[store.next];
  slot.Snapshot = block;
  slot.SnapshotSize = static_cast<int32_t>(size);
  slot.count = static_cast<int16_t>(PendingSnapshot.barCount);
  int16_t bar = PendingSnapshot.bar;
  uint8_t action = PendingSnapshot.action;
  BeginUndoableChange(row, action);
  slot.kind = UndoRowStep;
  slot.row = row;
  slot.action = action;
  slot.bar = bar;
  slot.param = (action == 208 || action == 214 || action == 215 || action == 216)
                   ? static_cast<int16_t>(UndoStepParam)
                   : static_cast<int16_t>(0);
  slot.extra = 0;
  if (StepBeingApplied)
    slot.extra = g_applied_kind;
  else if (row >= 0 && row < SongHead.TrackCount)
    slot.extra = Track(row).Kind;
  AdvanceStore(store);
  UpdateMainMenu();
}

void RecordUndoMarker(int16_t markerKind, int16_t first, int16_t count, uint8_t action) {
  if (Recording()) return;
  ClearRedoStack();
  FreeUndoSlot(0);
  DiscardPendingSnapshot();
  UndoEntry& slot = UndoRing.slots[UndoRing.next];
  slot = UndoEntry{};
  slot.kind = static_cast<uint8_t>(markerKind + 1);
  slot.row = first;
  slot.count = count;
  slot.bar = -1;
  slot.action = action;
  AdvanceStore(UndoRing);
  UpdateMainMenu();
}

void RecordBarUndo(int16_t scope, int16_t first, int16_t count, uint8_t action) {
  if (Recording()) return;
  bool toRedo = UndoInProgress != 0;
  if (toRedo) {
    FreeUndoSlot(1);
  } else {
    if (!StepBeingApplied) ClearRedoStack();
    FreeUndoSlot(0);
  }
  UndoStore& store = toRedo ? RedoStack : UndoRing;
  UndoEntry& slot = store.slots[store.next];
  slot = UndoEntry{};
  if (action == 29 || action == 19) {
    slot.param = SelectionFirstBar;
    slot.extra = SelectionLastBar;
  }
  if (SelectedTracksOnly) scope = 0;
  slot.row = first;
  slot.kind = static_cast<uint8_t>(scope + 3);
  slot.count = count;
  slot.bar = -1;
  slot.action = action;
  uint32_t size;
  uint8_t* block;
  if (scope == 1) {
    TrimUndoHistory();
    if (first < 0 || count <= 0 || first + count > SongHead.BarCount) {
      slot.kind = UndoDropped;
      return;
    }
    size = static_cast<uint32_t>(count) * GridRowBytes;
    block = AllocSnapshot(size);
    if (block) std::memcpy(block, GridRow(first), size);
  } else {
    // An odd bar count is made even first, as the stored song keeps whole pairs of bars.
    if (SongHead.BarCount & 1) ResizeBarGrid(SongHead.BarCount + 1, true);
    TrimUndoHistory();
    int noteTrack = action == 9 ? first : -1;
    size = undo_snapshot::WholeSongSize(noteTrack);
    block = AllocSnapshot(size);
    if (block) undo_snapshot::WriteWholeSong(block, noteTrack);
    slot.count = static_cast<int16_t>(SongHead.BarCount);
  }
  if (!block) {
    slot.kind = UndoDropped;
    ClearUndoHistory();
    return;
  }
  slot.Snapshot = block;
  slot.SnapshotSize = static_cast<int32_t>(size);
  UndoMemoryUsed += size;
  AdvanceStore(store);
  UpdateMainMenu();
}

void ApplyUndoStep(int16_t which) {
  if (IsMixerWindowOpen(3) && SongMixerRecording) SongMixerRecording = 0;
  UndoStore& store = which ? RedoStack : UndoRing;
  if (store.count == 0) return;
  store.next = Wrap(store.next - 1);
  UndoEntry& applied = store.slots[store.next];
  UndoEntry step = applied;
  bool dropped = step.kind == UndoDropped;
  // The step's block leaves its slot before the opposite step is recorded: a failed recording
  // clears the whole history, and the restore below still needs the block.
  if (applied.Snapshot) UndoMemoryUsed -= static_cast<uint32_t>(applied.SnapshotSize);
  applied.Snapshot = nullptr;
  applied.SnapshotSize = 0;

  StepBeingApplied = 1;
  if (which == 0) UndoInProgress = 1;
  switch (step.kind) {
    case UndoRowStep:
      UndoStepParam = step.param;
      g_applied_kind = step.extra;
      g_applying_song_level = step.row == UndoSongLevelRow;
      g_applied_bar = step.bar;
      BeginUndoableChange(step.row, step.action);
      CommitUndoableChange(step.row);
      g_applying_song_level = false;
      g_applied_bar = -1;
      UndoStepParam = 0;
      g_applied_kind = 0;
      break;
    case UndoWholeSong:
    case UndoBarRows:
      RecordBarUndo(static_cast<int16_t>(step.kind - 3), step.row, step.count, step.action);
      break;
    case UndoTrackMarker:
    case UndoBarMarker:
      RecordBarUndo(0, 0, 0, step.action);
      break;
    default:
      break;
  }
  StepBeingApplied = 0;
  UndoInProgress = 0;

  if (!dropped) {
    int16_t hold = -1;
    if (step.kind == UndoRowStep && !(step.row >= 0 && IsSectionTrack(step.row)))
      hold = step.row;
    LockMixerForTrack(hold);
    LockFileThreadForTrack(hold);
    // A track restore puts its blocks back with nothing recorded meanwhile.
    if (step.kind == UndoRowStep && step.row >= 0) UndoSuspended = 1;
    RestoreStep(step, which);
    UndoSuspended = 0;
    UnlockMixerForTrack(hold);
    UnlockFileThreadForTrack(hold);
    // The pending snapshot is taken again from the restored state, so that selecting the track
    // later records no step that would bring the undone change back.
    if (step.kind == UndoRowStep) {
      g_applying_song_level = step.row == UndoSongLevelRow;
      g_applied_bar = step.bar;
      BeginUndoableChange(step.row, step.action);
      g_applying_song_level = false;
      g_applied_bar = -1;
    }
  }
  FreeBlock(&step.Snapshot);
  FreeUndoSlot(which);
  if (store.count > 0) --store.count;
  if (!dropped) {
    UpdateMainMenu();
    RefreshOverviewAndNavigators();
    UpdateSongLength();
    MarkSongModified();
  }
}
