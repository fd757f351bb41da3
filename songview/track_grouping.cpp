/*
 * Works out how tracks relate by their place in the list: from a track, the searches walk upward
 * over the table until they meet a row of a fitting kind or one that blocks the way. Audibility
 * builds on those searches and adds the enabled flags, the previewed plug-in and the selection
 * flags with their mute and solo modes. The last part converts a track's notes between step counts
 * and pattern modes by deleting, merging or rescaling them in a fixed order. It takes the old and
 * new settings as arguments and does not store the new ones itself.
 */
#include "songview/track_grouping.h"

#include <cstdlib>

#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_tracks.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "sequencer/pattern_editor.h"

namespace {

constexpr uint8_t kAutomationLink = 98;
constexpr int kPatternKey = 36;

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

bool IsAutomationLink(int track) {
  return IsTrackUsed(track) && Track(track).Kind == 3 && Track(track).SubKind == kAutomationLink;
}

bool AnyTrackSelected() {
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t)
    if (TrackSelectFlags[t]) return true;
  return false;
}

bool IsSelected(int track) { return track >= 0 && track < MaxTrackCount && TrackSelectFlags[track]; }

}  // namespace

// The nearest fitting row above wins. Other automation links are passed over, so links stacked
// under one track can reach the same target. Modes 0 and 2 accept whichever target kind comes
// first, while mode 1 demands the number held in AutomationTarget.
int16_t FindEffectTargetTrack(int16_t track, int mode) {
  if (track <= 0 || !ValidTrack(track)) return -1;
  const TrackRecord& r = Track(track);
  if (r.Kind == 3 && r.SubKind != kAutomationLink && mode != 2) return -1;
  int a = r.AutomationTarget;
  auto takenFor = [a, mode](int kind) { return a == kind || mode == 0 || mode == 2; };
  for (int u = track - 1; u >= 0; --u) {
    if (!IsTrackUsed(u) || IsPluginInstrumentTrack(static_cast<int16_t>(u))) continue;
    if ((IsNoteTrack(u) || IsSectionTrack(u)) && takenFor(4)) return static_cast<int16_t>(u);
    if (IsPluginTrack(static_cast<int16_t>(u), 0) && takenFor(2)) return static_cast<int16_t>(u);
    // A row that fits none of the tests above and is no effect row ends the search, so a link
    // cannot reach past it to a track further up.
    if (!IsEffectTrack(u)) return -1;
    const TrackRecord& e = Track(u);
    if (e.SubKind == kAutomationLink) continue;
    if (GetXgEffectBlock(static_cast<int16_t>(u)) >= 0 && takenFor(1) && e.XgEffectType > 0)
      return static_cast<int16_t>(u);
    if (GetTrackGroupNumber(u) != 0) return -1;
    int code = e.SubKind;
    if ((code == 2 || code == 5 || code == 8 || code == 13) && takenFor(3))
      return static_cast<int16_t>(u);
    return -1;
  }
  return -1;
}

int16_t FindOwnerTrack(int16_t track) {
  if (!ValidTrack(track)) return -1;
  if (IsAutomationLink(track)) {
    // The link's own target takes precedence; without one the link falls back to the plain upward
    // walk below.
    int16_t target = FindEffectTargetTrack(track, 1);
    if (target >= 0) return target;
  }
  bool pluginInstrument = IsPluginInstrumentTrack(track);
  // The walk begins at the track itself, so a sound or section track is its own owner.
  for (int u = track; u >= 0; --u) {
    if (!IsTrackUsed(u) || IsPluginInstrumentTrack(static_cast<int16_t>(u))) continue;
    if (pluginInstrument &&
        ((IsEffectTrack(u) && Track(u).SubKind != kAutomationLink) || Track(u).Kind == 6))
      return -1;
    if (IsNoteTrack(u) || IsSectionTrack(u)) return static_cast<int16_t>(u);
  }
  return -1;
}

int16_t FindInstrumentOwner(int16_t track) {
  if (!ValidTrack(track)) return -1;
  for (int u = track - 1; u >= 0; --u) {
    if (!IsTrackUsed(u)) continue;
    if (IsPluginInstrumentTrack(static_cast<int16_t>(u)) ||
        IsProgramAutomationTrack(static_cast<int16_t>(u)))
      continue;
    // The first row that is not skipped decides: any kind but 2 means no owner, even if an
    // instrument track lies further up.
    return Track(u).Kind == 2 ? static_cast<int16_t>(u) : -1;
  }
  return -1;
}

void UpdateLastUsedTrack() {
  int16_t last = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) last = static_cast<int16_t>(t);
  SongHead.HighestUsedTrack = last;
}

bool IsTrackAudible(int16_t track, int flag) {
  if (!ValidTrack(track) || !Track(track).Enabled) return false;
  // Only the nearest Kind 4 row at or above the track counts; the break keeps sections further up
  // from silencing it.
  for (int u = track; u >= 0; --u)
    if (Track(u).Kind == 4) {
      if (!Track(u).Enabled) return false;
      break;
    }
  // A previewed plug-in track is silent itself, and so are the tracks it owns, except those that
  // IsPreviewPluginTrack accepts.
  int16_t previewed = PreviewedPluginTrack();
  if (previewed >= 0) {
    if (track == previewed) return false;
    if (FindOwnerTrack(track) == previewed && !IsPreviewPluginTrack(track)) return false;
  }
  if (IsAutomationLink(track)) {
    int16_t target = FindEffectTargetTrack(track, 1);
    if (target >= 0 && !Track(target).Enabled) return false;
    // Playback passes -1 and so skips this test; only flag 0 lets the plug-in editor silence a
    // link.
    if (flag == 0 && IsPluginEditorOverridingAutomation(track)) return false;
  }
  if (IsPluginInstrumentTrack(track)) {
    int16_t instrument = FindInstrumentOwner(track);
    if (instrument >= 0 && !Track(instrument).Enabled) return false;
  }
  // Mute is tested before solo, so a selected track stays silent when both modes are on. Solo has
  // no effect while no track is selected.
  if (MuteSelectedMode && IsSelected(track)) return false;
  if (!SoloSelectedMode || IsSelected(track)) return true;
  return !AnyTrackSelected();
}

bool IsTrackAudibleInPlayback(int16_t track) {
  if (AuditionState == 0) return IsTrackAudible(track, -1);
  return track == AuditionTrack;
}

bool PassesSoloSelection(int16_t track) {
  if (!IsTrackUsed(track)) return false;
  return !SoloSelectedMode || IsSelected(track) || !AnyTrackSelected();
}

namespace {

// Rebuilds a 32-bit step mask for a new step count: new position p takes the old step that
// contains it (positions count from the most significant bit).
uint32_t RescaleMask(uint32_t mask, int S, int oldSteps, int newSteps) {
  // w and b are the old and new step widths in positions. With S 32, going from 8 to 16 steps
  // gives w 4 and b 2, so a bit at position 4 sets positions 4 and 6. Going from 16 to 8 steps, a
  // bit at position 6 is dropped, because only multiples of 4 are looked at.
  int w = S / oldSteps;
  int b = S / newSteps;
  if (w < 1 || b < 1) return mask;
  uint32_t out = 0;
  for (int p = 0; p < S; p += b) {
    int old = w * (p / w);
    if (mask & (0x80000000u >> old)) out |= 0x80000000u >> p;
  }
  return out;
}

// Deletes the track's notes (from the last) that fail keep.
template <typename Keep>
void DeleteNotesUnless(int track, Keep keep) {
  // Counting down keeps the indexes still to be visited valid after a delete, and the notes
  // pointer is fetched anew each round.
  for (int i = Track(track).NoteCount - 1; i >= 0; --i) {
    NoteEvent* notes = BlocksOfTrack(track).Notes;
    if (!notes) return;
    if (!keep(notes[i], i)) DeleteNoteEvent(track, i);
  }
}

}  // namespace

void ConvertTrackSteps(int16_t track, int oldSteps, int oldPatternMode, int newSteps,
                       int newPatternMode) {
  if (!ValidTrack(track)) return;
  int S = StepsPerBar(track);
  // The pattern editors show the notes as steps: they close before the notes go or leave the grid.
  if (newSteps >= 33 || (oldPatternMode == 1 && newPatternMode == 0)) ClosePatternEditors(track);
  if (newSteps >= 33) ClearTrackNotes(track);
  if (oldSteps >= 33 && newSteps >= 33) RelayTrackSoundCellsTo(track, newSteps - 32, 1);

  if (oldPatternMode == 0 && newPatternMode == 1 && newSteps >= 1 && newSteps <= 32) {
    // d is the distance between grid steps: with S 32 and 16 steps it is 2, so a note at time 6
    // stays and one at time 5 goes. The lower bound of 1 keeps the modulo from dividing by zero.
    int d = S / newSteps;
    if (d < 1) d = 1;
    for (int i = Track(track).NoteCount - 1; i >= 0; --i) {
      NoteEvent* notes = BlocksOfTrack(track).Notes;
      if (!notes) break;
      NoteEvent& n = notes[i];
      if (n.time % d != 0) {
        DeleteNoteEvent(track, i);
        continue;
      }
      if (n.key == kPatternKey) continue;
      // Several keys on one step would collapse into duplicates, so a note is moved to the pattern
      // key only when the lookup finds none there.
      if (FindNoteAfter(track, n.time, kPatternKey))
        DeleteNoteEvent(track, i);
      else
        n.key = kPatternKey;
    }
    SortTrackEvents(track);
  }

  bool bothGrids = oldSteps >= 1 && oldSteps < 33 && newSteps >= 1 && newSteps < 33;
  if (bothGrids && oldPatternMode == newPatternMode) {
    const TrackRecord& r = Track(track);
    // Kind 6 outside pattern mode rescales every key row. Otherwise only the pattern row is
    // rescaled, and only towards a finer grid; the last stage handles a coarser one.
    bool allKeys = r.Kind == 6 && newPatternMode == 0;
    bool patternMask = r.Kind >= 3 && !allKeys && newSteps > oldSteps;
    if (allKeys || patternMask) {
      // Cover every note, not only the sequence length, so that none is lost in the rebuild.
      int bars = r.LengthInBars + 1;
      int count = BlocksOfTrack(track).Notes ? r.NoteCount : 0;
      if (count > 0) {
        // Relies on the notes being in time order. With S 32, a last note at time 70 gives 70 / 32
        // + 1 = 3 bars.
        int lastBar = BlocksOfTrack(track).Notes[count - 1].time / S + 1;
        if (lastBar > bars) bars = lastBar;
      }
      int32_t* starts = nullptr;
      int built = BuildStepMatrix(track, nullptr, 0, bars, &starts, nullptr, nullptr, nullptr,
                                  nullptr);
      if (starts && built > 0) {
        for (int b = 0; b < built; ++b)
          for (int k = 0; k < KeyRows; ++k) {
            if (!allKeys && k != kPatternKey) continue;
            // The matrix holds KeyRows words per bar, one mask per key; the unsigned view is
            // needed because the first step sits in the top bit.
            uint32_t& word = reinterpret_cast<uint32_t&>(starts[b * KeyRows + k]);
            word = RescaleMask(word, S, oldSteps, newSteps);
          }
        ResortTrackNotes(track, starts, 0, built);
      }
      FreeEventBuffer(starts);
    }
  }

  if (newPatternMode == 1 && newSteps >= 1 && newSteps <= 32 && newSteps <= oldSteps) {
    // In pattern mode an equal or coarser grid keeps only pattern-key notes on a step: with S 32
    // and 8 steps, times 0, 4, 8 and so on.
    int d = S / newSteps;
    if (d < 1) d = 1;
    DeleteNotesUnless(track, [d](const NoteEvent& n, int) {
      return n.key == kPatternKey && n.time % d == 0;
    });
  }
}
