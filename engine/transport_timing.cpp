#include "engine/transport_timing.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/message_dialog.h"

const uint32_t RateTable[RateTableSize] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000};

int16_t PlaybackRateIndex = DefaultRateIndex;
int16_t RecordRateIndex = DefaultRateIndex;

std::atomic<uint16_t> MixBuffersPerBar{1};
std::atomic<int32_t> NextMixPosition{0};
std::atomic<int32_t> PreparedEnd{0};
std::atomic<int32_t> NextAudiblePosition{0};
std::atomic<int16_t> LatencyTestActive{0};

int16_t PlayOrder[PlayOrderSize];
int64_t BarStarts[PlayOrderSize];

namespace {

struct PlayLayoutInit {
  PlayLayoutInit() { ClearPlayLayout(); }
} g_play_layout_init;

uint32_t CheckedRate(int index, const char* format) {
  uint32_t rate = RateOfIndex(index);
  if (rate == 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, index);
    ShowAppMessage(MainWindow, text, ProductName, MessageOk | MessageIconExclamation);
  }
  return rate;
}

}  // namespace

void ClearPlayLayout() {
  for (int i = 0; i < PlayOrderSize; ++i) {
    PlayOrder[i] = PlayOrderEnd;
    BarStarts[i] = -1;
  }
}

uint32_t RateOfIndex(int index) {
  if (index < 0 || index >= RateTableSize) return 0;
  return RateTable[index];
}

uint32_t GetPlaybackRate() {
  return CheckedRate(PlaybackRateIndex, "Error %d setting playback frequency");
}

uint32_t GetRecordRate() { return CheckedRate(RecordRateIndex, "Error %d setting recording frequency"); }

int64_t FramesPerBar(uint32_t rate, uint32_t tempo) {
  if (tempo == 0) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(rate) * 24000u / tempo);
}

int64_t SamplesPerBarAtTempo(uint32_t tempo) {
  if (tempo == 0) return 0;
  return FramesPerBar(GetPlaybackRate(), tempo);
}

int64_t FramesInPart(int64_t barFrames, int part, int division) {
  if (division <= 1) return barFrames;
  int64_t each = barFrames / division;
  if (part % division == division - 1) each += barFrames % division;
  return each;
}
