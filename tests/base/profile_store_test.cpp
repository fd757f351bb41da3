/*
 * Checks the free read and write functions on the in-memory store, which the fixture empties and
 * installs before each test and takes out again afterwards. Names must match without regard to
 * case, and reads must stay inside the caller's buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/profile_store.h"

namespace {

class ProfileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
  }
  void TearDown() override {
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
  }
};

TEST_F(ProfileStoreTest, ValuesByFileSectionAndKey) {
  EXPECT_EQ(WriteProfileText("a.ini", "Defaults", "BPM", "120.00"), 1);
  char out[16];
  EXPECT_EQ(ReadProfileText("A.INI", "defaults", "bpm", "x", out, sizeof out), 6);
  EXPECT_STREQ(out, "120.00");
  ReadProfileText("b.ini", "Defaults", "BPM", "none", out, sizeof out);
  EXPECT_STREQ(out, "none");
  ReadProfileText("a.ini", "Audio", "BPM", "", out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST_F(ProfileStoreTest, ReadsAreBoundedAndTerminated) {
  WriteProfileText("a.ini", "S", "K", "0123456789abcdef");
  char out[10];
  std::memset(out, 'x', sizeof out);
  // Ten bytes hold nine characters and the terminator; the result counts the characters alone.
  EXPECT_EQ(ReadProfileText("a.ini", "S", "K", "", out, sizeof out), 9);
  EXPECT_STREQ(out, "012345678");
  EXPECT_EQ(ReadProfileText("a.ini", "S", "K", "", out, 0), 0);
}

}  // namespace
