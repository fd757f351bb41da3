// A song for the effect tests: bars that play as themselves, the curve caches allocated, and
// helpers that make sound, effect and cutoff tracks and write their cells and step entries.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "songview/track_grouping.h"
#include "tests/support/song_fixture.h"

namespace effect_test {

constexpr double kPi = 3.14159265358979323846;

class EffectFixture : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ASSERT_TRUE(ResizeBarGrid(24, false));
    SetBarLoopMapping(1, SamplesPerBar(0), 0, 0, 0);  // song bar n plays row n
    AllocateEffectCurveCache();
    SetEffectCurveCacheBar(-1);
  }
  void TearDown() override {
    ResetTrackEffectStates(-1);
    FreeEffectCurveCache();
    SetBarLoopMapping(0, 0, 0, 0, 0);
    SongFixture::TearDown();
  }

  static TrackRecord& SoundTrack(int t, const char* file = "C:\\loops\\a.wav") {
    TrackRecord& r = MakeTrack(t, 0, file);
    UpdateLastUsedTrack();
    return r;
  }
  // An effect track of a built-in kind, with its name and code.
  static TrackRecord& EffectTrack(int t, const char* name, int code) {
    TrackRecord& r = MakeTrack(t, TrackKindEffect);
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.SubKind = static_cast<uint8_t>(code);
    r.Steps = 33;
    UpdateLastUsedTrack();
    return r;
  }
  static TrackRecord& CutoffTrack(int t, int code) {
    TrackRecord& r = MakeTrack(t, TrackKindCutoff);
    r.SubKind = static_cast<uint8_t>(code);
    UpdateLastUsedTrack();
    return r;
  }
  static void SetValue(int t, int bar, int value) {
    GridRow(bar)[t] = static_cast<int16_t>(EffectCellValueBase + value);
  }
  static void SetStop(int t, int bar) { GridRow(bar)[t] = EffectCellStop; }
  static std::vector<float> Curve(int t, int bar, bool* result = nullptr, int gateKey = -1) {
    std::vector<float> c(EffectCurveTicks, 0.0f);
    bool r = GetEffectCurve(static_cast<int16_t>(t), bar, c.data(), gateKey);
    if (result) *result = r;
    return c;
  }
  // A one-bar step pattern of 32 steps per bar.
  static void StepPattern(TrackRecord& r, int resolution = 32) {
    r.PatternSource = 2;
    r.LengthInBars = 1;
    r.PatternPositionMode = 1;
    r.PatternResolution = static_cast<int16_t>(resolution);
  }
};

// A sine tone of interleaved stereo frames in 16-bit scale.
inline std::vector<float> Tone(int frames, double hz, double amplitude = 10000, double rate = 44100) {
  std::vector<float> b(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    float v = static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / rate));
    b[2 * i] = v;
    b[2 * i + 1] = v;
  }
  return b;
}

// The RMS of one channel over frames [from, to).
inline double Rms(const std::vector<float>& b, int from, int to, int channel = 0) {
  double s = 0;
  for (int i = from; i < to; ++i) s += double(b[2 * i + channel]) * b[2 * i + channel];
  return std::sqrt(s / std::max(1, to - from));
}

// A constant curve.
inline std::vector<float> Flat(float v) { return std::vector<float>(EffectCurveTicks, v); }

}  // namespace effect_test
