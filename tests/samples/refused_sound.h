// The heap refusing the cache buffer of one track's sound, as a machine out of memory would:
// the tests give that track a sound whose buffer size no other block of a render has, and the
// heap failure hook refuses blocks of exactly that size on the sample heap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "base/heaps.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"

namespace corvina_test {

inline std::atomic<size_t>& RefusedSoundBytes() {
  static std::atomic<size_t> bytes{0};
  return bytes;
}
inline bool RefuseTheSoundBuffer(int index, size_t bytes) {
  return index == SampleHeap && bytes == RefusedSoundBytes().load();
}
// From now on the sample heap refuses blocks of these bytes (0: nothing is refused any more).
inline void RefuseSoundBuffer(size_t bytes) {
  RefusedSoundBytes() = bytes;
  SetHeapFailureHook(bytes ? RefuseTheSoundBuffer : nullptr);
}

// Renders the first-bar sounds of track and of other into the cache and gives the bytes of
// track's buffer (and the first left value of other's sound), then empties the cache again. False
// (a test failure recorded) when either does not render or both buffers have one size.
inline bool OwnBufferBytes(int16_t track, int16_t other, size_t* bytes, int* otherFirstValue) {
  EXPECT_EQ(RenderSampleToCache(track, 1, 0), 1);
  EXPECT_EQ(RenderSampleToCache(other, 1, 0), 1);
  const SampleCacheSlot* own = CacheSlotAt(FindCacheSlot(track, 1, 0));
  const SampleCacheSlot* another = CacheSlotAt(FindCacheSlot(other, 1, 0));
  const bool ok = own && another && own->Segment.AllocatedBytes != another->Segment.AllocatedBytes;
  EXPECT_TRUE(ok) << "the two sounds need buffers of different sizes";
  if (ok) {
    *bytes = static_cast<size_t>(own->Segment.AllocatedBytes);
    if (otherFirstValue) *otherFirstValue = static_cast<int>(static_cast<const float*>(another->Segment.Buffer)[0]);
  }
  CloseAllSampleStreams();
  FreeAllCacheSlots();
  return ok;
}

}  // namespace corvina_test
