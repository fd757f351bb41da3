// Effect tracks and their curves.
#pragma once

// Allocates the curve caches for the song's track count (called whenever the table is resized).
void AllocateEffectCurveCache();
void FreeEffectCurveCache();
// Marks every port-and-channel curve, and every track's float curve, stale.
void MarkEffectCurvesDirty();
void MarkTrackCurvesDirty();
// Forgets the effect values cached for an edit of a track from one value (or bar) to another.
void InvalidateEffectCache(int16_t track, int oldValue, int newValue);

// Resets the effect states of every track.
void ResetAllTrackEffectStates();

// ---- Song file neighbours -------------------------------------------------------------------
#include <cstdint>

// The built-in effect kinds: the name an effect track carries and its effect code.
struct EffectKind {
  char name[20];
  int32_t code;
};
constexpr int EffectKindCount = 20;
extern const EffectKind EffectKindTable[EffectKindCount];
