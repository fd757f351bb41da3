// The output device layer as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// The outputs run (set by the resume, cleared by pause, close and the start of an open).
extern std::atomic<int16_t> OutputRunning;
// The sample width in bits with which the outputs were last opened.
extern int16_t OutputBits;

// The play cursor of the first enabled, unshared DirectSound output and its looping buffer size.
bool ReadDirectSoundPlayCursor(uint32_t* cursor, uint32_t* bufferBytes);
// The sample position of the ASIO output in frames.
bool ReadAsioOutputFrames(int64_t* frames);
// The byte counter of output device 0 when it is an MME device.
bool ReadMmeOutputBytes(uint32_t* bytes);
// Unprepares the output header of a parity record on every enabled MME output device.
void UnprepareOutputHeaders(int parity);
// The buffer size in frames of the device an effect track is routed to; computed when the
// routing is the preview output or the device cannot be found.
int32_t GetRoutingBufferSize(int track, int32_t computed);
#include <cstdint>

#include "core/app_state.h"

// Loads DirectSound by name; without it the DirectSound devices are absent.
void LoadDirectSound();
// Frees DirectSound.
void UnloadDirectSound();

// Half-speed playback of the option bar.
extern int16_t HalfSpeedPlayback;
// The handler of StartupCompleteMessage: opens the Audio Settings dialog when no output opens.
void TestFirstOutputDevice();

// ---- The outputs as the bar engine drives them -------------------------------------------------
// Opens the outputs (input 0) or the inputs at their rate in the paused state; 1 on success, 0
// after a reported failure.
int16_t OpenAudioDevicesAtRate(int16_t input, int16_t bits);
// Starts the fed outputs.
void ResumeOutputDevices();
// With a non-zero fade first fades out what is about to be heard; then stops and closes.
void CloseOutputDevices(int16_t fade);
// Hands the mix buffer bound to the output slot of that parity to every fed output.
void WriteOutputBuffer(int16_t parity, int32_t frames, int16_t bits);
// Frees the output slots whose mix buffer every device has played; the sum of the use counts of
// the mix buffers in use.
int16_t RecycleOutputSlots(int32_t position);
// Smooths the seam in front of a mix position (with fadeIn also fading the buffer at it in).
void SmoothBufferJoin(int32_t position, int16_t fadeIn);
