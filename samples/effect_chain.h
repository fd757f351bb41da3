// The effect chain and effect-track setup: which effect tracks act on which sound, the state the
// kernels keep from one mix buffer to the next, the presence map of effect kinds per track, the
// rebuild of effect tracks after edits and loads, and the preset paths of effects.
//
// Grouping: the effect tracks that act on a track are the run of tracks directly below it. The
// run ends at the first section track or at the first track that takes notes and is not a plug-in
// instrument track. A section's run acts on the section's mix; the run at the very top of the song
// (below track -1) acts on the whole song.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int EffectDeviceCount = 4;
constexpr int EffectStateNone = -2;

// What a kernel keeps of one track on one output device between mix buffers. It is trusted only
// when Index is exactly the current mix-buffer index minus 1 (a continuous run).
struct EffectStateSlot {
  int32_t Index;        // mix buffer last processed, -2 none
  float Value;          // last value, gain or weight
  int32_t Integer;      // phase, delay or flag
  float* History;       // Echo, Reverb, Flanger: the last output samples
  int32_t HistorySize;  // samples (interleaved values) of History
  void* Block;          // Filter, Equaliser, Tone Control: the state block
  size_t BlockSize;
};
// Slots of track t (0..998) on device d (0..3); the song's own effects use the slot of the effect
// track itself, so every slot belongs to an effect track.
EffectStateSlot* GetEffectStateSlot(int16_t track, int device);
// Set when some slot of the track holds state.
extern uint8_t EffectStateFlags[999];

// Frees the effect states (history buffers, state blocks) of a track, or of every track for -1,
// and marks the curve caches stale.
void ResetTrackEffectStates(int16_t track);

// The presence map: row t, byte c is 1 when an effect of code c acts on track t; row 999 is the
// song. Any is set when the row holds an effect other than "Note Settings"; NoteSettings when
// "Note Settings" acts on the track.
constexpr int PresenceSongRow = 999;
struct EffectPresenceMapState {
  uint8_t Rows[1000][128];
  uint8_t Any[999];
  uint8_t SongAny;
  uint8_t NoteSettings[999];
};
extern EffectPresenceMapState EffectPresenceMap;
// Rebuilds the presence row of a track (for an effect or cutoff track, its owner's; -1 the song).
// True when a code other than "Note Settings" was set.
bool BuildEffectPresenceMap(int16_t start);

// The effect tracks of the run below track (-1 the song) applied to one mix buffer: buffers holds
// one interleaved stereo float buffer of frames frames per output device, laid end to end. part
// is the mix buffer's index within the bar. False when the chain stopped (a kernel failed or the
// stop of playback asked to abort).
bool ApplyTrackEffects(int16_t track, float* buffers, int songBar, int part, int32_t frames,
                       int devices);
// 0 no effect of the run is active in the bar, 1 some effect is, 2 an effect with a tail is
// ("Echo" or a plug-in effect).
int TrackEffectsActivity(int16_t track, int songBar);
// Whether an effect of a class (0 level and pan effects, 1 the note effects "Delay" and
// "Harmoniser") acts on the track (-1 the song) in the bar; with bit 15 of flags the bar before
// counts too.
constexpr int EffectClassLevelPan = 0;
constexpr int EffectClassNotes = 1;
bool IsEffectActiveAtBar(int16_t track, int flags, int bar, int effectClass);

// ---- Song file neighbours -------------------------------------------------------------------
// Re-derives the effect kinds of one track (-1 every track) after a load or an edit, creating
// plug-in instances and restoring their state; warn reports what could not be set up.
void RebuildTrackEffects(int16_t track, int warn);
// Loads the effect presets of the song's tracks after a load (warn 0 first, then 1).
void LoadTrackEffectPresets(int warn);

// ---- The bass-and-treble control of a track's sound -----------------------------------------
// Adds bass / 128 of the sound's low band and treble / 128 of its high band to an interleaved
// stereo float buffer in place; nothing happens when both are 0.
void ApplyBassTreble(float* buffer, int32_t frames, int8_t bass, int8_t treble);
// The same for 16-bit frames, held at -32767..32767.
void ApplyBassTreble16(int16_t* buffer, int32_t frames, int8_t bass, int8_t treble);
