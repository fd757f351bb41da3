/*
 * Exercises the indexed heap calls through what a caller can observe: the size HeapBlockSize
 * reports, the bytes in the block, and the null pointers left by frees and refusals. Where a case
 * depends on the guard it sets BufferGuardEnabled itself and expects the requested size plus
 * BufferGuardBytes, with the guard bytes zero. That flag and PrivateHeapTable are global, so the
 * fixture saves or fills them before a test and puts them back afterwards. Blocks are freed
 * through the same heap index they came from.
 */
#include "base/heaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Covers the half-open range [from, to), so an empty range passes: shrinking to 300 bytes without
// a guard asks about 300 to 300 and reads nothing.
bool AllBytesAre(const void* block, size_t from, size_t to, uint8_t value) {
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = from; i < to; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

// Runs each test once on the general-purpose allocator (no heaps) and once on the created private
// heaps (which natively are the general-purpose allocator again), with the guard restored after.
class HeapTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved_guard_ = BufferGuardEnabled;
    bool heaps_exist = PrivateHeapTable[GeneralHeap] != nullptr;
    if (GetParam() && !heaps_exist) {
      CreatePrivateHeaps();
      // Marks the heaps as this fixture's own, so that TearDown leaves alone those the test
      // program had already created.
      created_ = true;
    } else if (!GetParam() && heaps_exist) {
      // Destroying heaps that are in use would take their blocks away, so this run is skipped
      // instead. TearDown still follows a skip, which is why the guard is saved first.
      GTEST_SKIP() << "the private heaps are in use by the test program";
    }
  }
  void TearDown() override {
    if (created_) DestroyPrivateHeaps();
    BufferGuardEnabled = saved_guard_;
  }

 private:
  int saved_guard_ = 1;
  bool created_ = false;
};

TEST_P(HeapTest, ZeroByteRequestsGiveTheSmallestBlock) {
  struct Case {
    // The one-byte minimum applies to the total, not to the request: with the guard on, 0 +
    // BufferGuardBytes is already more than nothing, so no extra byte is added.
    int guard;
    size_t size;
  } cases[] = {{0, 1}, {1, BufferGuardBytes}};
  for (const Case& c : cases) {
    BufferGuardEnabled = c.guard;
    for (int raw = 0; raw < 2; ++raw) {
      void* block = raw ? HeapAllocRaw(GeneralHeap, 0) : HeapAllocZero(GeneralHeap, 0);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(HeapBlockSize(GeneralHeap, block), c.size) << "guard " << c.guard << " raw " << raw;
      // A raw block without a guard is the one combination whose contents are unspecified, so its
      // single byte is not read.
      if (!raw || c.guard) {
        EXPECT_TRUE(AllBytesAre(block, 0, c.size, 0));
      }
      HeapFreeNull(GeneralHeap, &block);
    }
  }
}

TEST_P(HeapTest, EveryHeapHandsOutZeroedBlocksWithTheGuardBehind) {
  for (int guard = 0; guard < 2; ++guard) {
    BufferGuardEnabled = guard;
    size_t expected = 1000 + (guard ? BufferGuardBytes : 0);
    for (int index = 0; index < PrivateHeapCount; ++index) {
      uint8_t* block = static_cast<uint8_t*>(HeapAllocZero(index, 1000));
      ASSERT_NE(block, nullptr) << "heap " << index;
      EXPECT_EQ(HeapBlockSize(index, block), expected) << "heap " << index;
      EXPECT_TRUE(AllBytesAre(block, 0, expected, 0)) << "heap " << index;
      HeapFreeNull(index, &block);
      EXPECT_EQ(block, nullptr);
    }
  }
}

TEST_P(HeapTest, RawBlocksStillHaveAZeroGuard) {
  BufferGuardEnabled = 1;
  // Dirty a block, free it and ask again, so that reused memory would show a stale guard.
  for (int round = 0; round < 4; ++round) {
    uint8_t* block = static_cast<uint8_t*>(HeapAllocRaw(SampleHeap, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HeapBlockSize(SampleHeap, block), 4096 + BufferGuardBytes);
    EXPECT_TRUE(AllBytesAre(block, 4096, 4096 + BufferGuardBytes, 0)) << "round " << round;
    // Overwrites the guard as well as the data; both lie within the size the heap reported, so the
    // write stays inside the block.
    std::memset(block, 0xCC, 4096 + BufferGuardBytes);
    HeapFreeNull(SampleHeap, &block);
  }
}

TEST_P(HeapTest, GrowingKeepsTheContentsAndZeroesTheGrowth) {
  for (int guard = 0; guard < 2; ++guard) {
    BufferGuardEnabled = guard;
    size_t extra = guard ? BufferGuardBytes : 0;
    uint8_t* block = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, 100));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 100);
    // The old guard began at byte 100, which is now ordinary data, and the new one begins at
    // 100000. Both stretches must read as zero, so the check below runs from 100 to the very end.
    uint8_t* grown = static_cast<uint8_t*>(HeapReallocZero(GeneralHeap, block, 100000));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(HeapBlockSize(GeneralHeap, grown), 100000 + extra);
    EXPECT_TRUE(AllBytesAre(grown, 0, 100, 0x5A));
    EXPECT_TRUE(AllBytesAre(grown, 100, 100000 + extra, 0));
    HeapFreeNull(GeneralHeap, &grown);
  }
}

TEST_P(HeapTest, ShrinkingWithTheGuardZeroesTheNewGuard) {
  struct Case {
    int guard;
    size_t kept_size;
  } cases[] = {{0, 300}, {1, 300 + BufferGuardBytes}};
  for (const Case& c : cases) {
    BufferGuardEnabled = c.guard;
    uint8_t* block = static_cast<uint8_t*>(HeapAllocZero(PlaybackHeap, 1000));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x77, 1000);
    // Bytes 300 onwards still hold 0x77 from the larger block, so the guard is zero only if the
    // reallocation clears it after shrinking.
    uint8_t* shrunk = static_cast<uint8_t*>(HeapReallocZero(PlaybackHeap, block, 300));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(HeapBlockSize(PlaybackHeap, shrunk), c.kept_size);
    EXPECT_TRUE(AllBytesAre(shrunk, 0, 300, 0x77));
    EXPECT_TRUE(AllBytesAre(shrunk, 300, c.kept_size, 0)) << "guard " << c.guard;
    HeapFreeNull(PlaybackHeap, &shrunk);
  }
}

TEST_P(HeapTest, ReallocatingNothingAllocatesAfresh) {
  BufferGuardEnabled = 1;
  void* block = HeapReallocZero(PluginHeap, nullptr, 50);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapBlockSize(PluginHeap, block), 50 + BufferGuardBytes);
  EXPECT_TRUE(AllBytesAre(block, 0, 50 + BufferGuardBytes, 0));
  HeapFreeNull(PluginHeap, &block);
}

TEST_P(HeapTest, FreeingTwiceIsHarmless) {
  for (int index = 0; index < PrivateHeapCount; ++index) {
    int* block = static_cast<int*>(HeapAllocZero(index, sizeof(int) * 16));
    ASSERT_NE(block, nullptr);
    HeapFreeNull(index, &block);
    EXPECT_EQ(block, nullptr);
    // The first call set the caller's pointer to null, and that is what makes the second one do
    // nothing. A separate copy of the pointer would not be protected this way.
    HeapFreeNull(index, &block);
    EXPECT_EQ(block, nullptr);
  }
  HeapFreeNull(GeneralHeap, static_cast<void**>(nullptr));
}

TEST_P(HeapTest, ImpossibleRequestsFailAndLeaveTheOldBlock) {
  // Sizes that no allocator can give, some of which overflow once the guard is added.
  struct Case {
    int guard;
    // The middle size is the smallest that wraps: adding BufferGuardBytes gives exactly 0, which
    // unchecked would pass for a tiny request. SIZE_MAX wraps to BufferGuardBytes - 1. Without the
    // guard nothing wraps and the allocator itself has to refuse.
    size_t bytes;
  } cases[] = {{1, SIZE_MAX}, {1, SIZE_MAX - BufferGuardBytes + 1}, {0, SIZE_MAX}};
  for (const Case& c : cases) {
    BufferGuardEnabled = c.guard;
    EXPECT_EQ(HeapAllocZero(GeneralHeap, c.bytes), nullptr);
    EXPECT_EQ(HeapAllocRaw(SampleHeap, c.bytes), nullptr);
    uint8_t* block = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, 64));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x42, 64);
    // A failed reallocation leaves the caller owning the old block, so the result must not replace
    // the only pointer to it.
    EXPECT_EQ(HeapReallocZero(GeneralHeap, block, c.bytes), nullptr);
    EXPECT_TRUE(AllBytesAre(block, 0, 64, 0x42));
    HeapFreeNull(GeneralHeap, &block);
  }
}

TEST_P(HeapTest, UnknownIndexesGiveNothing) {
  // One below the range, the first index past it, and one far beyond.
  for (int index : {-1, PrivateHeapCount, 100}) {
    EXPECT_EQ(HeapAllocZero(index, 16), nullptr);
    EXPECT_EQ(HeapAllocRaw(index, 16), nullptr);
    EXPECT_EQ(CountHeapCompactions(index), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Heaps, HeapTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("PrivateHeaps")
                                             : std::string("GeneralAllocator");
                         });

}  // namespace
