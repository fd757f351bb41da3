// Effect tracks and their curves: the 20 built-in effect kinds, what an effect track's grid cells
// and step entries mean, and the evaluation of an effect track for one bar into 384 values, one
// per tick, that the effect kernels, the plug-in effects and the MIDI output follow.
#pragma once

#include <atomic>
#include <cstdint>

// The built-in effect kinds: the name an effect track carries and its effect code.
struct EffectKind {
  char name[20];
  int32_t code;
};
constexpr int EffectKindCount = 20;
extern const EffectKind EffectKindTable[EffectKindCount];

// Effect codes (the track record's effect-code byte).
enum : int {
  EffectFilter = 2,
  EffectReverse = 4,
  EffectDistortion = 5,
  EffectVolume = 7,
  EffectModulator = 8,
  EffectStereo = 10,
  EffectToneControl = 11,
  EffectFlanger = 13,
  EffectCompressor = 14,
  EffectEqualiser = 15,
  EffectHarmoniser = 19,
  EffectReverb = 20,
  EffectEcho = 21,
  EffectXgReverb = 91,
  EffectXgChorus = 93,
  EffectXgVariation = 94,
  EffectAutomation = 98,
  EffectPlugin = 99,
  EffectNoteSettings = 121,
  EffectExpander = 122,
  EffectDelay = 125,
  EffectCutoffGate = 126,
  EffectPitchShift = 127,
  EffectNone = 255,
};

// Track kinds read here.
enum : uint8_t {
  TrackKindEffect = 3,
  TrackKindSection = 4,
  TrackKindCutoff = 6,
};

// Grid cells of an effect track: 0 the previous value goes on, 127 the effect stops from this
// bar on, 129..256 a value 0..127 (cell - 129). 128 is never stored.
constexpr int EffectCellStop = 127;
constexpr int EffectCellValueBase = 129;

// One bar of an effect curve: 384 values, one per tick; -1 where the effect is off.
constexpr int EffectCurveTicks = 384;
constexpr float EffectCurveNone = -1.0f;

// Step entries of an effect pattern hold 0..127, or these.
constexpr int PatternValueHold = -1;
constexpr int PatternValueOff = -2;

// The curve caches, allocated for the song's track count.
//  - float cache: one bar of 384 floats per track for the bar the track mixing is at (Bar), each
//    with its own stale flag (kept inside, safe for the mixing threads);
//  - 16-bit cache: 384 values per track for the MIDI output, with one stale flag per MIDI port
//    and channel (16 x 16).
struct EffectCurveCacheState {
  float* Curves;            // TrackCount x 384
  int16_t* Curves16;        // TrackCount x 384
  int32_t Tracks;           // tracks the caches hold
  std::atomic<int32_t> Bar;  // the song bar the float cache serves, -1 none
  std::atomic<uint8_t> PortStale[256];  // per MIDI port and channel: the 16-bit curves need computing
};
extern EffectCurveCacheState EffectCurveCache;
// The bar the mix-buffer picker of the track mixing remembers; MarkTrackCurvesDirty resets it.
extern std::atomic<int32_t> MixPickerBar;

// Allocates the curve caches for the song's track count (called whenever the table is resized).
void AllocateEffectCurveCache();
void FreeEffectCurveCache();
// Marks every port-and-channel curve, and every track's float curve, stale.
void MarkEffectCurvesDirty();
// Turns the curves of the effect tracks of one MIDI port and channel into timed MIDI events for
// one mix buffer (position: bar x mix buffers per bar + part), queued through the MIDI output.
// source 0 is playback (the "Mixer" thread); the file writer passes 1 with MidiWriterPort.
void BuildMidiExportEvents(int port, int channel, int source, int32_t position);
// The last position BuildMidiExportEvents processed, -1 none.
int32_t LastMidiExportPosition();
void MarkTrackCurvesDirty();
// The track mixing tells which song bar the float cache is to serve.
void SetEffectCurveCacheBar(int songBar);

// Fills curve[384] with the track's values in a song bar; true when the effect has values in
// it (or fades out in it after a stop marker, the curve then all -1). gateKey is the key row the
// note gate of a cutoff track tests, -1 any; only requests with -1 use and fill the cache. curve
// may be null when only the answer is wanted.
bool GetEffectCurve(int16_t track, int songBar, float* curve, int gateKey);
// The averaged curve of the automation tracks below track that drive parameter; true when it is
// not constant over the bar.
bool GetAutomationCurve(int16_t track, int songBar, float* curve, int parameter, bool foldGroups);
// The curve value at a step (96ths of a bar), -1 none; *variesOut (may be null) becomes 1 when the
// curve is not constant within the bar.
float GetEffectValueAtStep(int16_t track, int songBar, int step, int* variesOut, int gateKey);

// The value law of the grid value (which 2, field GridValueLaw) or of the final curve (which 1,
// field CurveValueLaw), applied to every defined value.
void ShapeEffectCurve(int16_t track, float* curve, int which);
// The same law for one integer value, for drawing and value entry.
int ShapeEffectValue(int16_t track, int value, bool inverse, int which);

// Centred tracks: 64 is the rest value (Pitch Shift, Stereo, Tone Control, ...).
bool IsBipolarEffectTrack(int16_t track);
// Step-pattern tracks whose grid picks the pattern bar: 127 where the own cell is set.
bool IsBarGateEffectTrack(int16_t track);

// The step entries of one pattern bar as values by tick (-1 where none); returns the value of the
// last entry before that bar, or -1.
int GetPatternValuesForBar(int16_t track, int patternBar, int16_t* values);
// The pattern restarted at each note of the owner track (position mode 4).
int GetRetriggeredPatternValues(int16_t track, int row, int16_t* values);
// Sets -1 on the ticks of every step that holds no note.
void GateCurveByNotes(int16_t track, float* curve, bool useOwnSteps, int patternIndex, int key);

// The cell in force at a bar for display.
int GetEffectGridValue(int16_t track, int bar, int focusBar, bool interpolate);
// The one writer of effect cells: value -1 a stop marker, 0 (and below -1) clears, v >= 1 the
// effect value v - 1. bar -1 is the first bar of the selection. finished ends an edit gesture.
void SetEffectGridValue(int16_t track, int value, int bar, bool finished);
// Forgets the effect values cached for an edit of a track from one value (or bar) to another.
void InvalidateEffectCache(int16_t track, int oldValue, int newValue);
// The cell the curve reads at a bar: the pre-edit cell while an edit gesture holds it.
int GetEffectCellForCurve(int16_t track, int bar);
// The bars whose cells change look when the cell at bar changes.
void GetEffectCellRedrawRange(int16_t track, int bar, int* first, int* last);

// Resets the effect states of every track.
void ResetAllTrackEffectStates();
