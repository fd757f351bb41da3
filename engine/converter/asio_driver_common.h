// The answers our own ASIO drivers (the converter, and the test kit's loopback driver) give alike:
// one internal clock, the sample position with its time stamp, the rate, and whether a channel
// has a buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/asio_driver.h"

inline AsioError AnswerOneClock(AsioClockSource* clocks, int32_t* count) {
  if (!clocks || !count || *count < 1) return AsioInvalidParameter;
  clocks[0] = AsioClockSource{0, -1, 0, 1, "Internal"};
  *count = 1;
  return AsioOk;
}

inline AsioError AnswerClockChoice(int32_t reference) { return reference == 0 ? AsioOk : AsioInvalidParameter; }

// position in frames, now in milliseconds (the stamp counts nanoseconds).
inline AsioError AnswerSamplePosition(int64_t position, uint32_t now, AsioSamples* out, AsioTimeStamp* stamp) {
  if (!out || !stamp) return AsioInvalidParameter;
  *out = MakeAsioSamples(position);
  *stamp = MakeAsioSamples(static_cast<int64_t>(now) * 1000000);
  return AsioOk;
}

inline AsioError AnswerSampleRate(double current, AsioSampleRate* rate) {
  if (!rate) return AsioInvalidParameter;
  *rate = current;
  return AsioOk;
}

inline bool ChannelHasBuffer(const std::vector<AsioBufferInfo>& infos, const AsioChannelInfo& info) {
  for (const AsioBufferInfo& b : infos)
    if ((b.isInput != 0) == (info.isInput != 0) && b.channelNum == info.channel) return true;
  return false;
}
