// A program's stored values reach the value tables straight from the track's state block, for a
// plug-in of any number of parameters: no scratch area of a fixed size (which the Mixer and the
// interface thread would also share) stands between them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/heaps.h"
#include "core/song_model.h"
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

}  // namespace program_values_test
