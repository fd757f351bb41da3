// The rules shared by the drops of files onto tracks: kinds by extension, the positions of new
// tracks below a track, and the sound kinds laid onto a track.
#include "browser/file_drop_rules.h"

#include <cstdio>
#include <cstring>

#include "browser/file_drop.h"
#include "browser/track_length.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/transport.h"
#include "midi/sound_assignment.h"
#include "plugins/fx_transfer.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "engine/worker_threads.h"
#include "song/undo_history.h"
#include "samples/track_settings.h"
#include "song/song_model.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"

namespace {

// Sorts dropped files by extension, works out the row where a new track belongs below an existing
// one, and loads sounds or plug-in programs onto a track. Loading a sound first changes the track
// record to suit the file's kind, then applies one of three step layouts, and for wav and mp3
// hands over the path last; sample sets return early with a layout of their own. The shared
// DropKeepsPattern flag decides how much of the track's steps and note length survives a drop. The
// placement functions only compute a row and insert nothing.
constexpr int kAutomationLinkCode = 98;

struct KindByExtension {
  const char* extension;
  DropFileKind kind;
};
// An extension that is missing here ends as DropKindOther. A new DropKindSound row also needs a
// branch in LoadSoundOntoTrack, which returns false for extensions it does not know.
const KindByExtension kDropKindsByExtension[] = {
    {"wav", DropKindSound},        {"mp3", DropKindSound},       {"qxs", DropKindSound},
    {"qxx", DropKindSound},        {"set", DropKindSound},       {"kit", DropKindSound},
    {"mdf", DropKindSound},        {"mid", DropKindMidiFile},    {"seq", DropKindSequence},
    {"qx8", DropKindTrackTool},    {"qx1", DropKindSection},     {"qx2", DropKindCutoff},
    {"qx3", DropKindAudioEffect},  {"qx5", DropKindAudioEffect}, {"qx6", DropKindAudioEffect},
    {"qx4", DropKindMidiEffect},   {"qxc", DropKindColourScheme}, {"trk", DropKindSong},
    {"fxp", DropKindProgram},      {"fxb", DropKindProgram},
};

// The range is tested first, so callers may pass -1 or a row past the end and get false.
bool RuleRowUsed(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

int RuleLastRow() {
  UpdateLastUsedTrack();
  return SongHead.HighestUsedTrack;
}

// The free grid: notes back from a step grid, one pitch, no stretch, the sound's own bars.
void LayFreeGrid(TrackRecord& r, int t) {
  // Must run before Steps is overwritten, because the conversion needs the old grid. Values up to
  // 32 are step grids and 33 is the free grid, so a track already at 33 or above has no steps to
  // convert.
  if (r.Steps <= 32) ConvertTrackSteps(static_cast<int16_t>(t), r.Steps, r.PatternSource, 33, r.PatternSource);
  r.OnePitch = 1;
  r.TimeStretch = 0;
  r.Steps = 33;
}

// Starts with the coarsest grid and doubles it while notes fall off it: 8, 16, 32, or 12, 24 on
// triplet tracks. The bound of 23 ends the loop there, even if notes are still off the grid. Steps
// is stored in each round because TrackNotesOffGrid is given only the row, not the grid to test.
void LayStepGrid(TrackRecord& r, int t) {
  r.OnePitch = 1;
  r.StepCut = 0;
  int steps = r.Triplet ? 12 : 8;
  r.Steps = static_cast<uint16_t>(steps);
  while (steps <= 23 && TrackNotesOffGrid(t, 0)) {
    steps *= 2;
    r.Steps = static_cast<uint16_t>(steps);
  }
}

void LayTriggerGrid(TrackRecord& r, const char* path) {
  r.OnePitch = 0;
  // A wav or mp3 keeps the track's StepCut; other sounds start with it cleared.
  if (!IsAudioFile(path)) r.StepCut = 0;
  r.Steps = 1;
  if (!DropKeepsPattern) r.NoteLengthInSteps = 16;
}

// SetTrackSample receives only the row, so the path travels through the shared NewSamplePath
// buffer and has to be written there first.
void SetDroppedTrackFile(int t, const char* path) {
  std::snprintf(NewSamplePath, NewSamplePathSize, "%s", path);
  SetTrackSample(static_cast<int16_t>(t));
}

// A sample on a track that was empty sounds at once: it is placed in the current bar.
void PlaceNewSound(int t) {
  if (BarGrid && CurrentBar >= 0 && Track(t).Kind == 0) PlaceSoundAndRedraw(nullptr, CurrentBar, t);
}

}  // namespace

DropFileKind ClassifyDropFile(const char* path) {
  if (!path) return DropKindOther;
  for (const KindByExtension& k : kDropKindsByExtension)
    if (HasExtension(path, k.extension)) return k.kind;
  return DropKindOther;
}

bool IsAudioFile(const char* path) { return HasExtension(path, "wav") || HasExtension(path, "mp3"); }

// Only the last extension is cut: "kick.01.wav" becomes "kick.01". A name whose only dot comes
// first, such as ".wav", stays whole, so the title does not end up empty.
std::string FileTitleOf(const char* path) {
  if (!path) return std::string();
  const char* slash = LastPathSeparator(path);
  std::string name = slash ? slash + 1 : path;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool IsAutomationLinkTrack(int track) {
  return RuleRowUsed(track) && Track(track).Kind == 3 && Track(track).SubKind == kAutomationLinkCode;
}

// The first used row below the owner with a kind of 0 to 2 decides; higher kinds, such as effects,
// are passed over. Kinds 3, 6, 1 give true, while 3, 0, 1 give false. Reaching another section or
// the last used row first means that the section has no sound track, which also gives false.
bool IsInMidiSection(int owner) {
  if (!IsSectionTrack(owner) || owner < 0) return false;
  const int last = RuleLastRow();
  for (int t = owner + 1; t <= last && t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    if (IsSectionTrack(t)) return false;
    const int kind = Track(t).Kind;
    if (kind <= 2) return kind == 1;
  }
  return false;
}

// With links in rows 5 and 6, track 4 gives 7. The result can equal TrackCount when links fill the
// last rows, so it is a place to insert at and not always an existing row.
int PositionAfterLinks(int track) {
  int p = track + 1;
  while (p < SongHead.TrackCount && IsAutomationLinkTrack(p)) ++p;
  return p;
}

// Passes every row PositionAfterLinks would pass, since links are of kind 3 too, and goes on over
// the other effects and kind 6. An unused row ends the walk.
int EffectInsertPosition(int track) {
  int p = track + 1;
  while (p < SongHead.TrackCount && RuleRowUsed(p) && (Track(p).Kind == 3 || Track(p).Kind == 6)) ++p;
  return p;
}

int SectionMemberPosition(int section) { return EffectInsertPosition(section); }

int LoadProgramFileOntoTrack(const char* path, int track) {
  if (!RuleRowUsed(track) || !IsPluginTrack(static_cast<int16_t>(track), 1)) {
    ShowAppMessage(MainWindow, "VST program and bank files can only be dragged onto an existing plugin track.",
                   "Drag Options", MessageOk | MessageIconExclamation);
    return 0;
  }
  // The undo step is opened before the import touches the track. The hold is released whatever the
  // import returns, and only then is the step committed or, for a refused file, discarded, so that
  // a failed drop adds no undo step.
  BeginUndoableChange(static_cast<int16_t>(track), 5);
  HoldTrackFromMixer(static_cast<int16_t>(track));
  const int taken = ImportFxFileIntoTrack(static_cast<int16_t>(track), path);
  ReleaseTrackToMixer(static_cast<int16_t>(track));
  if (taken) CommitUndoableChange(static_cast<int16_t>(track));
  else DiscardPendingSnapshot();
  return taken;
}

// Opens no undo step itself. A refused file returns before any layout is applied or sample path
// set.
bool LoadSoundOntoTrack(const char* path, int t, int layout, bool stretch, bool fromRecording) {
  TrackRecord& r = Track(t);
  // Read before the record changes, so that the later test asks about the track as the drop found
  // it.
  const bool wasUsed = IsTrackUsed(t);
  const bool set = HasExtension(path, "set") || HasExtension(path, "kit");
  if (HasExtension(path, "qxs")) {
    if (!LoadVstiPresetOnTrack(path, t, 0)) return false;
  } else if (HasExtension(path, "qxx")) {
    if (!LoadDxiPresetOnTrack(path, t, 0)) return false;
  } else if (HasExtension(path, "mdf")) {
    if (!CheckMidiSoundFilePath(path, 1)) return false;
    r.MidiChannel = -1;  // 255: a channel is allocated for the new sound
    if (!AssignMidiSoundToTrack(path, &r, t)) {
      ShowAppMessage(MainWindow, "Error loading midi sound file.", path, MessageOk | MessageIconStop);
      return false;
    }
    // Freed only once the MIDI sound has been taken; a refused file leaves the track its plug-in.
    FreeTrackPluginState(static_cast<int16_t>(t));
    r.Kind = 1;
    r.Enabled = 1;
  } else if (set) {
    if (HasExtension(path, "kit") && !CheckMidiSoundFilePath(path, 1)) return false;
    FreeTrackPluginState(static_cast<int16_t>(t));
    r.Kind = 0;
    r.MultisampleSet = 1;
    r.OnePitch = 0;
    r.StepCut = 0;
    // One rule wherever a set lands: a track without a step grid gets 16 steps a bar.
    if (r.Steps > 32) r.Steps = 16;
    // Without a kept pattern, the grid chosen above gives way to one step a bar, with a note
    // length of 16.
    if (!DropKeepsPattern) {
      r.NoteLengthInSteps = 16;
      r.Steps = 1;
    }
    r.Enabled = 1;
    SetDroppedTrackFile(t, path);
    if (!wasUsed) PlaceNewSound(t);
    // Sets leave here, so layout, stretch and the relaying of cells below do not apply to them.
    return true;
  } else if (IsAudioFile(path)) {
    FreeTrackPluginState(static_cast<int16_t>(t));
    r.Enabled = 1;
    r.MultisampleSet = 0;
    r.Kind = 0;
  } else {
    return false;
  }

  // A recording gets the free grid whatever layout was asked for, and is not stretched below
  // either.
  if (fromRecording) layout = 0;
  if (layout == 0) LayFreeGrid(r, t);
  else if (layout == 1) LayStepGrid(r, t);
  else if (layout == 2) LayTriggerGrid(r, path);

  // Presets and MIDI sounds were loaded in their branches above; only a wav or mp3 still has to be
  // handed over.
  if (IsAudioFile(path)) {
    SetDroppedTrackFile(t, path);
    if (stretch && !fromRecording && r.Kind == 0) EstimateTrackTempo(t, 1);
    if (!wasUsed) PlaceNewSound(t);
  }
  // The three layouts store 33, at most 32, and 1, so this serves tracks that kept a Steps value
  // of their own above 33.
  if (r.Steps > 33) RelayTrackSoundCells(t);
  return true;
}
