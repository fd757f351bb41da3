// The native build has no system clipboard: one in-process buffer stands in for it, so that
// the copy and paste paths run whole in the native tests.
#include "song/clipboard.h"

#include <cstring>
#include <vector>

#include "song/clipboard_format.h"
#include "base/heaps.h"

uint32_t TrackClipboardFormat = 0;

namespace {
std::vector<uint8_t> g_data;
bool g_held = false;
}  // namespace

void RegisterTrackClipboardFormat() { TrackClipboardFormat = 1; }

void EmptySystemClipboard() {
  g_data.clear();
  g_held = false;
}

bool PutTrackClipboardData(const uint8_t* data, uint32_t size) {
  RegisterTrackClipboardFormat();
  g_data.assign(data, data + size);
  g_held = true;
  return true;
}

uint8_t* CopyTrackClipboardData(uint32_t* size) {
  if (!g_held) return nullptr;
  uint8_t* copy = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, g_data.size()));
  if (!copy) return nullptr;
  if (!g_data.empty()) std::memcpy(copy, g_data.data(), g_data.size());
  if (size) *size = static_cast<uint32_t>(g_data.size());
  return copy;
}

int CountClipboardTracks() {
  if (!g_held || g_data.size() < 2) return 0;
  return g_data[0] | (g_data[1] << 8);
}
