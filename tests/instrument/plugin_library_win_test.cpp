// orielsynth.dll loaded as a Windows host loads it: by its one export, through the usual call
// order, playing a chord.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vst2/vst2.h"

namespace {

// Under Wine the drive Z: stands for the Unix root, so "/build/x.dll" becomes "Z:\build\x.dll". A
// path without a leading slash keeps its start and just has its slashes turned.
std::string WinePath(const char* path) {
  std::string p = path;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The names the library exports, read from its export directory.
std::vector<std::string> ExportNames(HMODULE module) {
  std::vector<std::string> names;
  // A module handle is the address where the image is mapped, so the relative addresses in its
  // headers can be added to it directly.
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // A zero address means the image has no export directory, and the headers must not be read as
  // one.
  if (dir.VirtualAddress == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.push_back(reinterpret_cast<const char*>(base + nameRvas[i]));
  // A function exported by number alone would raise the first count above the second and go
  // unnoticed in the list of names.
  EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames);
  return names;
}

// Goes through the life of a plug-in in host order: load, find the entry, create, open, configure,
// switch on, send notes, render, switch off, close. Rendering sooner would run it without a sample
// rate or block size.
TEST(PluginLibraryWin, ExportsOnlyMainAndPlaysAChord) {
  HMODULE module = LoadLibraryA(WinePath(ORIEL_PLUGIN_PATH).c_str());
  ASSERT_NE(module, nullptr) << WinePath(ORIEL_PLUGIN_PATH);
  EXPECT_EQ(ExportNames(module), std::vector<std::string>{"main"});
  auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(GetProcAddress(module, "VSTPluginMain"), nullptr);
  AEffect* e = entry(HostCallback);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->magic, kEffectMagic);
  // The first letter takes the highest byte.
  EXPECT_EQ(e->uniqueID, ('F' << 24) | ('N' << 16) | ('K' << 8) | 'Q');
  EXPECT_EQ(e->numParams, 58);
  EXPECT_EQ(e->numPrograms, 1);
  EXPECT_TRUE(e->flags & effFlagsProgramChunks);
  EXPECT_TRUE(e->flags & effFlagsIsSynth);
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  VstMidiEvent notes[3] = {};
  const int keys[3] = {60, 64, 67};
  // Room for the list header plus three event pointers. It stays in scope, like the notes, until
  // the rendering is done.
  char storage[sizeof(VstEvents) + 3 * sizeof(VstEvent*)];
  auto* list = reinterpret_cast<VstEvents*>(storage);
  list->numEvents = 3;
  for (int i = 0; i < 3; ++i) {
    notes[i].type = kVstMidiType;
    notes[i].byteSize = sizeof notes[i];
    notes[i].midiData[0] = static_cast<char>(0x90);
    notes[i].midiData[1] = static_cast<char>(keys[i]);
    notes[i].midiData[2] = 100;
    EventAt(*list, i) = reinterpret_cast<VstEvent*>(&notes[i]);
  }
  e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
  std::vector<float> left(512), right(512);
  float peak = 0.0f;
  // Forty blocks of 512 are 20480 samples, a little under half a second.
  for (int b = 0; b < 40; ++b) {
    float* outs[2] = {left.data(), right.data()};
    e->processReplacing(e, nullptr, outs, 512);
    for (int i = 0; i < 512; ++i) {
      ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
      // The first four blocks, 2048 samples, are left out of the peak, so a click at the start
      // can't satisfy the loudness check. They are still tested for finite values.
      if (b >= 4) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
  }
  EXPECT_GT(peak, 0.05f);
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  // The close must report 1, and the effect is not touched again after it.
  EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
}

}  // namespace
