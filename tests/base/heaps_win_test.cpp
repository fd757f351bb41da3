/*
 * Checks the private heaps against the Windows heap functions themselves, using the handles in
 * PrivateHeapTable. The tests confirm that the handles are separate heaps, that blocks and their
 * guards really lie in the chosen one, and that compaction is counted for the right heaps. The
 * fixture creates the heaps only if the table is empty and destroys only what it created.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "base/heaps.h"

namespace {

// Creates the private heaps for one test when the test program has not.
class PrivateHeapsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_guard_ = BufferGuardEnabled;
    if (!PrivateHeapTable[GeneralHeap]) {
      CreatePrivateHeaps();
      created_ = true;
    }
  }
  void TearDown() override {
    if (created_) DestroyPrivateHeaps();
    BufferGuardEnabled = saved_guard_;
  }
  // Open to the tests because the first one skips when it does not own the heaps, and clears the
  // flag after destroying them so that TearDown does not do it again.
  bool created_ = false;

 private:
  int saved_guard_ = 1;
};

TEST_F(PrivateHeapsTest, SixDistinctHeapsAreCreatedAndDestroyed) {
  if (!created_) GTEST_SKIP() << "the private heaps are in use by the test program";
  for (int i = 0; i < PrivateHeapCount; ++i) {
    ASSERT_NE(PrivateHeapTable[i], nullptr) << "heap " << i;
    EXPECT_NE(PrivateHeapTable[i], GetProcessHeap()) << "heap " << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(PrivateHeapTable[i], PrivateHeapTable[j]);
  }
  DestroyPrivateHeaps();
  created_ = false;
  for (int i = 0; i < PrivateHeapCount; ++i) EXPECT_EQ(PrivateHeapTable[i], nullptr);
}

TEST_F(PrivateHeapsTest, BlocksComeFromTheChosenHeapWithTheGuardInside) {
  BufferGuardEnabled = 1;
  for (int index = 0; index < PrivateHeapCount; ++index) {
    HANDLE heap = PrivateHeapTable[index];
    void* block = HeapAllocZero(index, 333);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(HeapValidate(heap, 0, block)) << "heap " << index;
    // An exact match means the guard is part of the block and nothing else is added to it.
    EXPECT_EQ(HeapSize(heap, 0, block), 333 + BufferGuardBytes) << "heap " << index;
    void* grown = HeapReallocZero(index, block, 70000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, grown), 70000 + BufferGuardBytes) << "heap " << index;
    HeapFreeNull(index, &grown);
  }
  BufferGuardEnabled = 0;
  void* exact = HeapAllocRaw(AsioHeap, 333);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(HeapSize(PrivateHeapTable[AsioHeap], 0, exact), 333u);
  HeapFreeNull(AsioHeap, &exact);
}

TEST_F(PrivateHeapsTest, OnlyTheAudioHeapsAreCompactedAfterAFree) {
  for (int index = 0; index < PrivateHeapCount; ++index) {
    // The count runs on between tests, so only the change is compared: from 5, a free in
    // SampleHeap must give 6 and one in GeneralHeap must leave 5.
    uint32_t before = CountHeapCompactions(index);
    void* block = HeapAllocZero(index, 1 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CountHeapCompactions(index), before) << "heap " << index;
    HeapFreeNull(index, &block);
    uint32_t expected = before + (index == SampleHeap || index == PlaybackHeap ? 1 : 0);
    EXPECT_EQ(CountHeapCompactions(index), expected) << "heap " << index;
    HeapFreeNull(index, &block);  // nothing to free: no compaction either
    EXPECT_EQ(CountHeapCompactions(index), expected) << "heap " << index;
  }
}

}  // namespace
