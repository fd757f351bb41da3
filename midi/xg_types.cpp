// The XG effect types: names and type numbers, the type list of each effect block, each type's
// parameter ranges and defaults (as the XG effect parameter lists give them), and the display
// of parameter values: range rules first, and the rules by type only where no range rule applies.
#include "midi/xg_types.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "midi/xg_effects.h"
#include "mixer/track_pages.h"
#include "songview/effect_settings.h"
#include "song/song_model.h"
#include "song/track_record.h"

// Describes the XG effect types and turns their stored parameter values into readable text. The
// row in this table is the type number that tracks store and that the other tables use as index,
// so rows cannot be moved or inserted without changing the block lists, BuildDefaults and the
// cases in TypeText. GetXgEffectBlock picks the list that converts between a type and its position
// in a block. BuildDefaults fixes ranges and defaults at compile time. For display,
// FormatXgParamValue writes the plain number, lets RangeText replace it by the range the caller
// passes, and asks TypeText if no range rule applied.
const XgEffectTypeName XgEffectTypeNames[XgEffectTypeCount] = {
    {"<Default>", 0x00, 0x00},
    {"Hall 1", 0x01, 0x00}, {"Hall 2", 0x01, 0x01}, {"Room 1", 0x02, 0x00}, {"Room 2", 0x02, 0x01},
    {"Room 3", 0x02, 0x02}, {"Stage 1", 0x03, 0x00}, {"Stage 2", 0x03, 0x01}, {"Plate", 0x04, 0x00},
    {"White Room", 0x10, 0x00}, {"Tunnel", 0x11, 0x00}, {"Canyon", 0x12, 0x00},
    {"Basement", 0x13, 0x00}, {"Delay L,C,R", 0x05, 0x00}, {"Delay L,R", 0x06, 0x00},
    {"Echo", 0x07, 0x00}, {"Cross Delay", 0x08, 0x00}, {"ER1", 0x09, 0x00}, {"ER2", 0x09, 0x01},
    {"Gate Reverb", 0x0A, 0x00}, {"Reverse Gate", 0x0B, 0x00}, {"Karaoke 1", 0x14, 0x00},
    {"Karaoke 2", 0x14, 0x01}, {"Karaoke 3", 0x14, 0x02}, {"Chorus 1", 0x41, 0x00},
    {"Chorus 2", 0x41, 0x01}, {"Chorus 3", 0x41, 0x02}, {"Chorus 4", 0x41, 0x08},
    {"Celeste 1", 0x42, 0x00}, {"Celeste 2", 0x42, 0x01}, {"Celeste 3", 0x42, 0x02},
    {"Celeste 4", 0x42, 0x08}, {"Flanger 1", 0x43, 0x00}, {"Flanger 2", 0x43, 0x01},
    {"Flanger 3", 0x43, 0x08}, {"Symphonic", 0x44, 0x00}, {"Ensemble Detune", 0x57, 0x00},
    {"Ambience", 0x58, 0x00}, {"Rotary Speaker", 0x45, 0x00}, {"2 Way Rotary Speaker", 0x56, 0x00},
    {"Tremelo", 0x46, 0x00}, {"Auto Pan", 0x47, 0x00}, {"Phaser 1", 0x48, 0x00},
    {"Phaser 2", 0x48, 0x08}, {"Distortion", 0x49, 0x00}, {"Comp + Distortion", 0x49, 0x01},
    {"Overdrive", 0x4A, 0x00}, {"Amp Simulator", 0x4B, 0x00}, {"3 Band EQ (Mono)", 0x4C, 0x00},
    {"2 Band EQ (Stereo)", 0x4D, 0x00}, {"Auto Wah (LFO)", 0x4E, 0x00},
    {"Auto Wah + Distortion", 0x4E, 0x01}, {"Auto Wah + Overdrive", 0x4E, 0x02},
    {"Touch Wah 1", 0x52, 0x00}, {"Touch Wah 2", 0x52, 0x01}, {"Touch Wah + Distortion", 0x52, 0x02},
    {"Touch Wah + Overdrive", 0x52, 0x08}, {"Pitch Change 1", 0x50, 0x00},
    {"Pitch Change 2", 0x50, 0x01}, {"Harmonic Enhancer", 0x51, 0x00}, {"Compressor", 0x53, 0x00},
    {"Noise Gate", 0x54, 0x00}, {"Voice Cancel", 0x55, 0x00}, {"Talking Modulator", 0x5D, 0x00},
    {"Lo-Fi", 0x5E, 0x00}, {"Distortion + Delay", 0x5F, 0x00}, {"Overdrive + Delay", 0x5F, 0x01},
    {"Comp + Dist + Delay", 0x60, 0x00}, {"Comp + Over + Delay", 0x60, 0x01},
    {"Wah + Dist + Delay", 0x61, 0x00}, {"Wah + Over + Delay", 0x61, 0x01}, {"Thru", 0x40, 0x00},
    {"No Effect", 0x00, 0x00},
};

// Position 0 stands for the default and the rest are type numbers, so position 14 gives type 42
// and 15 gives 71.
const uint8_t XgChorusTypes[XgChorusTypeCount] = {0,  24, 25, 26, 27, 28, 29, 30,
                                                  31, 32, 33, 34, 35, 36, 42, 71};
const uint8_t XgReverbTypes[XgReverbTypeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 72};
// Positions and types part ways after 8: position 9 is type 13.
const uint8_t XgInsertionTypes[XgInsertionTypeCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  13, 14, 15, 16, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
    31, 32, 33, 34, 35, 36, 38, 40, 41, 42, 44, 46, 47, 48, 49, 50, 53, 54, 59, 60, 61, 71};

// ---- Ranges and defaults ---------------------------------------------------------------------

namespace {

// The array is wrapped in a struct because a function cannot return a plain array, and
// BuildDefaults has to return one as a constant.
struct DefaultsTable {
  XgParamRange r[XgEffectTypeCount][XgParamCount];
};

struct TypeBuilder {
  XgParamRange* p;
  // Parameter number 1..16.
  constexpr TypeBuilder& Set(int number, int minimum, int maximum, int value) {
    // Numbers here count from 1 and the rows from 0, so parameter 10 lands in p[9].
    p[number - 1] = XgParamRange{static_cast<int16_t>(minimum), static_cast<int16_t>(maximum),
                                 static_cast<int16_t>(value)};
    return *this;
  }
  // The common two-band EQ of the modulation types: low frequency and gain, high frequency and
  // gain, at parameters first .. first + 3.
  constexpr TypeBuilder& Eq(int first) {
    // The ranges are pairs that RangeText recognises: 8 to 40 and 28 to 58 show as frequencies, 52
    // to 76 as dB. Changing a limit to a pair it does not know would lose the unit.
    return Set(first, 8, 40, 12).Set(first + 1, 52, 76, 64).Set(first + 2, 28, 58, 50).Set(first + 3, 52, 76, 64);
  }
  constexpr TypeBuilder& DryWet(int value) { return Set(10, 1, 127, value); }
};

constexpr DefaultsTable BuildDefaults() {
  DefaultsTable t{};
  // -1 marks a parameter the type does not have. GetXgEffectParamName gives such a parameter no
  // name, LoadXgEffectDefaults stores the -1 in the track, and WriteXgEffectBlock sends it as 0.
  for (auto& type : t.r)
    for (auto& p : type) p = XgParamRange{-1, -1, -1};
  auto T = [&t](int type) { return TypeBuilder{t.r[type]}; };

  // The reverbs (1 Hall 1 .. 12 Basement): time, diffusion, initial delay, HPF and LPF cutoff;
  // the four rooms of the last types add width, height, depth and wall vary.
  struct Reverb {
    int time, diffusion, delay, hpf, lpf, revDelay, density, balance, feedback;
  };
  constexpr Reverb kReverbs[] = {
      {18, 10, 8, 13, 49, 0, 4, 50, 64},  {25, 10, 28, 6, 46, 0, 4, 50, 64},
      {5, 10, 16, 4, 49, 0, 4, 50, 64},   {12, 10, 5, 4, 38, 0, 4, 50, 64},
      {9, 10, 47, 5, 36, 0, 4, 50, 64},   {19, 10, 16, 7, 54, 0, 4, 50, 64},
      {11, 10, 16, 7, 51, 0, 4, 50, 64},  {25, 10, 6, 8, 49, 0, 4, 50, 64},
      {3, 10, 6, 0, 49, 0, 4, 64, 64},    {13, 10, 0, 0, 53, 0, 4, 64, 64},
      {48, 10, 0, 0, 53, 0, 4, 64, 64},   {3, 10, 16, 0, 44, 0, 4, 64, 64},
  };
  for (int i = 0; i < 12; ++i) {
    const Reverb& v = kReverbs[i];
    // Row 0 is type 1, so the rows must stay in the order of XgEffectTypeNames.
    TypeBuilder b = T(1 + i);
    b.Set(1, 0, 69, v.time).Set(2, 0, 10, v.diffusion).Set(3, 0, 63, v.delay).Set(4, 0, 52, v.hpf);
    b.Set(5, 34, 60, v.lpf).Set(11, 0, 63, v.revDelay).Set(12, 0, 4, v.density);
    b.Set(13, 1, 127, v.balance).Set(15, 1, 127, v.feedback);
    if (i >= 8) b.Set(6, 0, 37, 10).Set(7, 0, 73, 31).Set(8, 0, 104, 43).Set(9, 0, 30, 15);
  }
  // Delays and echo: times in tenths of a millisecond (two data bytes in the variation block).
  T(13).Set(1, 1, 14860, 3333).Set(2, 1, 14860, 1667).Set(3, 1, 14860, 5000).Set(4, 1, 14860, 5000)
      .Set(5, 1, 127, 74).Set(6, 0, 127, 100).Set(7, 1, 10, 10).DryWet(64)
      .Set(11, 8, 40, 12).Set(12, 52, 76, 64).Set(13, 28, 58, 50).Set(14, 52, 76, 64);
  // With limits above 127, these times need the two-byte form that Put2 writes: 2500 is 250.0 ms
  // and goes out as 19 and 68.
  T(14).Set(1, 1, 14860, 2500).Set(2, 1, 14860, 3750).Set(3, 1, 14860, 3752).Set(4, 1, 14860, 3750)
      .Set(5, 1, 127, 87).Set(6, 1, 10, 10).DryWet(64)
      .Set(11, 8, 40, 12).Set(12, 52, 76, 64).Set(13, 28, 58, 50).Set(14, 52, 76, 64);
  T(15).Set(1, 1, 7430, 1700).Set(2, 1, 127, 80).Set(3, 1, 7430, 1780).Set(4, 1, 127, 80)
      .Set(5, 1, 10, 10).Set(6, 1, 7430, 1700).Set(7, 1, 7430, 1780).Set(8, 0, 127, 0).DryWet(64)
      .Set(11, 8, 40, 12).Set(12, 52, 76, 64).Set(13, 28, 58, 50).Set(14, 52, 76, 64);
  T(16).Set(1, 1, 7430, 1700).Set(2, 1, 7430, 1750).Set(3, 1, 127, 111).Set(4, 0, 2, 1)
      .Set(5, 1, 10, 10).DryWet(64)
      .Set(11, 8, 40, 12).Set(12, 52, 76, 64).Set(13, 28, 58, 50).Set(14, 52, 76, 64);
  // Early reflections and gate reverbs.
  for (int type = 17; type <= 20; ++type) {
    // The limit is the last index of the words in TypeText: six in kEr for types 17 and 18, two in
    // kGate for 19 and 20.
    const int kind = type <= 18 ? 5 : 1;
    T(type).Set(1, 0, kind, 0).Set(2, 0, 44, 19).Set(3, 0, 10, 5).Set(4, 0, 63, 16).Set(5, 1, 127, 64)
        .Set(6, 0, 52, 0).Set(7, 34, 60, 49).DryWet(64).Set(11, 0, 10, 0).Set(12, 0, 3, 3)
        .Set(13, 1, 10, 10);
  }
  // Karaoke echoes.
  for (int type = 21; type <= 23; ++type)
    T(type).Set(1, 0, 127, type == 21 ? 63 : type == 22 ? 55 : 43).Set(2, 1, 127, 96)
        .Set(3, 0, 52, 0).Set(4, 34, 60, 50).DryWet(64);
  // Chorus and celeste: LFO frequency and depth, feedback, delay offset, EQ, input mode.
  for (int type = 24; type <= 31; ++type)
    T(type).Set(1, 0, 127, 6).Set(2, 0, 127, 54).Set(3, 1, 127, 77).Set(4, 0, 127, 106).Eq(6)
        .DryWet(64).Set(15, 0, 1, 1);
  // Flangers.
  for (int type = 32; type <= 34; ++type)
    T(type).Set(1, 0, 127, 14).Set(2, 0, 127, 14).Set(3, 1, 127, 104).Set(4, 0, 63, 2).Eq(6)
        .DryWet(64).Set(14, 4, 124, 64);
  // Parameter 3 is left out and stays -1; the numbers after it do not move up, because they match
  // fixed places in the message.
  T(35).Set(1, 0, 127, 12).Set(2, 0, 127, 25).Set(4, 0, 127, 16).Eq(6).DryWet(64);
  T(36).Set(1, 14, 114, 64).Set(2, 0, 127, 0).Set(3, 0, 127, 0).Eq(6).DryWet(64);
  T(37).Set(1, 0, 127, 30).Set(2, 0, 1, 1).Eq(6).DryWet(64);
  T(38).Set(1, 0, 127, 44).Set(2, 0, 127, 60).Eq(6).DryWet(64);
  T(39).Set(1, 0, 127, 40).Set(2, 0, 127, 64).Set(3, 0, 127, 64).Set(4, 1, 127, 64).Eq(6)
      .DryWet(64).Set(11, 14, 54, 32).Set(12, 0, 60, 30);
  T(40).Set(1, 0, 127, 83).Set(2, 0, 127, 56).Set(3, 0, 127, 0).Eq(6).Set(14, 4, 124, 64)
      .Set(15, 0, 1, 1);
  T(41).Set(1, 0, 127, 76).Set(2, 0, 127, 80).Set(3, 0, 127, 32).Set(4, 0, 5, 5).Eq(6).DryWet(64);
  for (int type = 42; type <= 43; ++type)
    T(type).Set(1, 0, 127, 8).Set(2, 0, 127, 111).Set(3, 0, 127, 74).Set(4, 1, 127, 104).Eq(6)
        .DryWet(64).Set(11, 3, 5, 5).Set(12, 0, 1, 0).Set(14, 4, 124, 64);
  // Distortion, overdrive and the amp simulator.
  for (int type = 44; type <= 46; ++type) {
    TypeBuilder b = T(type);
    b.Set(1, 0, 127, 40).Set(2, 8, 40, 20).Set(3, 52, 76, 68).Set(4, 34, 60, 44).Set(5, 0, 127, 96)
        .Set(7, 14, 54, 34).Set(8, 52, 76, 60).Set(9, 10, 120, 10).DryWet(127).Set(11, 0, 127, 0);
    // Adds a compressor stage at 12 to 15, which TypeText maps to CompressorText's 1 to 4. The
    // defaults show as 5 ms, 45 ms, -31 dB and 10.0.
    if (type == 45) b.Set(12, 0, 19, 4).Set(13, 0, 15, 4).Set(14, 79, 121, 96).Set(15, 0, 7, 6);
  }
  T(47).Set(1, 0, 127, 48).Set(2, 0, 3, 2).Set(3, 34, 60, 46).Set(4, 0, 127, 96).DryWet(127)
      .Set(11, 0, 127, 2);
  T(48).Set(1, 52, 76, 64).Set(2, 14, 54, 28).Set(3, 52, 76, 64).Set(4, 10, 120, 10)
      .Set(5, 52, 76, 64).Set(6, 4, 40, 8).Set(7, 28, 58, 58).Set(15, 0, 1, 0);
  T(49).Set(1, 4, 40, 8).Set(2, 52, 76, 64).Set(3, 28, 58, 58).Set(4, 52, 76, 64);
  // Wahs.
  for (int type = 50; type <= 52; ++type) {
    TypeBuilder b = T(type);
    b.Set(1, 0, 127, 70).Set(2, 0, 127, 56).Set(3, 0, 127, 45).Set(4, 10, 120, 24).Eq(6).DryWet(127);
    if (type > 50) b.Set(11, 0, 127, 30).Set(12, 52, 76, 64).Set(13, 52, 76, 64).Set(14, 0, 127, 96);
  }
  for (int type = 53; type <= 56; ++type) {
    TypeBuilder b = T(type);
    b.Set(1, 0, 127, 40).Set(2, 0, 127, 40).Set(3, 10, 120, 24).Eq(6).DryWet(127);
    if (type > 54) b.Set(11, 0, 127, 30).Set(12, 52, 76, 64).Set(13, 52, 76, 64);
    b.Set(15, 0, 127, 96).Set(16, 0, 127, 64);
  }
  for (int type = 57; type <= 58; ++type)
    T(type).Set(1, 40, 88, 64).Set(2, 0, 127, 0).Set(3, 1, 127, 74).Set(4, 1, 127, 54)
        .Set(5, 1, 127, 64).DryWet(64).Set(11, 1, 127, 1).Set(12, 0, 127, 127).Set(13, 1, 127, 127)
        .Set(14, 0, 127, 127);
  T(59).Set(1, 28, 58, 40).Set(2, 0, 127, 64).Set(3, 0, 127, 64);
  // The limits 19, 15 and 7 are the last indices of kAttack, kRelease and kRatio, so a value in
  // range finds an entry. The defaults show as 2 ms, 35 ms, -36 dB and 7.0.
  T(60).Set(1, 0, 19, 1).Set(2, 0, 15, 3).Set(3, 79, 121, 91).Set(4, 0, 7, 5).Set(5, 0, 127, 100);
  // Parameter 4 runs to 127 and is no ratio, so TypeText passes just 1 to 3 on to CompressorText.
  // The threshold default 100 shows as -27 dB.
  T(61).Set(1, 0, 19, 0).Set(2, 0, 15, 3).Set(3, 72, 109, 100).Set(4, 0, 127, 100);
  T(62).Set(11, 0, 127, 0).Set(12, 0, 127, 0);
  T(63).Set(1, 0, 4, 0).Set(2, 1, 62, 12).Set(3, 0, 127, 36).Set(4, 0, 127, 96).DryWet(127);
  // Parameter 3 is centred on 6, so the default 6 shows as 0 dB and the limits as -6 and 6.
  T(64).Set(1, 0, 127, 2).Set(2, 1, 127, 4).Set(3, 0, 12, 6).Set(4, 34, 60, 60).Set(5, 0, 5, 0)
      .Set(6, 10, 120, 10).Set(7, 0, 6, 0).Set(8, 0, 1, 0).DryWet(64).Set(15, 0, 1, 0);
  // Distortion or overdrive with a delay, and the three-stage chains.
  for (int type = 65; type <= 66; ++type)
    T(type).Set(1, 1, 7150, 2500).Set(2, 1, 7150, 3750).Set(3, 1, 7150, 2500).Set(4, 1, 127, 80)
        .Set(5, 0, 127, 40).Set(6, 0, 127, 40).Set(7, 0, 127, 96).Set(8, 52, 76, 64)
        .Set(9, 52, 76, 64).DryWet(127);
  for (int type = 67; type <= 70; ++type) {
    TypeBuilder b = T(type);
    b.Set(1, 1, 7150, 2500).Set(2, 1, 127, 80).Set(3, 0, 127, 40).Set(4, 0, 127, 40)
        .Set(5, 0, 127, 96).Set(6, 52, 76, 64).Set(7, 52, 76, 64).DryWet(127);
    // The compressor stage sits at 11 to 14 here, one lower than in type 45, so TypeText subtracts
    // 10 instead of 11.
    if (type <= 68) b.Set(11, 0, 19, 4).Set(12, 0, 15, 4).Set(13, 79, 121, 96).Set(14, 0, 7, 6);
    else b.Set(11, 0, 127, 40).Set(12, 0, 127, 40).Set(13, 10, 120, 24).Set(14, 0, 127, 64);
  }
  return t;
}

// Built during compilation. XgEffectDefaults hands out pointers into it, so it has to last for the
// whole run.
constexpr DefaultsTable kDefaults = BuildDefaults();

// ---- Value tables ----------------------------------------------------------------------------

constexpr int16_t kReverbTimeTail[23] = {50,  55,  60,  65,  70,  75,  80,  85,  90,  95,  100, 110,
                                         120, 130, 140, 150, 160, 170, 180, 190, 200, 250, 300};
// 61 entries for values 0 to 60, the highest limit among the frequency ranges. Entry 12 is 80 Hz
// and entry 49 is 5600 Hz.
constexpr int16_t kEqFrequency[61] = {
    20,   22,   25,   28,   32,   36,   40,   45,   50,   56,   63,   70,   80,   90,    100,   110,
    125,  140,  160,  180,  200,  225,  250,  280,  315,  355,  400,  450,  500,  560,   630,   700,
    800,  900,  1000, 1100, 1200, 1400, 1600, 1800, 2000, 2200, 2500, 2800, 3200, 3600,  4000,  4500,
    5000, 5600, 6300, 7000, 8000, 9000, 10000, 11000, 12000, 14000, 16000, 18000, 20000};
constexpr int16_t kModulationDelay[28] = {100, 111, 122, 133, 144, 155, 171, 186, 202, 218,
                                          233, 249, 265, 280, 296, 312, 328, 343, 359, 375,
                                          390, 406, 422, 437, 453, 469, 484, 500};
constexpr int16_t kAttack[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20, 23, 26, 30, 35, 40};
constexpr int16_t kRelease[16] = {10, 15, 25, 35, 45, 55, 65, 75, 85, 100, 115, 140, 170, 230, 340, 680};
constexpr int16_t kRatio[8] = {10, 15, 20, 30, 50, 70, 100, 200};

int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

template <size_t N>
int Entry(const int16_t (&table)[N], int index) {
  // An index outside the table gives 0 and not a read past its end, so a stray value shows as zero
  // with its unit.
  return index >= 0 && index < static_cast<int>(N) ? table[index] : 0;
}

}  // namespace

const XgParamRange* XgEffectDefaults(int type) {
  // The pointer leads to XgParamCount entries; callers test for null, which stands for an unknown
  // type.
  return type >= 0 && type < XgEffectTypeCount ? kDefaults.r[type] : nullptr;
}

int XgReverbTimeTenths(int value) {
  if (value < 0) return 0;
  // Up to 46 the steps are 0.1 s: 0 is 0.3 s and 46 is 4.9 s. The table goes on with 5.0 s at 47
  // and ends with 30.0 s at 69; above that the result is 0.
  return value <= 46 ? value + 3 : Entry(kReverbTimeTail, value - 47);
}
int XgEqFrequencyHz(int value) { return Entry(kEqFrequency, value); }
int XgDelay1Tenths(int value) { return value < 0 || value > 63 ? 0 : RoundHalfUp(1 + value * 992.0 / 63); }
// The same idea for 0 to 127 and 0.1 to 400.0 ms: 63 gives 1985, shown as 198.5 ms.
int XgDelay2Tenths(int value) { return value < 0 || value > 127 ? 0 : RoundHalfUp(1 + value * 3999.0 / 127); }
int XgRoomSizeTenths(int value) { return value < 0 || value > 44 ? 0 : RoundHalfUp(1 + value * 69.0 / 44); }
int XgDimensionTenths(int value) {
  if (value < 0 || value > 104) return 0;
  // Steps of a quarter metre up to 3.5 m, then evenly to 29.2 m, and the last three steps.
  if (value <= 12) return RoundHalfUp(5 + value * 2.5);
  if (value >= 102) return value == 102 ? 295 : value == 103 ? 299 : 302;
  // Joins its neighbours: 13 gives 39 after 35 at 12, and 101 gives exactly 292 before 295 at 102.
  return RoundHalfUp(39 + (value - 13) * (292.0 - 39) / 88);
}
int XgLfoHundredths(int value) {
  if (value < 0 || value > 127) return 0;
  if (value >= 125) return value == 125 ? 3430 : value == 126 ? 3700 : 3970;
  // Even steps of 0.042 Hz up to value 64; then the step doubles every 12 values.
  double f = 0, step = 4.2;
  for (int v = 1; v <= value; ++v) {
    // Doubles at 65, 77, 89, 101 and 113. Value 64 sums to 268.8, or 2.69 Hz; 65 adds the first
    // step of 8.4 for 277.2, or 2.77 Hz; 124 ends at 33.94 Hz, below the fixed 34.30 Hz of 125.
    if (v > 64 && (v - 65) % 12 == 0) step *= 2;
    f += step;
  }
  return RoundHalfUp(f);
}
int XgModulationDelayTenths(int value) {
  if (value < 0 || value > 127) return 0;
  // Below 100 the value is already the number of tenths: 99 is 9.9 ms, and 100 enters the table at
  // 10.0 ms.
  return value < 100 ? value : kModulationDelay[value - 100];
}

int XgBlockTypeCount(int block) {
  switch (block) {
    case 0: return XgChorusTypeCount;
    case 1: return XgReverbTypeCount;
    case 2: return XgEffectTypeCount;
    case 3:
    case 4: return XgInsertionTypeCount;
    // A track without an XG block gives block -1 and so an empty list, which makes the position
    // lookups fall back to 0.
    default: return 0;
  }
}

int XgBlockTypeAt(int block, int position) {
  if (position < 0 || position >= XgBlockTypeCount(block)) return -1;
  switch (block) {
    case 0: return XgChorusTypes[position];
    case 1: return XgReverbTypes[position];
    // The variation block offers the full table, so position and type are equal.
    case 2: return position;
    // Blocks with no list were turned away by the count test above, so 3 and 4 alone arrive here.
    default: return XgInsertionTypes[position];
  }
}

int GetXgEffectTypePosition(int16_t track, int type) {
  if (type <= 0) return 0;
  const int block = GetXgEffectBlock(track);
  const int count = XgBlockTypeCount(block);
  // Starts at 1 since position 0 is the default entry. A type the block does not offer ends as 0
  // too, so 0 does not tell the two cases apart.
  for (int p = 1; p < count; ++p)
    if (XgBlockTypeAt(block, p) == type) return p;
  return 0;
}

int GetXgEffectTypeAtPosition(int16_t track, int position) {
  if (position <= 0) return 0;
  const int type = XgBlockTypeAt(GetXgEffectBlock(track), position);
  return type < 0 ? 0 : type;
}

int IsXgParamDefault(int value, int16_t track, int parameter) {
  // GetXgEffectBlock also rejects track numbers out of range, so it has to come before Track.
  if (parameter < 0 || parameter >= XgParamCount || GetXgEffectBlock(track) < 0) return 0;
  const XgParamRange* d = XgEffectDefaults(Track(track).XgEffectType);
  return d && d[parameter].value == value ? 1 : 0;
}

void LoadXgEffectDefaults(int16_t track) {
  if (GetXgEffectBlock(track) < 0) return;
  TrackRecord& r = Track(track);
  const XgParamRange* d = XgEffectDefaults(r.XgEffectType);
  if (!d) return;
  // Parameters the new type lacks are overwritten with -1, so nothing is left over from the type
  // used before.
  for (int k = 0; k < XgParamCount; ++k) r.XgEffectValues[k] = d[k].value;
}

int GetXgEffectTypeName(int type, char* text) {
  if (!text) return 0;
  text[0] = 0;
  if (type < 0 || type >= XgEffectTypeCount) return 0;
  std::snprintf(text, XgEffectTypeNameSize, "%s", XgEffectTypeNames[type].name);
  return 1;
}

// ---- What the song window shows of a track's XG type ---------------------------------------------

void GetXgEffectTypeName(int track, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (GetXgEffectBlock(static_cast<int16_t>(track)) < 0) return;
  const int type = Track(track).XgEffectType;
  // Type 0 leaves the text empty here, while the overload by type number writes the name of row 0.
  if (type > 0 && type < XgEffectTypeCount) std::snprintf(out, static_cast<size_t>(size), "%s", XgEffectTypeNames[type].name);
}

int GetXgEffectParamName(int track, int index, char* out) {
  if (!out) return 0;
  out[0] = 0;
  if (GetXgEffectBlock(static_cast<int16_t>(track)) < 0 || index < 0 || index >= XgParamCount) return 0;
  const int type = Track(track).XgEffectType;
  const XgParamRange* d = XgEffectDefaults(type);
  if (!d || d[index].minimum < 0) return 0;
  // XgParamNameFor also gets the upper limit of the parameter before; -1 stands for no such
  // parameter, at index 0 or where the type lacks it.
  const int previousMax = index > 0 ? d[index - 1].maximum : -1;
  // The caller's buffer must hold 260 bytes, as no size is passed in.
  std::snprintf(out, 260, "%s", XgParamNameFor(type, index, d[index].minimum, d[index].maximum, previousMax));
  return out[0] ? 1 : 0;
}

// ---- The display of values ---------------------------------------------------------------------

namespace {

// The compressor's parameters 1 to 4 (attack, release, threshold, ratio).
void CompressorText(int number, int value, char* text, int size) {
  // Other numbers leave the text alone, so the fifth parameter of type 60 keeps the plain number
  // written by FormatXgParamValue.
  switch (number) {
    case 1: std::snprintf(text, size, "%d ms", Entry(kAttack, value)); break;
    case 2: std::snprintf(text, size, "%d ms", Entry(kRelease, value)); break;
    case 3: std::snprintf(text, size, "%d dB", value - 127); break;
    case 4: std::snprintf(text, size, "%0.1f", Entry(kRatio, value) / 10.0); break;
    default: break;
  }
}

void WordText(const char* const* words, int count, int value, char* text, int size) {
  // A value without a word keeps the number already in the text.
  if (value >= 0 && value < count) std::snprintf(text, size, "%s", words[value]);
}

void LfoText(int value, char* text, int size) { std::snprintf(text, size, "%0.2f Hz", XgLfoHundredths(value) / 100.0); }
void ModDelayText(int value, char* text, int size) {
  std::snprintf(text, size, "%0.1f ms", XgModulationDelayTenths(value) / 10.0);
}
void TenthsMs(int tenths, char* text, int size) { std::snprintf(text, size, "%0.1f ms", tenths / 10.0); }
void Centred(int value, char* text, int size) { std::snprintf(text, size, "%d", value - 64); }

bool In(int v, int low, int high) { return v >= low && v <= high; }

// The range rules; false when none matches the pair.
bool RangeText(int value, int minimum, int maximum, int parameter, char* text, int size) {
  auto is = [&](int low, int high) { return minimum == low && maximum == high; };
  // True without writing ends the search and keeps the number. Without this line TypeText would
  // centre parameter 10 (index 9) of types 57 and 58, and the diffusion of the reverbs.
  if ((is(1, 127) && parameter == 9) || is(0, 10)) return true;  // stays "%d"
  if (is(1, 10) || is(10, 120)) {
    std::snprintf(text, size, "%0.1f", value / 10.0);
    return true;
  }
  if (is(0, 69)) {
    std::snprintf(text, size, "%0.1f s", XgReverbTimeTenths(value) / 10.0);
    return true;
  }
  if (is(0, 44)) {
    std::snprintf(text, size, "%0.1f m", XgRoomSizeTenths(value) / 10.0);
    return true;
  }
  if (is(0, 37) || is(0, 73) || is(0, 104)) {
    std::snprintf(text, size, "%0.1f m", XgDimensionTenths(value) / 10.0);
    return true;
  }
  if (is(0, 52) || is(34, 60) || is(8, 40) || is(4, 40) || is(14, 54) || is(28, 58)) {
    // Values index the same frequency table whatever the limits are: 12 shows as 80 Hz and 49 as
    // 5.6 kHz.
    const int f = XgEqFrequencyHz(value);
    if (f >= 1000) std::snprintf(text, size, "%0.1f kHz", f / 1000.0);
    else std::snprintf(text, size, "%d Hz", f);
    return true;
  }
  if (is(52, 76)) {
    // The limits 52 and 76 show as -12 dB and 12 dB.
    std::snprintf(text, size, "%d dB", value - 64);
    return true;
  }
  if (is(4, 124)) {
    // Three degrees a step around 64, so the limits 4 and 124 give -180 and 180.
    std::snprintf(text, size, "%d deg", 3 * (value - 64));
    return true;
  }
  if (is(14, 114)) {
    Centred(value, text, size);
    return true;
  }
  return false;
}

// Here n counts parameters from 1, while RangeText takes an index from 0. Where no case applies
// the plain number stays.
void TypeText(int value, int type, int n, char* text, int size) {
  static const char* const kEr[] = {"S-H", "L-H", "Random", "Reverse", "Pitch", "Spr"};
  static const char* const kGate[] = {"TypeA", "TypeB"};
  static const char* const kPan[] = {"L<->R", "L->R", "L<-R", "LTurn", "RTurn", "L/R"};
  static const char* const kAmp[] = {"Off", "Stack", "Combo", "Tube"};
  static const char* const kMonoStereo[] = {"Mono", "Stereo"};
  static const char* const kVowel[] = {"'A'", "'I'", "'U'", "'E'", "'O'"};
  static const char* const kLoFiFilter[] = {"Thru", "PowerBass", "Radio", "Telephone", "Clean"};
  static const char* const kOffOn[] = {"Off", "On"};
  if (In(type, 0, 12)) {
    // With the ranges of the defaults table, 3, 9, 11, 12, 13 and 15 arrive here, as range rules
    // took the others. 13 and 15 are therefore the ones shown around 64: 50 reads -14.
    if (n == 3 || n == 11) TenthsMs(XgDelay1Tenths(value), text, size);
    else if (n != 9 && n != 12) Centred(value, text, size);
    return;
  }
  switch (type) {
    case 13: case 14:
      if (In(n, 1, 4)) TenthsMs(value, text, size);
      else if (n == 5) Centred(value, text, size);
      return;
    case 15:
      if (n == 1 || n == 3 || n == 6 || n == 7) TenthsMs(value, text, size);
      else if (n == 2 || n == 4) Centred(value, text, size);
      return;
    case 16:
      if (n == 1 || n == 2) TenthsMs(value, text, size);
      else if (n == 3) Centred(value, text, size);
      return;
    case 17: case 18: case 19: case 20:
      if (n == 1) {
        if (type <= 18) WordText(kEr, 6, value, text, size);
        else WordText(kGate, 2, value, text, size);
      } else if (n == 4) {
        TenthsMs(XgDelay1Tenths(value), text, size);
      }
      return;
    case 21: case 22: case 23:
      if (n == 1) TenthsMs(XgDelay2Tenths(value), text, size);
      else if (n == 2) Centred(value, text, size);
      return;
    case 37:
      if (n == 1) ModDelayText(value, text, size);
      else if (n == 2) std::snprintf(text, size, "%s", value == 0 ? "Normal" : "Reverse");
      return;
    case 38: case 50: case 51: case 52:
      if (n == 1) LfoText(value, text, size);
      return;
    case 39:
      if (n == 1) LfoText(value, text, size);
      else if (n == 4) Centred(value, text, size);
      else if (n == 12) std::snprintf(text, size, "%d deg", 3 * value);
      return;
    case 40:
      if (n == 1) LfoText(value, text, size);
      else if (n == 15) std::snprintf(text, size, "%s", value == 0 ? "Mono" : "Stereo");
      return;
    case 41:
      if (n == 1) LfoText(value, text, size);
      else if (n == 4) WordText(kPan, 6, value, text, size);
      return;
    case 45:
      if (In(n, 12, 15)) CompressorText(n - 11, value, text, size);
      return;
    case 47:
      if (n == 2) WordText(kAmp, 4, value, text, size);
      return;
    case 48:
      if (n == 15) WordText(kMonoStereo, 2, value, text, size);
      return;
    case 57: case 58:
      // The else branch catches what no range rule took: parameter 1 with limits 40 and 88 shows
      // as -24 to 24, and the remaining ones that run up to 127 are shown around 64 as well.
      if (n == 2) TenthsMs(XgDelay2Tenths(value), text, size);
      else Centred(value, text, size);
      return;
    case 60:
      CompressorText(n, value, text, size);
      return;
    case 61:
      if (In(n, 1, 3)) CompressorText(n, value, text, size);
      return;
    case 63:
      if (n == 1) WordText(kVowel, 5, value, text, size);
      return;
    case 64:
      if (n == 3) std::snprintf(text, size, "%d dB", value - 6);
      else if (n == 5) {
        // Value 5, the upper limit, has no word in kLoFiFilter and shows as Low.
        if (value >= 0 && value <= 4) WordText(kLoFiFilter, 5, value, text, size);
        else std::snprintf(text, size, "%s", "Low");
      } else if (n == 8) WordText(kOffOn, 2, value, text, size);
      else if (n == 15) WordText(kMonoStereo, 2, value, text, size);
      return;
    case 65: case 66:
      if (In(n, 1, 3)) TenthsMs(value, text, size);
      else if (n == 4) Centred(value, text, size);
      return;
    case 67: case 68: case 69: case 70:
      if (n == 1) TenthsMs(value, text, size);
      else if (n == 2) Centred(value, text, size);
      else if (type <= 68 && In(n, 11, 14)) CompressorText(n - 10, value, text, size);
      return;
    default:
      break;
  }
  // The chorus family and phasers (24-36, 42, 43): LFO frequency and modulation delay.
  if (In(type, 24, 36) || type == 42 || type == 43) {
    // Type 36 gets no LFO text for parameter 1: its range of 14 to 114 was already taken by
    // RangeText, which shows it around 64.
    if (n == 1) LfoText(value, text, size);
    else if (n == 3) ModDelayText(value, text, size);
  }
}

}  // namespace

void FormatXgParamValue(int value, int type, char* text, int size, int minimum, int maximum,
                        int parameter) {
  if (!text || size <= 0) return;
  // Written first, because the rules below replace this number or leave it standing.
  std::snprintf(text, size, "%d", value);
  // A parameter the type lacks has the limits -1 and -1 and stops here.
  if (parameter < 0 || parameter >= XgParamCount || minimum == maximum) return;
  if (RangeText(value, minimum, maximum, parameter, text, size)) return;
  TypeText(value, type, parameter + 1, text, size);
}
