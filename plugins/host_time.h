// The time information the host answers to audioMasterGetTime, derived from the song position
// and the tempo map: samplePos counts frames from the start of the song, ppqPos and barStartPos
// are quarter notes from the start of the song, so that they agree with the cycle positions.
#pragma once

#include <cstdint>

#include "vst2/vst2.h"

struct HostTimeFacts {
  double sampleRate;
  int32_t bar;            // the grid bar of the position (0-based)
  double barStartFrame;   // frames from the start of the song to that bar
  double barFrames;       // frames of that bar at its tempo
  double framesIntoBar;   // frames from the start of the bar to the position
  uint16_t barTempo;      // hundredths of a BPM
  bool transportChangedAsked;
  bool playing;           // playing or note recording
  bool cycleActive;       // the loop button is on
  int32_t selectionFirst; // -1 without a selection
  int32_t selectionLast;
  bool haveInstance;
  uint32_t lastProcessMs;
};

// Fills *info for the request mask: clears the record, then answers each request asked for.
void FillHostTimeInfo(VstTimeInfo* info, int32_t request, const HostTimeFacts& facts);

// Frames of a bar at a tempo (hundredths of a BPM): rate x 24000 / tempo.
double FramesOfBarAt(double sampleRate, uint16_t tempo);

// The song's facts for the instance (null: none matched): while playing the engine position and
// the frames already rendered into it, else the cursor.
struct PluginInstance;
void GatherHostTimeFacts(const PluginInstance* instance, int32_t request, HostTimeFacts* facts);
// The renderer's marks of where in the song the instance's next block starts: the engine position
// of the mix buffer (song bar x mix buffers per bar + part), and the frames of that buffer
// already rendered. Read by the time information from within the plug-in's process call.
void SetPluginMixPosition(PluginInstance* instance, int32_t position);
void SetPluginBufferFrames(PluginInstance* instance, int32_t frames);
