// The bass-and-treble control of a track's sound, heard through both segment renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "engine/transport_timing.h"
#include "samples/effect_chain.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "tests/samples/stream_fixture.h"

namespace stream_test {
namespace {

constexpr int kFrames = 4000;

class BassTrebleTest : public StreamTest {
 protected:
  void TearDown() override {
    CloseStream(&stream_);
    StreamTest::TearDown();
  }
  // A mono 16-bit WAV of a constant (DC) part followed by an alternating (highest frequency) part.
  void OpenSound() {
    std::string data;
    for (int f = 0; f < kFrames; ++f) {
      int16_t v = f < kFrames / 2 ? 4000 : (f % 2 ? -4000 : 4000);
      data.append(reinterpret_cast<const char*>(&v), 2);
    }
    WavShape shape;
    shape.data = data;
    ASSERT_EQ(Open(Write("songs\\tone.wav", MakeWav(shape)), &stream_), 1);
  }
  // Renders the whole sound with a bass and treble setting; the left values as doubles.
  std::vector<double> Render(bool float16, int bass, int treble) {
    SampleSegment segment{nullptr, kFrames, 0, 2, 0, kFrames};
    SampleRenderRequest r{};
    r.Stream = &stream_;
    r.Segment = &segment;
    r.LeftGain = r.RightGain = 1.0f;
    r.LengthCode = 40;
    r.Attack = -1;
    r.SlotLength = static_cast<int32_t>(SamplesPerBar(0));
    r.Bass = static_cast<uint8_t>(static_cast<int8_t>(bass));
    r.Treble = static_cast<uint8_t>(static_cast<int8_t>(treble));
    std::vector<double> left;
    int ok = float16 ? RenderTrackSampleForPlay(r) : RenderTrackSampleForFile(r);
    EXPECT_EQ(ok, 1);
    if (!segment.Buffer) return left;
    for (int f = 0; f < segment.Length; ++f)
      left.push_back(float16 ? static_cast<const int16_t*>(segment.Buffer)[2 * f]
                             : static_cast<const float*>(segment.Buffer)[2 * f]);
    HeapFreeNull(float16 ? PlaybackHeap : SampleHeap, &segment.Buffer);
    return left;
  }
  TrackStream stream_{};
};

TEST_F(BassTrebleTest, BassLiftsTheLowBandAndTrebleTheHighOne) {
  OpenSound();
  for (bool int16 : {false, true}) {
    SCOPED_TRACE(int16 ? "16-bit" : "float");
    std::vector<double> plain = Render(int16, 0, 0);
    ASSERT_EQ(plain.size(), static_cast<size_t>(kFrames));
    EXPECT_NEAR(plain[1000], 4000, 1);
    // Bass 64 adds half the low band: the constant part rises by half, the alternating part not.
    std::vector<double> bass = Render(int16, 64, 0);
    EXPECT_NEAR(bass[1000], 6000, 2);
    EXPECT_NEAR(std::fabs(bass[3000]), 4000, 200);
    // Treble 64 adds half the high band: the alternating part rises by about half.
    std::vector<double> treble = Render(int16, 0, 64);
    EXPECT_NEAR(treble[1000], 4000, 2);
    EXPECT_GT(std::fabs(treble[3001]), 5500);
    // A cut lowers the band, and the contribution fades in at the start.
    std::vector<double> cut = Render(int16, -128, 0);
    EXPECT_NEAR(cut[1000], 0, 2);
    EXPECT_GT(cut[1], 3000);
  }
}

TEST_F(BassTrebleTest, SixteenBitResultsAreHeldAtFullScale) {
  std::vector<int16_t> b(2 * 2000, 30000);
  ApplyBassTreble16(b.data(), 2000, 127, 0);
  EXPECT_EQ(b[2000], 32767);
  std::vector<int16_t> n(2 * 2000, -30000);
  ApplyBassTreble16(n.data(), 2000, 127, 0);
  EXPECT_EQ(n[2000], -32767);
}

// A long 16-bit sound is worked through the stack a block at a time: no memory is asked for
// (so an allocation refused on the audio path changes nothing), and the result is the float
// control's over the whole sound, held at full scale.
TEST_F(BassTrebleTest, ALongSixteenBitSoundNeedsNoMemoryAndMatchesTheFloatControl) {
  constexpr int32_t kLong = 5000;
  std::vector<int16_t> sound(2 * kLong);
  for (int32_t i = 0; i < 2 * kLong; ++i)
    sound[static_cast<size_t>(i)] = static_cast<int16_t>(((i / 2) % 300 < 150 ? 9000 : -7000) + (i % 7) * 900);
  const struct {
    int8_t bass, treble;
  } settings[] = {{64, 0}, {0, 100}, {127, -90}, {-128, 127}};
  for (const auto& s : settings) {
    SCOPED_TRACE(testing::Message() << "bass " << int{s.bass} << " treble " << int{s.treble});
    std::vector<float> reference(sound.begin(), sound.end());
    ApplyBassTreble(reference.data(), kLong, s.bass, s.treble);
    std::vector<int16_t> b = sound;
    static int requests;
    requests = 0;
    SetHeapFailureHook([](int, size_t) { ++requests; return true; });
    ApplyBassTreble16(b.data(), kLong, s.bass, s.treble);
    SetHeapFailureHook(nullptr);
    EXPECT_EQ(requests, 0);
    int differ = 0;
    for (size_t i = 0; i < b.size(); ++i)
      differ += b[i] != static_cast<int16_t>(std::clamp(reference[i], -32767.0f, 32767.0f));
    EXPECT_EQ(differ, 0);
    EXPECT_NE(b, sound);
  }
}

}  // namespace
}  // namespace stream_test
