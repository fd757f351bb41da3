// A program's stored values reach the value tables straight from the track's state block, for a
// plug-in of any number of parameters: no scratch area of a fixed size (which the Mixer and the
// interface thread would also share) stands between them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_values.h"
#include "tests/plugins/host_fixture.h"

namespace program_values_test {

constexpr int32_t kManyParams = 70000;

std::vector<float>* g_sent = nullptr;

void ManySetParameter(AEffect*, int32_t index, float value) {
  if (index >= 0 && index < kManyParams) (*g_sent)[static_cast<size_t>(index)] = value;
}
float ManyGetParameter(AEffect*, int32_t) { return 0.0f; }
intptr_t ManyDispatch(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

class ProgramValuesTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    sent_.assign(kManyParams, -5.0f);
    g_sent = &sent_;
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.numParams = kManyParams;
    effect_.numPrograms = 1;
    effect_.numOutputs = 2;
    effect_.dispatcher = ManyDispatch;
    effect_.setParameter = ManySetParameter;
    effect_.getParameter = ManyGetParameter;
    ASSERT_TRUE(GrowTrackTable(2, false));
    in_ = UseMemoryInstance(&effect_, PluginKindVstInstrument, 1, 0);
    in_->ValueCount = kManyParams;
    const size_t floats = sizeof(float) * kManyParams;
    in_->Values = static_cast<float*>(HeapAllocZero(GeneralHeap, floats));
    in_->SentValues = static_cast<float*>(HeapAllocZero(GeneralHeap, floats));
    in_->AutomationValues = static_cast<float*>(HeapAllocZero(GeneralHeap, floats));
    in_->ValueFlags = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, kManyParams));
    for (int32_t i = 0; i < kManyParams; ++i) in_->Values[i] = in_->SentValues[i] = in_->AutomationValues[i] = -1.0f;
    // The track's stored state: a value for every parameter.
    for (int32_t p = 0; p < kManyParams; ++p) state_.push_back(static_cast<float>(p % 1000) / 1000.0f + 0.0005f);
    TrackRecord& r = Track(0);
    r.Kind = 2;
    r.Enabled = 1;
    r.PluginIndex = 0;
    r.InstanceIndex = 1;
    void* block = HeapAllocRaw(GeneralHeap, floats);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, state_.data(), floats);
    BlocksOfTrack(0).PluginState = block;
    r.PluginStateLength = static_cast<int32_t>(floats);
    r.PluginDataLength = 0;
  }
  void TearDown() override {
    HeapFreeNull(GeneralHeap, &in_->Values);
    HeapFreeNull(GeneralHeap, &in_->SentValues);
    HeapFreeNull(GeneralHeap, &in_->AutomationValues);
    HeapFreeNull(GeneralHeap, &in_->ValueFlags);
    ForgetMemoryInstance(in_);
    g_sent = nullptr;
    HostFixture::TearDown();
  }
  AEffect effect_;
  PluginInstance* in_ = nullptr;
  std::vector<float> sent_;
  std::vector<float> state_;
};

TEST_F(ProgramValuesTest, AProgramOfManyParametersGetsEveryStoredValue) {
  SetProgramWithValues(in_, 0, 0, 0);
  for (int32_t p : {0, 65535, 65536, kManyParams - 1}) {
    EXPECT_EQ(in_->SentValues[p], state_[static_cast<size_t>(p)]) << p;
    EXPECT_EQ(sent_[static_cast<size_t>(p)], state_[static_cast<size_t>(p)]) << p;
  }
}

TEST_F(ProgramValuesTest, AStoredStateOfManyParametersIsAppliedWhole) {
  ApplyStoredState(in_, reinterpret_cast<const uint8_t*>(state_.data()), 0, 0, kManyParams, 1);
  for (int32_t p : {0, 65535, 65536, kManyParams - 1}) EXPECT_EQ(in_->SentValues[p], state_[static_cast<size_t>(p)]) << p;
  // A state of fewer parameters leaves the rest to the plug-in's own values (0 here).
  ApplyStoredState(in_, reinterpret_cast<const uint8_t*>(state_.data()), 0, 0, 10, 1);
  EXPECT_EQ(in_->SentValues[9], state_[9]);
  EXPECT_EQ(in_->SentValues[10], 0.0f);
  EXPECT_EQ(in_->SentValues[kManyParams - 1], 0.0f);
}

// Two threads (the Mixer's program automation and the interface thread) bring programs of two
// instances in at once: each gets its own track's values, never the other's.
TEST_F(ProgramValuesTest, TwoThreadsEachGetTheirOwnTracksValues) {
  // A second instance of the same plug-in on track 1, whose stored values are all different.
  PluginInstance* other = &PluginTable[0].Instances[2];
  *other = *in_;
  other->OwnerTrack = 1;
  const size_t floats = sizeof(float) * kManyParams;
  other->Values = static_cast<float*>(HeapAllocZero(GeneralHeap, floats));
  other->SentValues = static_cast<float*>(HeapAllocZero(GeneralHeap, floats));
  other->AutomationValues = static_cast<float*>(HeapAllocZero(GeneralHeap, floats));
  other->ValueFlags = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, kManyParams));
  TrackRecord& r = Track(1);
  r.Kind = 2;
  r.Enabled = 1;
  r.PluginIndex = 0;
  r.InstanceIndex = 2;
  std::vector<float> second(state_.size());
  for (size_t i = 0; i < second.size(); ++i) second[i] = 0.9f - state_[i] / 2;
  void* block = HeapAllocRaw(GeneralHeap, floats);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, second.data(), floats);
  BlocksOfTrack(1).PluginState = block;
  r.PluginStateLength = static_cast<int32_t>(floats);
  r.PluginDataLength = 0;
  // The plug-in's own values: the instances are told apart by the one they carry.
  effect_.setParameter = [](AEffect*, int32_t, float) {};

  std::atomic<int> wrong{0};
  auto bringIn = [&](PluginInstance* in, int16_t track, const std::vector<float>& expected) {
    for (int round = 0; round < 40; ++round) {
      for (int32_t i = 0; i < kManyParams; ++i) in->SentValues[i] = in->Values[i] = in->AutomationValues[i] = -1.0f;
      SetProgramWithValues(in, 0, track, 0);
      for (int32_t p = 0; p < kManyParams; p += 7)
        if (in->SentValues[p] != expected[static_cast<size_t>(p)]) ++wrong;
    }
  };
  std::thread mixer(bringIn, other, static_cast<int16_t>(1), std::cref(second));
  bringIn(in_, 0, state_);
  mixer.join();
  EXPECT_EQ(wrong.load(), 0);
  HeapFreeNull(GeneralHeap, &other->Values);
  HeapFreeNull(GeneralHeap, &other->SentValues);
  HeapFreeNull(GeneralHeap, &other->AutomationValues);
  HeapFreeNull(GeneralHeap, &other->ValueFlags);
  std::memset(other, 0, sizeof *other);
}

}  // namespace program_values_test
