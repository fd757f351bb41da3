// The undo and redo history: the last 128 undoable steps of the current song, kept as snapshots
// of what each edit was about to change, and the steps an undo makes redoable. Everything here
// runs on the user-interface thread; the worker threads never read it.
#pragma once

#include <cstdint>

// One undo or redo step.
struct UndoEntry {
  uint8_t* Snapshot;     // the snapshot block (heap 0), null for markers and freed slots
  int32_t SnapshotSize;  // bytes of the block, 0 once freed
  int16_t count;         // track and whole-song steps: BarCount then; bar rows: bars; markers: n
  int16_t bar;           // song-level steps: the bar of the tempo cell, -1 the settings block
  int16_t row;           // the track, -5 the song level, or the first bar or track
  int16_t param;         // plug-in steps: UndoStepParam; actions 19 and 29: first selected bar
  int16_t extra;         // track steps: the track's kind; actions 19 and 29: last selected bar
  uint8_t kind;          // UndoEntryKind
  uint8_t action;        // UndoAction
};

// UndoEntryKind.
enum : uint8_t {
  UndoRowStep = 0,        // one track, or the song level (row -5)
  UndoTrackMarker = 1,    // tracks row .. row + count - 1 were inserted
  UndoBarMarker = 2,      // bars row .. row + count - 1 were inserted
  UndoWholeSong = 3,      // every used track with its column, and the song cells of every bar
  UndoBarRows = 4,        // count whole grid rows from bar row
  UndoDropped = 255,      // freed without being applied
};

constexpr int UndoSlotCount = 128;
constexpr int16_t UndoSongLevelRow = -5;

struct UndoStore {
  UndoEntry slots[UndoSlotCount];
  int16_t next;   // the slot the next step takes
  int16_t count;  // the steps that can be applied, 0..128
};

// The snapshot of the change under way, taken before it.
struct PendingUndoSnapshot {
  uint8_t* block;
  int32_t size;
  int16_t row;  // -1 none
  int16_t bar;  // -1 none
  uint8_t action;
  uint16_t barCount;
};

extern UndoStore UndoRing;
extern UndoStore RedoStack;
extern PendingUndoSnapshot PendingSnapshot;
extern uint32_t UndoMemoryUsed;    // bytes of every snapshot of both stores
extern uint32_t UndoMemoryBudget;  // bytes the stores may hold before the oldest are freed
extern int16_t UndoSuspended;      // nothing is recorded (set while a step restores a track)
extern int16_t UndoInProgress;     // an undo is being applied: new steps go to the redo stack
extern int16_t StepBeingApplied;   // a step is being applied: the redo stack is kept
extern int32_t UndoStepParam;      // set by the plug-in host around its commits, else 0

// The budget for a physical memory size in MB and an [Audio] "UndoSize" value:
// max(1, MB / d) MB with d 64, 32, 16, 8 for 0..3 and 32 for any other value.
uint32_t UndoBudgetForMemory(uint32_t memoryMB, int undoSize);
// Sets UndoMemoryBudget from the machine's physical memory.
void SetUndoMemoryBudget(int16_t undoSize);

// Takes the pending snapshot of a track (0..998) or of the song level (-5) before a change;
// any other negative row only discards the pending snapshot.
void BeginUndoableChange(int16_t row, int16_t action);
// When row is the pending row: the pending snapshot becomes a step and a fresh one is taken.
void CommitUndoableChange(int16_t row);
// An insert added count tracks (markerKind 0) or count bars (1) from first on.
void RecordUndoMarker(int16_t markerKind, int16_t first, int16_t count, uint8_t action);
// A whole-song snapshot (scope 0) or a snapshot of count grid rows from bar first (scope 1).
void RecordBarUndo(int16_t scope, int16_t first, int16_t count, uint8_t action);
// 0 undoes the newest undo step, 1 redoes the newest redo step.
void ApplyUndoStep(int16_t which);
// Drops every step and the pending snapshot.
void ClearUndoHistory();
// Takes the newest undo step off the history unapplied (an edit that recorded it did not happen).
void DropNewestUndoStep();
void ClearRedoStack();
void DiscardPendingSnapshot();
void TrimUndoHistory();
void FreeUndoSlot(int16_t which);

// An undo step (a redo step) is there to apply.
bool UndoStepExists();
bool RedoStepExists();

// The text of the newest undo step (which 0) or redo step (1), at most 40 characters, into out
// (80 bytes); out is left as it was when that store is empty.
void DescribeUndoStep(char* out, int16_t which);

// Tests may make the snapshot allocations fail: the hook answers whether an allocation of that
// many bytes may go ahead. Null restores the normal rule.
using UndoAllocationHook = bool (*)(uint32_t bytes);
void SetUndoAllocationHook(UndoAllocationHook hook);
