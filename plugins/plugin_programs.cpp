// Programs of VST instances mirrored on their tracks, and the texts that menus, the mixer's
// plug-in page and the automation tracks show: program names, parameter names and displays,
// controller targets and the MIDI key names of instruments.
#include "plugins/plugin_programs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/heaps.h"
#include "app/note_preview.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_render.h"
#include "mixer/drum_key_names.h"
#include "plugins/host_automation.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_files.h"
#include "plugins/vst_loader.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"

// Entry 0 belongs to key KeyNameFirstKey; an empty entry means that the key has no name.
// GetPluginKeyName fills both tables.
char KeyboardKeyNames[KeyNameCount][KeyNameSize];
char NoteWindowKeyNameTable[KeyNameCount][KeyNameSize];
// Null while the mixer's parameter page has no plug-in; the page's functions below then do nothing
// or return 0.
PluginInstance* MixerPluginInstance = nullptr;
// The automation track for which SetParameterFromMixer last opened an undo step.
int32_t MixerAutomationTrack = 0;

namespace {

const int32_t kOneProgramId = 0x36683957;  // a plug-in whose every program is taken as program 0

// In the order of the target indexes 0 to 14; later targets are shown by controller number.
const char* const kNamedTargets[15] = {"Volume",     "Pan",        "Pitch Bend", "Modulation", "Expression",
                                       "Sustain",    "Sostenuto",  "Soft Pedal", "Resonance",  "Brightness",
                                       "Attack",     "Release",    "Portamento", "Reverb",     "Chorus"};

// The General MIDI drum keys 35 to 64, so the index is the key minus 35.
const char* const kDrumNames[30] = {
    "Acoustic BD", "Bass Drum 1", "Side Stick", "Snare 1",    "Clap",        "Snare 2",    "Low Tom 2",
    "Closed HH",   "Low Tom 1",   "Pedal HH",   "Mid Tom 2",  "Open HH",     "Mid Tom 1",  "High Tom 2",
    "Crash 1",     "High Tom 1",  "Ride 1",     "Chinese Cym", "Ride Bell",  "Tambourine", "Splash Cym",
    "Cowbell",     "Crash 2",     "Vibraslap",  "Ride 2",     "High Bongo",  "Low Bongo",  "Mute Conga",
    "Open Conga",  "Low Conga"};

bool UsedOn(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

// The plug-in's current program name, cut to 39 characters.
void CurrentName(PluginInstance* in, char* out) {
  // Reads the program the plug-in is on now. out must hold ProgramNameSize bytes.
  LockPluginInstance(in);
  DispatchPluginString(in, effGetProgramName, 0, out, ProgramNameSize);
  UnlockPluginInstance(in);
}

// Gives the track's own name block, not a copy, so the pointer ends when StoreProgramNamesInTrack
// replaces the block. The size is 0 when null is returned.
char* TrackNames(int16_t track, int32_t* size) {
  *size = 0;
  if (!UsedOn(track)) return nullptr;
  const int32_t n = Track(track).PluginExtraLength;
  char* block = static_cast<char*>(BlocksOfTrack(track).PluginExtra);
  if (n <= 0 || !block) return nullptr;
  *size = n;
  return block;
}

// The track's name of a program: the 40-byte entry, terminated inside it.
bool TrackNameOf(int16_t track, int program, char* out) {
  int32_t size;
  char* names = TrackNames(track, &size);
  out[0] = '\0';
  // The whole entry must lie in the block: with 5120 bytes, program 127 ends exactly at the limit
  // and program 128 is refused.
  if (!names || program < 0 || static_cast<int64_t>(program + 1) * ProgramNameSize > size) return false;
  std::memcpy(out, names + static_cast<size_t>(program) * ProgramNameSize, ProgramNameSize - 1);
  out[ProgramNameSize - 1] = '\0';
  return true;
}

// Does nothing when the track has no entry for the program. The entry is cleared first, and its
// last byte stays zero to end a name that strncpy cuts.
void StoreTrackName(int16_t track, int program, const char* name) {
  int32_t size;
  char* names = TrackNames(track, &size);
  if (!names || program < 0 || static_cast<int64_t>(program + 1) * ProgramNameSize > size) return;
  char* entry = names + static_cast<size_t>(program) * ProgramNameSize;
  std::memset(entry, 0, ProgramNameSize);
  std::strncpy(entry, name, ProgramNameSize - 1);
}

// Tries program 0 once: plug-ins before VST 2, and those that answer 0, have to be read by
// switching programs.
bool AnswersIndexedNames(PluginInstance* in) {
  if (!IsVst2OrLater(in->VstVersion)) return false;
  char probe[ProgramNameSize];
  std::memset(probe, 0, sizeof probe);
  char buffer[PluginStringBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  LockPluginInstance(in);
  const intptr_t answer = DispatchPlugin(in, effGetProgramNameIndexed, 0, -1, buffer, 0.0f);
  UnlockPluginInstance(in);
  return answer != 0;
}

// names must have room for the given number of entries. The lock is taken anew for every program,
// so a long list does not block the plug-in's other users throughout.
void ReadAllNamesInto(PluginInstance* in, char* names, int32_t programs) {
  const bool indexed = AnswersIndexedNames(in);
  for (int32_t p = 0; p < programs; ++p) {
    char* entry = names + static_cast<size_t>(p) * ProgramNameSize;
    std::memset(entry, 0, ProgramNameSize);
    LockPluginInstance(in);
    if (indexed) {
      char buffer[PluginStringBufferSize];
      std::memset(buffer, 0, sizeof buffer);
      // The plug-in writes into a larger buffer first, so that a name longer than the entry is cut
      // instead of running into the next program's.
      DispatchPlugin(in, effGetProgramNameIndexed, p, -1, buffer, 0.0f);
      std::memcpy(entry, buffer, ProgramNameSize - 1);
      entry[ProgramNameSize - 1] = '\0';
    } else {
      // Without indexed names each program is chosen and its name read: the plug-in ends on its
      // last program, and the caller sets the one it wants afterwards.
      DispatchPlugin(in, effSetProgram, 0, p, nullptr, 0.0f);
      DispatchPluginString(in, effGetProgramName, 0, entry, ProgramNameSize);
    }
    UnlockPluginInstance(in);
  }
}

}  // namespace

// ---- Programs ------------------------------------------------------------------------------------

void SetPluginProgram(PluginInstance* in, int program) {
  if (!in || !in->Effect) return;
  // A number outside the plug-in's programs selects program 0 rather than failing, so callers must
  // read CurrentProgram to learn which one was set.
  if (program < 0 || program >= in->Effect->numPrograms) program = 0;
  if (in->Owner && in->Owner->UniqueId == kOneProgramId) program = 0;
  const bool v21 = in->VstVersion >= 2100;
  LockPluginInstance(in);
  // Set before the plug-in is told, so code that runs during the switch already finds the new
  // number.
  in->CurrentProgram = static_cast<int16_t>(program);
  // The begin and end calls enclose the switch only for plug-ins that report version 2100 or
  // later.
  if (v21) DispatchPlugin(in, effBeginSetProgram, 0, 0, nullptr, 0.0f);
  DispatchPlugin(in, effSetProgram, 0, program, nullptr, 0.0f);
  DispatchPluginString(in, effGetProgramName, 0, in->CurrentProgramName, ProgramNameSize);
  if (v21) DispatchPlugin(in, effEndSetProgram, 0, 0, nullptr, 0.0f);
  if (v21) {
    MidiKeyName key{};
    key.thisProgramIndex = program;
    key.thisKeyNumber = KeyNameFirstKey;
    // One question about the first key decides whether GetPluginKeyName asks the plug-in at all.
    // The flag is only set here, not cleared, when a later program has no key names.
    if (DispatchPlugin(in, effGetMidiKeyName, 0, 0, &key, 0.0f) > 0) in->NamesMidiKeys = 1;
  }
  UnlockPluginInstance(in);
  // The remembered controller values belong to the old program; -1 lies outside the MIDI range 0
  // to 127.
  for (auto& channel : in->ControllerValues)
    for (int16_t& v : channel) v = -1;
}

// With set, the plug-in first switches to the program. In both cases the values stored with the
// track are then merged in for the current program and restored parameter by parameter.
void SetProgramWithValues(PluginInstance* in, int program, int16_t track, int set) {
  if (!in || !in->Effect) return;
  if (set) {
    const int32_t first = ProgramValueIndex(in, program < 0 ? 0 : program);
    for (int32_t p = 0; p < in->Effect->numParams; ++p) {
      const int32_t k = first + p;
      if (k < 0 || k >= in->ValueCount) break;
      // Parameters run from 0 to 1, so -1 cannot be mistaken for a value of the previous program.
      in->SentValues[k] = -1.0f;
      in->Values[k] = -1.0f;
    }
    // The load mode is 1 only during the switch and gets its former value back afterwards.
    const int16_t kept = ProgramLoadMode;
    ProgramLoadMode = 1;
    SetPluginProgram(in, program);
    ProgramLoadMode = kept;
    // CurrentProgram is used because SetPluginProgram may have replaced the number asked for. The
    // force argument lets the track's stored name win over the plug-in's.
    SyncProgramNames(in, in->CurrentProgram, track, 1);
  }
  if (!UsedOn(track)) return;
  const TrackRecord& r = Track(track);
  const uint8_t* block = static_cast<const uint8_t*>(BlocksOfTrack(track).PluginState);
  // Without a stored state the program keeps the values the plug-in gave it.
  if (r.PluginStateLength <= 0 || !block) return;
  const StoredStateShape shape = ShapeOfStoredState(static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)),
                                                    r.PluginDataLength);
  // The program's values are read straight from the block: no scratch copy that another thread's
  // call could share.
  MergeStoredStateValues(in, block, shape.floats, ProgramValueIndex(in, in->CurrentProgram), in->Effect->numParams,
                         in->CurrentProgram);
  // Comes after the merge, because the parameters are restored from the merged values.
  for (int32_t p = 0; p < in->Effect->numParams; ++p) RestoreParameter(in, p);
}

void LoadProgramNames(PluginInstance* in) {
  if (!in || !in->Effect) return;
  // The old list goes before the checks, so a plug-in that now has no programs does not keep
  // outdated names.
  HeapFreeNull(GeneralHeap, &in->ProgramNames);
  const int32_t programs = in->Effect->numPrograms;
  // The limit also keeps the size in range: 100000 entries of 40 bytes are 4,000,000 bytes.
  if (programs <= 0 || programs > 100000) return;
  in->ProgramNames = static_cast<char*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(programs) * ProgramNameSize));
  if (in->ProgramNames) ReadAllNamesInto(in, in->ProgramNames, programs);
}

// Gives the track its own copy of the program names. A block that already has the right size is
// kept, since it may hold names the user or a file gave; one of another size is replaced.
void StoreProgramNamesInTrack(PluginInstance* in, int16_t track) {
  if (!in || !in->Effect || !UsedOn(track)) return;
  const int32_t programs = in->Effect->numPrograms;
  if (programs <= 0 || programs > 100000) return;
  const int32_t want = programs * ProgramNameSize;
  TrackRecord& r = Track(track);
  if (r.PluginExtraLength == want && BlocksOfTrack(track).PluginExtra) {
    // A block of the right shape stays; its names come from a file and are terminated here.
    char* names = static_cast<char*>(BlocksOfTrack(track).PluginExtra);
    for (int32_t p = 0; p < programs; ++p) names[static_cast<size_t>(p) * ProgramNameSize + ProgramNameSize - 1] = '\0';
    return;
  }
  if (r.PluginExtraLength != 0 || BlocksOfTrack(track).PluginExtra) {
    // The length is cleared before the block is freed, because TrackNames hands out the block only
    // while the length is positive.
    r.PluginExtraLength = 0;
    HeapFreeNull(GeneralHeap, &BlocksOfTrack(track).PluginExtra);
  }
  // The instance's list is read from the plug-in only when it is missing, since without indexed
  // names the reading changes the program.
  if (!in->ProgramNames) LoadProgramNames(in);
  if (!in->ProgramNames) return;
  void* block = HeapAllocZero(GeneralHeap, static_cast<size_t>(want));
  if (!block) return;
  std::memcpy(block, in->ProgramNames, static_cast<size_t>(want));
  // The block is in place before its length, so the length does not promise names that are not
  // there.
  BlocksOfTrack(track).PluginExtra = block;
  r.PluginExtraLength = want;
}

// Brings the plug-in's current name and the track's entry into agreement. program must be the
// program the plug-in is on, because the name read from the plug-in is that of its current one.
void SyncProgramNames(PluginInstance* in, int program, int16_t track, int force) {
  if (!in || !in->Effect || !UsedOn(track)) return;
  int32_t size;
  char* names = TrackNames(track, &size);
  if (!names) return;
  char plugin[ProgramNameSize];
  CurrentName(in, plugin);
  char stored[ProgramNameSize];
  if (!TrackNameOf(track, program, stored)) return;
  if (std::strcmp(plugin, stored) == 0) return;
  // The track's name wins only when it has one; with an empty entry even a forced call copies the
  // plug-in's name into the track.
  if (force && stored[0]) {
    LockPluginInstance(in);
    DispatchPlugin(in, effSetProgramName, 0, 0, stored, 0.0f);
    UnlockPluginInstance(in);
    return;
  }
  // An unnamed program does not wipe out the name stored in the track.
  if (!plugin[0]) return;
  StoreTrackName(track, program, plugin);
  // The rest of the list is refreshed only when names can be read by index; otherwise the reading
  // would switch the plug-in through its programs.
  if (AnswersIndexedNames(in)) {
    // Bounded by both sides: a block of 5120 bytes holds 128 names, but a plug-in with 64 programs
    // fills only 64.
    const int32_t programs = size / ProgramNameSize < in->Effect->numPrograms ? size / ProgramNameSize : in->Effect->numPrograms;
    ReadAllNamesInto(in, names, programs);
  }
}

// Names the track's current program after a file, but only while the plug-in's name and the stored
// one still agree. Only the track's entry changes; the plug-in is not told.
void RefreshTrackProgramName(int16_t track, const char* fileName) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!fileName || !FindTrackPluginInstance(track, &info, &in, nullptr) || !in->Effect) return;
  const int program = static_cast<int16_t>(Track(track).PluginProgram);
  char stored[ProgramNameSize];
  if (program < 0 || !TrackNameOf(track, program, stored)) return;
  char plugin[ProgramNameSize];
  CurrentName(in, plugin);
  if (CompareNoCase(stored, plugin) != 0) return;
  const char* base = fileName;
  for (const char* c = fileName; *c; ++c)
    if (*c == '\\' || *c == '/') base = c + 1;
  // The extension goes before the cut, so that a dot inside the name is kept.
  const char* dot = std::strrchr(base, '.');
  // From "Presets\Warm.Pad.fxp" the last dot leaves the 8 characters of "Warm.Pad". A name without
  // a dot is taken whole.
  const size_t stem = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  char name[29];
  std::snprintf(name, sizeof name, "%.*s", static_cast<int>(stem < 28 ? stem : 28), base);
  // A file named like the plug-in itself says nothing about the program, so the old name stays.
  if (info && CompareNoCase(name, info->EffectName) == 0) return;
  StoreTrackName(track, program, name);
}

void RenameProgramFromEditor() {
  const int16_t track = ProgramRenameTrack;
  if (track < 0) return;
  // Cleared first: hiding the box moves the focus, which asks again.
  ProgramRenameTrack = -1;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in->Effect) return;
  char text[ProgramNameSize];
  // False means that there is no text to take, and the name stays as it is.
  if (!TakeProgramNameEdit(in, text, ProgramNameEditLimit + 1)) return;
  const int program = static_cast<int16_t>(Track(track).PluginProgram);
  char stored[ProgramNameSize];
  // An unchanged name ends here, so that leaving the box does not add an undo step.
  if (program < 0 || !TrackNameOf(track, program, stored) || std::strcmp(text, stored) == 0) return;
  // Opened before the entry is written, so that the step can hold the old name.
  BeginUndoableChange(track, 216);
  StoreTrackName(track, program, text);
  LockPluginInstance(in);
  // The plug-in renames its current program, to match the entry just changed in the track.
  DispatchPlugin(in, effSetProgramName, 0, 0, text, 0.0f);
  UnlockPluginInstance(in);
  UpdatePluginWindowTitle(track, 1);
  SelectTrack(track);
}

// The name comes from the track's list, not from the plug-in, so no lock is needed. out must hold
// ProgramNameSize bytes and is empty on failure. An unnamed program still returns 1, shown as
// "<Untitled>" if asked.
int GetProgramName(PluginInstance* in, int program, char* out, int16_t track, int untitled) {
  if (!out) return 0;
  out[0] = '\0';
  if (!in || !in->Effect || program < 0 || program >= in->Effect->numPrograms) return 0;
  char name[ProgramNameSize];
  if (!TrackNameOf(track, program, name)) return 0;
  std::snprintf(out, ProgramNameSize, "%s", name[0] || !untitled ? name : "<Untitled>");
  return 1;
}

// out must hold 64 bytes. The text is what applies at the bar, so the search goes back to the last
// cell that has an entry.
void GetProgramNameAtBar(int16_t automationTrack, int bar, char* out) {
  if (!out) return;
  const int16_t owner = UsedOn(automationTrack) ? FindOwnerTrack(automationTrack) : -1;
  PluginInstance* in = nullptr;
  if (owner < 0 || !FindTrackPluginInstance(owner, nullptr, &in, nullptr)) {
    std::snprintf(out, 64, "VST Program??");
    return;
  }
  // A cell of 0 changes nothing, a positive one is the program number plus 1, a negative one
  // switches off. With 3 in bar 4 and 0 up to bar 7, bar 7 shows program 2. A bar past the end
  // starts at the last one.
  for (int b = bar < SongHead.BarCount ? bar : SongHead.BarCount - 1; b >= 0 && BarGrid; --b) {
    const int16_t c = GridRow(b)[automationTrack];
    if (c == 0) continue;
    if (c > 0) {
      char name[ProgramNameSize];
      GetProgramName(in, c - 1, name, owner, 1);
      std::snprintf(out, 64, "%s", name);
      return;
    }
    break;
  }
  // Reached after a negative cell, and also when there is no entry back to the first bar.
  std::snprintf(out, 64, "Off");
}

// ---- Controller targets --------------------------------------------------------------------

int GetControllerTargetName(int target, char* out, int longForm) {
  // out must hold 32 bytes. The long form puts "Midi" in front, so target 0 reads "Volume" or
  // "Midi Volume".
  if (!out) return 0;
  out[0] = '\0';
  if (target < 0 || target >= ControllerTargetCount) return 0;
  if (target < 15)
    std::snprintf(out, 32, longForm ? "Midi %s" : "%s", kNamedTargets[target]);
  else
    std::snprintf(out, 32, longForm ? "Midi CC%d" : "CC%d", TargetIndexToController(target));
  return 1;
}

// Takes the nearest track of kind 2 above, even if its channel is out of range; that gives 0, as
// does finding no such track. The channel counts from 0.
int GetInstrumentChannelAbove(int16_t track) {
  for (int t = track - 1; t >= 0; --t) {
    if (!UsedOn(t) || Track(t).Kind != 2) continue;
    const int channel = Track(t).MidiChannel;
    return channel >= 0 && channel < MidiChannelCount ? channel : 0;
  }
  return 0;
}

int DescribeControllerTarget(int16_t track, char* out) {
  if (!out) return 0;
  out[0] = '\0';
  if (!IsControllerAutomationTrack(track)) return 0;
  const int target = static_cast<int16_t>(Track(track).TrackParameter);
  const int controller = TargetIndexToController(target);
  if (controller < 0) return 0;
  // Stays -1 when no track of kind 2 lies above, and the text then names no channel, where
  // GetInstrumentChannelAbove would answer 0.
  int channel = -1;
  for (int t = track - 1; t >= 0; --t)
    if (UsedOn(t) && Track(t).Kind == 2) {
      channel = Track(t).MidiChannel;
      break;
    }
  char what[16];
  // Controller numbers end at 127; 128 stands for pitch bend here.
  if (controller == 128)
    std::snprintf(what, sizeof what, "Pitch Bend");
  else
    std::snprintf(what, sizeof what, "CC%d", controller);
  // Channels count from 0 inside and from 1 on screen: channel 0 with controller 7 reads "Midi
  // Channel 1 CC7".
  if (channel >= 0)
    std::snprintf(out, 64, "Midi Channel %d %s", channel + 1, what);
  else
    std::snprintf(out, 64, "Midi %s", what);
  return 1;
}

// kind chooses what target means: 0 a parameter, 1 a controller, 2 a preset file, 3 a program. out
// must hold 64 bytes. A loaded plug-in is required even for the kinds that do not ask it.
int GetAutomationTargetText(int16_t track, int target, char* out, int kind, int longForm) {
  if (!out) return 0;
  out[0] = '\0';
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in->Effect) return 0;
  switch (kind) {
    case 1: {
      char name[32];
      if (!GetControllerTargetName(target, name, longForm)) return 0;
      std::snprintf(out, 64, "%s", name);
      return 1;
    }
    case 3:
      if (longForm) {
        char name[ProgramNameSize];
        // For a program without an entry the name comes back empty, and only the number is shown.
        GetProgramName(in, target, name, track, 1);
        std::snprintf(out, 64, "%d. %s", target + 1, name);
      } else {
        std::snprintf(out, 64, "VST Program");
      }
      return 1;
    case 2:
      // The preset list of the plug-in track's folder, built when missing.
      if (!PresetFileNames) BuildPresetFileList(track);
      if (!PresetFileNames || target < 0 || target >= PresetFileCount) return 0;
      std::snprintf(out, 64, "%s", PresetFileNames[target]);
      return 1;
    case 0: {
      if (target < 0 || target >= in->Effect->numParams) {
        // The text is set although the result is 0, so a caller that ignores the result still has
        // something to show.
        std::snprintf(out, 64, "??");
        return 0;
      }
      const bool preview = IsPreviewPluginTrack(track);
      // The preview threads are locked before the instance and freed after it;
      // SetParameterFromMixer and GetMixerParameterInfo also take the preview lock first, and the
      // order should stay the same.
      if (preview) LockPreviewThreads(1);
      char name[64];
      LockPluginInstance(in);
      DispatchPluginString(in, effGetParamName, target, name, sizeof name);
      UnlockPluginInstance(in);
      if (preview) UnlockPreviewThreads(1);
      // Tabs and line breaks would spoil a one-line text. The unsigned comparison keeps characters
      // above 127, which a signed char would treat as negative.
      for (char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 32) *c = ' ';
      if (!name[0])
        std::snprintf(out, 64, "Parameter %d", target + 1);
      else
        std::snprintf(out, 64, "%s", name);
      return 1;
    }
    default:
      std::snprintf(out, 64, "VST Program %d", target);
      return 1;
  }
}

// ---- Key names -------------------------------------------------------------------------------------

int GetPluginKeyName(int mode, int16_t track) {
  // Mode 2 fills the note window's table and the drum names; other modes fill the keyboard's. The
  // table is cleared first, so a result of 0 leaves no names of the previous track behind.
  char (*table)[KeyNameSize] = mode == 2 ? NoteWindowKeyNameTable : KeyboardKeyNames;
  std::memset(table, 0, sizeof(char) * KeyNameCount * KeyNameSize);
  if (mode == 2) std::memset(DrumKeyNames, 0, sizeof DrumKeyNames);
  if (!UsedOn(track) || Track(track).Kind != 2) return 0;
  // A track that plays through another track's instrument takes its key names from there.
  int16_t owner = track;
  if (IsPluginInstrumentTrack(track)) owner = FindOwnerTrack(track);
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (owner < 0 || !FindTrackPluginInstance(owner, &info, &in, nullptr) || info->Kind == PluginKindDirectX) return 0;
  int filled = 0;
  if (in->NamesMidiKeys) {
    // Both locks are held over the whole loop, so the names belong to one program.
    LockPreviewThreads(0);
    LockPluginInstance(in);
    for (int i = 0; i < KeyNameCount; ++i) {
      MidiKeyName key{};
      key.thisProgramIndex = in->CurrentProgram;
      key.thisKeyNumber = KeyNameFirstKey + i;
      const intptr_t answer = DispatchPlugin(in, effGetMidiKeyName, 0, 0, &key, 0.0f);
      // The plug-in filled this text, so its end is set here before it is read.
      key.keyName[sizeof key.keyName - 1] = '\0';
      if (answer <= 0 || !key.keyName[0]) {
        if (i == 0) break;  // no name for the first key: the plug-in names none
        continue;
      }
      char name[KeyNameSize];
      std::memcpy(name, key.keyName, KeyNameSize - 1);
      name[KeyNameSize - 1] = '\0';
      // Cuts trailing blanks but keeps at least three characters, so "C3" followed by three blanks
      // keeps one of them.
      for (size_t n = std::strlen(name); n > 3 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
      std::memcpy(table[i], name, KeyNameSize);
      ++filled;
    }
    UnlockPluginInstance(in);
    UnlockPreviewThreads(0);
  } else if (Track(track).MidiChannel == 9) {
    // Channel 9, counted from 0, is the General MIDI drum channel. These names serve only when the
    // plug-in has not announced key names of its own.
    for (int k = 35; k <= 64; ++k) {
      std::snprintf(table[k - KeyNameFirstKey], KeyNameSize, "%s", kDrumNames[k - 35]);
      ++filled;
    }
  }
  if (mode == 2)
    for (int i = 0; i < KeyNameCount; ++i) {
      const int key = KeyNameFirstKey + i;
      // The drum table starts at key 36, so that key goes to entry 0. Keys outside the drum table
      // are left out.
      if (key >= 36 && key - 36 < DrumKeyCount) std::memcpy(DrumKeyNames[key - 36], table[i], DrumKeyNameSize);
    }
  return filled > 0 ? 1 : 0;
}

// The note window comes first because mode 2 also rebuilds the drum names; the keyboard's table is
// filled apart.
void RefreshKeyNames(PluginInstance* in, int16_t track) {
  if (!in || !UsedOn(track)) return;
  GetPluginKeyName(2, track);
  GetPluginKeyName(0, track);
}

// ---- The mixer's parameter page ----------------------------------------------------------------

void SetParameterFromMixer(int32_t parameter, int value, int continuing) {
  PluginInstance* in = MixerPluginInstance;
  if (!in || !in->Effect || !UsedOn(in->OwnerTrack) || parameter < 0 || parameter >= in->Effect->numParams) return;
  // Values lie program by program, so the parameter is counted from the current program's first
  // value.
  const int32_t k = ProgramValueIndex(in, in->CurrentProgram) + parameter;
  if (k < 0 || k >= in->ValueCount) return;
  if (in->ValueFlags) in->ValueFlags[k] = 1;
  // Turns the mixer's 0 to 127 into the plug-in's 0 to 1: 64 becomes about 0.504, and values
  // outside the range are limited first.
  const float x = static_cast<float>(value < 0 ? 0 : value > 127 ? 127 : value) / 127.0f;
  const int16_t owner = in->OwnerTrack;
  // While automation is recorded, the value goes into the automation track and reaches the plug-in
  // from there, not by a direct call.
  if (in->AutomationMode == 1) {
    if (!continuing) {
      // Only the first value of a movement opens an undo step, so a whole drag is undone at once.
      // This call supplies the track for the step, which must be open before the value is recorded
      // below.
      const int t = RecordAutomationValue(owner, parameter, x, 2, -1);
      if (t >= 0) {
        BeginUndoableChange(static_cast<int16_t>(t), 208);
        MixerAutomationTrack = t;
      }
    }
    RecordAutomationValue(owner, parameter, x, 0, -1);
    ApplyPluginAutomationNow(owner, 0);
    return;
  }
  // The locks are released in the reverse of this order. They keep the mixer, the preview and the
  // engine away while the parameter changes.
  LockMixerForTrack(owner);
  LockPreviewThreads(1);
  HoldEngine();
  SetPluginParameter(in, parameter, x);
  ReleaseEngine();
  UnlockPreviewThreads(1);
  UnlockMixerForTrack(owner);
  Track(owner).PluginStateChanged = 1;
  // Remembers the value as already sent, in step with what the plug-in now has.
  in->SentValues[k] = x;
}

int PluginProgramCount(int16_t track) {
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in->Effect) return 0;
  return in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 0;
}

int MixerPluginParamCount() {
  return MixerPluginInstance && MixerPluginInstance->Effect ? MixerPluginInstance->Effect->numParams : 0;
}

// Each output pointer may be null and is then skipped; name and display need 64 bytes. The range
// is fixed at 0 to 127, as SetParameterFromMixer expects.
int GetMixerParameterInfo(int32_t parameter, char* name, int* minimum, int* maximum, int* value, char* display) {
  PluginInstance* in = MixerPluginInstance;
  if (!in || !in->Effect || parameter < 0 || parameter >= in->Effect->numParams) return 0;
  if (minimum) *minimum = 0;
  if (maximum) *maximum = 127;
  LockPreviewThreads(1);
  LockPluginInstance(in);
  char text[64];
  DispatchPluginString(in, effGetParamName, parameter, text, sizeof text);
  const char* start = text;
  while (*start == ' ') ++start;
  if (name) {
    // A name of blanks only counts as missing: parameter 4 is then shown as "Parameter 5".
    if (*start)
      std::snprintf(name, 64, "%s", start);
    else
      std::snprintf(name, 64, "Parameter %d", parameter + 1);
  }
  if (display) DispatchPluginString(in, effGetParamDisplay, parameter, display, 64);
  // Stays 0 for a plug-in that offers no way to read its parameters.
  float v = 0.0f;
  if (in->Effect->getParameter) v = in->Effect->getParameter(in->Effect, parameter);
  UnlockPluginInstance(in);
  UnlockPreviewThreads(1);
  // The fraction is dropped, so 0.5 is shown as 63.
  if (value) *value = static_cast<int>(v * 127.0f);
  return 1;
}

// ---- Programs of an imported MIDI file ------------------------------------------------------------

void SendImportedProgramChanges(int16_t track) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !in->Effect) return;
  // The program of each channel: the first of its note tracks below the instrument.
  int program[MidiChannelCount];
  // -1 marks a channel without a program, since 0 is a valid program number.
  for (int& p : program) p = -1;
  // The first track with a program decides for its channel; later tracks on the same channel are
  // ignored. The mask keeps the number within a MIDI data byte.
  auto take = [&](int t) {
    const TrackRecord& r = Track(t);
    const int channel = r.MidiChannel;
    if (channel >= 0 && channel < MidiChannelCount && program[channel] < 0 && r.PluginProgram >= 0)
      program[channel] = static_cast<int16_t>(r.PluginProgram) & 0x7F;
  };
  for (int t = track + 1; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) break;
    const TrackRecord& r = Track(t);
    const bool note = IsPluginInstrumentTrack(static_cast<int16_t>(t));
    // The instrument's group ends at the first track that is neither one of its note tracks nor
    // automation. Automation tracks are passed over without being read.
    if (!note && !(r.Kind == 3 && r.SubKind == EffectAutomation)) break;
    if (note) take(t);
  }
  // The events live here for the one call: the Mixer's queue 0 is left alone.
  VstMidiEvent events[MidiChannelCount];
  // Laid out like VstEvents with one place for each MIDI channel, which is enough because a
  // channel sends at most one program change.
  struct {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[MidiChannelCount];
  } list{};
  for (int ch = 0; ch < MidiChannelCount; ++ch) {
    if (program[ch] < 0) continue;
    // The event goes to the next free place, so channels without a program leave no gap in the
    // list.
    VstMidiEvent& ev = events[list.numEvents];
    std::memset(&ev, 0, sizeof ev);
    ev.type = kVstMidiType;
    ev.byteSize = static_cast<int32_t>(sizeof ev);
    // A program change is 0xC0 plus the channel: channel 9 sends 0xC9, followed by the program
    // number.
    ev.midiData[0] = static_cast<char>(0xC0 + ch);
    ev.midiData[1] = static_cast<char>(program[ch]);
    list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(&ev);
  }
  // With nothing to send, the engine and the preview are not disturbed.
  if (list.numEvents == 0) return;
  // Held until the values have been read back, so that no other render comes between the events
  // and the short render that follows them.
  HoldEngine();
  LockPreviewThreads(1);
  SendPluginEvents(in, reinterpret_cast<VstEvents*>(&list));
  // Events are handed over ahead of a block, so the plug-in is rendered once here to make it act
  // on them.
  RenderPluginTail(in, 0, -1);
  if (in->EditorOpen) DispatchPlugin(in, effEditIdle, 0, 0, nullptr, 0.0f);
  // The new programs may have changed the parameters, so they are read back last, after the
  // render.
  ReadPluginValues(track, 1);
  UnlockPreviewThreads(1);
  ReleaseEngine();
}
