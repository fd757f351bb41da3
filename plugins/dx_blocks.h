// The Windows-free arithmetic of DirectX plug-in blocks: how a mix buffer is split into the media
// samples a plug-in is fed, the tick clock a soft synth is driven by (1/4,000 bar), the list of
// notes handed to a soft synth, and the conversions between the engine's samples (interleaved
// stereo on a scale of +/-32,768) and the plug-ins' (+/-1.0), with the wet/dry mix of an effect.
#pragma once

#include <cstddef>
#include <cstdint>

// The media samples of one instance's allocators: 8 buffers of 384,064 bytes.
constexpr int32_t DxAllocatorBuffers = 8;
constexpr int32_t DxBufferBytes = 384064;
// A piece never holds more frames than a buffer takes in stereo float (8 bytes a frame).
constexpr int32_t DxMaxPieceFrames = DxBufferBytes / 8;
// Output samples kept per block.
constexpr int DxReceivedMax = 16;
constexpr int32_t DxTicksPerBar = 4000;
constexpr int DxEventCapacity = 1000;

// The pieces of one block: chunk frames (the unit of level steps), piece frames (12 chunks; the
// last piece takes the rest) and the number of pieces. Pieces are fed in rounds of at most
// DxAllocatorBuffers.
struct DxPieceLayout {
  int32_t chunk;
  int32_t piece;
  int32_t pieces;
  int32_t frames;
};
DxPieceLayout SplitDxBlock(int32_t frames, int buffersPerBar);
// Frames of piece index (0 outside the layout).
int32_t DxPieceFrames(const DxPieceLayout& layout, int index);

// Milliseconds a tick lasts in a bar of barFrames frames at rate frames a second; 0 when either
// is not positive. The conversions give 0 for a tick length of 0.
double DxMsPerTick(double barFrames, double rate);
int32_t DxTicksToMs(int32_t ticks, double msPerTick);
int32_t DxMsToTicks(int32_t ms, double msPerTick);

// The ticks of one block, bar-absolute: block position = bar x buffers per bar + buffer index.
struct DxTickRange {
  int32_t start;
  int32_t bar;
  int32_t end;  // included
};
DxTickRange DxBlockTicks(int32_t position, int buffersPerBar);

// The note record handed to a soft synth (17 bytes, packed): time in ticks from the bar's start,
// kind 0 a note with a duration, release velocity always 64.
#pragma pack(push, 1)
struct DxMidiEvent {
  int32_t time;
  uint8_t reserved[2];
  int32_t kind;
  uint8_t note;
  uint8_t velocity;
  uint8_t releaseVelocity;
  int32_t duration;
};
#pragma pack(pop)
static_assert(sizeof(DxMidiEvent) == 17, "soft-synth event record");

struct DxEventList {
  DxMidiEvent events[DxEventCapacity];
  int16_t count;
};
// Appends a note given in milliseconds from the bar's start; false when the list is full.
bool AddDxEvent(DxEventList* list, int note, int velocity, int32_t timeMs, int32_t durationMs, double msPerTick);
// The events whose bar-absolute time lies in the range (both ends included), and the index-th of
// them with its time made bar-absolute + 10; false when there is none.
int32_t CountDxEvents(const DxEventList& list, const DxTickRange& range);
bool GetDxEvent(const DxEventList& list, const DxTickRange& range, int32_t index, DxMidiEvent* out);

// Engine samples into a plug-in's input: stereo x 1/32,768, mono (left + right) x 1/16,384.
void DxFeedStereo(const float* engine, float* out, int32_t frames);
void DxFeedMono(const float* engine, float* out, int32_t frames);
// A soft synth's output added into the engine's buffer at the track's gains: stereo y x 32,768
// truncated, halved toward 0; mono y x 16,384 on both channels.
void DxAddSynth(const float* output, float* engine, int32_t frames, bool monoOutput, float leftGain, float rightGain);
// One chunk of an effect's output mixed into the dry buffer at level (0..127): the first
// min(frames, 100) frames ramp from the previous level when it differs.
void DxMixWet(const float* output, float* engine, int32_t frames, bool monoOutput, float previousLevel, float level);
// No value of the output is louder than 0.001 either way.
bool DxOutputSilent(const float* output, size_t count);
