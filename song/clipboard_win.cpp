// The private track format on the Windows clipboard.
#include "song/clipboard.h"

#include <windows.h>

#include <cstring>

#include "base/app_state.h"
#include "song/clipboard_format.h"
#include "base/heaps.h"

uint32_t TrackClipboardFormat = 0;

namespace {

HWND Owner() { return static_cast<HWND>(MainWindow); }

// Opens the clipboard; another program may hold it for a moment, so a few tries are made.
bool OpenWithRetry() {
  for (int i = 0; i < 10; ++i) {
    if (OpenClipboard(Owner())) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

void RegisterTrackClipboardFormat() {
  if (!TrackClipboardFormat) TrackClipboardFormat = RegisterClipboardFormatA(TrackClipboardFormatName);
}

void EmptySystemClipboard() {
  if (!OpenWithRetry()) return;
  EmptyClipboard();
  CloseClipboard();
}

bool PutTrackClipboardData(const uint8_t* data, uint32_t size) {
  RegisterTrackClipboardFormat();
  if (!TrackClipboardFormat || !OpenWithRetry()) return false;
  EmptyClipboard();
  bool done = false;
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size ? size : 1);
  if (global) {
    void* bytes = GlobalLock(global);
    if (bytes) {
      if (size) std::memcpy(bytes, data, size);
      GlobalUnlock(global);
      done = SetClipboardData(TrackClipboardFormat, global) != nullptr;
    }
    if (!done) GlobalFree(global);
  }
  CloseClipboard();
  return done;
}

uint8_t* CopyTrackClipboardData(uint32_t* size) {
  RegisterTrackClipboardFormat();
  if (!TrackClipboardFormat || !IsClipboardFormatAvailable(TrackClipboardFormat)) return nullptr;
  if (!OpenWithRetry()) return nullptr;
  uint8_t* copy = nullptr;
  HANDLE handle = GetClipboardData(TrackClipboardFormat);
  if (handle) {
    SIZE_T bytes = GlobalSize(handle);
    const void* data = GlobalLock(handle);
    if (data && bytes <= 0x7FFFFFFF) {
      copy = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, bytes));
      if (copy) {
        if (bytes) std::memcpy(copy, data, bytes);
        if (size) *size = static_cast<uint32_t>(bytes);
      }
    }
    if (data) GlobalUnlock(handle);
  }
  CloseClipboard();
  return copy;
}

int CountClipboardTracks() {
  RegisterTrackClipboardFormat();
  if (!TrackClipboardFormat || !IsClipboardFormatAvailable(TrackClipboardFormat)) return 0;
  // The menus ask on nearly every click: the count is read once for each change of the
  // clipboard, so that another program holding the clipboard open costs at most one wait for its
  // release, not one on every click. When it does not let go, the count read last stands.
  static DWORD seenSequence = 0;
  static int seenCount = 0;
  const DWORD sequence = GetClipboardSequenceNumber();
  if (sequence != 0 && sequence == seenSequence) return seenCount;
  seenSequence = sequence;
  if (!OpenWithRetry()) return seenCount;
  int n = 0;
  HANDLE handle = GetClipboardData(TrackClipboardFormat);
  if (handle) {
    const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(handle));
    if (data && GlobalSize(handle) >= 2) n = data[0] | (data[1] << 8);
    if (data) GlobalUnlock(handle);
  }
  CloseClipboard();
  seenCount = n;
  return n;
}
