// A small host for the instrument's in-process tests: a host callback with a settable product
// name, tempo and connected outputs, the usual call order, MIDI sent at chosen frames and
// rendered stereo output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument/settings_store.h"
#include "instrument/synth_plugin.h"
#include "instrument/user_prompt.h"

namespace oriel_test {

// Messages the plug-in showed, recorded instead of shown.
class RecordingPrompt : public UserPrompt {
 public:
  void ShowMessage(const char* caption, const char* text) override {
    messages.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
  }
  bool AskYesNo(const char*, const char*) override { return answer; }
  std::vector<std::string> messages;
  bool answer = false;
};

struct TestHost {
  std::string product = "Test Host";
  double tempo = 120.0;
  bool outputsConnected = true;
  int32_t automateCalls = 0;
  int32_t lastAutomatedIndex = -1;
  int32_t updateDisplayCalls = 0;  // a program read announces itself this way
  VstTimeInfo time{};
};

// The host the fixture's plug-ins call; one per test program.
TestHost& Host();
intptr_t TestHostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt);

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
  float Peak(size_t from = 0, size_t to = SIZE_MAX) const;
  // Root mean square of both channels over [from, to).
  double Rms(size_t from = 0, size_t to = SIZE_MAX) const;
};

class SynthFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds a plug-in and starts it as a host does: open, sample rate, block size, resume.
  SynthPlugin* Start(float rate = 44100.0f, int32_t block = 512);
  SynthPlugin* Make();
  void Resume(SynthPlugin* p, float rate = 44100.0f, int32_t block = 512);
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  // Queues a MIDI message for the next block at a frame.
  void Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frame = 0);
  void NoteOn(int note, int velocity = 100, int32_t frame = 0) { Midi(0x90, note, velocity, frame); }
  void NoteOff(int note, int32_t frame = 0) { Midi(0x80, note, 0, frame); }
  // Hands the queued events over and renders one block with processReplacing.
  Stereo Block(int32_t frames);
  // Renders frames in blocks of the given size, events queued before going into the first.
  Stereo Render(int32_t frames, int32_t block = 512);
  int32_t Sounding() { return plugin->engine.soundingCount; }

  std::unique_ptr<SynthPlugin> plugin;
  std::vector<VstMidiEvent> pending;
  MemorySettingsStore store;
  RecordingPrompt prompt;
};

}  // namespace oriel_test
