// The ASIO driver host inside: one record per driver found (at most 8, the MME converter last),
// their search and probe, opening at the song's rate, buffers, start and stop, reset requests,
// the callbacks every record has of its own, and the buffer switch that plays the engine's mix
// buffers into the driver's channels on the driver's thread. Windows-free: the registry, COM and
// the converter library reach it through the AsioDriverSource of asio_devices.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/asio_devices.h"
#include "engine/asio_driver.h"

constexpr int AsioBufferDescriptions = 64;
constexpr int AsioMaxChannels = 32;
constexpr int AsioPathSize = 256;
constexpr const char* AsioConverterDescription = "MME to ASIO Converter";
constexpr const char* AsioConverterFile = "qxasio.dll";
constexpr const char* AsioLogFile = "asio_log.txt";

struct AsioDriverSlot {
  AsioGuid clsid;
  char description[AsioDescriptionSize];
  char path[AsioPathSize];
  char clsidText[40];
  IAsioDriver* driver;                     // the interface thread's
  std::atomic<IAsioDriver*> started;       // the same while it runs: what its own callbacks call
  AsioCallbacks callbacks;
  int32_t preferredFrames;
  AsioBufferInfo buffers[AsioBufferDescriptions];
  std::atomic<uint8_t> active[AsioBufferDescriptions];
  AsioChannelInfo channels[AsioBufferDescriptions];  // 0..31 outputs, 32..63 inputs
  int8_t bufferSlot[AsioBufferDescriptions];
  int32_t inputChannels;
  int32_t outputChannels;
  int32_t inputDescriptions;   // also the index of the first output description
  int32_t outputDescriptions;
  std::atomic<int32_t> switchCounter;
  std::atomic<int32_t> framesPlayed;
  std::atomic<int32_t> outputStart;  // 0: not begun
  std::atomic<int32_t> lastSamplePosition;
  std::atomic<uint32_t> lastSwitchMs;
  int32_t inputLatency;
  int32_t outputLatency;
  int32_t open;
  std::atomic<int32_t> inputRunning;
  std::atomic<int32_t> outputPaused;
  int32_t monitorTarget;
  std::atomic<int32_t> busy;
  std::atomic<int32_t> stopRequest;
  std::atomic<int32_t> positionInBar;
  double sampleRate;
  float* workBuffer;      // 2 floats per frame of the preferred size, allocated with the buffers
  int32_t workFrames;
  // Per input pair, inputFrames frames of interleaved stereo at up to 32 bits: the input as the
  // take gets it, and the copy that monitoring plays (allocated with the input buffers).
  uint8_t* inputStage;
  uint8_t* monitorCopy;
  int32_t inputFrames;
  int32_t converter;
  int32_t disabled;
  int32_t wantingSlot;    // the slot that asked for the driver, for messages
  std::atomic<int32_t> faulted;  // a callback raised an exception: the driver plays no more
};
extern AsioDriverSlot AsioDriverSlots[MaxAsioDrivers];

extern std::atomic<int32_t> AsioResetLevel;
extern std::atomic<int32_t> AsioReferenceLatency;
// Plug-in passes running now on the drivers' threads.
extern std::atomic<int32_t> AsioPluginPassCount;
// Top-level buffer switches that found nothing to do because the driver was faulted, stopping or
// a reset was pending (for tests and the load display).
extern std::atomic<int32_t> AsioSkippedSwitches;

// The search's probe of a created driver: channels, buffer size and channel types.
void InitAsioDriver(int driver);
// Creates a driver's buffers for the slots that use it; 0 or an error code.
int32_t CreateAsioBuffers(int driver, int16_t withInput);
// Releases a driver's interface.
void ReleaseAsioDriver(int driver);
void ReleaseUnusedAsioDrivers();
// A driver asks for its reset: level 1 buffer size or rate, 2 channels.
void RequestAsioReset(int driver, int32_t level);
// Compares the driver's configuration with its record; requests and returns the reset level.
int32_t CheckAsioDriverConfig(int driver);
// Stores the driver's own four callbacks in its record (before createBuffers).
void InstallAsioCallbacks(int driver);
// The answer to a driver's asioMessage.
int32_t AsioMessageCallback(int driver, int32_t selector, int32_t value, void* message, double* option);
// The buffer switch of a driver: e frames at sample offset o of buffer half index.
AsioTime* AsioBufferSwitch(int driver, AsioTime* time, int32_t index, AsioBool direct, int32_t frames,
                           int32_t offset, int output, int input, int top);
// The sample position of a driver now, from its last switch.
int32_t GetAsioSamplePosition(int driver);
// The frames heard on output slot 1's driver; false when it is not an ASIO driver or not begun.
int16_t GetAsioOutputPosition(int32_t* frames);
int32_t GetAsioOutputLatencyFrames();
// The driver of an output or input slot, -1 when the slot holds no listed ASIO pair.
int AsioDriverOfOutputSlot(int slot);
int AsioDriverOfInputSlot(int slot);
// Flips a driver's [ASIO Disabled] entry.
void ToggleAsioDriverDisabled(int driver);
// The line of a driver in the ASIO tab's list: "%s (%s) %s : %ld + %ld" or "%s (%s)".
void FormatAsioDriverLine(int driver, char* out, int size);
// Opens a driver's control panel; 1 when it ran.
int16_t OpenAsioControlPanel(int slot, int16_t input, void* window);
// The source the search and the opens use (a test's, or the platform's).
const AsioDriverSource* CurrentAsioDriverSource();
// The converter's object as "dllinit" made it (null while the library is not loaded).
IAsioDriver* AsioConverterObject();
// A line of "asio_log.txt" (only while a search runs).
void AsioLogLine(const char* text);
// Writes [ASIO Disabled] = 1 for every driver that raised an exception (interface thread).
void DisableFaultedAsioDrivers();
// Empties a record for a new search (keeping its work buffer).
void ResetAsioDriverSlot(AsioDriverSlot& s);
// The plug-in tracks routed to an input slot over frames of its stereo PCM at the record width
// (the take or the monitor copy), through the driver's float work buffer; at the first part of a
// bar each render's time is recorded as the track's load.
void ProcessAsioInputEffects(uint8_t* pcm, int32_t frames, int32_t bufferIndex, int32_t bar384, bool changed,
                             int inputSlot, float* work, int32_t workFrames);
// Creates anew the plug-ins of the effect tracks routed to a device, for a changed block size.
void ResetRoutedPluginBlockSizes();
// Forgets every record (a new search, shut-down).
void ClearAsioDriverSlots();
