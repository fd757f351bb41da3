// The recording window on the native build: there is no window; its state still follows the
// recording, so that tests can read the caption and the meters.
#include <sys/statvfs.h>

#include <cstdio>

#include "engine/audio_recording.h"
#include "engine/recording_window.h"

void* RecordingWindowHandle = nullptr;

void OpenRecordingWindow() {}
void CloseRecordingWindow() {}
void ShowRecordingTitle() {}
void RepaintDiskUsage() {}
void PaintInputMeter(int) {}
void RepaintRecordingTakes() {}
void RepaintRecordingWindow() {}
void RepaintRewindLabel() {}

int64_t FreeKilobytesAt(const char* path) {
  char folder[1024];
  std::snprintf(folder, sizeof folder, "%s", path);
  for (char* p = folder + sizeof folder - 1; p > folder; --p) {
    if (*p == '/') {
      *p = 0;
      break;
    }
  }
  struct statvfs st{};
  if (statvfs(folder[0] ? folder : "/", &st) != 0) return 0;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize) / 1024;
}
