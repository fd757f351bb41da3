#include "engine/bar_mapping.h"

#include "engine/transport_timing.h"

BarLoopMapping LoopMapping = {};
std::atomic<uint16_t> BuffersPerBarOverride{0};

void SetBarLoopMapping(int16_t on, int64_t framesPerBar, int16_t firstRow, int16_t length,
                       int16_t firstSongBar) {
  LoopMapping.on = on;
  LoopMapping.framesPerBar = framesPerBar;
  LoopMapping.firstRow = firstRow;
  LoopMapping.length = length;
  LoopMapping.firstSongBar = firstSongBar;
}

int MapSongBar(int songBar) {
  if (songBar < 0) return -1;
  if (LoopMapping.on) {
    int b = songBar - LoopMapping.firstSongBar;
    if (b < 0) return -2;
    if (LoopMapping.length > 0) return LoopMapping.firstRow + b % LoopMapping.length;
    return LoopMapping.firstRow + b;
  }
  if (songBar >= PlayOrderSize) return -1;
  return PlayOrder[songBar];
}

int64_t BarStartSample(int songBar) {
  if (songBar < 0) return 0;
  if (LoopMapping.on) return static_cast<int64_t>(songBar) * LoopMapping.framesPerBar;
  if (songBar >= PlayOrderSize) return -1;
  return BarStarts[songBar];
}

uint16_t BuffersPerBar() {
  uint16_t override = BuffersPerBarOverride.load(std::memory_order_relaxed);
  return override ? override : MixBuffersPerBar.load(std::memory_order_relaxed);
}
