// The values of the one-track mixer pages: the track-settings page (slot 4: a sample track's
// envelope), the equaliser page (slot 6: 2, 4, 8 or 16 band gains) and how a fader position
// becomes the stored value. The windows draw and drag them; this holds what they mean.
#pragma once

#include <cstdint>

extern int16_t PageTrack;  // the track the pages show, -1 none

// ---- Track settings ----------------------------------------------------------------------------
// The envelope rows of a sample track: "Attack", "Decay", "Sustain", "Release", 0..127.
extern const char* const EnvelopeRowNames[4];
// Writes a fader position 0..127 (clamped) into the page track: for a track that takes notes
// row 0 attack (sample tracks only), 1 decay, 2 sustain, 3 release.
void SetTrackSettingsValue(int index, int position);
// The XG parameter a position gives over a range: minimum + trunc((max - min) x position / 127
// + 0.49).
int XgParameterFromPosition(int minimum, int maximum, int position);

// The name of an XG parameter row of a type (its list position) and index, chosen by the row's
// range first (the previous row's maximum tells the equaliser gains apart), then by the type and
// index; a row whose minimum equals its maximum, and any row no rule names, has an empty name.
const char* XgParamNameFor(int type, int index, int minimum, int maximum, int previousMax);

// ---- Equaliser ---------------------------------------------------------------------------------
// The bands of a band index: 0 two, 1 four, 2 eight, anything else sixteen.
int EqBandsOfIndex(int bandIndex);
// A band's name ("Treble", "Bass"; "7 kHz +" ...); out holds 16 bytes.
void GetEqBandName(int track, int band, char* out);
// The value box of a gain: blank for 0, "0" for -128, else the factor "%0.2f".
void FormatEqGain(int gain, char* out, int size);
// The gain a drag to client x gives with fader knob width K: 2(x - K/2) - 307 in -128..127,
// -127 stored as -128.
int EqGainFromDrag(int x, int knobWidth);
// Writes a band's gain (clamped, -127 becoming -128).
void SetEqBandGain(int track, int band, int gain);
// Switches the band count: the old gains spread over 16 sub-bands, each new band their average;
// one undo step.
void ChangeEqBandCount(int track, int bandIndex);
