// Rendering one track into the mix: for one mix-buffer span, the stretch of a sample track's
// cached sound that falls into it (the sound's bar, the intro before a run, the neighbouring bars
// that reach in, or the notes of a step sequence and their repeats), pitched, glided and faded,
// added into a float stereo destination; instrument tracks through the plug-in host.
#pragma once

#include <cstdint>

// 0 on failure (the mix is abandoned), 1 otherwise.
int RenderTrackIntoBuffer(int songBar, int part, int buffer, int track, float* out, int64_t frames);
// One stretch of a sample track: for a fixed-length sound index -1, 0 or 1 (the previous, this or
// the next song bar's sound) and key -1; for a step sequence index = step + steps x bar offset and
// key 0..72, barsBack = how many bars before the step's bar the note was struck. 0 on failure.
int RenderSampleAudio(int buffer, int track, int index, int key, int songBar, int part,
                      int barsBack, float* out, int64_t frames);
// For an enabled instrument track: whether a plug-in instrument track below it has a sound at,
// just before or just after the bar (-1 any bar).
bool TrackHasSoundNear(int track, int songBar);
// After an edit of a track while playing.
void TrackChangedWhilePlaying(int track);
// A stub that answers 0.
int ReturnZero();

// The render state of the note repeats: the lane being rendered (0 the note itself) and the
// repeat total of the note in lane 0.
struct RepeatRenderState {
  int lane;
  int total;
  int16_t levels[8];
  int32_t delays[8];
  int16_t counts[8];
  int16_t intervals[8];
  uint8_t harmoniser[8];
  uint8_t alternate[8];
  uint8_t stretch[8];
  int16_t tracks[8];
};

// The render's own work areas for spans of up to frames frames (the track's work buffer for its
// effects, the pitched read, the step matrix), made at the start of playback. 1 on success.
int AllocateTrackWorkAreas(int64_t frames);
void FreeTrackWorkAreas();

// What each effect track remembers of its last note-repeat render: the gain, the song bar and
// whether it rendered since its state was reset (its next repeat ramps from that gain).
struct RepeatGainMemory {
  float gain;
  int32_t songBar;
  int32_t rendered;
};
extern RepeatGainMemory RepeatGains[999];

// How the engine reaches the rendered-sample cache: the cache's own calls by default; tests put
// a cache of known sounds in their place (null restores the cache's).
// The ready audio of a used slot as the render reads it: float stereo frames (16-bit scale), the
// frames of one copy, and each key's copy (offset -1 and length 0 where a key has none).
struct CacheSlotAudio {
  const float* data;
  int32_t length;
  const int32_t* keyOffsets;  // 73
  const int32_t* keyLengths;  // 73
};
struct EngineCacheCalls {
  int (*find)(int16_t track, int16_t variant, int row);
  int (*render)(int16_t track, int16_t variant, int row);
  bool (*audio)(int slot, CacheSlotAudio* audio);
};
void SetEngineCacheCalls(const EngineCacheCalls* calls);
extern const EngineCacheCalls* EngineCache;

// Renders a whole song bar of every track (or of one, track >= 0) into a new float buffer of the
// bar's frames x the output devices in use, stereo, from heap 0; the sounds the bar needs are
// rendered into the cache first (three attempts, the sample streams closed before the second;
// one attempt while a note editor renders). Null on failure; the caller frees the buffer. *frames
// receives the bar's frames. Runs with the engine's threads held (mixdown, the note editors).
float* RenderBarToBuffer(int track, int songBar, int64_t* frames);
