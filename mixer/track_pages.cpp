// The values of the track-settings and equaliser pages: which stored value a fader position
// writes, the equaliser's band names and gain texts, and the change of its band count.
#include "mixer/track_pages.h"

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "samples/effect_chain.h"
#include "song/song_model.h"
#include "song/undo_history.h"

// The track both one-track pages show and edit, or -1 for none. It can outlive its track, so each
// use tests it first.
int16_t PageTrack = -1;

// The order is the row order of the page and matches the indexes SetTrackSettingsValue writes.
const char* const EnvelopeRowNames[4] = {"Attack", "Decay", "Sustain", "Release"};

namespace {

bool UsedPageTrack(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

int ClampValue(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Bands run from the highest to the lowest in all four tables. Gains are stored in the same order,
// which lets ChangeEqBandCount merge neighbours by index.
const char* const kBands2[2] = {"Treble", "Bass"};
const char* const kBands4[4] = {"7 kHz +", "1 - 7 kHz", "500 - 1000 Hz", "0 - 500 Hz"};
const char* const kBands8[8] = {"15 kHz +",     "7 - 15 kHz",   "3 - 7 kHz",    "1 - 3 kHz",
                                "750 - 1000 Hz", "500 - 750 Hz", "250 - 500 Hz", "0 - 250 Hz"};
const char* const kBands16[16] = {"20 kHz +",      "15 - 20 kHz",  "10 - 15 kHz",  "7 - 10 kHz",
                                  "5 - 7 kHz",     "3 - 5 kHz",    "2 - 3 kHz",    "1 - 2 kHz",
                                  "875 - 1000 Hz", "750 - 875 Hz", "675 - 750 Hz", "500 - 675 Hz",
                                  "375 - 500 Hz",  "250 - 375 Hz", "100 - 250 Hz", "0 - 100 Hz"};

}  // namespace

// ---- Track settings ----------------------------------------------------------------------------

void SetTrackSettingsValue(int index, int position) {
  if (!UsedPageTrack(PageTrack)) return;
  TrackRecord& r = Track(PageTrack);
  const int p = ClampValue(position, 0, 127);
  // An XG effect ends here even when the parameter has no range, so its rows never fall through to
  // the envelope fields.
  if (GetXgEffectBlock(PageTrack) >= 0 && index >= 0 && index < 16) {
    const XgParamRange* d = XgEffectDefaults(r.XgEffectType);
    if (d && d[index].minimum >= 0)
      r.XgEffectValues[index] = static_cast<int16_t>(XgParameterFromPosition(d[index].minimum, d[index].maximum, p));
    return;
  }
  // The attack belongs to sample tracks; on another note track index 0 fails this first test,
  // matches no later one and changes nothing. The clamp to 0..127 makes the narrowing to a byte
  // lossless.
  if (IsNoteTrack(PageTrack)) {
    const uint8_t v = static_cast<uint8_t>(p);
    if (index == 0 && IsSampleTrack(PageTrack)) r.Attack = v;
    else if (index == 1) r.Decay = v;
    else if (index == 2) r.Sustain = v;
    else if (index == 3) r.Release = v;
  }
}

int XgParameterFromPosition(int minimum, int maximum, int position) {
  const int p = ClampValue(position, 0, 127);
  // Position 0 gives the minimum and 127 the maximum. For the range 14 to 114, position 64 gives
  // 50.39 + 0.49, cut to 50, and so 64. Adding 0.49 rounds an exact half down.
  return minimum + static_cast<int>(static_cast<double>(maximum - minimum) * p / 127.0 + 0.49);
}

// ---- Equaliser ---------------------------------------------------------------------------------

int EqBandsOfIndex(int bandIndex) {
  // Any other index, negative ones included, means 16 bands. Each result divides 16 evenly, which
  // the regrouping in ChangeEqBandCount depends on.
  return bandIndex == 0 ? 2 : bandIndex == 1 ? 4 : bandIndex == 2 ? 8 : 16;
}

void GetEqBandName(int track, int band, char* out) {
  // The caller's buffer must hold 16 bytes; the longest names have 13 characters. An unused track
  // or a band out of range leaves it empty.
  out[0] = 0;
  if (!UsedPageTrack(track)) return;
  const int bands = EqBandsOfIndex(Track(track).TrackParameter);
  if (band < 0 || band >= bands) return;
  const char* const* names = bands == 2 ? kBands2 : bands == 4 ? kBands4 : bands == 8 ? kBands8 : kBands16;
  std::snprintf(out, 16, "%s", names[band]);
}

// Turns a stored gain into the factor shown: -64 reads 0.50, and 127 reads 2.00. The two sides use
// different formulas because the negative side has 128 steps down to silence and the positive side
// 127 steps up to double.
void FormatEqGain(int gain, char* out, int size) {
  if (gain == 0)
    std::snprintf(out, size, "%s", "");
  else if (gain <= -128)
    std::snprintf(out, size, "%s", "0");
  else if (gain < 0)
    std::snprintf(out, size, "%0.2f", (gain + 128) / 128.0);
  else
    std::snprintf(out, size, "%0.2f", 1 + (gain + 1) / 128.0);
}

int EqGainFromDrag(int x, int knobWidth) {
  // The page hands in x from K / 2 + 90 to K / 2 + 217, which gives -127 to 127 in steps of 2.
  // These values are odd, so a drag goes from -1 straight to 1, and a gain of exactly 0 comes from
  // the reset box.
  const int g = ClampValue(2 * (x - knobWidth / 2) - 307, -128, 127);
  // The fader's lowest place computes to -127; moving it to -128 makes the bottom full silence.
  return g == -127 ? -128 : g;
}

void SetEqBandGain(int track, int band, int gain) {
  if (!UsedPageTrack(track) || band < 0 || band >= EqBandsOfIndex(Track(track).TrackParameter)) return;
  int g = ClampValue(gain, -128, 127);
  // The same snap as in EqGainFromDrag, repeated so that the stored gain is never -127 whichever
  // caller set it.
  if (g == -127) g = -128;
  Track(track).XgEffectValues[band] = static_cast<int16_t>(g);
}

// Regroups the gains through 16 equal slots: each old band is spread over its slots, then each new
// band takes the average of the slots it covers. Gains 40, 0, 0, -40 on 4 bands become 20 and -20
// on 2 bands. Going back to 4 gives 20, 20, -20, -20, so reducing the count loses detail.
void ChangeEqBandCount(int track, int bandIndex) {
  if (!UsedPageTrack(track)) return;
  TrackRecord& r = Track(track);
  const int oldBands = EqBandsOfIndex(r.TrackParameter);
  const int newBands = EqBandsOfIndex(bandIndex);
  const int16_t t16 = static_cast<int16_t>(track);
  // Taken before the lock and before any write, so undo brings back the old gains together with
  // the old band count.
  BeginUndoableChange(t16, 139);
  ModelLocks.lockMixer(t16);
  ResetTrackEffectStates(t16);
  int sub[16];
  // All slots must be read before the array is cleared on the next line, as both use the same
  // storage. With 4 old bands, slots 0 to 3 take band 0, slots 4 to 7 band 1, and so on.
  for (int k = 0; k < 16; ++k) sub[k] = r.XgEffectValues[k / (16 / oldBands)];
  // Clears all 16 entries, so those past the new band count hold no leftover gains.
  for (int k = 0; k < 16; ++k) r.XgEffectValues[k] = 0;
  r.TrackParameter = static_cast<int16_t>(bandIndex);
  const int width = 16 / newBands;
  for (int b = 0; b < newBands; ++b) {
    int sum = 0;
    for (int k = b * width; k < (b + 1) * width; ++k) sum += sub[k];
    // Whole-number division drops the fraction toward zero, so averaging 1 and 0 gives 0.
    r.XgEffectValues[b] = static_cast<int16_t>(sum / width);
  }
  ModelLocks.unlockMixer(t16);
  // Called after the unlock; as on the release of a page drag, this commits the undo step.
  SelectTrack(t16);
}

// ---- XG parameter names --------------------------------------------------------------------------

namespace {

// Many parameters can be told by their value range alone, whatever the type. A null result passes
// the question on to NameByType, while an empty text is a final answer.
const char* NameByRange(int type, int index, int min, int max, int previousMax) {
  struct Range {
    int min, max;
    const char* name;
  };
  if (min == 1 && max == 127 && index == 9) return "Dry/Wet";
  // The same range serves filters and equalisers, so the type and index decide: in types 50 to 56
  // the first five parameters are a resonance.
  if (min == 10 && max == 120) return type >= 50 && type <= 56 && index <= 4 ? "Resonance" : "EQ Mid Width";
  if (min == 0 && max == 10) return index < 6 ? "Diffusion" : "Liveness";
  // All gains share the range 52 to 76, so the parameter just before tells them apart. Its maximum
  // of 40, 54 or 58 belongs to the low, mid or high frequency in the table below. Types from 65 up
  // are left out because NameByType lists their gains by index.
  if (min == 52 && max == 76 && type < 65) {
    // In type 48 the gains sit at indexes 0, 2 and 4, and the index names them without looking at
    // the previous parameter.
    if (type == 48) return index == 0 ? "EQ Low Gain" : index == 2 ? "EQ Mid Gain" : index == 4 ? "EQ High Gain" : "";
    return previousMax == 40 ? "EQ Low Gain" : previousMax == 54 ? "EQ Mid Gain" : previousMax == 58 ? "EQ High Gain"
                                                                                                     : "EQ Gain";
  }
  // Types 57 and 58 use this range for their two fine tunings, which NameByType names separately.
  if (min == 14 && max == 114 && type != 57 && type != 58) return "Detune";
  // Both limits must match exactly. No pair occurs twice, so the order of the entries does not
  // matter.
  static const Range kRanges[] = {
      {1, 10, "High Damp"},         {0, 69, "Reverb Time"},       {0, 44, "Room Size"},
      {0, 52, "HPF Cutoff"},        {34, 60, "LPF Cutoff"},       {0, 37, "Width"},
      {0, 73, "Height"},            {0, 104, "Depth"},            {8, 40, "EQ Low Frequency"},
      {4, 40, "EQ Low Frequency"},  {14, 54, "EQ Mid Frequency"}, {28, 58, "EQ High Frequency"},
      {4, 124, "LFO Phase Difference"},
  };
  for (const Range& r : kRanges)
    if (r.min == min && r.max == max) return r.name;
  return nullptr;
}

// Names listed from index 0 on.
const char* FromList(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "";
}

// Names at given indexes.
struct IndexName {
  int index;
  const char* name;
};
// For types whose named parameters have gaps between them; an index that is not in the table gets
// the same answer as one past the end of a FromList table.
template <size_t N>
const char* FromIndexes(const IndexName (&names)[N], int index) {
  for (const IndexName& n : names)
    if (n.index == index) return n.name;
  return "";
}

// Names what the range could not settle. Parameters already caught by NameByRange are missing from
// these tables, so an empty answer here is normal when a table is read on its own.
const char* NameByType(int type, int index) {
  // These types share one layout, but in 42 and 43 the phase shift offset takes index 2 and pushes
  // the feedback level to 3. Stage and diffusion exist in those two alone.
  if ((type >= 24 && type <= 36) || type == 42 || type == 43) {
    const bool phaser = type >= 42;
    switch (index) {
      case 0: return "LFO Frequency";
      case 1: return "LFO Depth";
      case 2: return phaser ? "Phase Shift Offset" : "Feedback Level";
      case 3: return phaser ? "Feedback Level" : "Delay Offset";
      case 10: return phaser ? "Stage" : "";
      case 11: return phaser ? "Diffusion" : "";
      case 14: return "Input Mode";
      default: return "";
    }
  }
  // Takes every type below 13, so the switch starts at 13.
  if (type < 13) {
    static const IndexName n[] = {{2, "Initial Delay"}, {8, "Wall Vary"}, {10, "Reverb Delay"},
                                  {11, "Density"}, {12, "ER Rev Balance"}, {14, "Feedback Level"}};
    return FromIndexes(n, index);
  }
  switch (type) {
    case 13: {
      static const char* const n[] = {"Left Delay", "Right Delay", "Centre Delay", "Feedback Delay",
                                      "Feedback Level", "Centre Level"};
      return FromList(n, 6, index);
    }
    case 14: {
      static const char* const n[] = {"Left Delay", "Right Delay", "Feedback Delay 1", "Feedback Delay 2",
                                      "Feedback Level"};
      return FromList(n, 5, index);
    }
    case 15: {
      static const IndexName n[] = {{0, "Left Delay 1"}, {1, "Left Feedback Level"}, {2, "Right Delay 1"},
                                    {3, "Right Feedback Level"}, {5, "Left Delay 2"}, {6, "Right Delay 2"},
                                    {7, "Delay 2 Level"}};
      return FromIndexes(n, index);
    }
    case 16: {
      static const char* const n[] = {"L to R Delay", "R to L Delay", "Feedback Level", "Input Select"};
      return FromList(n, 4, index);
    }
    case 17: case 18: case 19: case 20: {
      static const IndexName n[] = {{0, "Type"}, {3, "Initial Delay"}, {4, "Feedback Level"}, {11, "Density"}};
      return FromIndexes(n, index);
    }
    case 21: case 22: case 23: {
      static const char* const n[] = {"Delay Time", "Feedback Level"};
      return FromList(n, 2, index);
    }
    case 37: {
      static const char* const n[] = {"Delay Time", "Output Phase"};
      return FromList(n, 2, index);
    }
    case 38: {
      static const char* const n[] = {"LFO Frequency", "LFO Depth"};
      return FromList(n, 2, index);
    }
    case 39: {
      static const IndexName n[] = {{0, "Rotor Speed"}, {1, "Drive Low"}, {2, "Drive High"}, {3, "Low/High"},
                                    {10, "Crossover Frequency"}, {11, "Mic L-R Angle"}};
      return FromIndexes(n, index);
    }
    case 40: {
      static const IndexName n[] = {{0, "LFO Frequency"}, {1, "AM Depth"}, {2, "PM Depth"}, {14, "Input Mode"}};
      return FromIndexes(n, index);
    }
    case 41: {
      static const char* const n[] = {"LFO Frequency", "L/R Depth", "F/R Depth", "Pan Direction"};
      return FromList(n, 4, index);
    }
    case 44: case 45: case 46: {
      static const IndexName n[] = {{0, "Drive"}, {4, "Output Level"}, {10, "Edge(Clip Curve)"}};
      static const IndexName compressor[] = {{11, "Attack"}, {12, "Release"}, {13, "Threshold"}, {14, "Ratio"}};
      const char* name = FromIndexes(n, index);
      // The shared table is asked first; type 45 alone then looks in the compressor table, whose
      // indexes 11 to 14 do not overlap it.
      return name[0] || type != 45 ? name : FromIndexes(compressor, index);
    }
    case 47: {
      static const IndexName n[] = {{0, "Drive"}, {1, "Amp Type"}, {3, "Output Level"}, {10, "Edge(Clip Curve)"}};
      return FromIndexes(n, index);
    }
    // The gains and frequencies of this type are settled by range before this point.
    case 48: return index == 14 ? "Input Mode" : "";
    case 50: case 51: case 52: {
      static const IndexName n[] = {{0, "LFO Frequency"}, {1, "LFO Depth"}, {2, "Cutoff Freq Offset"}, {10, "Drive"}};
      return FromIndexes(n, index);
    }
    case 53: case 54: case 55: case 56: {
      static const IndexName n[] = {{0, "Sensitive"}, {1, "Cutoff Freq Offset"}, {10, "Drive"},
                                    {14, "Output Level"}, {15, "Release"}};
      return FromIndexes(n, index);
    }
    case 57: case 58: {
      static const IndexName n[] = {{0, "Pitch"}, {1, "Initial Delay"}, {2, "Fine 1"}, {3, "Fine 2"},
                                    {4, "Feedback Level"}, {10, "Pan 1"}, {11, "Output Level 1"},
                                    {12, "Pan 2"}, {13, "Output Level 2"}};
      return FromIndexes(n, index);
    }
    case 59: {
      static const IndexName n[] = {{1, "Drive"}, {2, "Mix Level"}};
      return FromIndexes(n, index);
    }
    case 60: {
      static const char* const n[] = {"Attack", "Release", "Threshold", "Ratio", "Output Level"};
      return FromList(n, 5, index);
    }
    case 61: {
      static const char* const n[] = {"Attack", "Release", "Threshold", "Output Level"};
      return FromList(n, 4, index);
    }
    case 62: {
      static const IndexName n[] = {{10, "Low Adjust"}, {11, "High Adjust"}};
      return FromIndexes(n, index);
    }
    case 63: {
      static const char* const n[] = {"Vowel", "Move Speed", "Drive", "Output Level"};
      return FromList(n, 4, index);
    }
    case 64: {
      static const char* const n[] = {"Sampling freq control", "Word Length", "Input Gain", "LPF Cutoff",
                                      "Filter Type", "LPF Resonance", "Bit Assign", "Emphasis"};
      // Index 14 lies outside the run of eight names, so it is tested before the list.
      return index == 14 ? "Input Mode" : FromList(n, 8, index);
    }
    case 65: case 66: {
      static const char* const n[] = {"Left Delay Time", "Right Delay Time", "Delay Feedback Time",
                                      "Delay Feedback Level", "Delay Mix", "Distortion Drive",
                                      "Dist Output Level", "Dist EQ Low Gain", "Dist EQ High Gain"};
      return FromList(n, 9, index);
    }
    case 67: case 68: case 69: case 70: {
      static const char* const n[] = {"Delay Time", "Delay Feedback Level", "Delay Mix", "Distortion Drive",
                                      "Dist Output Level", "Dist EQ Low Gain", "Dist EQ High Gain"};
      static const char* const compressor[] = {"Compressor Attack", "Comp Release", "Comp Threshold", "Comp Ratio"};
      static const char* const wah[] = {"Wah Sensitivity", "Wah Cutoff Freq Offset", "Wah Resonance", "Wah Release"};
      // Indexes 10 to 13 name a compressor in types 67 and 68 and a wah in 69 and 70. The test
      // keeps index - 10 within the four entries of either table.
      if (index >= 10 && index <= 13) return (type <= 68 ? compressor : wah)[index - 10];
      return FromList(n, 7, index);
    }
    default: return "";
  }
}

}  // namespace

// The range decides first and the type second. Range 0 to 69 is "Reverb Time" in every type, while
// 14 to 114 in type 57 at index 2 passes through to "Fine 1".
const char* XgParamNameFor(int type, int index, int minimum, int maximum, int previousMax) {
  // Equal limits leave nothing to set, and the page gives such a parameter no fader either.
  if (minimum == maximum) return "";
  const char* byRange = NameByRange(type, index, minimum, maximum, previousMax);
  return byRange ? byRange : NameByType(type, index);
}
