// Memory refused while the rendered-sample cache opens a track's MP3 file is not the file's
// fault: the render fails (its caller reports the memory), the track stays on and nothing is
// said of the file. A file that cannot be decoded still switches its track off with its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/heaps.h"
#include "engine/memory_budget.h"
#include "samples/mp3_reader.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/samples/stream_fixture.h"

namespace {

bool RefuseTheMp3Decoder(int index, size_t bytes) { return index == GeneralHeap && bytes == sizeof(Mp3Stream); }

class CacheOpenMemoryTest : public stream_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    FreeAllCacheSlots();
    savedBudget_ = AudioMemoryBudget.load();
    AudioMemoryBudget.store(uint64_t{1} << 40);
    ASSERT_TRUE(ResizeBarGrid(4, false));
  }
  void TearDown() override {
    SetHeapFailureHook(nullptr);
    CloseAllSampleStreams();
    FreeAllCacheSlots();
    AudioMemoryBudget.store(savedBudget_);
    StreamTest::TearDown();
  }
  TrackRecord& Mp3Track(const std::string& file) {
    TrackRecord& r = MakeTrack(0, 0, file.c_str());
    r.Steps = 16;
    r.Volume = 127;
    r.OnePitch = 1;
    r.StepCut = 1;
    SetNotes(0, {{0, 36}});
    return r;
  }
  uint64_t savedBudget_ = 0;
};

TEST_F(CacheOpenMemoryTest, RefusedDecoderMemoryKeepsTheTrackOnAndSaysNothingOfTheFile) {
  const std::string file = Write("songs\\take.mp3", corvina_test::GetMp3Fixtures().cbrShort);
  Mp3Track(file);
  SetHeapFailureHook(RefuseTheMp3Decoder);
  const uint32_t refusedBefore = HeapRefusalsOfThisThread();
  EXPECT_EQ(RenderSampleToCache(0, 1, 0), 0);
  SetHeapFailureHook(nullptr);
  EXPECT_NE(HeapRefusalsOfThisThread(), refusedBefore);
  EXPECT_EQ(Track(0).Enabled, 1);
  EXPECT_TRUE(Messages.empty()) << Messages[0].title << ": " << Messages[0].text;
  // Given the memory, the same track renders.
  EXPECT_EQ(RenderSampleToCache(0, 1, 0), 1);
  EXPECT_GE(FindCacheSlot(0, 1, 0), 0);
}

TEST_F(CacheOpenMemoryTest, AnMp3FileThatCannotBeDecodedStillSwitchesItsTrackOffWithItsMessage) {
  const std::string file = Write("songs\\noise.mp3", std::string(4000, '\x55'));
  Mp3Track(file);
  EXPECT_EQ(RenderSampleToCache(0, 1, 0), 0);
  EXPECT_EQ(Track(0).Enabled, 0);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Error initialising mp3 File");
}

}  // namespace
