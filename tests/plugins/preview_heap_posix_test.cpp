// The "Preview" thread's render of an auditioned instrument makes no heap call: notes from the
// preview slots, calls of the block size and the 16-bit output all use fixed areas. Every
// allocation of the calling thread is counted through the sanitizer's allocator hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "song/song_model.h"
#include "plugins/plugin_table.h"
#include "plugins/preset_audition.h"
#include "tests/plugins/host_fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__
// below; a build with neither skips the test.
#define CORVINA_PREVIEW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVINA_PREVIEW_ASAN 1
#endif

#ifdef CORVINA_PREVIEW_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace preview_heap_test {

// Per thread, because the hooks run for the whole process: heap calls of other threads must not
// spoil the count.
thread_local bool t_previewCounting = false;
std::atomic<int> g_previewHeapCalls{0};

void OnPreviewMalloc(const volatile void*, size_t) {
  if (t_previewCounting) g_previewHeapCalls.fetch_add(1);
}
// A free counts like an allocation, so a render that only releases a block fails too.
void OnPreviewFree(const volatile void*) {
  if (t_previewCounting) g_previewHeapCalls.fetch_add(1);
}

intptr_t QuietDispatch(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 1; }
void QuietProcess(AEffect* e, float**, float** out, int32_t frames) {
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) out[c][i] = 0.25f;
}

class PreviewHeapTest : public host_test::HostFixture {};

TEST_F(PreviewHeapTest, ThePreviewRenderMakesNoHeapCall) {
#ifndef CORVINA_PREVIEW_ASAN
  GTEST_SKIP() << "the allocator hooks need the sanitizer runtime";
#else
  // The hooks stay installed for the life of the process, so a repeated run of the test must not
  // install them twice.
  static bool installed = false;
  if (!installed) installed = __sanitizer_install_malloc_and_free_hooks(OnPreviewMalloc, OnPreviewFree) != 0;
  ASSERT_TRUE(installed);
  AEffect effect;
  std::memset(&effect, 0, sizeof effect);
  effect.magic = kEffectMagic;
  effect.numOutputs = 4;
  effect.flags = effFlagsCanReplacing | effFlagsIsSynth;
  effect.dispatcher = QuietDispatch;
  effect.processReplacing = QuietProcess;
  ASSERT_TRUE(GrowTrackTable(2, false));
  Track(0).Kind = 2;
  Track(0).Enabled = 1;
  Track(0).Volume = 127;
  Track(0).PluginOutputs = 1;
  PluginInstance* in = UseMemoryInstance(&effect, PluginKindVstInstrument, 0, -1);
  in->BlockSize = 256;
  PreviewInstance = {0, 0, 0};
  PresetAuditionTrack.store(0);
  PreviewNoteTimeout.store(0);
  // Allocated before the counting starts, since the vector itself uses the heap.
  std::vector<int16_t> buffer(2 * 2048, 0);
  g_previewHeapCalls.store(0);
  t_previewCounting = true;
  for (int round = 0; round < 8; ++round) {
    // Notes start and end between the buffers.
    for (int n = 0; n < 16; ++n) {
      // Even rounds set 16 slots to State 1 and odd rounds to 0; n * 5 reaches slot 75. Velocity
      // is stored first, so it is in place when State changes.
      PreviewNoteSlots[n * 5].Velocity.store(100);
      PreviewNoteSlots[n * 5].State.store(round % 2 == 0 ? 1 : 0);
    }
    std::memset(buffer.data(), 0, buffer.size() * sizeof(int16_t));
    RenderPreviewInstrument(buffer.data(), 2048);
  }
  // Counting ends before the checks, which may allocate for their messages.
  t_previewCounting = false;
  EXPECT_EQ(g_previewHeapCalls.load(), 0);
  // Round 7 left the slots at State 0, yet there is output: QuietProcess writes 0.25 whatever the
  // notes are.
  EXPECT_EQ(buffer[0], 16000) << "it did render";
  for (PreviewNoteSlot& s : PreviewNoteSlots) s.State.store(0);
  PresetAuditionTrack.store(-1);
  PreviewInstance = {-1, -1, 0};
  ForgetMemoryInstance(in);
#endif
}

}  // namespace preview_heap_test
