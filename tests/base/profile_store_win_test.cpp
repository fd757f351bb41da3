/*
 * Checks the platform's profile store on a real ini file in a temporary folder, first through its
 * own read and write, then by the file's text.
 */
#include <gtest/gtest.h>

#include "base/profile_store.h"
#include "tests/support/test_support.h"

namespace {

TEST(PlatformProfileStore, WritesAndReadsAProfileFile) {
  corvina_test::TempFolder folder;
  const std::string file = folder.File("tempo.ini");
  const ProfileStore* store = PlatformProfileStore();
  ASSERT_EQ(store->write(file.c_str(), "C:\\Loops", "bass.wav", "12550"), 1);
  char out[16];
  EXPECT_EQ(store->read(file.c_str(), "c:\\loops", "BASS.WAV", "", out, sizeof out), 5);
  EXPECT_STREQ(out, "12550");
  store->read(file.c_str(), "C:\\Loops", "other.wav", "0", out, sizeof out);
  EXPECT_STREQ(out, "0");
  // The read above ignored case; the text shows the names kept as written.
  const std::string text = corvina_test::ReadWholeFile(file);
  EXPECT_NE(text.find("[C:\\Loops]"), std::string::npos);
  EXPECT_NE(text.find("bass.wav=12550"), std::string::npos);
}

}  // namespace
