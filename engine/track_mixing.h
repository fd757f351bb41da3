// Track mixing: every track of the song mixed for one mix buffer into the float mix area (one
// interleaved stereo block per output device, 16-bit scale), section groups summed and routed to
// their device, the master effects, master volume and soft knee applied, and the result converted
// into the devices' output format. Also the per-track meters and the coarse pre-render ahead of a
// bar that a reversing or pitch-shifting effect needs.
#pragma once

#include <atomic>
#include <cstdint>

// Set by the note and pattern editors while they render a bar offline.
extern std::atomic<int16_t> BarRenderActive;
// Fine parts still to be taken from a pre-render: for the whole mix and for single tracks.
extern std::atomic<int16_t> PreRenderPartsLeft;
extern std::atomic<int16_t> PreRenderTrackPartsLeft;
// Set whenever a track is rendered into the mix.
extern std::atomic<int16_t> SomethingRendered;
// Milliseconds the last pre-render took, scaled to one fine part (the load display).
extern std::atomic<int32_t> PreRenderTime;

// The working areas of the mixing, made at the start of playback so that mixing allocates
// nothing: the group buffer, a track's own work buffer and the render's scratch, the step matrix,
// and the pre-render areas for the tracks that need them. 1 on success.
int AllocateTrackRenderBuffers();
// Frees them (with the playback buffers).
void FreeTrackRenderBuffers();

// The index of the mix buffer it filled for a position, or -1 (none free, nothing mixed).
int PickMixBuffer(int32_t position);
// Mixes, limits and converts one buffer.
void FillMixBuffer(int32_t position, int buffer);
// Mixes every track (or onlyTrack) for a position into out (frames stereo frames per device);
// buffer is a mix buffer index or -1 for a pre-render. 0 when aborted or a stage failed.
int RenderTracksIntoMix(int32_t position, float* out, int64_t frames, int buffer, int onlyTrack);
// At the start of a bar: renders ahead at a coarser division when an effect needs it.
void PrepareNextBuffer(int32_t position);
// 0 no, 1 single tracks (their flags set), 2 the whole mix; the coarse division in *division.
int DecideCoarseRender(int songBar, uint8_t* flags, int* division);

// Meters: phase 0 remembers the samples of a track's destination, phase 1 adds the track's level.
void RecordTrackMeter(int track, int buffer, const float* samples, int64_t frames, int phase,
                      float* work);
// MeterValue of a magnitude, from a table of where its steps start once the render buffers were
// made (the same heights).
int TrackMeterValue(int magnitude);
// The meter of the previewed track (the "Preview" thread's rendering).
void RecordPreviewMeter(int buffer, const int16_t* samples, int64_t frames, int64_t position);

// The master stage of a mixed buffer: master volume (0..255) and soft knee over each enabled
// device's block; true when the knee acted.
bool ApplyMasterStage(float* area, int64_t frames, int devices, int masterVolume);
