/*
 * Plays the host for a plug-in built in the same process. TestHostCallback answers the plug-in's
 * questions from the one record behind Host() and counts some of its calls there; SetUp puts that
 * record back to its defaults for each test. In the other direction, Make or Start has to come
 * first, since Dispatch and Block go through the fixture's current plugin. Midi only queues; Block
 * hands the queue over and renders, and Render joins such blocks into one recording.
 */
#include "tests/instrument/synth_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace oriel_test {

TestHost& Host() {
  static TestHost host;
  return host;
}

intptr_t TestHostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t, void* ptr, float) {
  TestHost& h = Host();
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterAutomate:
      ++h.automateCalls;
      h.lastAutomatedIndex = index;
      return 0;
    case audioMasterGetTime:
      // The pointer handed back is to the shared record, so it outlives this call. Each request
      // refills it, and only the tempo is flagged as valid.
      std::memset(&h.time, 0, sizeof h.time);
      h.time.sampleRate = 44100.0;
      h.time.tempo = h.tempo;
      h.time.flags = kVstTempoValid;
      return reinterpret_cast<intptr_t>(&h.time);
    case audioMasterGetProductString:
      if (ptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", h.product.c_str());
      return 1;
    case audioMasterUpdateDisplay:
      ++h.updateDisplayCalls;
      return 1;
    case audioMasterPinConnected:
      // The answer is inverted for this opcode: 0 means connected.
      return h.outputsConnected ? 0 : 1;
    default:
      return 0;
  }
}

float Stereo::Peak(size_t from, size_t to) const {
  float peak = 0.0f;
  to = std::min(to, left.size());
  for (size_t i = from; i < to; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  return peak;
}

double Stereo::Rms(size_t from, size_t to) const {
  to = std::min(to, left.size());
  // An empty range has to leave here: to - from is unsigned and would wrap, or be zero in the
  // division.
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += double(left[i]) * left[i] + double(right[i]) * right[i];
  return std::sqrt(sum / (2.0 * static_cast<double>(to - from)));
}

void SynthFixture::SetUp() {
  Host() = TestHost{};
  UseInstrumentSettings(&store);
  UseInstrumentPrompt(&prompt);
}

void SynthFixture::TearDown() {
  if (plugin) Dispatch(effMainsChanged, 0, 0);
  // The plug-in goes while the store and the prompt are still registered and alive. As a member
  // declared before them, it would otherwise be destroyed after both.
  plugin.reset();
  UseInstrumentPrompt(nullptr);
  UseInstrumentSettings(nullptr);
}

SynthPlugin* SynthFixture::Make() {
  AEffect* effect = CreateSynthPlugin(TestHostCallback);
  plugin.reset(effect ? static_cast<SynthPlugin*>(effect->object) : nullptr);
  return plugin.get();
}

// The pointer is not used: the calls go to the fixture's own plugin, which must be set already.
void SynthFixture::Resume(SynthPlugin*, float rate, int32_t block) {
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  Dispatch(effSetBlockSize, 0, block);
  Dispatch(effMainsChanged, 0, 1);
}

SynthPlugin* SynthFixture::Start(float rate, int32_t block) {
  if (!Make()) return nullptr;
  Resume(plugin.get(), rate, block);
  return plugin.get();
}

intptr_t SynthFixture::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  AEffect* e = plugin->getAeffect();
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}

void SynthFixture::Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frame) {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = sizeof e;
  e.deltaFrames = frame;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(data1);
  e.midiData[2] = static_cast<char>(data2);
  pending.push_back(e);
}

Stereo SynthFixture::Block(int32_t frames) {
  if (!pending.empty()) {
    std::vector<char> storage(sizeof(VstEvents) + pending.size() * sizeof(VstEvent*));
    VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = static_cast<int32_t>(pending.size());
    // These point into pending, so it is cleared only once the dispatch has returned.
    for (size_t i = 0; i < pending.size(); ++i) EventAt(*events, i) = reinterpret_cast<VstEvent*>(&pending[i]);
    Dispatch(effProcessEvents, 0, 0, events);
    pending.clear();
  }
  Stereo out;
  out.left.assign(static_cast<size_t>(frames), 0.0f);
  out.right.assign(static_cast<size_t>(frames), 0.0f);
  float* outputs[2] = {out.left.data(), out.right.data()};
  AEffect* e = plugin->getAeffect();
  e->processReplacing(e, nullptr, outputs, frames);
  return out;
}

Stereo SynthFixture::Render(int32_t frames, int32_t block) {
  Stereo all;
  for (int32_t done = 0; done < frames;) {
    // The last block takes the remainder: 1100 frames at 512 become 512, 512 and 76. The block
    // size must be positive, or done never advances.
    const int32_t n = std::min(block, frames - done);
    Stereo s = Block(n);
    all.left.insert(all.left.end(), s.left.begin(), s.left.end());
    all.right.insert(all.right.end(), s.right.begin(), s.right.end());
    done += n;
  }
  return all;
}

}  // namespace oriel_test
