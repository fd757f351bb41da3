// The conversions of the track menu: a track turned into its plug-in's note sequence, an
// automation link turned into an ordinary effect, a plug-in note track turned into a MIDI sound,
// and an effect track turned into an automation link to the plug-in, XG effect, effect or track
// above it. Each choice has its menu text, shown only where the choice applies.
#include "songview/track_conversions.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "engine/memory_budget.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "midi/sound_assignment.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/effect_settings.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"
#include "songview/track_rows.h"

// Offers and carries out the conversions of a track, numbered 0 to 7. TrackMenuCaption decides
// whether a choice applies and writes its text; ChangeTrackKind carries it out. The latter checks
// only the ranges and, for choice 2, the default instrument, so it relies on its caller to pass a
// choice whose caption returned 1. Records are changed while the Mixer is locked, and the name
// cell is pressed only after the unlock.
int16_t TrackMenuTrack = -1;

namespace {

constexpr int kLinkCode = 98;

bool ConvertibleTrack(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && t < MaxTrackCount; }

bool IsLink(int t) { return Track(t).Kind == 3 && Track(t).SubKind == kLinkCode; }

// The track is already a link of this automation kind (and, for plug-in links, parameter kind).
bool IsLinkOf(int t, int automation, int parameter) {
  // A negative parameter matches a link with any PluginItem, which suits automation kinds that are
  // not told apart by parameter.
  if (!IsLink(t) || Track(t).AutomationTarget != automation) return false;
  return parameter < 0 || Track(t).PluginItem == parameter;
}

// Choices 3 to 6: what the link targets, as AutomationTargetText's index and filter.
struct LinkChoice {
  int index, filter;
  int automation, parameter;  // the link kind the track must not already be
  int insertKind, parameterKind;
};
// Indexed by choice minus 3, so the order of the rows is fixed by the menu numbers. Choice 4 takes
// row 1: its caption is refused when the track is already a link with AutomationTarget 2 and
// PluginItem 1, and its insertion passes kind 5 with parameter kind 1.
const LinkChoice kLinkChoices[4] = {
    {0, 0, 2, 0, 5, 0},   // 3: a plug-in parameter
    {1, 1, 2, 1, 5, 1},   // 4: a MIDI controller of the plug-in
    {0, 2, 1, -1, 2, 0},  // 5: an XG effect parameter
    {0, 3, 3, -1, 1, 0},  // 6: the effect's mix level
};

void RedrawRowsFrom(int t) {
  MainSurface s;
  if (s) RedrawTrackRowsFrom(*s, t);
}

// The name cell's press and release, which bring up the browser for the track's effect or sound.
void PressNameCell(int t) {
  GridButtonPress(t, 5, 0);
  SongWindowControlAction();
}

// A plug-in track drops its plug-in state, and its name too if that only repeats the owner's,
// ignoring case. Any other track takes the text of its value column as its name, cut to 142
// characters. The owner is looked up first, while the record is still unchanged.
void ToPluginSequence(int t) {
  TrackRecord& r = Track(t);
  const int16_t owner = FindInstrumentOwner(static_cast<int16_t>(t));
  if (r.Kind == 2) {
    FreeTrackPluginState(static_cast<int16_t>(t));
    if (owner >= 0 && strcasecmp(r.Name, Track(owner).Name) == 0) r.Name[0] = 0;
  } else {
    char name[260];
    TrackValueText(5, t, name);
    std::snprintf(r.Name, sizeof r.Name, "%.142s", name);
  }
  InsertAutomationTrack(static_cast<int16_t>(t), 7, 1, 0, 0);
}

void ToOrdinaryEffect(int t) {
  TrackRecord& r = Track(t);
  const int16_t track = static_cast<int16_t>(t);
  FreeTrackPluginState(track);
  const int16_t owner = FindOwnerTrack(track);
  ClearTrackLoadTimes();
  MarkSongModified();
  BeginUndoableChange(track, 233);
  // Under a MIDI owner the effect comes from that owner's instrument; with no owner, or one of
  // another kind, -1 selects the first entry of EffectKindTable instead.
  const int instrument = owner >= 0 && IsMidiTrack(owner) ? static_cast<int>(Track(owner).MidiInstrument) : -1;
  if (instrument >= 0) {
    char name[MidiInstrumentNameSize + 1] = "";
    FirstMidiInstrumentEffect(instrument, name, sizeof name);
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    r.SubKind = 255;
  } else {
    r.SubKind = static_cast<uint8_t>(EffectKindTable[0].code);
    std::snprintf(r.Name, sizeof r.Name, "%s", EffectKindTable[0].name);
  }
  GetEffectPresetPath(track);
  RedrawRowsFrom(t);
  RefreshOverviewAndNavigators();
  SelectTrack(track);
}

bool ToMidiSound(int t) {
  TrackRecord& r = Track(t);
  const int16_t track = static_cast<int16_t>(t);
  FreeTrackPluginState(track);
  ClearTrackLoadTimes();
  MarkSongModified();
  BeginUndoableChange(track, 234);
  r.PluginNoteTrack = 0;
  r.Kind = 1;
  // The search starts one row higher so that it cannot find the track itself; track 0 has nothing
  // above it. The new sound track then takes over the Collapsed state of the note track found
  // there, or 0 if there is none.
  const int16_t above = t > 0 ? FindOwnerTrack(static_cast<int16_t>(t - 1)) : -1;
  r.Collapsed = static_cast<int16_t>(above >= 0 && IsNoteTrack(above) ? static_cast<int>(Track(above).Collapsed) : 0);
  LocateMissingMidiSound(&r, r.MidiChannel == 9 ? 1 : 0);
  SelectTrack(track);
  return true;
}

}  // namespace

// Returns 1 with the text in out, or -1 with out left empty when the choice does not apply. The
// buffer must hold TrackMenuTextSize characters. Track numbers in the texts count from 1, so index
// 4 reads "Track 5".
int TrackMenuCaption(int t, char* out, int choice) {
  out[0] = 0;
  if (!ConvertibleTrack(t) || !IsTrackUsed(t)) return -1;
  const int16_t track = static_cast<int16_t>(t);
  if (IsProgramAutomationTrack(track) || IsAutomationKindThreeTrack(track)) return -1;
  const TrackRecord& r = Track(t);
  switch (choice) {
    case 0: {
      const int16_t owner = FindInstrumentOwner(track);
      if (owner < 0 || !IsNoteTrack(t) || IsPluginInstrumentTrack(track)) return -1;
      std::snprintf(out, TrackMenuTextSize, "Track %d VSTi Sequence", owner + 1);
      return 1;
    }
    case 1: {
      if (!IsLink(t)) return -1;
      const int16_t target = FindOwnerTrack(track);
      const char* what = target >= 0 && IsMidiTrack(target) ? "Midi Effect" : "Audio Effect";
      if (target >= 0 && IsNoteTrack(target)) std::snprintf(out, TrackMenuTextSize, "Track %d %s", target + 1, what);
      else std::snprintf(out, TrackMenuTextSize, "%s", what);
      return 1;
    }
    case 2:
      if (!IsPluginInstrumentTrack(track)) return -1;
      std::snprintf(out, TrackMenuTextSize, "New Midi Sound");
      return 1;
    case 3:
    case 4:
    case 5:
    case 6: {
      if (r.Kind != 3) return -1;
      const LinkChoice& c = kLinkChoices[choice - 3];
      // A link is not offered the kind it already has, but can still be turned into another kind.
      if (IsLinkOf(t, c.automation, c.parameter)) return -1;
      char text[260];
      const int target = AutomationTargetText(t, text, c.index, 2, c.filter);
      if (target < 0) return -1;
      // An XG link also needs a target whose XG effect type is above zero; finding a target track
      // is not enough.
      if (choice == 5 && Track(target).XgEffectType <= 0) return -1;
      std::snprintf(out, TrackMenuTextSize, "Track %d %.200s", target + 1, text);
      return 1;
    }
    case 7: {
      if (r.Kind != 3 || IsLinkOf(t, 4, -1)) return -1;
      const int16_t target = FindEffectTargetTrack(track, 2);
      if (target < 0 || !IsNoteTrack(target)) return -1;
      std::snprintf(out, TrackMenuTextSize, "Track %d Mix Level", target + 1);
      return 1;
    }
    default: return -1;
  }
}

void ChangeTrackKind(int t, int choice) {
  if (t < 0 || choice < 0 || choice > 7 || !ConvertibleTrack(t)) return;
  const int16_t track = static_cast<int16_t>(t);
  if (choice == 2) {
    // Asked before the lock is taken, so the message does not hold the Mixer while it waits for an
    // answer, and a refusal leaves the track untouched.
    if (FindDefaultMidiInstrument() < 0) {
      ShowAppMessage(MainWindow, "You should select a default midi instrument before using this option.",
                     "Midi Instruments", MessageOk | MessageIconStop);
      return;
    }
    LockMixerForTrack(-1);
    ToMidiSound(t);
    UnlockMixerForTrack(-1);
    RelayoutMixerWindows();
    RedrawRowsFrom(t);
    RefreshOverviewAndNavigators();
    // The press can bring up the browser, so it comes after the unlock and after the rows show the
    // track's new kind.
    PressNameCell(t);
    return;
  }
  if (choice == 1) {
    LockMixerForTrack(-1);
    ToOrdinaryEffect(t);
    UnlockMixerForTrack(-1);
    RelayoutMixerWindows();
    PressNameCell(t);
    return;
  }
  LockMixerForTrack(-1);
  if (choice == 0) {
    ToPluginSequence(t);
    UnlockMixerForTrack(-1);
    return;
  }
  FreeTrackPluginState(track);
  // These starting values serve choice 7, the mix level of a note track, which has no row in
  // kLinkChoices. Choice 5, for example, replaces them with 2 and 0.
  int insertKind = 8, parameterKind = 0;
  if (choice <= 6) {
    insertKind = kLinkChoices[choice - 3].insertKind;
    parameterKind = kLinkChoices[choice - 3].parameterKind;
  }
  const int made = InsertAutomationTrack(track, insertKind, 1, 0, parameterKind);
  UnlockMixerForTrack(-1);
  // The result of the insertion is used as the track whose column 13 is pressed, so zero or less
  // presses nothing. Choice 6 ends with the insertion.
  if (choice != 6 && made > 0) GridButtonPress(made, 13, 0);
}
