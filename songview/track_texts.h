// The texts the track list, the header strip and the Sequence column show for a track. The one
// formatter of track values, TrackValueText, is declared with the song window's lists
// (songview/track_lists.h).
#pragma once

#include <cstddef>
#include <cstdint>

// A note-length code: 0 "Off"; note tracks 1..7 "1/8" .. "1/128"; other tracks a bar fraction.
// withMark puts "*" in front unless the track's quantise strength is 127.
void NoteLengthText(int track, int code, char* out, int withMark);
// A length as a fraction of a bar: 1/128 bar steps, or 1/96 with the triplet timing.
void BarFractionText(int track, char* out, int ticks);
// Keeps an effect track's repeat count valid (under the Mixer, marking the song changed); true
// when it changed. The texts only read the count: the painter of the timing cell keeps it valid.
bool ClampTrackRepeat(int track);
// The clamp for an effect track whose timing cell shows a delay or offset; true when it changed.
bool KeepTrackRepeatValid(int track);
// The pitch change in tenths of a semitone that playing a track at the song tempo causes.
int TempoPitchTenths(int track);
// The content length text of the Sequence column's button: "None", "1 bar", "%d bars".
void ContentLengthText(int bars, char* out, size_t size);
// The tempo the tempo cell shows while its spin button steps it; 0 none.
extern uint16_t PendingTempo;
// The label of the timing column's and the mix column's header buttons.
const char* TimingColumnLabel(int mode);
const char* MixColumnLabel(int mode);
