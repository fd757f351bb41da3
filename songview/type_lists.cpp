// The lists of the cell pop-up built from what an effect or automation track acts on: the list
// that gives a free track its type (a section, an effect, a cutoff sequence, a new sound or an
// automation link to the target above) and an effect track's setting list; and the names of the
// automation targets offered above a track, which the captions and the track menu use too.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "browser/file_browser.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "midi/xg_effects.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_files.h"
#include "song/song_model.h"
#include "songview/track_rows.h"
#include "song/song_file.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/cell_picker.h"
#include "songview/effect_settings.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"
#include "songview/track_texts.h"

namespace {

bool TypeListTrack(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && t < MaxTrackCount; }

// The same four codes whose Volume MixFirstText shows in the mix column.
bool IsMixLevelEffect(int code) { return code == 2 || code == 5 || code == 8 || code == 13; }

// Whether the plug-in on a track takes MIDI: the instruments do.
bool PluginTakesMidi(int t) { return TypeListTrack(t) && IsTrackUsed(t) && Track(t).Kind == 2; }

// Writes up to 260 bytes, so out must have that room. The constant 1 lets a caller return the call
// directly as "entry made".
int PutTypeEntry(char* out, const char* text) {
  std::snprintf(out, 260, "%s", text);
  return 1;
}

// Does nothing when the layout has no such column. The guarded painter may also skip the cell.
void RedrawTypeCell(int t, int code) {
  const TrackColumn* c = FindColumn(code);
  if (c) DrawTrackCellGuarded(nullptr, t, *c, 0);
}

}  // namespace

// Answers the track that entry index would act on and writes its name, or answers -1 with no such
// entry. Mode 0 takes t itself as the target; the other modes search for it from t and vary the
// wording. Filter -1 admits every family, while another value narrows the choice. The name may
// take 260 bytes.
int AutomationTargetText(int t, char* out, int index, int mode, int filter) {
  out[0] = 0;
  if (!TypeListTrack(t)) return -1;
  const int d = mode == 0 ? t : FindEffectTargetTrack(static_cast<int16_t>(t), 2);
  if (IsPluginInstrumentTrack(static_cast<int16_t>(t))) {
    if (filter != -1 && filter != 1) return -1;
    if (index != 1 || !PluginTakesMidi(FindEffectTargetTrack(static_cast<int16_t>(t), 0))) return -1;
    PutTypeEntry(out, mode == 2 ? "Midi Controller" : "VST Midi Controller");
    return t;
  }
  if (d < 0) return -1;
  if (IsPluginTrack(static_cast<int16_t>(d), 0)) {
    // Mode 2 names a link even if no plug-in is found for the track; the other modes offer nothing
    // then.
    if (mode != 2 && FindPluginForTrack(static_cast<int16_t>(d)) < 0) return -1;
    switch (index) {
      case 0:
        if (filter != -1 && filter != 0) return -1;
        PutTypeEntry(out, "VST Parameter");
        return d;
      case 1: {
        if (!PluginTakesMidi(d)) return -1;
        PutTypeEntry(out, mode == 2 ? "Midi Controller" : "VST Midi Controller");
        int answer = d;
        // The last plug-in instrument track between the plug-in and t takes over as target: with
        // the plug-in on 3, t on 7 and such tracks on 4 and 5, the answer is 5. In mode 0 both
        // ends are the same track and the loop does not run.
        for (int u = d + 1; u < t; ++u)
          if (IsPluginInstrumentTrack(static_cast<int16_t>(u))) answer = u;
        return answer;
      }
      case 2:
        PutTypeEntry(out, mode == 0 ? "VST Preset Track" : "VST Preset");
        return d;
      case 3:
        PutTypeEntry(out, mode == 0 ? "VST Program Track" : mode == 1 ? "VST Programs" : "VST Program");
        return d;
      case 4:
        if (Track(d).Kind != 2) return -1;
        PutTypeEntry(out, "VSTi Sequence");
        return d;
      default: return -1;
    }
  }
  if (GetXgEffectBlock(static_cast<int16_t>(d)) >= 0) {
    if (index != 0 || (filter != -1 && filter != 2) || Track(d).XgEffectType == 0) return -1;
    PutTypeEntry(out, "XG Parameter");
    return d;
  }
  if (Track(d).Kind == 3 && index == 0 && (filter == -1 || filter == 3) && GetTrackGroupNumber(d) == 0 &&
      IsMixLevelEffect(Track(d).SubKind)) {
    // The name is cut at 140 characters so that the words after it still fit.
    std::snprintf(out, 260, "%.140s Mix Level", Track(d).Name);
    return d;
  }
  return -1;
}

// ---- Kind 11: track types -----------------------------------------------------------------------

bool AddTrackTypeEntry(int t, int n, PickerEntry* e) {
  e->data = static_cast<int16_t>(n);
  // The group comes from the owner of the track above. The first track has none above it and
  // counts as ungrouped.
  const int g = t > 0 ? GetTrackGroupNumber(FindOwnerTrack(static_cast<int16_t>(t - 1))) : 0;
  switch (n) {
    case 0: return PutTypeEntry(e->text, "Section Track");
    case 1:
      if (g > 0 && g <= MidiInstrumentSlots) {
        char name[MidiInstrumentNameSize + 1];
        std::snprintf(name, sizeof name, "%s", MidiInstruments[g - 1].name);
        if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        std::snprintf(e->text, sizeof e->text, "%s Effect", name);
        return true;
      }
      return PutTypeEntry(e->text, "Audio Effect");
    case 2: return PutTypeEntry(e->text, "Cutoff Sequence");
    case 3: return PutTypeEntry(e->text, "New Sound");
    default: break;
  }
  // Below a grouped track, only the first two automation entries are offered.
  if (n > 8 || (g > 0 && n > 5)) return false;
  char text[260];
  const int target = AutomationTargetText(t, text, n - 4, 1, -1);
  if (target < 0) return false;
  std::snprintf(e->text, sizeof e->text, "Track %d %.200s", target + 1, text);
  return true;
}

// Applies an entry of AddTrackTypeEntry, so the numbers must match there. The track is reset
// first; then either an automation track is inserted for the chosen link or the row itself gets
// its new kind.
void ChooseTrackType(int t, int entry) {
  if (!TypeListTrack(t)) return;
  const int16_t track = static_cast<int16_t>(t);
  const int16_t x = FindEffectTargetTrack(track, 0);
  int insertKind = 0, parameterKind = 0;
  int n = entry;
  if (n >= 4) {
    // For a plug-in target, entries 4 to 7 become parameter kinds 0 to 3, in the order in which
    // AutomationTargetText lists them, and entry 8 has an insert kind of its own.
    if (x >= 0 && IsPluginTrack(x, 1)) {
      if (n == 8) insertKind = 7;
      else {
        insertKind = 5;
        parameterKind = n - 4;
      }
    } else if (x >= 0 && GetXgEffectBlock(x) >= 0) {
      if (n == 4) insertKind = 2;
    } else if (x >= 0 && Track(x).Kind == 3) {
      if (n == 4) insertKind = 1;
    }
    if (insertKind) n = 1;
  }
  const int newKind = n == 1 ? 3 : n == 3 ? 0 : n == 0 ? 4 : 6;
  // Read before the reset below clears the record; ActivateTrack needs it later.
  const int oldKind = Track(t).Kind;
  if (newKind != 0 && oldKind == 0) ReleaseBrowserFromTrack(t);
  LockMixerForTrack(track);
  ResetTrackRecord(track);
  UnlockMixerForTrack(track);
  CloseTrackPopups(-1);
  if (insertKind) {
    const int made = InsertAutomationTrack(track, insertKind, 1, 0, parameterKind);
    // Goes straight on to the setting cell of the new track, except for parameter kind 3, the
    // programs entry.
    if (made > 0 && insertKind == 5 && parameterKind != 3) GridButtonPress(made, 13, 0);
    return;
  }
  LockMixerForTrack(track);
  Track(t).Kind = static_cast<uint8_t>(newKind);
  UnlockMixerForTrack(track);
  ActivateTrack(track, 2, oldKind);
  // An effect track has no effect yet at this point, so its name cell is pressed next.
  if (newKind == 3) {
    GridButtonPress(t, 5, 0);
    SongWindowControlAction();
  }
}

// ---- Kind 15: effect settings --------------------------------------------------------------------

bool AddEffectSettingEntry(int t, int n, PickerEntry* e) {
  e->data = static_cast<int16_t>(n);
  if (IsProgramAutomationTrack(static_cast<int16_t>(t)) && PresetFileNames && PresetFileCount > 0) {
    if (n >= PresetFileCount) return false;
    std::snprintf(e->text, sizeof e->text, "%.127s", PresetFileNames[n]);
    return true;
  }
  return EffectSettingName(t, n, e->text, 1) != 0;
}

int CurrentEffectSettingValue(int t) {
  if (IsProgramAutomationTrack(static_cast<int16_t>(t)) && PresetFileNames && PresetFileCount > 0)
    return FindPresetFileIndex(static_cast<int16_t>(t));
  return Track(t).TrackParameter;
}

// The caption buffer must hold 300 bytes. Codes with a fixed title use it; code 98 names what it
// automates; for other codes the caption is empty.
void DescribeEffectSettingPicker(int t, char* caption, int* help) {
  const TrackRecord& r = Track(t);
  const int number = t + 1;
  *help = 186;
  const char* what = nullptr;
  switch (r.SubKind) {
    case 8: what = "Modulation"; break;
    case 21:
    case 125: what = "Delay"; break;
    case 10: what = "Stereo"; break;
    case 121: what = "Note Settings"; break;
    case 7: what = "Volume"; break;
    case 2: what = "Filter"; break;
    case 4: what = "Reverse Type"; break;
    case 127: what = "Pitch Shift Type"; break;
    case 11: what = "Tone Control"; break;
    default: break;
  }
  if (what) {
    std::snprintf(caption, 300, "Track %d %s", number, what);
    return;
  }
  caption[0] = 0;
  if (r.SubKind != 98) return;
  if (r.AutomationTarget == 4) {
    std::snprintf(caption, 300, "Track %d Automation", FindEffectTargetTrack(static_cast<int16_t>(t), 0) + 1);
    return;
  }
  *help = 88;
  char text[260];
  // PluginItem serves as the entry index. If the target is gone, the caption stays empty.
  const int target = AutomationTargetText(t, text, r.PluginItem, 2, -1);
  if (target >= 0) std::snprintf(caption, 300, "Track %d %s", target + 1, text);
}

// v is a preset file index or a setting number, depending on the track. For codes 21 and 125 the
// setting also decides whether time is kept in milliseconds or as a bar fraction, so the stored
// time is converted to the new unit.
void ChooseEffectSetting(int t, int v) {
  TrackRecord& r = Track(t);
  const int16_t track = static_cast<int16_t>(t);
  if (IsProgramAutomationTrack(track) && PresetFileNames && PresetFileCount > 0) {
    if (v >= 0 && v < PresetFileCount) {
      char name[PresetListNameSize + 1];
      std::snprintf(name, sizeof name, "%.*s", PresetListNameSize, PresetFileNames[v]);
      LoadPresetForAutomationTrack(track, name);
    }
  } else {
    LockMixerForTrack(track);
    r.TrackParameter = static_cast<int16_t>(v);
    UnlockMixerForTrack(track);
  }
  UpdateNoteWindowCaption(track);
  if (r.SubKind == 21 || r.SubKind == 125) {
    const double s = r.TripletDelay ? 24.0 : 32.0;
    const double bar = static_cast<double>(SamplesPerBar(-1));
    const double rate = static_cast<double>(GetPlaybackRate());
    LockMixerForTrack(track);
    if (v != 0) {
      // Bar fraction to milliseconds: s is a quarter of the ticks in a bar, hence 250 and not
      // 1000. A two-second bar with Delay 32 and s 32 gives 250 * 2 * 32 / 32 = 500. The result is
      // rounded and capped.
      double offset = std::floor(0.5 + 250.0 * bar * r.Delay / (rate * s));
      const double most = r.SubKind == 125 ? 999 : 9999;
      if (offset > most) offset = most;
      if (offset < 0) offset = 0;
      r.TimingOffset = static_cast<int16_t>(offset);
    } else if (bar > 0) {
      // The reverse conversion: 500 ms in a two-second bar gives 32 ticks. The length is then
      // lowered to a multiple of 8, or to 4, 2 or 1 below that, so 45 becomes 40 and 7 becomes 4.
      int length = static_cast<int>(std::floor(rate * r.TimingOffset * s / (bar * 250.0) + 0.5));
      if (length >= 128) length = 128;
      else if (length >= 8) length = length / 8 * 8;
      else if (length >= 4) length = 4;
      else if (length >= 2) length = 2;
      else length = 1;
      r.Delay = static_cast<int16_t>(length);
      // TimingOffset may be changed now, because the length has already been taken from it.
      if (r.TimingOffset < 1) r.TimingOffset = 1;
      if (r.TimingOffset > s) r.TimingOffset = static_cast<int16_t>(s);
      // The new delay may be too long for the old repeat count: 3 repeats of 64 ticks exceed a bar
      // and become 2.
      ClampTrackRepeat(t);
    }
    UnlockMixerForTrack(track);
  }
  MarkSongModified();
  // Both cells depend on the setting: one shows its name, the other the time in the unit it
  // selects.
  RedrawTypeCell(t, 13);
  RedrawTypeCell(t, 39);
  SelectTrack(track);
}
