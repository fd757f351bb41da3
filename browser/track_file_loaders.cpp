// Readers of the small track files onto a track: audio effect files (".qx3"), MIDI effect files
// (".qx4"), and the plug-in presets that make an effect or instrument track (".qx5", ".qx6",
// ".qxs", ".qxx"). Every file is outside input: lengths are checked before a field is trusted and
// every text is terminated within its field. A reader that refuses a file leaves the track as it
// was.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "browser/file_drop.h"
#include "browser/file_drop_rules.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "app/transport.h"
#include "midi/midi_instruments.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_files.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_files.h"
#include "sequencer/note_window.h"
#include "samples/track_settings.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

// Written by MarkNewEffectCell into one cell of the bar grid, and only for a track that was not in
// use.
constexpr int16_t kNewEffectCell = 192;  // an effect track's cell for "on" in its first bar
// The Kind an owner track must have before LoadAudioEffectFile accepts one of the three XG effect
// types.
constexpr int kAudioOutputTrackKind = 5;

// Each loader asks this before it touches a record, so a missing track table or an index outside 0
// to TrackCount - 1 makes it return 0 with nothing changed.
bool LoaderTrack(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

// The source need not be terminated, because the search for its end stops at fromSize. At most
// toSize - 1 characters are kept and the rest is zeroed, so no tail of a longer old text survives:
// 40 characters into a field of 32 leave 31 and one zero. toSize must be at least 1, or toSize - 1
// wraps round.
void LoaderCopyText(char* to, size_t toSize, const char* from, size_t fromSize) {
  const size_t n = strnlen(from, fromSize);
  const size_t keep = std::min(n, toSize - 1);
  std::memcpy(to, from, keep);
  std::memset(to + keep, 0, toSize - keep);
}

// For text that is known to be terminated, since its whole length is measured first; fixed fields
// read from a file go through LoaderCopyText with their size.
void LoaderSetText(char* to, size_t toSize, const char* text) { LoaderCopyText(to, toSize, text, std::strlen(text)); }

void ShowEffectFileError(const char* path, EffectFileStatus status) {
  if (status == EffectFileUnreadable) {
    CloseFileHandle(OpenFileHandle(path, FileModeRead, 1));  // reports "Error Opening File"
    return;
  }
  char text[600];
  FormatEffectFileError(path, status, text, sizeof text);
  ShowAppMessage(MainWindow, text, "Track File", MessageOk | MessageIconExclamation);
}

void ShowDamagedTrackFile(const char* path) {
  char text[400];
  std::snprintf(text, sizeof text, "%s\r\n\r\nThis file is damaged or of another kind.", path);
  ShowAppMessage(MainWindow, text, "Track File", MessageOk | MessageIconExclamation);
}

// A track that was empty gets its effect switched on in the current bar.
void MarkNewEffectCell(int t, bool wasUsed) {
  // A track already in use keeps its cells as they are. The bar is checked against the song
  // because the cell is written straight into the grid row.
  if (wasUsed || !BarGrid || CurrentBar < 0 || CurrentBar >= SongHead.BarCount) return;
  GridRow(CurrentBar)[t] = kNewEffectCell;
}

// SubKind counts as an effect code only while Kind is 3; for other tracks -1 says that there was
// no effect before.
int PreviousEffectCode(int t) { return Track(t).Kind == 3 ? Track(t).SubKind : -1; }

// Puts a saved DirectX state block into a track's plug-in state.
bool StoreStateBlock(int t, const uint8_t* state, uint32_t size) {
  FreeTrackPluginState(static_cast<int16_t>(t));
  // A preset without state is a success: the old state is released and no new block is attached.
  if (!size) return true;
  void* block = HeapAllocRaw(GeneralHeap, size);
  if (!block) return false;
  // The track gets its own copy from the general heap, which is why the callers free the preset
  // contents afterwards whether or not this succeeded.
  std::memcpy(block, state, size);
  BlocksOfTrack(t).PluginState = block;
  Track(t).PluginStateLength = static_cast<int32_t>(size);
  Track(t).PluginDataLength = static_cast<int32_t>(size);
  return true;
}

// The library path a VST preset names, checked; false for a damaged file or a missing plug-in.
bool ReadPresetLibrary(const char* path, char* library, size_t size) {
  if (!ShowPresetPluginMissing(path)) return false;
  PresetFileContents c;
  if (ReadPluginPresetFile(path, &c, false) < 0) {
    ShowDamagedTrackFile(path);
    return false;
  }
  // The path is copied out before the contents are released, so the caller's text does not depend
  // on them.
  LoaderCopyText(library, size, c.libraryPath, sizeof c.libraryPath);
  FreePresetFileContents(&c);
  return true;
}

}  // namespace

// The note window is refreshed only when it shows this track, while the track's row is redrawn in
// either case.
void RefreshTrackEffectDisplay(int track) {
  if (!LoaderTrack(track)) return;
  if (NoteWindowTrack == track) RefreshNoteWindow();
  DrawTrackRow(nullptr, track, 1);
}

int LoadAudioEffectFile(const char* path, int track, int activate) {
  if (!path || !LoaderTrack(track)) return 0;
  AudioEffectFile s;
  const EffectFileStatus status = ReadAudioEffectFile(path, &s);
  // This refusal and the XG one below both come before the first change to the track, which is
  // what leaves a refused track untouched.
  if (status != EffectFileOk) {
    ShowEffectFileError(path, status);
    return 0;
  }
  if (s.EffectType == EffectXgReverb || s.EffectType == EffectXgChorus || s.EffectType == EffectXgVariation) {
    // The effect's own row does not decide here: the track that owns it must exist and be an audio
    // output track.
    const int owner = FindOwnerTrack(static_cast<int16_t>(track));
    if (owner < 0 || Track(owner).Kind != kAudioOutputTrackKind) {
      ShowAppMessage(MainWindow, "XG Audio Effects can only be applied to audio output devices in your song.",
                     "XG Audio Effects", MessageOk | MessageIconExclamation);
      return 0;
    }
  }
  // Asked before the record is written, since afterwards the answer would be about the new effect.
  // The previous effect code below has to be read early for the same reason.
  const bool wasUsed = IsTrackUsed(track);
  FreeTrackPluginState(static_cast<int16_t>(track));
  const int previous = PreviousEffectCode(track);
  MarkNewEffectCell(track, wasUsed);
  TrackRecord& r = Track(track);
  r.Kind = 3;
  r.SubKind = static_cast<uint8_t>(s.EffectType);
  r.CurveValueLaw = static_cast<int16_t>(s.CurveMode);
  // Only 1 to 32 steps are taken over. A file with 12 sets 12 steps, while 0 or 48 leaves the
  // track's own step count alone; DefaultAudioEffectFile writes 0 for most effects.
  if (s.StepResolution > 0 && s.StepResolution <= 32) r.Steps = static_cast<uint16_t>(s.StepResolution);
  LoaderCopyText(r.Name, sizeof r.Name, s.Name, sizeof s.Name);
  LoaderSetText(r.FileName, sizeof r.FileName, path);
  // Loading an effect of the type the track already has skips the defaults. A track that was no
  // effect has -1 as its previous type, so it gets them.
  if (s.EffectType != previous) ApplyEffectTypeDefaults(track, s.EffectType, previous);
  if (activate) ActivateTrack(static_cast<int16_t>(track), 1, 3);
  RefreshTrackEffectDisplay(track);
  return 1;
}

int LoadMidiEffectFile(const char* path, int track, int activate) {
  if (!path || !LoaderTrack(track)) return 0;
  MidiEffectFile file;
  const EffectFileStatus status = ReadMidiEffectFile(path, &file);
  if (status != EffectFileOk) {
    ShowEffectFileError(path, status);
    return 0;
  }
  // One byte longer than the file's field, so a name that fills the field without a terminator is
  // still kept whole.
  char instrumentName[sizeof file.Instrument + 1];
  LoaderCopyText(instrumentName, sizeof instrumentName, file.Instrument, sizeof file.Instrument);
  // The effect is looked up by the title of the file, and the contents supply only the instrument
  // name, so renaming the file changes which effect it asks for.
  const std::string effectName = FileTitleOf(path);

  // The MIDI group the row belongs to: a MIDI track, or the first MIDI track of a MIDI section.
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  if (IsInMidiSection(owner)) {
    for (int t = owner + 1; t < SongHead.TrackCount; ++t)
      if (IsMidiTrack(t)) {
        owner = t;
        break;
      }
  }
  const int instrument = IsMidiTrack(owner) ? static_cast<int>(Track(owner).MidiInstrument) : -1;
  const char* groupName = instrument >= 0 ? MidiInstrumentName(instrument) : "";
  int entry = -1;
  char entryName[64] = "";
  // The entries are searched only when the group's instrument has the name given in the file,
  // ignoring case; an entry of the same name on another instrument does not count.
  if (instrument >= 0 && groupName && CompareNoCase(groupName, instrumentName) == 0) {
    // The loop stops at the first match, before another entry is fetched, so entryName still holds
    // the matching text when store writes it to the track.
    for (int e = 0; e < 128 && entry < 0; ++e) {
      int16_t controller = -1;
      if (GetMidiEffectEntry(instrument, e, entryName, sizeof entryName, &controller) && entryName[0] &&
          CompareNoCase(entryName, effectName.c_str()) == 0)
        entry = e;
    }
  }
  // One message covers each way to fail: a row outside any MIDI group, another instrument, or an
  // effect name the instrument does not list. The track is still unchanged here.
  if (entry < 0) {
    char text[300], title[300];
    std::snprintf(text, sizeof text, "This midi effect can only be added to an existing %s sequence.", instrumentName);
    std::snprintf(title, sizeof title, "%s %s", instrumentName, effectName.c_str());
    ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconExclamation);
    return 0;
  }
  const bool wasUsed = IsTrackUsed(track);
  FreeTrackPluginState(static_cast<int16_t>(track));
  MarkNewEffectCell(track, wasUsed);
  TrackRecord& r = Track(track);
  // Kept as one step because it may have to run twice. The entry index is at most 127 and so fits
  // the one byte of SubKind.
  auto store = [&]() {
    r.Kind = 3;
    r.SubKind = static_cast<uint8_t>(entry);
    LoaderSetText(r.Name, sizeof r.Name, entryName);
    LoaderSetText(r.FileName, sizeof r.FileName, path);
  };
  store();
  if (activate) {
    ActivateTrack(static_cast<int16_t>(track), 1, 3);
    store();  // activation picks a default effect for a MIDI group; the file names its own
  }
  RefreshTrackEffectDisplay(track);
  return 1;
}

int LoadDxEffectPreset(const char* path, int track, int activate) {
  if (!path || !LoaderTrack(track)) return 0;
  DxPresetContents c;
  if (!ReadDxPresetFile(path, &c)) {
    ShowDamagedTrackFile(path);
    return 0;
  }
  const bool wasUsed = IsTrackUsed(track);
  const bool stored = StoreStateBlock(track, c.state, c.stateSize);
  TrackRecord& r = Track(track);
  // The record takes on its new kind, name and file only once the state block is in place.
  if (stored) {
    LoaderCopyText(r.Name, sizeof r.Name, c.effectName, sizeof c.effectName);
    MarkNewEffectCell(track, wasUsed);
    r.Kind = 3;
    r.SubKind = EffectPlugin;
    LoaderSetText(r.FileName, sizeof r.FileName, path);
    // The indices of the earlier plug-in and instance no longer apply, so the rebuild below starts
    // with both at -1.
    r.PluginIndex = -1;
    r.InstanceIndex = -1;
  }
  FreeDxPresetContents(&c);
  if (!stored) return 0;
  if (activate) ActivateTrack(static_cast<int16_t>(track), 1, 3);
  RebuildTrackEffects(-1, 0);
  SaveTrackPluginState(static_cast<int16_t>(track), 0);
  RefreshTrackEffectDisplay(track);
  return 1;
}

int LoadDxiPresetOnTrack(const char* path, int track, int activate) {
  if (!path || !LoaderTrack(track)) return 0;
  DxPresetContents c;
  if (!ReadDxPresetFile(path, &c)) {
    ShowDamagedTrackFile(path);
    return 0;
  }
  const bool wasUsed = IsTrackUsed(track);
  // Follows the course of LoadDxEffectPreset but makes an instrument track, Kind 2, which gets
  // sound levels on first use where an effect gets a cell in the bar grid.
  const bool stored = StoreStateBlock(track, c.state, c.stateSize);
  TrackRecord& r = Track(track);
  if (stored) {
    // Only a track that was empty takes the first levels; one already in use keeps its own.
    if (!wasUsed) TakeFirstSoundLevels(r);
    LoaderCopyText(r.Name, sizeof r.Name, c.effectName, sizeof c.effectName);
    r.Kind = 2;
    r.MultisampleSet = 0;
    r.MidiProgram = 0;
    r.PluginProgram = 0;
    r.MidiChannel = 0;
    r.InstanceIndex = -1;
    r.Enabled = 1;
    LoaderSetText(r.FileName, sizeof r.FileName, path);
  }
  FreeDxPresetContents(&c);
  if (!stored) return 0;
  if (activate) ActivateTrack(static_cast<int16_t>(track), 1, 3);
  RebuildTrackEffects(-1, 0);
  return 1;
}

namespace {

// The common part of the two VST preset readers: the track named after the plug-in's library,
// the preset's state taken in, the instance brought up to it.
int LoadVstPresetOntoTrack(const char* path, int track, int activate, bool instrument) {
  if (!path || !LoaderTrack(track)) return 0;
  char library[PresetPathFieldSize];
  if (!ReadPresetLibrary(path, library, sizeof library)) return 0;
  const bool wasUsed = IsTrackUsed(track);
  TrackRecord& r = Track(track);
  // The values saved from here on serve two ends: kind, sub-kind and file name undo a failed load,
  // and the plug-in index shows after the rebuild whether the plug-in stayed the same.
  const int16_t previousPlugin = r.PluginIndex;
  const uint8_t kind = r.Kind;
  const uint8_t subKind = r.SubKind;
  char fileName[sizeof r.FileName];
  std::memcpy(fileName, r.FileName, sizeof fileName);
  // Kind, SubKind and FileName are set before the preset is taken in, so a failure has to put them
  // back. An instrument keeps its SubKind.
  r.Kind = instrument ? 2 : 3;
  r.SubKind = instrument ? r.SubKind : static_cast<uint8_t>(EffectPlugin);
  LoaderSetText(r.FileName, sizeof r.FileName, path);
  if (!LoadPresetIntoTrack(static_cast<int16_t>(track), path)) {
    // These three are the fields this method itself has changed so far; name, levels and channel
    // are written only after the preset has loaded.
    r.Kind = kind;
    r.SubKind = subKind;
    std::memcpy(r.FileName, fileName, sizeof fileName);
    ShowDamagedTrackFile(path);
    return 0;
  }
  LoaderSetText(r.Name, sizeof r.Name, FileTitleOf(library).c_str());
  r.InstanceIndex = -1;
  if (instrument) {
    if (!wasUsed) TakeFirstSoundLevels(r);
    r.MultisampleSet = 0;
    r.MidiProgram = 0;
    r.MidiChannel = 0;
    r.Enabled = 1;
  } else {
    MarkNewEffectCell(track, wasUsed);
  }
  if (activate) ActivateTrack(static_cast<int16_t>(track), 1, 3);
  RebuildTrackEffects(-1, 0);
  // An instance of the same plug-in kept its own state through the rebuild: it takes the preset's.
  if (r.PluginIndex == previousPlugin) RestoreTrackPluginState(static_cast<int16_t>(track), 1);
  // Channels count from 0, so 9 is MIDI channel 10, the percussion channel of General MIDI. It is
  // set last because the channel was reset to 0 above.
  if (instrument && IsDrumInstrumentTrack(static_cast<int16_t>(track))) r.MidiChannel = 9;
  if (!instrument) RefreshTrackEffectDisplay(track);
  return 1;
}

}  // namespace

int LoadVstiPresetOnTrack(const char* path, int track, int activate) {
  return LoadVstPresetOntoTrack(path, track, activate, true);
}

int LoadVstEffectPreset(const char* path, int track, int activate) {
  return LoadVstPresetOntoTrack(path, track, activate, false);
}
