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

// True when a cutoff gate value (code 126) is in force for the key at that bar and step; the
// step counts in the track's own steps (32 or 24 per bar).
bool FindNoteStateAtPosition(int16_t track, int bar, int step, int gateKey);
// 1 + the output device of the topmost section track at or above the track, 1 when there is none
// or only one output device is set up.
int GetSectionDeviceNumber(int16_t track, int bar);
// The rhythmic class 0..5 of a step of the track's grid.
int GetStepClass(int16_t track, int step);
// Adjusts the seven note settings of a note in place by the track's tables and, withEffects, the
// "Note Settings" effects in force.
void FindNoteSettingsAtPosition(int16_t track, int step, int bar, NoteEvent* note,
                                bool withEffects);
// The level 0..127 a note plays with at a step (64 for tracks that take no notes).
int GetTrackLevelAtPosition(int16_t track, int step, const NoteEvent* note);

// One repeat lane of a note: what a "Delay" or "Harmoniser" entry in force adds.
struct SoundingNoteLane {
  int16_t Level;     // the entry's value, 127 given as 128
  int32_t Delay;     // mode 1: frames; otherwise 1000 x rate factor / beats
  int16_t Repeats;
  int16_t Range;
  uint8_t Harmoniser;
  int16_t Mode;
  int16_t Stretch;   // 0 unless withRange
  int16_t Track;     // -1 for an unused lane
};
// Fills 8 lanes for a note of the track at its own step; returns the total repeat count (<= 16).
int CollectSoundingNotes(int16_t track, int step, int bar, SoundingNoteLane* lanes, int mode,
                         bool withRange);
// Resets the remembered level and pan of every track and of the song, and the run-time fields of
// every note, before rendering or playing.
void ResetNoteCursors();
// The remembered level and pan of the song per output device (-1 none).
extern int16_t SongEffectLevel[4];
extern int16_t SongEffectPan[4];

// A span of a track's audio rendered into a mix buffer with the level and pan in force step by
// step.
enum : int {
  LevelPanNone = 0,        // no level or pan effects apply
  LevelPanEvaluate = 1,    // evaluate the state at the step before the span
  LevelPanRemembered = 2,  // start from the caller's remembered values
};
struct LevelPanSpan {
  int16_t Track;            // -1 the song
  const float* Source;      // interleaved stereo
  float* Dest;
  int32_t Frames;           // of the span
  int32_t BarFrames;        // of the whole bar
  int32_t SongBar;
  int32_t FirstStep;        // step (96ths of the bar) of the span's first frame
  int32_t DeviceCount;      // 2 or more: every device 1..count in turn
  int32_t DeviceFrames;     // frames of one device's block in Source and Dest
  bool ForceAllDevices;     // render every device, enabled or not
  bool Add;                 // add into Dest; else overwrite
  int LevelMode;            // LevelPanNone, LevelPanEvaluate, LevelPanRemembered
  int16_t* RememberedLevel;  // may be null (the song uses its own per device)
  int16_t* RememberedPan;
  int32_t Gain;             // 1/256 units, 256 unity
  bool FadeIn;              // the first step ramps up from silence
  const NoteEvent* Note;    // a sample track's note with its own level and pan, or null
  int32_t NoteLength;       // 1/1920 of a bar, 0 none: the span is not cut
  int32_t PlayedFrames;     // of the note before the span
};
// False only when, in overwrite mode, the note ended before the span.
bool ApplyTrackLevelAndPan(const LevelPanSpan& span);

// Per-step reverse of a sample track's render ("Reverse" with option 1): frames frames from
// source + offset are rewritten, mixing the region read backwards by the wet value of each step.
bool ApplyStepReverse(int16_t track, float* source, int32_t offset, int32_t sourceFrames,
                      int firstStep, int32_t frames, int songBar, int32_t barFrames);
// Per-step pitch of a sample track's render ("Pitch Shift" with option 1): sourceFrames frames
// resampled step by step into work (workFrames frames at most; *produced set); false on abort or
// when a work buffer cannot be had.
bool ApplyStepPitchShift(int16_t track, const float* source, int32_t sourceFrames, float* work,
                         int32_t workFrames, int32_t* produced, int firstStep, int songBar,
                         int32_t framesPerStep);
