// Effect state at a step: the effects that change how a track plays note by note and step by
// step ("Volume" and "Stereo" set level and pan, "Note Settings" adjusts each note, "Delay" and
// "Harmoniser" add notes, cutoff tracks gate notes, "Reverse" and "Pitch Shift" with option 1 work
// on a sample track's own audio), evaluated at one step (a 96th of a bar); and the step-wise
// renderers of level and pan and of per-step reverse and pitch.
//
// Every evaluation writes only into the record its caller gives, so the "Mixer", "File" and ASIO
// threads can evaluate at the same time.
#pragma once

#include <cstdint>

struct NoteEvent;

constexpr uint8_t EffectStateNoValue = 255;
constexpr int MaxNoteEffectEntries = 8;
constexpr int NoteSettingCount = 7;

// A "Delay" or "Harmoniser" in force at the step.
struct NoteEffectEntry {
  int16_t Track;
  int16_t Value;      // 0..127
  int16_t Range;      // field Pitch: semitones
  int16_t Mode;       // field EffectMode (low byte)
  int16_t Stretch;    // field TimeStretch (low byte)
  int16_t Length;     // "Delay": the delay in 1/128 of a bar; "Harmoniser" 1
  int16_t TimeMs;     // "Delay": the delay in milliseconds; "Harmoniser" 0
  uint8_t Triplet;
  int16_t Repeats;    // "Delay": field EffectSetting; "Harmoniser" 1
  uint8_t BarLocked;  // "Delay" with option 0; "Harmoniser" 1
  uint8_t Harmoniser;
};

// What one evaluation gives.
struct EffectStepState {
  uint8_t Values[128];  // per code (request -1): the value in force, 255 none
  uint8_t Value;        // the requested code's value (single request), 255 none
  int16_t TrackOut;     // a track of the effects in force, -1 none (Filter low byte, Tone high)
  int16_t NoteEntryCount;
  NoteEffectEntry NoteEntries[MaxNoteEffectEntries];
  int16_t NoteSettings[NoteSettingCount];  // -1 none
};

// Evaluates the effects acting on track (-1 the song) at a step of a bar. request is an effect
// code, -1 all codes. which >= 0 counts only the which-th effect track that answers. True when
// some contributing effect varies within the bar.
bool GetEffectStateAtStep(int16_t track, int bar, int step, int request, EffectStepState* out,
                          int device, int which, int gateKey, bool skipSection);

// The same for callers that want plain values: for request -1 every code's value into out[0..127],
// else the one value into *out (255 none); trackOut (may be null) as above.
bool GetEffectStateAtStep(int16_t track, int bar, int step, int request, int* out, int* trackOut,
                          int device, int which, int gateKey, int skipSection);

// True when a cutoff gate value (code 126) is in force for the key at that bar and step; the
// step counts in the track's own steps (32 or 24 per bar).
bool FindNoteStateAtPosition(int16_t track, int bar, int step, int gateKey);
// 1 + the output device the topmost section track at or above the track plays to at the bar (its
// cells route it), 1 when there is none or only one output device is set up.
int GetSectionDeviceNumber(int16_t track, int bar);
// The rhythmic class 0..5 of a step of the track's grid.
int GetStepClass(int16_t track, int step);
// Adjusts the seven note settings of a note in place by the track's tables and, withEffects, the
// "Note Settings" effects in force.
void FindNoteSettingsAtPosition(int16_t track, int step, int bar, NoteEvent* note, int withEffects);
// The level 0..127 a note plays with at a step (64 for tracks that take no notes).
int GetTrackLevelAtPosition(int16_t track, int step, const NoteEvent* note);
// The presence byte of a track (-1 the song): some effect other than "Note Settings" acts on it.
bool TrackHasEffects(int16_t track);

// The note-effect entries ("Delay" and "Harmoniser") in force at a step: the repeat lanes of a
// note. Unused entries have track -1 and count 0.
struct NoteRepeatEntries {
  int16_t levels[8];     // the entry's value, 127 given as 128
  int32_t delays[8];     // mode 1: frames; otherwise 1000 x rate factor / beats
  int16_t counts[8];     // repeats
  int16_t intervals[8];  // semitones (the effect track's range)
  uint8_t harmoniser[8];
  uint8_t alternate[8];  // the effect track's field 643
  uint8_t stretch[8];    // the effect track's field 201
  int16_t tracks[8];     // the effect track, -1 none
};
// Fills the entries for a note of the track at its own step; returns the total repeat count
// (at most 16).
int CollectSoundingNotes(int16_t track, int step, int bar, NoteRepeatEntries* entries, int mode);
// Resets the remembered level and pan of every track and of the song, and the run-time fields of
// every note, before rendering or playing.
void ResetNoteCursors();
// The remembered level and pan of the song per output device (-1 none).
// The song's cutoff option: while it is set, a note-cutoff track (code 126) whose step-cut flag
// (field 169) is set takes no part in the effect state. 0 (off) at start.
extern int16_t SongCutoffOption;

extern int16_t SongEffectLevel[4];
extern int16_t SongEffectPan[4];

// One span of a track's audio rendered into a destination with the level and pan in force step by
// step (96 steps a bar).
struct TrackLevelPanRequest {
  int16_t track;           // -1 the song
  const float* source;
  float* destination;
  int32_t frames;
  int addMode;             // 0 overwrite, 1 add
  int meterPosition;       // 96ths of a bar where the span starts
  int soundBar;            // the bar of the sound (fixed-length sounds)
  int64_t sourceOffset;    // frames of the sound already played
  int gainReference;       // 1/256 units
  bool fadeIn, fadeOut;
  int level;               // the note's level, 64 unity
  int noteLength;          // 1/1920 of a bar
  int stereo;              // the note's stereo position
  int key;
  int songBar;
  int32_t bufferFrames;
  int16_t* rememberedLevel;
  int16_t* rememberedPan;
  int devices;             // a track given 2 or more: every device in turn, used or not
  int evaluate;            // evaluate the state at the step before the span
};
// Without evaluate the level and pan start from the remembered values (none when the pointers are
// null); the state is then followed step by step. False in overwrite mode when the note ended
// before the span, or on an abort.
bool ApplyTrackLevelAndPan(const TrackLevelPanRequest& request);

// Per-step reverse of a sample track's render ("Reverse" with option 1): the frames of source are
// mixed, step by step by the reverse value, with the slot's region of length frames read
// backwards from its end (source frame i standing at offset + i of the region). The span is mixed
// in place and needs no memory; source must not lie inside the region.
bool ApplyStepReverse(int16_t track, float* source, const float* slotData, int64_t offset,
                      int64_t length, int step96, int64_t frames, int songBar, int device,
                      int64_t bufferFrames);
// Per-step pitch of a sample track's render ("Pitch Shift" with option 1): source (length frames)
// resampled step by step into work (length frames at most) by the pitch in force; output frames
// from start to end are produced (end <= 0: all), *produced the frames written, *endFlag (may be
// null) set when the source ran out first. False on abort.
bool ApplyStepPitchShift(int16_t track, const float* source, int64_t length, float* work,
                         int64_t* produced, int step96, int bar, int device, int64_t start,
                         int64_t end, int* endFlag, int64_t stepFrames);
