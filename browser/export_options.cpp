// The audio export dialogs' format lists and their visibility by format.
#include "browser/export_options.h"

#include <cstdio>

namespace {

// Serves the format controls by control id and list index. ExportComboEntries picks a null-ended
// text list, ExportComboCount walks that same list up to its null, and ExportComboShown decides
// visibility separately from the format number. The MP3 rate texts and ExportMp3Rate both derive
// from kMp3Units, so an index means the same rate in the list and in the number handed back.
const char* const kRates[] = {"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz", "48 kHz", "88.2 kHz", "96 kHz",
                              "192 kHz", nullptr};
const char* const kBits[] = {"8 bit", "16 Bit", "24 Bit PCM", "32 Bit PCM", "32 Bit FP", nullptr};
const char* const kChannels[] = {"Stereo", "Mono", nullptr};
const char* const kMp3Modes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", nullptr};
// In units of 8 kb/s.
const int kMp3Units[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 24, 28, 32, 40};
constexpr int kMp3RateCount = static_cast<int>(sizeof kMp3Units / sizeof kMp3Units[0]);

// Fills static buffers on the first call and returns the same pointers afterwards; a null list[0]
// marks the list as not built yet.
const char* const* Mp3RateTexts() {
  static char texts[kMp3RateCount][16];
  static const char* list[kMp3RateCount + 1] = {};
  if (!list[0]) {
    for (int i = 0; i < kMp3RateCount; ++i) {
      std::snprintf(texts[i], sizeof texts[i], "%d Kb/s", kMp3Units[i] * 8);
      list[i] = texts[i];
    }
    list[kMp3RateCount] = nullptr;
  }
  return list;
}

}  // namespace

const char* const* ExportComboEntries(int control) {
  switch (control) {
    case ExportRateCombo: return kRates;
    case ExportBitsCombo: return kBits;
    case ExportChannelsCombo: return kChannels;
    case ExportMp3RateCombo: return Mp3RateTexts();
    case ExportMp3ModeCombo: return kMp3Modes;
    default: return nullptr;
  }
}

// A control without a list gives null entries, so the count is 0.
int ExportComboCount(int control) {
  const char* const* entries = ExportComboEntries(control);
  int n = 0;
  while (entries && entries[n]) ++n;
  return n;
}

bool ExportComboShown(int control, int format) {
  switch (control) {
    case ExportRateCombo:
    case ExportBitsCombo:
    case ExportChannelsCombo: return format == 1;
    case ExportMp3RateCombo:
    case ExportMp3ModeCombo: return format == 2;
    default: return false;
  }
}

// Index 8 gives 10 * 8 = 80 and the last, 17, gives 40 * 8 = 320; 18 or a negative index gives 0.
int ExportMp3Rate(int index) { return index >= 0 && index < kMp3RateCount ? kMp3Units[index] * 8 : 0; }

bool ExportOutputEntry(int index, int devices, const char* const* names, const bool* shared, char* out, size_t size) {
  if (!out || size == 0 || index < 0) return false;
  // Emptied before the range checks, so an index past the list leaves an empty string along with
  // false.
  out[0] = '\0';
  if (devices < 2) {
    if (index > 0) return false;
    std::snprintf(out, size, "Single Device");
    return true;
  }
  if (index == 0) {
    std::snprintf(out, size, "Merged Output");
    return true;
  }
  // Entry 0 is the merged one, so devices start at 1: with three devices, index 3 reads names[2]
  // and index 4 is refused.
  if (index > devices) return false;
  const int d = index - 1;
  const char* name = names && names[d] ? names[d] : "";
  if (shared && shared[d])
    std::snprintf(out, size, "%d.  Shared %s", index, names && names[0] ? names[0] : "");
  else
    std::snprintf(out, size, "%d.  %s", index, name);
  return true;
}
