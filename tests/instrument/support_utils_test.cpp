/*
 * Checks the instrument's support code: note tuning, settings values and blobs, Pascal strings,
 * random numbers, the producer/consumer lock and a pointer list with a walking cursor. The
 * settings tests share a fixture that installs an in-memory store, which the static helpers then
 * work on, so the store has to be in place before a helper is called. The remaining tests build
 * their objects locally, and the random test seeds the generator before drawing from it.
 */
#include "instrument/support_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "instrument/settings_store.h"

namespace {

// Installs a fresh in-memory store for one test and removes it again.
class RegistryValues : public ::testing::Test {
 protected:
  // The installed pointer refers to a member of the fixture, so TearDown has to take it out again
  // before the fixture is destroyed.
  void SetUp() override { UseInstrumentSettings(&store_); }
  void TearDown() override { UseInstrumentSettings(nullptr); }
  MemorySettingsStore store_;
};

TEST(TuningTable, FrequenciesAndLookup) {
  TuningTable table;
  EXPECT_STREQ(table.name, "Equal 12");
  // The values follow 440 * 2^((note - 69) / 12): note 0 gives 8.1758 Hz and note 127 gives
  // 12543.85 Hz. The tolerance is wider at the top because neighbouring floats lie about 0.001
  // apart there.
  EXPECT_NEAR(table.frequency[69], 440.0f, 1e-3f);
  EXPECT_NEAR(table.frequency[0], 8.1758f, 1e-4f);
  EXPECT_NEAR(table.frequency[127], 12543.85f, 0.05f);

  const float mean = 0.5f * (table.frequency[60] + table.frequency[61]);
  EXPECT_FLOAT_EQ(table.TuningLookup(60.5f), mean);
  // The lookup is linear in Hz: (261.63 + 277.18) / 2 = 269.40. Interpolating in pitch would give
  // 269.29, which this tolerance rejects.
  EXPECT_NEAR(table.TuningLookup(60.5f), 269.4f, 0.05f);
  EXPECT_FLOAT_EQ(table.TuningLookup(69.0f), table.frequency[69]);
  // Outside 0..127 the end segments extend linearly.
  EXPECT_FLOAT_EQ(table.TuningLookup(-1.0f),
                  table.frequency[0] - (table.frequency[1] - table.frequency[0]));
  EXPECT_FLOAT_EQ(table.TuningLookup(-0.5f),
                  table.frequency[0] - 0.5f * (table.frequency[1] - table.frequency[0]));
  EXPECT_FLOAT_EQ(table.TuningLookup(128.0f),
                  table.frequency[127] + (table.frequency[127] - table.frequency[126]));
  // Far outside values stay finite instead of converting out of the int range.
  EXPECT_TRUE(std::isfinite(table.TuningLookup(1e30f)));
  EXPECT_TRUE(std::isfinite(table.TuningLookup(-1e30f)));
}

TEST_F(RegistryValues, BlobsAreUpperCaseHexText) {
  // The zero byte in the middle must not end the text, and 0x01 must keep its leading zero: 4
  // bytes always make 8 digits.
  const uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xFF};
  ASSERT_TRUE(Utility::WriteRegistryBlob(nullptr, "Blob", bytes, 4));
  char text[64];
  ASSERT_TRUE(Utility::ReadRegistryValue(nullptr, "Blob", text, sizeof text));
  EXPECT_STREQ(text, "01AB00FF");

  std::vector<uint8_t> back;
  ASSERT_TRUE(Utility::ReadRegistryBlob(nullptr, "Blob", &back));
  EXPECT_EQ(back, std::vector<uint8_t>(bytes, bytes + 4));
}

TEST_F(RegistryValues, BlobDigitRules) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"01AB", {0x01, 0xAB}},
      {"ab", {0x00}},           // lower case counts as 0
      {"1G", {0x10}},           // any other character counts as 0
      {"ABC", {0xAB}},          // an odd last digit is dropped
      {"", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Utility::WriteRegistryValue(nullptr, "Blob", c.text));
    // The stale byte shows that a read replaces the vector's contents, which matters most for the
    // empty text, where the result must be empty.
    std::vector<uint8_t> back{0x55};
    ASSERT_TRUE(Utility::ReadRegistryBlob(nullptr, "Blob", &back));
    EXPECT_EQ(back, c.bytes) << c.text;
  }
}

TEST_F(RegistryValues, LargeBlobsReadBackWhole) {
  std::vector<uint8_t> bytes(1000);
  // 1000 bytes become 2000 hex digits. As 7 is odd, its multiples run through all 256 byte values.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7);
  ASSERT_TRUE(Utility::WriteRegistryBlob(nullptr, "Big", bytes.data(), 1000));
  std::vector<uint8_t> back;
  ASSERT_TRUE(Utility::ReadRegistryBlob(nullptr, "Big", &back));
  EXPECT_EQ(back, bytes);
  // Blocks beyond the limit are refused rather than stored half-readable.
  std::vector<uint8_t> huge(kRegistryBlobMaxBytes + 1);
  EXPECT_FALSE(Utility::WriteRegistryBlob(nullptr, "Huge", huge.data(),
                                          static_cast<int32_t>(huge.size())));
  // The store is asked directly, so a value left behind by the refused write would show.
  EXPECT_FALSE(store_.HasValue("Huge"));
}

TEST_F(RegistryValues, ValuesNumbersAndFailures) {
  char text[kRegistryTextSize];
  std::strcpy(text, "keep");
  EXPECT_FALSE(Utility::ReadRegistryValue(nullptr, "Missing", text));
  EXPECT_STREQ(text, "keep");

  ASSERT_TRUE(Utility::WriteRegistryValue(nullptr, "OrielLoadPresetPath", "C:/presets/a.fxp"));
  ASSERT_TRUE(Utility::ReadRegistryValue(nullptr, "OrielLoadPresetPath", text));
  EXPECT_STREQ(text, "C:/presets/a.fxp");

  int32_t number = 99;
  // A missing number is a success that overwrites the 99, unlike a missing text, which fails and
  // keeps the buffer.
  ASSERT_TRUE(Utility::ReadRegistryDword(nullptr, "OrielStereoOuts", &number));
  EXPECT_EQ(number, 0);  // missing reads as 0
  ASSERT_TRUE(Utility::WriteRegistryDword(nullptr, "OrielStereoOuts", -3));
  ASSERT_TRUE(Utility::ReadRegistryDword(nullptr, "OrielStereoOuts", &number));
  EXPECT_EQ(number, -3);

  ASSERT_TRUE(Utility::WriteRegistryJoined(nullptr, "Oriel", "SysGlo", "0A"));
  ASSERT_TRUE(Utility::ReadRegistryJoined(nullptr, "Oriel", "SysGlo", text));
  EXPECT_STREQ(text, "0A");
  const std::string longName(400, 'n');
  EXPECT_FALSE(Utility::WriteRegistryJoined(nullptr, "Oriel", longName.c_str(), "x"));

  // A store that cannot be reached fails every operation and leaves outputs alone.
  store_.SetReachable(false);
  number = 7;
  // False with 7 kept marks an unreachable store; the missing value above gave true and 0.
  EXPECT_FALSE(Utility::ReadRegistryDword(nullptr, "OrielStereoOuts", &number));
  EXPECT_EQ(number, 7);
  EXPECT_FALSE(Utility::WriteRegistryValue(nullptr, "Other", "x"));
  const uint8_t one = 1;
  EXPECT_FALSE(Utility::WriteRegistryBlob(nullptr, "Other", &one, 1));
  std::vector<uint8_t> back{9};
  EXPECT_FALSE(Utility::ReadRegistryBlob(nullptr, "Blob", &back));
  EXPECT_EQ(back, std::vector<uint8_t>{9});
}

TEST(Utility, PascalTextsAndResults) {
  Utility u;
  EXPECT_EQ(Utility::ResultFromBool(true), 0);
  EXPECT_EQ(Utility::ResultFromBool(false), -1);
  EXPECT_EQ(u.PascalFromCString(nullptr), nullptr);
  const unsigned char* p = u.PascalFromCString("Oriel");
  ASSERT_NE(p, nullptr);
  // The first byte is the length and the characters follow it, so "Oriel" starts with 5.
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(std::memcmp(p + 1, "Oriel", 5), 0);
  EXPECT_STREQ(u.CStringFromPascal(p), "Oriel");
  EXPECT_STREQ(u.CStringFromPascal(nullptr), "");
  const std::string longText(300, 'z');
  p = u.PascalFromCString(longText.c_str());
  // One length byte counts to 255 at most, so the 300 characters are cut to 255.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(std::string(u.CStringFromPascal(p)), std::string(255, 'z'));
}

TEST(Utility, RandomRanges) {
  SeedRandom(12345);
  int32_t low = 32767, high = 0;
  for (int k = 0; k < 20000; ++k) {
    const int32_t r = Utility::RandomInt();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    low = std::min(low, r);
    high = std::max(high, r);
    const float unit = Utility::RandomUnit();
    ASSERT_GE(unit, 0.0f);
    ASSERT_LE(unit, 1.0001f);
    const float signedValue = Utility::RandomSigned();
    ASSERT_GE(signedValue, -1.0f);
    ASSERT_LE(signedValue, 1.0001f);
  }
  // Of 20000 even draws from 32768 values, about 61 fall in the lowest 100 and as many in the
  // highest 100, so a generator that covers the whole range reaches both.
  EXPECT_LT(low, 100);
  EXPECT_GT(high, 32667);

  SpinLock lock;
  // An empty or reversed range returns the first argument; otherwise both ends are allowed.
  EXPECT_EQ(lock.RandomBetween(5, 5), 5);
  EXPECT_EQ(lock.RandomBetween(9, 3), 9);
  for (int k = 0; k < 1000; ++k) {
    const int32_t r = lock.RandomBetween(25, 49);
    ASSERT_GE(r, 25);
    ASSERT_LE(r, 49);
  }
}

TEST(SpinLock, ProducersAndConsumerExcludeEachOther) {
  SpinLock lock;
  // The counter shows who holds the lock: 0 is free, -1 is one producer and 2 is the consumer.
  EXPECT_EQ(lock.LockCount(), 0);
  lock.LockProducer();
  EXPECT_EQ(lock.LockCount(), -1);
  // A consumer attempt while a producer holds fails once and restores the counter.
  EXPECT_FALSE(lock.TryLockConsumer());
  EXPECT_EQ(lock.LockCount(), -1);
  lock.UnlockProducer();
  EXPECT_EQ(lock.LockCount(), 0);

  ASSERT_TRUE(lock.TryLockConsumer());
  EXPECT_EQ(lock.LockCount(), 2);
  // The consumer side is not reentrant. The failed second try must leave the 2 alone, or the
  // single unlock below would not bring the counter back to 0.
  EXPECT_FALSE(lock.TryLockConsumer());
  EXPECT_EQ(lock.LockCount(), 2);
  lock.UnlockConsumer();
  EXPECT_EQ(lock.LockCount(), 0);
}

TEST(SpinLock, WaitingConsumerGetsTheLockAfterTheProducer) {
  SpinLock lock;
  // Taken before the thread starts, so the consumer's first attempt is bound to fail and it has to
  // wait.
  lock.LockProducer();
  std::atomic<bool> acquired{false};
  std::thread consumer([&] {
    lock.LockConsumer();
    acquired = true;
    lock.UnlockConsumer();
  });
  // Longer than the longest pause of 49 ms, which normally leaves time for a retry to fail as
  // well.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(acquired.load());
  lock.UnlockProducer();
  // Bounded wait: the consumer retries every 25..49 ms.
  for (int k = 0; k < 200 && !acquired.load(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The consumer sets the flag before it unlocks, so the counter is only sure to be 0 once the
  // thread has ended.
  consumer.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(lock.LockCount(), 0);
}

TEST(PluginList, AppendRemoveAndWalk) {
  // The list compares addresses, not the numbers stored there, and the caller keeps ownership of
  // what it appends.
  int a = 1, b = 2, c = 3, absent = 4;
  PluginList list;
  EXPECT_EQ(list.ListFirst(), nullptr);
  EXPECT_FALSE(list.ListRemove(&a));
  list.ListAppend(&a);
  list.ListAppend(&b);
  list.ListAppend(&c);
  EXPECT_TRUE(list.ListContains(&b));
  EXPECT_FALSE(list.ListContains(&absent));

  EXPECT_FALSE(list.ListRemove(&absent));
  EXPECT_EQ(list.ListFirst(), &a);
  EXPECT_EQ(list.ListNext(), &b);
  EXPECT_EQ(list.ListNext(), &c);
  EXPECT_EQ(list.ListNext(), nullptr);
  // Asking again past the end keeps returning null; the walk does not wrap to the start.
  EXPECT_EQ(list.ListNext(), nullptr);

  // Removing the element under the cursor keeps the walk going with the one after it.
  EXPECT_EQ(list.ListFirst(), &a);
  EXPECT_EQ(list.ListNext(), &b);
  EXPECT_TRUE(list.ListRemove(&b));
  EXPECT_EQ(list.ListNext(), &c);
  EXPECT_EQ(list.ListFirst(), &a);
  EXPECT_TRUE(list.ListRemove(&a));
  // With b already gone, removing a under the cursor leaves c as the next element.
  EXPECT_EQ(list.ListNext(), &c);
  EXPECT_FALSE(list.ListContains(&a));

  list.ListClear();
  EXPECT_EQ(list.ListFirst(), nullptr);
  EXPECT_FALSE(list.ListContains(&c));
}

TEST(PluginList, DuplicatesRemoveOneAtATime) {
  int a = 1;
  PluginList list;
  list.ListAppend(&a);
  list.ListAppend(&a);
  // One call removes one entry, so an address appended twice is still contained after the first
  // removal.
  EXPECT_TRUE(list.ListRemove(&a));
  EXPECT_TRUE(list.ListContains(&a));
  EXPECT_TRUE(list.ListRemove(&a));
  EXPECT_FALSE(list.ListRemove(&a));
}

}  // namespace
