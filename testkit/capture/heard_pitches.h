// What a sink recording holds, for tests that listen: the left side of 16-bit stereo frames, and
// the pitch of each sound that begins after a quiet gap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvina_testkit {

// The left samples of a recording of 16-bit stereo frames (empty when it cannot be read).
std::vector<int16_t> ReadRecordedLeft(const std::string& path);

// The pitch of each sound heard after at least 100 ms of quiet (a sample above 1,500 begins it):
// rising zero crossings over the 150 ms that follow skipMs after its onset, from the first to the
// last.
std::vector<double> PitchesAfterQuiet(const std::vector<int16_t>& pcm, int rate, int skipMs);

}  // namespace corvina_testkit
