/*
 * Runs the effect tracks below a sound, a section or the whole song over a mix buffer, and answers
 * which effects act in a given bar. ApplyTrackEffects walks the run downwards, fetches an effect's
 * curve for the bar and passes the same buffer from kernel to kernel. State that must outlast a
 * mix buffer lives in slots per effect track and device, which ResetTrackEffectStates frees with
 * the mixer held. BuildEffectPresenceMap has to run before IsEffectActiveAtBar, which turns a
 * track down on the map alone before any bar cells are searched.
 */
#include "samples/effect_chain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "samples/effect_kernels.h"
#include "samples/effect_runs.h"
#include "songview/track_grouping.h"

namespace {

EffectStateSlot EffectStates[MaxTrackCount][EffectDeviceCount];

// Static storage starts as zeros, and an Index of 0 would pass for a finished mix buffer 0, so
// buffer 1 would continue from a state that was never made. Hence the explicit "none" before first
// use.
struct EffectStatesInit {
  EffectStatesInit() {
    for (auto& track : EffectStates)
      for (auto& slot : track) slot.Index = EffectStateNone;
  }
} effectStatesInit;

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount && track < MaxTrackCount; }

bool IsValueCell(int cell) { return cell >= EffectCellValueBase && cell <= EffectCellValueBase + 127; }

// Gives 0, the empty cell, for a bar outside the song or with no grid, so callers may ask for bar
// - 1 at bar 0. The track number is not checked here.
int16_t CellAt(int bar, int track) {
  if (bar < 0 || bar >= SongHead.BarCount || !BarGrid) return 0;
  return GridRow(bar)[track];
}

// The codes the chain runs; Reverse and Pitch Shift only with option 0, Stereo only with a
// non-zero option.
bool IsChainCode(int code, int option) {
  switch (code) {
    case EffectReverse:
    case EffectPitchShift:
      return option == 0;
    case EffectStereo:
      return option != 0;
    case EffectFilter:
    case EffectDistortion:
    case EffectModulator:
    case EffectToneControl:
    case EffectFlanger:
    case EffectCompressor:
    case EffectEqualiser:
    case EffectReverb:
    case EffectEcho:
    case EffectPlugin:
    case EffectExpander:
      return true;
    default:
      return false;
  }
}

// The code a chain track runs as: an automation track of the owner's tone acts as Tone Control,
// of its volume and pan not at all (-1).
int ChainCodeOf(const TrackRecord& r) {
  int code = r.SubKind;
  if (code == EffectAutomation && r.AutomationTarget == 4) {
    int option = r.TrackParameter;
    return option == 2 || option == 3 ? EffectToneControl : -1;
  }
  return code;
}

}  // namespace

// ---- State slots ----------------------------------------------------------------------------

uint8_t EffectStateFlags[MaxTrackCount];

EffectStateSlot* GetEffectStateSlot(int16_t track, int device) {
  // The limit is the table's size, not the song's track count, so slots of tracks past the song's
  // end can still be reached.
  if (track < 0 || track >= MaxTrackCount || device < 0 || device >= EffectDeviceCount) return nullptr;
  return &EffectStates[track][device];
}

void ResetTrackEffectStates(int16_t track) {
  int first = track < 0 ? 0 : track, last = track < 0 ? MaxTrackCount - 1 : track;
  // This test stands before the hold is taken, so the early return cannot leave the mixer held.
  if (track >= MaxTrackCount) return;
  // The kernels hold the slots' blocks for a whole mix buffer: the Mixer (and the ASIO callback)
  // is held while they are freed. An effect track's state is used by its owner's or section's
  // mix, so the hold is on the whole song, not on this track alone.
  LockMixerForTrack(-1);
  for (int t = first; t <= last; ++t) {
    // Only the flag and the slot of device 0 are looked at. Code that stores state on another
    // device must therefore set the flag, or the row is passed over and its blocks stay allocated.
    if (!EffectStateFlags[t] && EffectStates[t][0].Index == EffectStateNone) continue;
    for (EffectStateSlot& slot : EffectStates[t]) {
      HeapFreeNull(GeneralHeap, &slot.History);
      HeapFreeNull(GeneralHeap, &slot.Block);
      // The sizes are cleared together with the pointers, as a size left behind would describe a
      // block that is gone.
      slot.HistorySize = 0;
      slot.BlockSize = 0;
      slot.Index = EffectStateNone;
      slot.Value = 0;
      slot.Integer = 0;
    }
    EffectStateFlags[t] = 0;
  }
  UnlockMixerForTrack(-1);
  MarkEffectCurvesDirty();
  MarkTrackCurvesDirty();
}

void ResetAllTrackEffectStates() { ResetTrackEffectStates(-1); }

// ---- Runs and passes ------------------------------------------------------------------------

int16_t FindSectionTrackAbove(int16_t track) {
  // The search starts one above the given track, so a section track never finds itself: track 5
  // starts at 4, and track 0 or -1 gives -1 at once. A number past the song's end starts at the
  // last track.
  for (int t = std::min<int>(track, SongHead.TrackCount) - 1; t >= 0; --t)
    if (Track(t).Kind == TrackKindSection) return static_cast<int16_t>(t);
  return -1;
}

bool EndsEffectRun(int t) {
  if (Track(t).Kind == TrackKindSection) return true;
  // A plug-in instrument track does not end the run, so effect tracks below it still belong to the
  // sound above.
  return IsNoteTrack(t) && !IsPluginInstrumentTrack(static_cast<int16_t>(t));
}

bool IsSongLevelSubject(int16_t subject) { return subject < 0; }

// ---- Presence map ---------------------------------------------------------------------------

EffectPresenceMapState EffectPresenceMap;

bool BuildEffectPresenceMap(int16_t start) {
  int16_t subject = start;
  // An effect or cutoff track has no row of its own to rebuild; the change shows in the row of the
  // track it acts on, which may be the song (-1).
  if (ValidTrack(start) && (IsEffectTrack(start) || Track(start).Kind == TrackKindCutoff))
    subject = FindOwnerTrack(start);
  if (subject >= SongHead.TrackCount) return false;
  bool song = subject < 0;
  uint8_t* row = EffectPresenceMap.Rows[song ? PresenceSongRow : subject];
  // The row is rebuilt from nothing, so effects that were removed or disabled since the last call
  // disappear from it.
  std::memset(row, 0, 128);
  bool section = !song && Track(subject).Kind == TrackKindSection;
  bool midi = !song && IsMidiTrack(subject);
  bool any = false, noteSettings = false;
  // The callback returns true on every path, also for tracks it leaves out, so that one skipped
  // track does not end the walk.
  ForEachEffectPassTrack(subject, false, [&](int t, int pass) {
    const TrackRecord& r = Track(t);
    if (!r.Enabled) return true;
    if (r.Kind == TrackKindCutoff) {
      if (song || section) return true;
      // A cutoff track answers the gate's code whatever code it carries.
      row[EffectCutoffGate] = 1;
      if (r.SubKind < 128) row[r.SubKind] = 1;
      any = true;
      return true;
    }
    int code = r.SubKind;
    // Automation of the owner's tone is entered under the effect it stands in for: parameter 0 as
    // Volume, 1 as Stereo. Other parameters set nothing in the row.
    if (code == EffectAutomation && r.AutomationTarget == 4) {
      if (r.TrackParameter == 0)
        code = EffectVolume;
      else if (r.TrackParameter == 1)
        code = EffectStereo;
      else
        return true;
    }
    // A row has 128 columns, so a code from 128 up has no place in it.
    if (code >= 128) return true;
    bool heavy = code == 5 || code == 8 || code == 13 || code == 14 || code == 15 || code == 99 || code == 122;
    // These codes do not count in pass 1, nor in pass 2 when the subject is a section.
    // EffectActiveTest repeats the list and the rule; change both together.
    if (heavy && (pass == 1 || (section && pass == 2))) return true;
    if (midi && code < 121) return true;
    if (code == EffectXgReverb || code == EffectXgChorus || code == EffectXgVariation) return true;
    if (pass == 2) {
      // In pass 2 the song accepts only the listed codes, while a track or section accepts what
      // its own list leaves out. Code 4, for example, counts for the song here but not for a
      // track.
      if (song) {
        if (!(code == 4 || code == 7 || code == 10 || code == 20 || code == 21)) return true;
      } else {
        switch (code) {
          case 4: case 5: case 7: case 8: case 10: case 13: case 14: case 15: case 20: case 21:
          case 99: case 122: case 127:
            return true;
          default:
            break;
        }
      }
    }
    row[code] = 1;
    // Note Settings is kept apart from the other effects: a row holding nothing else has its
    // column set, yet the function returns false and Any stays 0.
    if (code == EffectNoteSettings)
      noteSettings = true;
    else
      any = true;
    return true;
  });
  // The song's result has its own field because Any and NoteSettings end at index 998, while the
  // song's row is 999.
  if (song) {
    EffectPresenceMap.SongAny = any;
  } else {
    EffectPresenceMap.Any[subject] = any;
    EffectPresenceMap.NoteSettings[subject] = noteSettings;
  }
  return any;
}

// ---- The chain ------------------------------------------------------------------------------

bool ApplyTrackEffects(int16_t track, float* buffers, int songBar, int part, int32_t frames,
                       int devices) {
  // Nothing to do counts as success; false is kept for a chain that was stopped.
  if (MapSongBar(songBar) < 0 || !buffers || frames <= 0) return true;
  if (track >= SongHead.TrackCount) return true;
  // A bar's curve is shared out among its mix buffers. With 8 buffers per bar, ticks is an eighth
  // of the curve, and part 3 starts at tickOffset 3 x ticks.
  int perBar = std::max<int>(1, BuffersPerBar());
  int ticks = EffectCurveTicks / perBar;
  int tickOffset = part * ticks;
  // Keeps the kernels inside the curve arrays when part does not fit the present number of buffers
  // per bar.
  if (tickOffset < 0 || tickOffset + ticks > EffectCurveTicks) return true;
  // Numbers the mix buffers through the song without a gap at the bar line: with 8 per bar, bar 2
  // part 7 is 23 and bar 3 part 0 is 24. The state slots rely on this to recognise a continuous
  // run.
  int32_t index = songBar * perBar + part;
  SetBreadcrumb(BreadcrumbMixerThread, 1081);
  bool spreadDevices = track < 0 || Track(track).Kind == 2;
  bool fine = true;
  float curve[EffectCurveTicks];
  float curve2[EffectCurveTicks];
  int last = std::min<int>(SongHead.TrackCount, MaxTrackCount);
  // The order of the tracks is the order of processing, since each effect works on what the one
  // above left in the buffer. For the song (-1) the walk starts at track 0.
  for (int t = track + 1; t < last && fine; ++t) {
    SetBreadcrumb(BreadcrumbMixerThread, 1083);
    if (EndsEffectRun(t)) break;
    const TrackRecord& r = Track(t);
    int16_t t16 = static_cast<int16_t>(t);
    // A held effect track is left out of this buffer rather than waited for, and the rest of the
    // chain goes on.
    if (r.Kind != TrackKindEffect || !IsTrackAudibleInPlayback(t16) ||
        MixerTrackHolds[t].load(std::memory_order_relaxed) != 0)
      continue;
    int code = ChainCodeOf(r);
    // Tone automation carries parameter 2 or 3 here, which becomes option 0 or 1.
    int option = code == EffectToneControl && r.SubKind == EffectAutomation ? r.TrackParameter - 2
                                                                             : r.TrackParameter;
    if (code < 0 || !IsChainCode(code, option)) continue;
    if (!GetEffectCurve(t16, songBar, curve, -1)) continue;
    // Load time is measured only in the first buffer of a bar, and one figure covers all devices
    // the effect ran on.
    uint32_t started = part == 0 ? EngineMilliseconds() : 0;
    // Only these four codes get a second curve. A further kernel that reads curve2 must be added
    // here, or it sees unset values or those of an earlier effect.
    if (code == EffectFilter || code == EffectDistortion || code == EffectModulator || code == EffectFlanger)
      GetAutomationCurve(t16, songBar, curve2, 0, false);
    int firstDevice = 0, lastDevice = 0;
    // OutputDevice counts from 1, and 0 means all devices. With 3 devices, 2 selects index 1, 0
    // selects indexes 0 to 2, and 5 falls back to index 0. Without spreading, only the first
    // buffer is processed.
    if (spreadDevices) {
      int d = r.OutputDevice;
      if (d >= 1 && d <= devices)
        firstDevice = lastDevice = d - 1;
      else if (d == 0)
        lastDevice = std::min(devices, EffectDeviceCount) - 1;
    }
    for (int device = firstDevice; device <= lastDevice && fine; ++device) {
      if (!IsOutputDeviceEnabled(device)) continue;
      // Two floats per frame: with 512 frames, device 2 starts at float 2048.
      float* buffer = buffers + static_cast<size_t>(device) * frames * 2;
      switch (code) {
        case EffectFlanger:
          SetBreadcrumb(BreadcrumbMixerThread, 1084);
          fine = ApplyFlanger(t16, buffer, curve, curve2, index, frames, ticks, tickOffset, device);
          break;
        case EffectCompressor:
          SetBreadcrumb(BreadcrumbMixerThread, 1085);
          fine = ApplyDynamics(t16, buffer, curve, 0, frames, ticks, tickOffset);
          break;
        case EffectExpander:
          SetBreadcrumb(BreadcrumbMixerThread, 1086);
          fine = ApplyDynamics(t16, buffer, curve, 1, frames, ticks, tickOffset);
          break;
        case EffectDistortion:
          SetBreadcrumb(BreadcrumbMixerThread, 1087);
          fine = ApplyDistortion(t16, buffer, curve, curve2, index, frames, ticks, tickOffset, device);
          break;
        case EffectModulator:
          SetBreadcrumb(BreadcrumbMixerThread, 1088);
          fine = ApplyModulator(t16, buffer, curve, curve2, index, frames, ticks, tickOffset, device);
          break;
        case EffectFilter:
          SetBreadcrumb(BreadcrumbMixerThread, 1089);
          fine = ApplyFilter(t16, buffer, curve, curve2, index, frames, ticks, tickOffset, device);
          break;
        case EffectToneControl:
          SetBreadcrumb(BreadcrumbMixerThread, 1090);
          fine = ApplyToneControl(t16, buffer, curve, index, frames, ticks, tickOffset, device);
          break;
        case EffectEqualiser:
          SetBreadcrumb(BreadcrumbMixerThread, 1091);
          fine = ApplyEqualiser(t16, buffer, curve, index, frames, ticks, tickOffset, device);
          break;
        case EffectStereo:
          SetBreadcrumb(BreadcrumbMixerThread, 1092);
          fine = ApplyStereo(buffer, curve, frames, ticks, tickOffset);
          break;
        case EffectPlugin:
          SetBreadcrumb(BreadcrumbMixerThread, 1093);
          // The engine is held just for the plug-in call and released before the result is looked
          // at, so a failing plug-in does not leave it held.
          HoldEngine();
          fine = ApplyPluginEffect(t16, buffer, curve, index, frames, ticks, tickOffset, device) != 0;
          ReleaseEngine();
          break;
        case EffectReverse:
          SetBreadcrumb(BreadcrumbMixerThread, 1094);
          fine = ApplyReverse(t16, buffer, curve, index, frames, ticks, tickOffset, device);
          break;
        case EffectPitchShift:
          SetBreadcrumb(BreadcrumbMixerThread, 1095);
          fine = ApplyPitchShift(t16, buffer, curve, index, frames, ticks, tickOffset, device);
          break;
        case EffectReverb:
          SetBreadcrumb(BreadcrumbMixerThread, 1096);
          fine = ApplyDelayEffect(t16, buffer, curve, index, 0, frames, ticks, tickOffset, device);
          break;
        case EffectEcho:
          SetBreadcrumb(BreadcrumbMixerThread, 1097);
          fine = ApplyDelayEffect(t16, buffer, curve, index, 1, frames, ticks, tickOffset, device);
          break;
        default:
          break;
      }
    }
    if (part == 0) RecordTrackLoadTime(t16, static_cast<int32_t>(EngineMilliseconds() - started), 0);
  }
  SetBreadcrumb(BreadcrumbMixerThread, fine ? 1098 : 1099);
  return fine;
}

int TrackEffectsActivity(int16_t track, int songBar) {
  if (MapSongBar(songBar) < 0 || track >= SongHead.TrackCount) return 0;
  int result = 0;
  float curve[EffectCurveTicks];
  int last = std::min<int>(SongHead.TrackCount, MaxTrackCount);
  for (int t = track + 1; t < last; ++t) {
    if (EndsEffectRun(t)) break;
    const TrackRecord& r = Track(t);
    int16_t t16 = static_cast<int16_t>(t);
    if (r.Kind != TrackKindEffect || !IsTrackAudibleInPlayback(t16)) continue;
    int code = r.SubKind;
    int option = r.TrackParameter;
    if (code == EffectAutomation && r.AutomationTarget == 4) {
      code = EffectToneControl;
      option = 0;
    }
    if (!IsChainCode(code, option)) continue;
    if (!GetEffectCurve(t16, songBar, curve, -1)) continue;
    // 2 is the highest answer, so the search can stop; a 1 has to look on for a later effect with
    // a tail.
    if (code == EffectPlugin || code == EffectEcho) return 2;
    result = 1;
  }
  return result;
}

namespace {

bool EffectCountsAtBar(int t, int bar) {
  const TrackRecord& r = Track(t);
  if (IsBarGateEffectTrack(static_cast<int16_t>(t))) return true;
  // A cutoff cell reaches into the following bar, so the bar before counts as well.
  if (r.Kind == TrackKindCutoff)
    return CellAt(bar, t) >= 1 || (bar > 0 && CellAt(bar - 1, t) >= 1);
  // An effect stays on over empty cells until another cell follows, so the last filled cell
  // decides. With a value in bar 3 and bars 4 and 5 empty, bar 5 counts. A bar past the song's end
  // starts from the last bar.
  for (int n = std::min<int>(bar, SongHead.BarCount - 1); n >= 0; --n) {
    int cell = CellAt(n, t);
    if (cell == 0) continue;
    if (IsValueCell(cell)) return true;
    // A stop in this very bar still counts when the bar before holds a value: value in bar 4, stop
    // in bar 5, and bar 5 counts but bar 6 does not.
    if (cell == EffectCellStop && n == bar) {
      int before = bar - 1;
      // At the selection's first bar, the bar before is taken to be the selection's last one: with
      // bars 8 to 11 selected, bar 8 looks at bar 11.
      if (bar == SelectionFirstBar && SelectionLastBar >= 0) before = SelectionLastBar;
      return IsValueCell(CellAt(before, t));
    }
    return false;
  }
  return false;
}

bool EffectActiveTest(int16_t track, int bar, int effectClass) {
  if (bar < 0) return false;
  bool song = track < 0;
  bool section = !song && Track(track).Kind == TrackKindSection;
  bool sound = !song && !section && IsSoundTrack(track);
  bool midi = !song && IsMidiTrack(track);
  bool found = false;
  ForEachEffectPassTrack(track, false, [&](int t, int pass) {
    const TrackRecord& r = Track(t);
    if (r.Kind == TrackKindCutoff) {
      // A cutoff track counts for either effect class, but only when the subject is a sound track.
      if (sound && IsTrackAudibleInPlayback(static_cast<int16_t>(t)) && EffectCountsAtBar(t, bar))
        found = true;
      return !found;
    }
    int code = r.SubKind;
    if (midi && code < 122) return true;
    if (code == EffectXgReverb || code == EffectXgChorus || code == EffectXgVariation) return true;
    if (code == EffectAutomation && r.AutomationTarget == 4) {
      if (r.TrackParameter == 0)
        code = EffectVolume;
      else if (r.TrackParameter == 1)
        code = EffectStereo;
      else
        return true;
    }
    bool heavy = code == 5 || code == 8 || code == 13 || code == 14 || code == 15 || code == 99 || code == 122;
    if (heavy && (pass == 1 || (section && pass == 2))) return true;
    if (effectClass == EffectClassLevelPan) {
      // Stereo with a non-zero option is not a level or pan effect. The SubKind test spares tone
      // automation that was turned into Stereo above, whose parameter is 1.
      if (code == EffectStereo && r.TrackParameter != 0 && r.SubKind == EffectStereo) return true;
      if (song) {
        if (!(code == 4 || code == 7 || code == 10 || code == 20 || code == 21)) return true;
      } else if (!((code == EffectVolume || code == EffectStereo) && pass <= 1)) {
        return true;
      }
    } else if (code != EffectDelay && code != EffectHarmoniser) {
      return true;
    }
    if (IsTrackAudibleInPlayback(static_cast<int16_t>(t)) && EffectCountsAtBar(t, bar)) found = true;
    // Returns false once an effect is found, which ends the walk early.
    return !found;
  });
  return found;
}

}  // namespace

bool IsEffectActiveAtBar(int16_t track, int flags, int bar, int effectClass) {
  if (track >= SongHead.TrackCount) return false;
  // A quick way out without searching cells. It relies on an up-to-date presence map: after an
  // edit, a stale 0 would hide an effect that is there.
  if (track < 0 ? !EffectPresenceMap.SongAny : !EffectPresenceMap.Any[track]) return false;
  // With bit 15 set, bar 12 also counts when an effect acts in bar 11. Bar 0 has no bar before it.
  if ((flags & 0x8000) && bar > 0 && EffectActiveTest(track, bar - 1, effectClass)) return true;
  return EffectActiveTest(track, bar, effectClass);
}
