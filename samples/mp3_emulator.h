// The MP3 emulator: while its window is open and a bit rate is chosen, every 16-bit output buffer
// of the playing song is encoded with the MP3 encoder library, decoded again and resampled back
// to the playback rate before it goes to the device, so that the user hears the song as it will
// sound encoded. The window lives on the user-interface thread (mp3_emulator_win.cpp); the
// emulation runs on the "Mixer" thread inside the output layer.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/app_state.h"

// The emulator's choices: bit-rate index 0 "Off", k = 1..18 the k-th rate of the list; the
// channel mode 0 "Stereo", 1 "Joint Stereo", 2 "Dual Channel", 3 "Mono". Changed by the
// user-interface thread only while it holds the engine for all tracks.
extern int32_t Mp3EmulatorBitRateIndex;
extern int32_t Mp3EmulatorChannelMode;
// The window is open (set by the window, read by the emulation).
extern std::atomic<bool> Mp3EmulatorWindowOpen;

// The menu command: opens the window, or closes it when it is open; nothing without the encoder.
void OpenMp3Emulator();
// Closes the window (restarting playback when it played).
void CloseMp3Emulator();
// The window is open.
bool IsMp3EmulatorOpen();

// StartPlay calls it with full 1 before the engine starts (the outputs then run at 16 bits with
// one mix buffer per bar); a settings change during playback with 0.
void StartMp3Emulation(int16_t full);
// StopPlay calls it with full 1 (the output settings come back); a settings change with 0.
void StopMp3Emulation(int16_t full);
// Replaces frames of interleaved 16-bit stereo in place by the same audio encoded and decoded
// again; called by the output layer for every fed 16-bit output buffer.
void EmulateMp3Output(int16_t* pcm, int32_t frames);

// How one output buffer of frames is filled from the available decoded frames at the ratio of the
// decoded rate to the playback rate: first silentFrames of silence, then decodedFrames decoded
// frames resampled into the rest. Short of frames, the silence lasts twice the shortfall, so that
// the shortfall stays behind as a cushion; with less than half of what is needed the buffer is
// silent and every decoded frame waits.
struct Mp3EmulatorPlan {
  int32_t silentFrames, decodedFrames;
};
Mp3EmulatorPlan PlanMp3EmulatorOutput(int32_t frames, double ratio, int32_t available);

// What the emulation holds back: the frames waiting to be encoded, the encoded bytes waiting to be
// decoded and the decoded frames not yet played, and the capacity of each block in frames (bytes
// for the encoded stream). Tests read them.
struct Mp3EmulatorFill {
  int32_t inputFrames, streamBytes, decodedFrames;
  int32_t capacityFrames, capacityBytes;
  int16_t error;
};
Mp3EmulatorFill GetMp3EmulatorFill();
