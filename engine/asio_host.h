// The ASIO host as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// Buffer switches running now, over all drivers.
extern std::atomic<int16_t> AsioSwitchCount;

// Keeps a track (negative: every track) out of the ASIO plug-in passes, and lets it in again.
void HoldTrackFromAsio(int16_t track);
void ReleaseTrackToAsio(int16_t track);
// The largest buffer size in frames of the enabled ASIO outputs (0 without any).
int32_t LargestAsioOutputBufferFrames();
// The preview output's plug-in pass of the "Preview" thread: a plug-in track for the preview (of
// the previewed plug-in, or routed to the preview output) exists; and runs them over frames of the
// preview's 16-bit stereo buffer at a bar and position in 1/384 (the current bar's start while
// the song does not play).
int16_t HasAsioPreviewPlugin();
void RenderAsioPreviewPlugins(int16_t* buffer, int32_t frames, int bar, int32_t bar384);
// The ASIO host's share of the engine load, 0..100.
extern std::atomic<int16_t> AsioHostLoadShare;
// The ASIO driver listed in a row of the Audio Settings dialog's driver list is enabled.
bool IsAsioDriverEnabled(int row);
// The ASIO driver host as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Releases every loaded ASIO driver.
void CloseAsioDrivers();
// Frees the MME-to-ASIO converter library.
void UnloadAsioConverter();

// Restarts ASIO output (AsioResetMessage).
void ResetAsioOutput();

// ---- What the output device layer asks of the driver host -----------------------------------------
// Opens the drivers the output slots (or, with forInput, the input slots) need at the rate; 0 or
// the error code (1 when it reported the failure itself).
int32_t OpenAsioDrivers(int32_t rate, int16_t forInput, void* window);
// Creates the opened drivers' buffers and starts them; 0 or the error code.
int32_t StartAsioDrivers(int16_t withInput);
// Stops the running drivers and disposes of their buffers.
void StopAsioDrivers();
// Pauses or resumes the output of the driver that serves an output slot.
void MarkAsioOutputPaused(int slot);
void StartAsioOutput(int slot);
// Starts the ASIO input channels of the input slots in use.
void StartAsioInputChannels();

// ---- Recording through ASIO inputs ---------------------------------------------------------------
// Drivers run for input (the recording window is open on an ASIO input).
extern int16_t AsioInputRunning;
// Opens and starts the drivers of the ASIO input slots in use, for recording at the record rate;
// 1 when ready (also when no input slot is an ASIO pair), 0 after a message.
int16_t StartAsioRecording();
// Stops the drivers that ran for input (only while ASIO input runs).
void StopAsioRecording();
// The input channels of an input slot's driver stop feeding the takes.
void StopAsioInputChannels(int slot);
// The sample position of an input slot's driver while it runs for input, else 0.
int32_t GetAsioInputPosition(int slot);
// Input slot n and output slot n are ASIO pairs of one driver.
int16_t IsAsioInputOnOutputDriver(int slot);
// The driver of an input slot also serves one of the ASIO output slots (monitoring can be heard).
int16_t IsAsioInputDriverOnOutput(int slot);
