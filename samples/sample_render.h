// The two renderers that turn one segment of a track's sample into a ready buffer: 32-bit float
// stereo for the rendered-sample cache and file copies, 16-bit stereo for the wave editor, the
// sound preview, the latency test, the metronome and the pattern sample loader.
#pragma once

#include <cstdint>

struct TrackStream;

// Keys of a key map: key 36 is the sound at its own pitch, key k sounds k - 36 semitones away.
constexpr int RenderKeyCount = 73;
constexpr int RenderOwnPitchKey = 36;

// The record that receives a render; its fields lead every cache slot and every preview record.
struct SampleSegment {
  void* Buffer;            // float or 16-bit stereo frames; null until a render succeeds
  int32_t Length;          // frames: wanted on entry, produced on return
  int32_t AllocatedBytes;  // bytes of Buffer
  int16_t Variant;         // 1: the first bar of a sound that runs over bars
  int32_t SourceStart;     // first frame of the window to read
  int32_t SourceFrames;    // frames of the window to read
};

struct SampleRenderRequest {
  TrackStream* Stream;
  SampleSegment* Segment;
  int32_t Bar;                        // the song bar whose frames per bar apply
  int16_t KeyMode;                    // non-zero: one copy for every key marked in KeyMap
  uint8_t KeyMap[RenderKeyCount];     // non-zero marks a used key
  float LeftGain;
  float RightGain;
  int16_t LengthCode;                 // 1..32 steps of a bar; 33 and up: code - 32 bars
  int16_t Attack;                     // 0..127; negative: no envelope at all (float render)
  int16_t Decay;
  int16_t Sustain;
  int16_t Release;
  int32_t SlotLength;                 // frames one rendered segment is given
  uint8_t Treatment;                  // 0 none, 1 double with soft limit, 2 normalise, 3 invert
  uint8_t Bass;
  uint8_t Treble;
  int16_t ReleaseEnable;              // 16-bit render only: the release needs it outside key mode
  int32_t* KeyLengthsOut;             // may be null; in key mode receives, for every used key, the
                                      // frames its copy really holds (the rest of it is silence)
};

// A window that holds fewer source frames than asked for (a file shorter than its window, or a
// request past its end) ends the sound where the data ends, as a short read does: the output
// shrinks by the same share, so the sound keeps its speed and pitch.
//
// Renders the segment as float stereo frames in 16-bit scale into a block of the sample heap.
// 1 done (an empty read gives a one-byte block and length 0); 0 when memory was refused, the read
// failed or a File-thread lock is waiting; then nothing stays allocated and the segment's buffer is
// left unset.
int RenderTrackSampleForFile(const SampleRenderRequest& request);
// The same as 16-bit stereo frames in a block of the preview heap. 1 done, 0 failed.
int RenderTrackSampleForPlay(const SampleRenderRequest& request);
// The renderers keep their read and working blocks for the next render; this frees them (with
// the sample streams, and before the heaps go).
void FreeKeptRenderBlocks();
