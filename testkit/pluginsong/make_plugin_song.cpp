// Makes the song and plug-in list of the plug-in playback check:
//   make_plugin_song SONG PLUGINS_DAT PROGRAM_FOLDER
// SONG: six bars at 120 BPM of an instrument track on orielsynth (plug-in 0) playing one note a
// bar, a quarter bar in and half a bar long: A3, E4, A4 and again A3, E4, A4; below it an
// effect track on the test effect (plug-in 1) whose stored state turns its gain to 1.0 (twice the
// input) and whose level curve is 0 for the first three bars and 127 for the last three, so that
// those sound twice as loud. The instrument track stores orielsynth's state as a saved song does:
// the native build of orielsynth is loaded through the host, its "Chorus Wet" turned to 0 (the
// factory sound's chorus moves the level from bar to bar) and its chunk and values stored in the
// track. PLUGINS_DAT: the plug-in list naming both libraries in the "VstPlugins" folder of
// PROGRAM_FOLDER (a Windows path ending in a backslash).
//   make_plugin_song SONG PLUGINS_DAT PROGRAM_FOLDER directx SERVER [FAULT]
// The same song on the DirectX test plug-ins of SERVER (a Windows path): the sine soft synth
// plays the notes and the test gain, its state turned to 2.0 (and to the fault FAULT of the test
// plug-ins, 0 none), is the effect; the list names both by their class identifiers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/heaps.h"
#include "song/open_songs.h"
#include "base/profile_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kBars = 6;
constexpr int32_t kOrielId = 0x464E4B51;
const int kRows[kBars] = {33, 40, 45, 33, 40, 45};  // key rows: MIDI note = row + 24

bool g_directX = false;
int32_t g_fault = 0;
const char kSineName[] = "Corvina Test Sine";
const char kGainName[] = "Corvina Test Gain";
// {C0A1D002-...-FF02} and {C0A1D001-...-FF01}, as GUIDs lie in memory.
const uint8_t kSineClsid[16] = {0x02, 0xD0, 0xA1, 0xC0, 0x7A, 0x5E, 0x7E, 0x4B,
                                0x9D, 0x61, 0x3A, 0x1F, 0x00, 0xC0, 0xFF, 0x02};
const uint8_t kGainClsid[16] = {0x01, 0xD0, 0xA1, 0xC0, 0x7A, 0x5E, 0x7E, 0x4B,
                                0x9D, 0x61, 0x3A, 0x1F, 0x00, 0xC0, 0xFF, 0x01};
const char kSineText[] = "{C0A1D002-5E7A-4B7E-9D61-3A1F00C0FF02}";
const char kGainText[] = "{C0A1D001-5E7A-4B7E-9D61-3A1F00C0FF01}";

void BuildSong() {
  ResizeBarGrid(kBars + 1, false);
  SongSettings.SongTempo = 12000;
  SongSettings.AudioOutputCount = 1;
  GridRow(0)[GridTempoCell] = 12000;
  GrowTrackTable(2, false);
  TrackRecord& synth = Track(0);
  synth.Kind = 2;
  synth.Enabled = 1;
  const char* synthName = g_directX ? kSineName : "orielsynth";
  std::snprintf(synth.Name, sizeof synth.Name, "%s", synthName);
  std::snprintf(synth.FileName, sizeof synth.FileName, "%s", synthName);
  synth.Volume = 127;
  synth.Velocity = 64;
  synth.Steps = 2;  // notes of half a bar
  synth.OnePitch = 0;
  synth.PluginIndex = 0;
  synth.InstanceIndex = -1;
  synth.PluginProgram = 0;
  ReserveTrackNotes(0, kBars);
  NoteEvent* notes = BlocksOfTrack(0).Notes;
  for (int b = 0; b < kBars; ++b) {
    NoteEvent& n = notes[b];
    std::memset(&n, 0, sizeof n);
    n.time = static_cast<uint16_t>(32 * b + 8);  // pattern b, a quarter bar in
    n.key = static_cast<int16_t>(kRows[b]);
    n.playMark = -1;
    n.playMark2 = -1;
    GridRow(b)[0] = static_cast<int16_t>(b + 1);
  }
  synth.NoteCount = kBars;

  TrackRecord& fx = Track(1);
  fx.Kind = 3;
  fx.SubKind = EffectPlugin;
  fx.Enabled = 1;
  const char* fxName = g_directX ? kGainName : "Corvina Test Effect";
  std::snprintf(fx.Name, sizeof fx.Name, "%s", fxName);
  std::snprintf(fx.FileName, sizeof fx.FileName, "%s", fxName);
  fx.Volume = 127;
  fx.PluginIndex = 1;
  fx.InstanceIndex = -1;
  fx.PluginProgram = 0;
  if (g_directX) {
    // The gain's stream: "DXTP", the level 2.0, no fault.
    uint8_t stream[12] = {'D', 'X', 'T', 'P'};
    const float level = 2.0f;
    std::memcpy(stream + 4, &level, 4);
    std::memcpy(stream + 8, &g_fault, 4);
    void* block = HeapAllocZero(GeneralHeap, sizeof stream);
    std::memcpy(block, stream, sizeof stream);
    BlocksOfTrack(1).PluginState = block;
    fx.PluginStateLength = sizeof stream;
    fx.PluginDataLength = sizeof stream;
  } else {
    // The stored state: one program of two parameters, the gain at 1.0 and the tone unset.
    const float state[2] = {1.0f, -1.0f};
    void* block = HeapAllocZero(GeneralHeap, sizeof state);
    std::memcpy(block, state, sizeof state);
    BlocksOfTrack(1).PluginState = block;
    fx.PluginStateLength = sizeof state;
    fx.PluginDataLength = 0;
  }
  for (int b = 0; b < kBars; ++b) GridRow(b)[1] = static_cast<int16_t>(EffectCellValueBase + (b < 3 ? 0 : 127));
  UpdateLastUsedTrack();
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);
}

// Loads the native orielsynth for the instrument track, turns its "Chorus Wet" to 0 as the user
// would in its editor and stores the instance's state in the track; the instance is released
// again and the table emptied.
bool StoreSynthState() {
  PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo)));
  if (!PluginTable) return false;
  PluginCount = 1;
  std::snprintf(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, "%s", ORIEL_NATIVE_PLUGIN);
  PluginTable[0].Kind = PluginKindVstInstrument;
  PluginTable[0].UniqueId = kOrielId;
  ReconcilePluginInstances();
  PluginInstance* in = nullptr;
  bool stored = false;
  if (FindTrackPluginInstance(0, nullptr, &in, nullptr) && in->Effect) {
    int32_t wet = -1;
    for (int32_t p = 0; p < in->Effect->numParams && wet < 0; ++p) {
      char name[64] = {};
      LockPluginInstance(in);
      DispatchPluginString(in, effGetParamName, p, name, sizeof name);
      UnlockPluginInstance(in);
      if (std::strcmp(name, "Chorus Wet") == 0) wet = p;
    }
    if (wet >= 0) {
      SetPluginParameter(in, wet, 0.0f);
      SaveTrackPluginState(0, 1);
      stored = in->Effect->getParameter(in->Effect, wet) == 0.0f && Track(0).PluginDataLength > 0;
    }
    if (!stored) std::fprintf(stderr, "orielsynth has no \"Chorus Wet\" or kept no state\n");
    ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
  } else {
    std::fprintf(stderr, "could not load %s\n", ORIEL_NATIVE_PLUGIN);
  }
  Track(0).InstanceIndex = -1;
  FreePluginTable();
  return stored;
}

bool WriteList(const char* path, const std::string& program, const char* server) {
  const std::string vst = program + "VstPlugins\\";
  PluginListRecord records[2] = {};
  const struct {
    const char* name;
    const char* file;
    int16_t kind;
    int32_t id;
  } plugins[2] = {{"orielsynth", "orielsynth.dll", PluginKindVstInstrument, kOrielId},
                  {"Corvina Test Effect", "corvina_test_effect.dll", PluginKindVstEffect, 0x43540178}};
  for (int i = 0; i < 2; ++i) {
    PluginListRecord& r = records[i];
    std::snprintf(r.EffectName, sizeof r.EffectName, "%s", plugins[i].name);
    std::snprintf(r.DllPath, sizeof r.DllPath, "%s%s", vst.c_str(), plugins[i].file);
    r.Kind = plugins[i].kind;
    r.UniqueId = plugins[i].id;
    r.SoftSynth = plugins[i].kind == PluginKindVstInstrument ? 1 : 0;
  }
  if (g_directX) {
    for (int i = 0; i < 2; ++i) {
      PluginListRecord& r = records[i];
      std::memset(&r, 0, sizeof r);
      std::snprintf(r.EffectName, sizeof r.EffectName, "%s", i == 0 ? kSineName : kGainName);
      std::snprintf(r.DllPath, sizeof r.DllPath, "%s", server);
      std::snprintf(r.ClsidText, sizeof r.ClsidText, "%s", i == 0 ? kSineText : kGainText);
      std::memcpy(r.Clsid, i == 0 ? kSineClsid : kGainClsid, sizeof r.Clsid);
      r.Kind = PluginKindDirectX;
      r.SoftSynth = i == 0 ? 1 : 0;
    }
  }
  uint8_t header[PluginListHeaderSize] = {};
  std::memcpy(header, "plugins.dat", 12);
  const int16_t version = PluginListVersion;
  std::memcpy(header + 12, &version, 2);
  std::snprintf(reinterpret_cast<char*>(header + 14), PluginPathSize, "%s", program.c_str());
  std::snprintf(reinterpret_cast<char*>(header + 14 + PluginPathSize), PluginPathSize, "%s", vst.c_str());
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(header, sizeof header, 1, f) == 1 && std::fwrite(records, sizeof records, 1, f) == 1;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  g_directX = (argc == 6 || argc == 7) && std::strcmp(argv[4], "directx") == 0;
  if (argc != 4 && !g_directX) {
    std::fprintf(stderr, "usage: make_plugin_song SONG PLUGINS_DAT PROGRAM_FOLDER [directx SERVER [FAULT]]\n");
    return 2;
  }
  if (argc == 7) g_fault = static_cast<int32_t>(std::strtol(argv[6], nullptr, 10));
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  OpenSong song = {};
  std::snprintf(song.songPath, sizeof song.songPath, "%s", argv[1]);
  OpenSongTable = &song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  BuildSong();
  if (!g_directX && !StoreSynthState()) return 1;
  UpdateSongLength();
  if (!SaveSongFile(argv[1], SaveModeSilent)) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  if (!WriteList(argv[2], argv[3], g_directX ? argv[5] : "")) {
    std::fprintf(stderr, "could not write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
