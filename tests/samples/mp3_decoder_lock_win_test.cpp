// The decoder lock under Wine, with the real mutex: while another thread keeps the decoder, a
// read that needs it fails after the lock's time-out instead of decoding unguarded, and the
// stream reads again once the lock is free. The MP3 is written by the program's own writer.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "engine/worker_threads.h"
#include "samples/mp3_encoder.h"
#include "samples/mp3_reader.h"
#include "tests/samples/mp3_encoder_fixture.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/support/test_support.h"

namespace {

TEST(Mp3DecoderLock, AReadFailsWhileAnotherThreadKeepsTheDecoder) {
  ClearMemoryProfileStore();
  SetProfileStore(MemoryProfileStore());
  ASSERT_TRUE(corvina_test::LoadBuildEncoder());

  // Two seconds of a tone, written as the export writes it.
  corvina_test::TempFolder folder;
  const std::string path = folder.File("lock.mp3");
  std::vector<int16_t> pcm(2 * 88200);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
  ASSERT_EQ(BeginMp3File(path.c_str(), 128, 0, nullptr), 1);
  ASSERT_EQ(EncodeMp3Frames(pcm.data(), 88200), 1);
  ASSERT_EQ(EndMp3File(), 1);
  UnloadMp3Encoder();
  const std::string bytes = corvina_test::ReadWholeFile(path);

  void* keptHandle = SharedMutexTable[Mp3DecoderMutex].handle;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  SharedMutexTable[Mp3DecoderMutex].handle = mutex;
  corvina_test::MemoryMp3File file;
  Mp3Stream stream{};
  ASSERT_EQ(corvina_test::OpenMemoryMp3(&stream, &file, bytes, "Z:\\lock.mp3"), 1);

  std::atomic<int> held{0}, release{0};
  std::thread keeper([&] {
    if (WaitSharedMutex(Mp3DecoderMutex, 1000)) held.store(1);
    while (!release.load()) Sleep(5);
    if (held.load()) ReleaseSharedMutex(Mp3DecoderMutex);
  });
  while (!held.load()) Sleep(1);

  // A seek a second in restarts the decoder, which needs the lock: it gives up after the wait.
  const int32_t target = 44100 * 4;
  const DWORD started = GetTickCount();
  EXPECT_EQ(SeekMp3Stream(&stream, target, 4096, 0), -1);
  const DWORD waited = GetTickCount() - started;
  EXPECT_GE(waited, 4500u);
  EXPECT_LT(waited, 15000u);

  release.store(1);
  keeper.join();
  EXPECT_EQ(SeekMp3Stream(&stream, target, 4096, 0), target);
  std::vector<uint8_t> out(4096);
  EXPECT_EQ(ReadMp3Pcm(&stream, out.data(), 4096, 0), 4096);
  CloseMp3Stream(&stream);

  SharedMutexTable[Mp3DecoderMutex].handle = keptHandle;
  CloseHandle(mutex);
  SetProfileStore(nullptr);
  ClearMemoryProfileStore();
}

}  // namespace
