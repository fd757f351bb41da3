#include "songview/effect_settings.h"

#include <cstdio>
#include <cstring>

#include "song/song_model.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_tracks.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"

namespace {

// The length given to snprintf here, whatever buffer the caller passed: a smaller one would be
// overrun, longer text is cut.
constexpr int kOut = 260;

// TrackTable is tested first, and Track(t) may be read only after this has returned true.
bool Valid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

int Put(char* out, const char* text, int exists) {
  std::snprintf(out, kOut, "%s", text);
  return exists;
}

// A named entry of a fixed table, or no entry past its end.
int FromTable(char* out, int index, const char* const* names, int count) {
  // A refused index leaves out untouched, so the empty string stored by EffectSettingName remains.
  if (index < 0 || index >= count) return 0;
  return Put(out, names[index], 1);
}

// The preset an automation link plays, shown by its own file name when its target still holds
// the plug-in it was made for.
int PresetLinkName(int t, char* out) {
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
  const int16_t target = FindEffectTargetTrack(static_cast<int16_t>(t), 1);
  // The sign test has to come before Track(owner) is read. Comparing the unique ids catches a
  // plug-in that was exchanged on the same track.
  if (owner >= 0 && owner == target && IsPluginTrack(owner, 1) &&
      Track(owner).PluginUniqueId == Track(t).PluginUniqueId && Track(t).FileName[0]) {
    // At most 255 characters are taken, which with the terminator fits the 260 bytes.
    std::snprintf(out, kOut, "%.255s", Track(t).FileName);
    return 1;
  }
  return Put(out, "VST Preset??", 1);
}

}  // namespace

int AutomationTargetName(int t, char* out, int index, int listFlag) {
  out[0] = 0;
  if (!Valid(t)) return 0;
  const TrackRecord& r = Track(t);
  const int16_t c = FindEffectTargetTrack(static_cast<int16_t>(t), 0);
  int category = 0;
  if (c >= 0) {
    // The order decides for a track that fits several tests. A note track that also hosts a
    // plug-in counts as 4 only when the link asks for 4; with AutomationTarget 2 it falls through
    // to the plug-in test and gets 2.
    if (GetXgEffectBlock(c) >= 0) category = 1;
    else if ((IsNoteTrack(c) || Track(c).Kind == 4) && r.AutomationTarget == 4) category = 4;
    else if (IsPluginTrack(c, 1)) category = 2;
    else if (Track(c).Kind == 3) category = 3;
  }
  if (category != 0 && category == r.AutomationTarget) {
    switch (category) {
      case 4: {
        static const char* const kMix[] = {"Volume Mix", "Stereo Mix", "Bass Mix", "Treble Mix"};
        if (index < 0 || index > 3) return 0;
        // Bass and Treble (2 and 3) do not exist on a MIDI track: the name is still written, but
        // marked and with 0.
        if (index >= 2 && IsMidiTrack(c)) {
          std::snprintf(out, kOut, "%s??", kMix[index]);
          return 0;
        }
        return Put(out, kMix[index], 1);
      }
      case 3: return index == 0 ? Put(out, "Mix Level", 1) : 0;
      case 2: return GetAutomationTargetText(c, index, out, r.PluginItem, listFlag);
      case 1: return GetXgEffectParamName(c, index, out);
      default: break;
    }
  }
  // The target is gone or has changed its kind: the text names what the link expects.
  switch (r.AutomationTarget) {
    case 3: return Put(out, "Mix Level??", 0);
    case 4: return Put(out, "Track Mix??", 0);
    case 1: return Put(out, "XG Param??", 0);
    default: break;
  }
  // Reached when AutomationTarget is none of 1, 3 and 4; PluginItem then tells which kind of
  // plug-in entry was meant.
  switch (r.PluginItem) {
    case 2: return Put(out, "VST Preset??", 0);
    case 3: return Put(out, "VST Program??", 0);
    case 1: return Put(out, "VST Midi??", 0);
    default: return Put(out, "VST Param??", 0);
  }
}

int EffectSettingName(int t, int index, char* out, int listFlag) {
  out[0] = 0;
  if (!Valid(t) || Track(t).Kind != 3) return 0;
  const TrackRecord& r = Track(t);
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
  switch (r.SubKind) {
    case 2: {
      static const char* const k[] = {"High", "Low"};
      return FromTable(out, index, k, 2);
    }
    case 4:
    case 127: {
      if (index == 0) return Put(out, "Audio", 1);
      if (index != 1) return 0;
      // The counterpart of the test in EffectTimingApplies: an owner with 32 steps has "Notes",
      // one with 33 does not.
      if (IsSampleTrack(owner) && Track(owner).Steps < 33) return Put(out, "Notes", 1);
      if (listFlag) return 0;
      return Put(out, "Notes??", 0);
    }
    case 7: {
      static const char* const k[] = {"0 - 100%", "0 - 200%"};
      return FromTable(out, index, k, 2);
    }
    case 8: {
      static const char* const k[] = {"High", "Medium", "Low", "Bar Sync"};
      return FromTable(out, index, k, 4);
    }
    case 10: {
      static const char* const k[] = {"Pan", "Crossover"};
      return FromTable(out, index, k, 2);
    }
    case 11: {
      static const char* const k[] = {"Bass", "Treble"};
      return FromTable(out, index, k, 2);
    }
    case 15: {
      static const char* const k[] = {"2 Band", "4 Band", "8 Band", "16 Band"};
      return FromTable(out, index, k, 4);
    }
    case 21:
    case 125: {
      static const char* const k[] = {"bars", "ms"};
      return FromTable(out, index, k, 2);
    }
    case 99: return Put(out, "<Settings>", 1);
    case 121: {
      static const char* const k[] = {"Offset", "Length", "Velocity", "Stereo", "Attack", "Detune", "Slide"};
      if (index < 0 || index > 6) return 0;
      // Entries 0 to 2 exist for each such track; 3 to 6 need group number 0 and an owner that is
      // no instrument track.
      if (index >= 3 && (GetTrackGroupNumber(t) != 0 || IsInstrumentTrack(owner))) {
        std::snprintf(out, kOut, "%s??", k[index]);
        return 0;
      }
      return Put(out, k[index], 1);
    }
    case 98:
      // The preset name ignores index, so it serves the single text of the track list only; the
      // setting list asks entry by entry.
      if (!listFlag && IsProgramAutomationTrack(static_cast<int16_t>(t))) return PresetLinkName(t, out);
      return AutomationTargetName(t, out, index, listFlag);
    default: return 0;
  }
}

bool EffectTimingApplies(int t, int code) {
  if (!Valid(t) || !IsTrackUsed(t) || Track(t).Kind != 3 || Track(t).SubKind != code) return false;
  // TrackParameter 0 settles it before the owner matters. Otherwise a sample track as owner needs
  // more than 32 steps: 33 gives true, 32 false.
  if (Track(t).TrackParameter == 0) return true;
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
  if (!IsSampleTrack(owner)) return true;
  return Track(owner).Steps > 32;
}
