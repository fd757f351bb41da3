// The values of the track-settings and equaliser pages: which stored value a fader position
// writes, the equaliser's band names and gain texts, and the change of its band count.
#include "mixer/track_pages.h"

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "samples/effect_chain.h"
#include "song/song_model.h"
#include "song/undo_history.h"

int16_t PageTrack = -1;

const char* const EnvelopeRowNames[4] = {"Attack", "Decay", "Sustain", "Release"};

namespace {

bool UsedPageTrack(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

int ClampValue(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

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
  return minimum + static_cast<int>(static_cast<double>(maximum - minimum) * p / 127.0 + 0.49);
}

// ---- Equaliser ---------------------------------------------------------------------------------

int EqBandsOfIndex(int bandIndex) {
  return bandIndex == 0 ? 2 : bandIndex == 1 ? 4 : bandIndex == 2 ? 8 : 16;
}

void GetEqBandName(int track, int band, char* out) {
  out[0] = 0;
  if (!UsedPageTrack(track)) return;
  const int bands = EqBandsOfIndex(Track(track).TrackParameter);
  if (band < 0 || band >= bands) return;
  const char* const* names = bands == 2 ? kBands2 : bands == 4 ? kBands4 : bands == 8 ? kBands8 : kBands16;
  std::snprintf(out, 16, "%s", names[band]);
}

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
  const int g = ClampValue(2 * (x - knobWidth / 2) - 307, -128, 127);
  return g == -127 ? -128 : g;
}

void SetEqBandGain(int track, int band, int gain) {
  if (!UsedPageTrack(track) || band < 0 || band >= EqBandsOfIndex(Track(track).TrackParameter)) return;
  int g = ClampValue(gain, -128, 127);
  if (g == -127) g = -128;
  Track(track).XgEffectValues[band] = static_cast<int16_t>(g);
}

void ChangeEqBandCount(int track, int bandIndex) {
  if (!UsedPageTrack(track)) return;
  TrackRecord& r = Track(track);
  const int oldBands = EqBandsOfIndex(r.TrackParameter);
  const int newBands = EqBandsOfIndex(bandIndex);
  const int16_t t16 = static_cast<int16_t>(track);
  BeginUndoableChange(t16, 139);
  ModelLocks.lockMixer(t16);
  ResetTrackEffectStates(t16);
  int sub[16];
  for (int k = 0; k < 16; ++k) sub[k] = r.XgEffectValues[k / (16 / oldBands)];
  for (int k = 0; k < 16; ++k) r.XgEffectValues[k] = 0;
  r.TrackParameter = static_cast<int16_t>(bandIndex);
  const int width = 16 / newBands;
  for (int b = 0; b < newBands; ++b) {
    int sum = 0;
    for (int k = b * width; k < (b + 1) * width; ++k) sum += sub[k];
    r.XgEffectValues[b] = static_cast<int16_t>(sum / width);
  }
  ModelLocks.unlockMixer(t16);
  SelectTrack(t16);
}
