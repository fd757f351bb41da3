// Shared set-up of the plug-in host tests: a program folder of its own, the in-memory settings,
// a plug-in table built from given libraries, and (natively) a forked child to run a plug-in in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/plugin_table.h"
#include "tests/support/test_support.h"

namespace host_test {

// The folder of our own test plug-ins, and the path of one ("effect", "synth4", ...).
std::string TestPluginPath(const std::string& name);
// An enabled automation track t of the plug-in track above it: kind 0 a parameter, 1 a controller
// target, of that index.
void MakePluginAutomationTrack(int t, int kind, int target);

// Gives the program a folder of its own, the in-memory settings, an empty song of a few tracks
// and an empty plug-in table; undone by the destructor.
class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the libraries into the plug-in table, one record each (kind as given, name empty).
  void UseTable(const std::vector<std::string>& paths, int16_t kind = PluginKindVstEffect);
  // A one-plug-in table whose instance in slot is the given AEffect of the test's own, live and
  // owned by track (never loaded: ForgetMemoryInstance takes it out again without unloading).
  PluginInstance* UseMemoryInstance(AEffect* effect, int16_t kind, int slot, int16_t track);
  void ForgetMemoryInstance(PluginInstance* instance);
  // Messages shown since the start of the test, "title|text" each.
  std::vector<std::string>& Messages();
  // The answer the next messages get (AnswerOk by default); a title-specific answer wins.
  void AnswerWith(int answer);
  void AnswerTitle(const std::string& title, int answer);
  std::string Setting(const char* section, const char* key);
  // Makes track t (grown into the track table) a plug-in track on the plug-in's instance in slot.
  static void PluginTrack(int t, int16_t plugin, int16_t slot);
  // Track t (of kind trackKind) on a new instance of plug-in 0 with no stored state.
  static void FreshPluginTrack(int t, uint8_t trackKind);
  static PluginInstance* TrackInstance(int t);

  corvina_test::TempFolder folder_;
};

// The pitch of the left channel of stereo float frames over [from, to): the first peak of the
// autocorrelation (50 Hz to 2 kHz) that comes near its highest one.
double DominantPitch(const std::vector<float>& stereo, int32_t from, int32_t to, double rate);

// A note of key 57 from frame 0 over frames (the track event queues cleared first, the note
// released and its tail drained after): the RMS of the left side from frame `from` on, the
// plug-in's outputs taken as a track's output choice and mono flag take them.
double RenderNoteLevel(PluginInstance* instance, int32_t frames, int32_t from = 4096, int outputChoice = 0,
                       bool mono = false);

// The path of a file in the data folder.
std::string DataFile(const char* name);

}  // namespace host_test
