// Effect-track setup: the effect kind of every effect track derived again from its name after a
// load or an edit, the presence rows rebuilt, and the effect presets of a loaded song found again.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_io.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_files.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

std::string NameOf(const TrackRecord& r) { return std::string(r.Name, strnlen(r.Name, sizeof r.Name)); }
std::string PathOf(const TrackRecord& r) { return std::string(r.FileName, strnlen(r.FileName, sizeof r.FileName)); }

void SetName(TrackRecord& r, const char* name) {
  std::memset(r.Name, 0, sizeof r.Name);
  std::strncpy(r.Name, name, sizeof r.Name - 1);
}

bool EndsWith(const std::string& s, const char* ext) { return HasExtension(s.c_str(), ext) != 0; }

void ClearPresence(int t) {
  std::memset(EffectPresenceMap.Rows[t], 0, 128);
  EffectPresenceMap.Any[t] = 0;
  EffectPresenceMap.NoteSettings[t] = 0;
}

void RebuildOwnerRow(int16_t t) {
  int16_t owner = FindOwnerTrack(t);
  BuildEffectPresenceMap(owner >= 0 ? owner : static_cast<int16_t>(-1));
}

// Finds a built-in kind by name among the table's rows [0, rows).
int FindKindByName(const std::string& name, int rows, bool delayAndNoteSettingsOnly) {
  for (int i = 0; i < rows && i < EffectKindCount; ++i) {
    if (delayAndNoteSettingsOnly && EffectKindTable[i].code != EffectDelay &&
        EffectKindTable[i].code != EffectNoteSettings)
      continue;
    if (name == EffectKindTable[i].name) return EffectKindTable[i].code;
  }
  return -1;
}

// The code of an effect track from its name: a built-in kind, a plug-in, a MIDI effect entry or
// a controller target. 255 when nothing matches.
void DeriveEffectCode(int16_t m, bool warn) {
  TrackRecord& r = Track(m);
  // A track switched off for a missing plug-in compares with the code it had before.
  int old = r.MissingPluginOff ? r.MissingPluginCode : r.SubKind;
  int16_t owner = FindOwnerTrack(m);
  if (r.SubKind == EffectAutomation) return;  // automation tracks keep their code
  int16_t remembered = r.MidiController;
  int16_t oldPlugin = r.PluginIndex;
  r.SubKind = EffectNone;
  r.PluginIndex = -1;
  std::string name = NameOf(r);
  bool matched = false;
  if (!name.empty()) {
    int group = GetTrackGroupNumber(m) - 1;
    std::string path = PathOf(r);
    bool qx3 = EndsWith(path, "qx3"), qx4 = EndsWith(path, "qx4");
    if (group < 0) {
      if (qx4 || (qx3 && !FileExists(path.c_str()))) {
        if (owner >= 0 && IsTrackUsed(owner) && Track(owner).Kind == 2) {
          char target[64];
          for (int i = 0; i < 128 && GetControllerTargetName(i, target, 0); ++i) {
            int cc = TargetIndexToController(i);
            if (name == target || (remembered >= 0 && cc == remembered)) {
              r.SubKind = EffectAutomation;
              r.AutomationTarget = 2;
              r.PluginItem = 1;
              r.TrackParameter = static_cast<int16_t>(i);
              r.MidiController = static_cast<int16_t>(cc);
              std::memset(r.FileName, 0, sizeof r.FileName);
              std::memset(r.Name, 0, sizeof r.Name);
              DrawTrackRow(nullptr, m, 1);
              return;
            }
          }
        }
      }
      if (name == "Pan") {
        SetName(r, "Stereo");
        name = "Stereo";
      }
      int16_t plugin = !qx3 && !qx4 ? ResolveTrackPlugin(m, oldPlugin) : -1;
      if (plugin >= 0) {
        r.SubKind = EffectPlugin;
        r.PluginIndex = plugin;
        matched = true;
      } else {
        int code = FindKindByName(name, 17, !qx3);
        if (code < 0 && qx3 && owner < 0 && XgEffectsInUse()) code = FindKindByName(name, 20, false);
        if (code >= 0) {
          r.SubKind = static_cast<uint8_t>(code);
          matched = true;
        }
      }
      if (qx4) GetEffectPresetPath(m);
      if (matched && (r.SubKind == EffectReverse || r.SubKind == EffectPitchShift) && r.TrackParameter != 0 &&
          !(owner >= 0 && IsSampleTrack(owner) && Track(owner).Steps <= 32))
        r.TrackParameter = 0;
    } else {
      if (name == "Stereo") {
        SetName(r, "Pan");
        name = "Pan";
      }
      int instrument = owner >= 0 ? Track(owner).MidiInstrument : -1;
      char entry[64];
      int16_t controller = -1;
      for (int i = 0; i < 128 && !matched; ++i)
        if (GetMidiEffectEntry(instrument, i, entry, sizeof entry, &controller) && entry[0] && name == entry) {
          r.SubKind = static_cast<uint8_t>(i);
          r.MidiController = controller;
          matched = true;
        }
      for (int i = 0; i < 128 && !matched && remembered >= 0; ++i)
        if (GetMidiEffectEntry(instrument, i, entry, sizeof entry, &controller) && entry[0] &&
            controller == remembered) {
          SetName(r, entry);
          r.SubKind = static_cast<uint8_t>(i);
          matched = true;
        }
      GetEffectPresetPath(m);
    }
  }
  if (matched) {
    ReviveMissingPluginTrack(m);
  } else if (old == EffectPlugin && !name.empty() && PluginTableLoaded()) {
    // Its plug-in is not installed here (or is disabled): the track is switched off with code 255
    // and no plug-in, and keeps its stored state untouched. (A stored index would name whatever
    // plug-in has that place in the table now.)
    SwitchOffMissingPlugin(m, old, warn);
  } else {
    // A built-in or MIDI effect under a name nothing knows keeps its kind and its on/off state,
    // so that the song is saved as it was loaded (as does a plug-in track before the plug-in
    // table is read).
    r.SubKind = static_cast<uint8_t>(old);
    r.PluginIndex = oldPlugin;
    WarnMissingPlugin(m, warn);
  }
  if ((r.SubKind == 67 || r.SubKind == 68) &&
      !(owner >= 0 && (IsMidiTrack(owner) || IsSampleSetMidiTrack(owner))))
    r.SubKind = EffectNone;
  if (r.SubKind != old) {
    if (static_cast<int8_t>(r.SubKind) < 0)
      r.Enabled = 0;
    else if (!(owner >= 0 && IsMidiTrack(owner)))
      ApplyEffectTypeDefaults(m, r.SubKind, old);
    DrawTrackRow(nullptr, m, 1);
  } else if (r.SubKind == EffectDelay) {
    DrawTrackRow(nullptr, m, 1);
  }
}

}  // namespace

void RebuildTrackEffects(int16_t track, int warn) {
  if (track >= SongHead.TrackCount) return;
  LockMixerForTrack(track);
  UpdateLastUsedTrack();
  MarkTrackCurvesDirty();
  MarkEffectCurvesDirty();
  if (track < 0) {
    EffectPresenceMap.SongAny = BuildEffectPresenceMap(-1);
    ResetTrackEffectStates(-1);
  }
  int last = std::min<int>(SongHead.TrackCount, MaxTrackCount);
  for (int m = 0; m < last; ++m) {
    int16_t m16 = static_cast<int16_t>(m);
    if (track >= 0 && m != track && FindOwnerTrack(m16) != track) continue;
    ClearPresence(m);
    TrackRecord& r = Track(m);
    if (r.Kind == TrackKindEffect) {
      DeriveEffectCode(m16, warn && m == track);
      RebuildOwnerRow(m16);
    } else if (r.Kind == 2 && !IsPluginInstrumentTrack(m16)) {
      // Without a plug-in found the track names none: a stored index may name another plug-in.
      int16_t plugin = ResolveTrackPlugin(m16, r.PluginIndex);
      if (plugin >= 0 || PluginTableLoaded()) r.PluginIndex = plugin;
      if (plugin >= 0) ReviveMissingPluginTrack(m16);
      BuildEffectPresenceMap(m16);
      if (plugin < 0) WarnMissingPlugin(m16, warn && m == track);
    } else if (r.Kind == TrackKindCutoff) {
      RebuildOwnerRow(m16);
    } else if (IsNoteTrack(m) || r.Kind == TrackKindSection) {
      BuildEffectPresenceMap(m16);
    }
  }
  if (track < 0) EffectPresenceMap.SongAny = BuildEffectPresenceMap(-1);
  if (!(track >= 0 && (IsMidiTrack(track) || IsSampleSetMidiTrack(track)))) ReconcilePluginInstances();
  UnlockMixerForTrack(track);
}

void LoadTrackEffectPresets(int warn) {
  char data[260];
  GetDataFolder(data);
  std::string present = data;
  std::string saved(SongFolder.path, strnlen(SongFolder.path, sizeof SongFolder.path));
  int last = std::min<int>(SongHead.TrackCount, MaxTrackCount);
  for (int t = 0; t < last; ++t) {
    int16_t t16 = static_cast<int16_t>(t);
    TrackRecord& r = Track(t);
    bool instrument = r.Kind == 2 && !IsPluginInstrumentTrack(t16);
    bool effect = r.Kind == TrackKindEffect && r.SubKind != EffectAutomation;
    if (!instrument && !effect) continue;
    if (!r.FileName[0]) GetEffectPresetPath(t16);
    if (!r.FileName[0]) {
      if (warn) WarnMissingPlugin(t16, 1);
      continue;
    }
    std::string path = PathOf(r);
    // A song saved under another data folder: the preset moved with the folder.
    if (!saved.empty() && saved != present && path.compare(0, saved.size(), saved) == 0) {
      std::string moved = present + path.substr(saved.size());
      if (moved.size() < sizeof r.FileName && FileExists(moved.c_str())) {
        std::memset(r.FileName, 0, sizeof r.FileName);
        std::memcpy(r.FileName, moved.data(), moved.size());
        path = moved;
      }
    }
    if (!EndsWith(path, "qx4") && FileExists(path.c_str())) {
      if (warn && effect && EndsWith(path, "qx3")) {
        AudioEffectFile file;
        EffectFileStatus s = ReadAudioEffectFile(path.c_str(), &file);
        if (s != EffectFileOk) {
          char text[600];
          FormatEffectFileError(path.c_str(), s, text, sizeof text);
          ShowAppMessage(nullptr, text, "Audio Effects", 0x10);
        }
      }
      continue;
    }
    // Search again by the file's name, then by the track's, in the folder of its kind.
    size_t slash = path.find_last_of("\\/");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string ext;
    size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) ext = file.substr(dot);
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    char safe[256];
    MakeSafePathComponent(r.Name[0] ? NameOf(r).c_str() : stem.c_str(), safe, sizeof safe);
    std::string base = safe, folder;
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    std::string e = lower(ext);
    if (!present.empty() && present.back() != '\\' && present.back() != '/') present += '\\';
    if (e == ".qxs")
      folder = present + "VST Instruments\\" + base;
    else if (e == ".qxx")
      folder = present + "DirectX Instruments\\" + base;
    else if (e == ".qx5")
      folder = present + "Audio Effects\\VST Plugins\\" + base;
    else if (e == ".qx6")
      folder = present + "Audio Effects\\DirectX Plugins\\" + base;
    else if (e == ".qx3")
      folder = present + "Audio Effects";
    else if (e == ".qx4") {
      int16_t owner = FindOwnerTrack(t16);
      char instrumentName[256];
      MakeSafePathComponent(MidiInstrumentName(owner >= 0 ? Track(owner).MidiInstrument : -1), instrumentName,
                            sizeof instrumentName);
      folder = present + instrumentName + "\\Effects";
    } else {
      continue;
    }
    char safeFile[256];
    MakeSafePathComponent(file.c_str(), safeFile, sizeof safeFile);
    std::string candidates[2] = {folder + "\\" + safeFile, folder + "\\" + base + ext};
    bool found = false;
    for (const std::string& c : candidates) {
      if (c.size() >= sizeof r.FileName) continue;
      if (FileExists(c.c_str())) {
        std::memset(r.FileName, 0, sizeof r.FileName);
        std::memcpy(r.FileName, c.data(), c.size());
        found = true;
        break;
      }
    }
    if (!found && warn) WarnMissingPlugin(t16, 1);
  }
}
