// The output device layer: opens the devices behind the output slots (MME waveOut, DirectSound,
// or an ASIO channel pair), starts, pauses and closes them, hands each finished mix buffer to
// every fed device, sums the "<Share Device 1>" slots into the first one, smooths seams, fades
// the sound out at a stop and turns device error codes into messages.
//
// The sample kernels and the error texts are Windows-free; the device calls live in the
// platform file (output_devices_win.cpp) and natively in a counterpart without devices.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// The outputs run (set by the resume, cleared by pause, close and the start of an open).
extern std::atomic<int16_t> OutputRunning;
// The sample width in bits with which the outputs were last opened.
extern int16_t OutputBits;
// Half-speed playback of the option bar.
extern int16_t HalfSpeedPlayback;

// ---- Opening, running and closing ------------------------------------------------------------------

// Opens the outputs (input 0) or the MME inputs in the paused state; 1 on success, 0 after a
// failure (reported to the user unless its text is empty).
int16_t OpenAudioDevices(int16_t bits, int32_t rate, int16_t input);
// Opens the outputs at the playback rate or the inputs at the recording rate.
int16_t OpenAudioDevicesAtRate(int16_t input, int16_t bits);
// Starts the fed outputs; nothing while they run.
void ResumeOutputDevices();
// Pauses the fed outputs.
void PauseOutputDevices();
// With a non-zero fade first fades out what is about to be heard; then stops and closes.
void CloseOutputDevices(int16_t fade);
// Starts the MME inputs that are open.
void StartInputDevices();
// Closes the MME inputs.
void CloseInputDevices();

// ---- Feeding ------------------------------------------------------------------------------------------

// Hands the mix buffer bound to the output slot of that parity to every fed output.
void WriteOutputBuffer(int16_t parity, int32_t frames, int16_t bits);
// Frees the output slots whose mix buffer every device has played; the sum of the use counts of
// the mix buffers in use.
int16_t RecycleOutputSlots(int32_t position);
// Smooths the seam in front of a mix position (with fadeIn also fading the buffer at it in).
void SmoothBufferJoin(int32_t position, int16_t fadeIn);
// Fades out the sound about to be heard (mode 2: the stop of playback).
void FadeOutAtStop(int16_t mode);
// Writes (or, with mix, adds 16-bit stereo into) a region of a slot's DirectSound buffer.
void WriteDirectSoundRegion(const void* source, int32_t position, int32_t bytes, int32_t mix, int16_t slot);
void ClearDirectSoundRegion(int32_t offset, int16_t slot, int32_t bytes);
// Unprepares the output header of a parity record on every enabled MME output device.
void UnprepareOutputHeaders(int parity);

// ---- DirectSound ---------------------------------------------------------------------------------------

// Loads DirectSound from the system folder; without it the DirectSound devices are absent.
void LoadDirectSound();
// Frees DirectSound.
void UnloadDirectSound();
// DirectSound was loaded and works.
bool DirectSoundAvailable();
// Appends "DirectX " + the first 50 characters of each DirectSound device's description after
// the MME output names (and moves the first ASIO output index behind them).
void ListDirectSoundDevices();
// Finds the DirectSound device named by an output slot (the default device when none matches).
void FindDirectSoundDevice(int slot);

// The DirectSound devices as the platform enumerates them (natively none; tests may set theirs).
struct DirectSoundPlatform {
  bool (*available)();
  // Calls each(context, description) per device until it returns false.
  void (*enumerate)(bool (*each)(void* context, const char* description), void* context);
};
void SetDirectSoundPlatform(const DirectSoundPlatform* platform);  // null: the platform's own
const DirectSoundPlatform* PlatformDirectSound();

// ---- Messages and rates ---------------------------------------------------------------------------

// The message for a device error code; empty for code 1 (a failure already reported).
void DeviceErrorText(int32_t code, char* text, size_t size);
// The handler of StartupCompleteMessage: opens the Audio Settings dialog when no output opens.
void TestFirstOutputDevice();
// The rate the devices run at for a playback rate (half speed lowers it), and its ratio to the
// playback frequency.
int32_t HalfSpeedRate(int32_t rate);
int32_t GetEffectiveOutputRate();
double GetOutputRateFactor();

// ---- The position readers --------------------------------------------------------------------------

// The play cursor of the first enabled, unshared DirectSound output and its looping buffer size.
bool ReadDirectSoundPlayCursor(uint32_t* cursor, uint32_t* bufferBytes);
// The sample position of the ASIO output in frames.
bool ReadAsioOutputFrames(int64_t* frames);
// The byte counter of output device 0 when it is an MME device.
bool ReadMmeOutputBytes(uint32_t* bytes);
// The waveOut handle an output slot has open (null when none), for tests that make the device
// refuse its buffers by closing the handle behind the layer.
void* MmeOutputHandle(int slot);
// The waveIn handle an input slot has open (null when none); the recording queues its headers on it.
void* MmeInputHandle(int slot);
// The buffer size in frames of the device an effect track is routed to; computed when the
// routing is the preview output or the device cannot be found.
int32_t GetRoutingBufferSize(int track, int32_t computed);

// ---- Sample kernels (in place, in the output formats) --------------------------------------------

// The wave format every device is opened with: 2 channels, PCM or IEEE float (32 bits, float).
struct OutputWaveFormat {
  uint16_t formatTag;  // 1 PCM, 3 IEEE float
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};
OutputWaveFormat MakeOutputWaveFormat(int bits, int32_t rate, bool floatSamples);

// The write offset of a ring of size bytes after bytes more were written at position (an offset
// in the ring): it stays below size, so it never wraps where the ring does not.
uint32_t NextRingWriteOffset(uint32_t position, uint32_t bytes, uint32_t size);

// Adds samples of src into dst (count samples, both interleaved) with the clamping of the
// format: 8, 16, 24 bits, 32-bit integer or 32-bit float.
void SumSharedSamples(uint8_t* dst, const uint8_t* src, int64_t count, int bits, bool floatSamples);
// Scales frames [first, first + count) of a stereo block: frame i by (start + step x i) / divisor,
// where the value is computed in the format (integers through their 16-bit value).
void ScaleFrames(uint8_t* block, int64_t first, int64_t count, int start, int step, int divisor,
                 int bits, bool floatSamples);
// Silences count frames from first.
void SilenceFrames(uint8_t* block, int64_t first, int64_t count, int bits);
// The fade at a stop inside a buffer of frames F at offset o: the frames to fade (at most 500)
// and to silence after them (at most 2000); retry is true when the silence would be shorter than
// 500 frames and a look 1000 frames later should be tried first.
struct StopFadePlan {
  int64_t fade;
  int64_t silence;
  bool retry;
};
StopFadePlan PlanStopFade(int64_t frames, int64_t offset, bool innerRetry);
// Fades count frames from first out linearly (sample x (count - 1 - i) / count).
void FadeOutFrames(uint8_t* block, int64_t first, int64_t count, int bits, bool floatSamples);
