// Tracks whose plug-in (or effect) is not available here. Such a track is switched off and the
// user is told; its stored plug-in state stays as it is, and the song writer stores the track as
// it was loaded, so that the song plays as before on a machine where the plug-in exists. A track
// the user switched off himself is left alone.
#include <cstdio>

#include "base/message_dialog.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_tracks.h"
#include "song/song_model.h"
#include "songview/song_view.h"

namespace {

// Keeps a mark on each track that was switched off for want of a working plug-in and moves it
// through its states. SwitchOffMissingPlugin sets 1, ShowMissingPluginWarning makes it 2, and
// ReviveMissingPluginTrack clears either; SwitchOffFaultedPluginTracks sets 3, which cannot be
// revived there. MissingPluginCode keeps the earlier code meanwhile. A song load runs between
// BeginSongLoadPlugins and EndSongLoadPlugins, so that warnings gather silently and are shown at
// the end.
constexpr uint8_t kOffWarningDue = 1;
constexpr uint8_t kOffWarned = 2;
constexpr uint8_t kOffFaulted = 3;
constexpr uint8_t kNoEffectCode = 255;
constexpr uint8_t kPluginEffectCode = 99;

bool CannotRun(int16_t track) {
  // Without a table nothing can be told to be missing, so no track is switched off on that
  // account.
  if (!PluginTableLoaded()) return false;
  const TrackRecord& r = Track(track);
  // A note track is not judged by its index, only a track of Kind 2 that carries its own plug-in.
  if (r.Kind == 2) return !IsPluginInstrumentTrack(track) && static_cast<int16_t>(r.PluginIndex) < 0;
  return r.Kind == 3 && r.SubKind == kNoEffectCode;
}

void ShowMissingPluginWarning(int16_t track) {
  TrackRecord& r = Track(track);
  // Marked before the test below, so a warning suppressed by OK to All does not come up again
  // later.
  r.MissingPluginOff = kOffWarned;
  if (MissingPluginWarningsOff) return;
  char name[sizeof r.Name + 1];
  // The precision stops the read at the end of the field, so a name that fills it without a
  // closing zero is still copied whole; the buffer has one byte more for the terminator.
  snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof r.Name), r.Name);
  const int number = track + 1;
  // A group number of 0 becomes -1 here, which selects the audio plug-in wording below.
  const int group = r.Kind == 3 ? GetTrackGroupNumber(track) - 1 : -1;
  char text[512];
  char title[64];
  if (group >= 0) {
    const char* instrument = MidiInstrumentName(group);
    if (!instrument || !instrument[0]) instrument = "Midi";
    snprintf(text, sizeof text,
             "%s is used in track %d of the current song and is currently not available as a %s effect.\r\n\r\n"
             "You can reconfigure your midi effects by selecting the Midi Instruments option from the Settings menu.",
             name, number, instrument);
    snprintf(title, sizeof title, "%s Effects", instrument);
  } else {
    if (name[0])
      snprintf(text, sizeof text,
               "%s is used in track %d of the current song and is currently disabled or not available on your "
               "system.\r\n\r\nYou can reconfigure your audio plugins by selecting the Plugins option from the "
               "Settings menu.",
               name, number);
    else
      snprintf(text, sizeof text,
               "The plugin used in track %d of the current song is currently disabled or not available on your "
               "system.\r\n\r\nYou can reconfigure your audio plugins by selecting the Plugins option from the "
               "Settings menu.",
               number);
    snprintf(title, sizeof title, "Audio Plugins");
  }
  // OK to All is offered only during a song load, where several warnings can follow one another.
  const unsigned type = (MissingPluginLoadActive ? MessageOkOkToAll : MessageOk) | MessageIconExclamation;
  if (ShowAppMessage(nullptr, text, title, type) == AnswerOkToAll && MissingPluginLoadActive)
    MissingPluginWarningsOff = 1;
}

}  // namespace

bool PluginTableLoaded() { return PluginTable != nullptr; }

// FindPluginForTrack has the first word. The stored index counts only if that finds nothing, and
// then only if it is in range and the entry carries the track's identifier: an index of 5 whose
// entry has another identifier gives -1, not the wrong plug-in.
int16_t ResolveTrackPlugin(int16_t track, int16_t storedIndex) {
  const int16_t named = FindPluginForTrack(track);
  if (named >= 0 || !PluginTable || storedIndex < 0 || storedIndex >= PluginCount) return named;
  // A track that never told its plug-in's identifier (no instance was ever restored into it)
  // keeps its index.
  const int32_t id = Track(track).PluginUniqueId;
  return id == 0 || PluginTable[storedIndex].UniqueId == id ? storedIndex : -1;
}

void SwitchOffMissingPlugin(int16_t track, int previousCode, int warn) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track) || !CannotRun(track)) return;
  TrackRecord& r = Track(track);
  // A track already marked skips this block, so a repeated call cannot overwrite the saved code,
  // yet it can still show a warning that is due.
  if (!r.MissingPluginOff) {
    if (!r.Enabled) return;
    r.MissingPluginOff = kOffWarningDue;
    r.MissingPluginCode = static_cast<uint8_t>(previousCode);
    r.Enabled = 0;
    DrawTrackRow(nullptr, track, 1);
  }
  // During a load the mark stays at 1 for EndSongLoadPlugins to find.
  if (warn && r.MissingPluginOff == kOffWarningDue && !MissingPluginLoadActive) ShowMissingPluginWarning(track);
}

void WarnMissingPlugin(int16_t track, int warn) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return;
  SwitchOffMissingPlugin(track, Track(track).SubKind, warn);
}

// Switches the track on again and returns the saved code for the caller to use; SubKind is not
// changed here. The result is -1 if there is nothing to revive or the plug-in faulted.
int ReviveMissingPluginTrack(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return -1;
  TrackRecord& r = Track(track);
  if (!r.MissingPluginOff || r.MissingPluginOff == kOffFaulted) return -1;
  const int code = r.MissingPluginCode;
  r.MissingPluginOff = 0;
  r.MissingPluginCode = 0;
  r.Enabled = 1;
  DrawTrackRow(nullptr, track, 1);
  return code;
}

void SwitchOffFaultedPluginTracks() {
  // The idle pass calls this on its ticks, so the usual case of no fault leaves before the walk
  // over the tracks.
  if (FaultedPluginCount() == 0) return;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    TrackRecord& r = Track(t);
    // Tracks that are already off keep their mark and saved code, whatever the reason.
    if (r.MissingPluginOff || !r.Enabled) continue;
    const int16_t t16 = static_cast<int16_t>(t);
    PluginInfo* info = nullptr;
    PluginInstance* in = nullptr;
    if (!FindTrackPluginInstance(t16, &info, &in, nullptr) || !PluginFaulted(in)) continue;
    r.MissingPluginOff = kOffFaulted;
    r.MissingPluginCode = r.SubKind;
    r.Enabled = 0;
    DrawTrackRow(nullptr, t, 1);
  }
}

void BeginSongLoadPlugins() {
  MissingPluginLoadActive = 1;
  // An OK to All given during an earlier load must not silence this one.
  MissingPluginWarningsOff = 0;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t) {
    if (!IsTrackUsed(t) || !PluginTableLoaded()) continue;
    TrackRecord& r = Track(t);
    const int16_t t16 = static_cast<int16_t>(t);
    // Only tracks with a plug-in of their own are resolved again; -1 is stored where none matches,
    // which CannotRun later reads as missing for Kind 2.
    if ((r.Kind == 2 && !IsPluginInstrumentTrack(t16)) || (r.Kind == 3 && r.SubKind == kPluginEffectCode))
      r.PluginIndex = ResolveTrackPlugin(t16, r.PluginIndex);
  }
}

void EndSongLoadPlugins() {
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t)
    if (IsTrackUsed(t) && Track(t).MissingPluginOff == kOffWarningDue) ShowMissingPluginWarning(static_cast<int16_t>(t));
  // Cleared only after the loop, because the dialogs need the flag up to offer OK to All and to
  // act on it.
  MissingPluginLoadActive = 0;
  MissingPluginWarningsOff = 0;
}
