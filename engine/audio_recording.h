// Audio recording: the record inputs, their bar buffers, and the step that turns each finished
// bar into meter levels, a bar of the rewind ring, an AutoCue trigger or bytes of the take files.
//
// Every input device has two input sets that take turns, each one bar long and split into 32
// input headers that the device fills (waveIn) or the ASIO input path fills. A "bar" is one second
// of input in a free recording and one bar of the song under Song Sync. Windows-free: the device
// calls come through RecordInputPlatform (waveIn on Windows; tests put a fake input in its place).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/device_config.h"

// ---- The rest of the sequencer's view --------------------------------------------------------------

// Recording is armed and synchronised with playback (Song Sync).
bool IsSyncedRecordingArmed();

// Opens the record inputs (the input sets too); 1 on success. Playback opens them at its start
// for a synced recording; stopping playback stops and closes them again.
int OpenRecordInputs();
void StopRecordInputs();
void CloseRecordInputs();

// Opens the recording window (a toggle).
void OpenRecordingWindow();

// ---- Options and state ------------------------------------------------------------------------------

constexpr int InputHeaderCount = 32;

// The options of the recording window.
extern std::atomic<int16_t> SongSyncOption;
extern int16_t AutoCueOption;
extern int16_t RewindBufferCount;  // bars kept before the button (0 = Rewind "Off")
extern int16_t RewindRingFull;     // a rewind buffer had to be reused

// The inputs run for monitoring, a free recording or a level detection.
extern std::atomic<int16_t> RecordInputsRunning;
// Set while the input sets are rearranged; the ASIO input path leaves them alone meanwhile.
extern std::atomic<int16_t> RecordSetupInProgress;
// Per device: the level that counts as sound (twice the background peak, 16-bit scale).
extern int32_t BackgroundThreshold[DeviceSlotCount];

// What the recording does now.
enum RecordActivity : int {
  RecordIdle = 0,         // inputs closed
  RecordMonitoring = 1,   // inputs open; meters and rewind ring run, nothing is written
  RecordDetecting = 2,    // AutoCue measures the background level
  RecordWaiting = 3,      // AutoCue waits for sound
  RecordFree = 4,         // a free recording writes
  RecordSynced = 5,       // a Song Sync recording is armed or writes
};
RecordActivity CurrentRecordActivity();
bool AutoCueWaiting();

// ---- One input header --------------------------------------------------------------------------------

// One of the 32 pieces of an input set's bar buffer. The device marks it done when it is full (or
// returned by a stop); system holds the platform's own header record (a WAVEHDR on Windows).
struct RecordInputHeader {
  uint8_t* data;
  uint32_t length;               // bytes the header takes
  std::atomic<uint32_t> recorded;  // bytes the device put in it
  std::atomic<uint32_t> done;      // the device gave it back
  std::atomic<uint32_t> queuedAt;  // the time it was queued; 0 while not queued (the ASIO switch reads it)
  int16_t peakLeft, peakRight;   // highest signed samples on the 16-bit scale, once measured
  int16_t measured;
  alignas(8) unsigned char system[64];
};

// The byte layout of an input set: bytes per frame (stereo, RecordBits / 4), the bar's bytes, the
// length of headers 0..30 and of header 31.
struct InputSetLayout {
  int32_t bytesPerFrame;
  int64_t barBytes;
  uint32_t headerBytes;
  uint32_t lastHeaderBytes;
};
InputSetLayout ComputeInputSetLayout(int bits, int64_t framesPerBar);

// The highest signed left and right samples of stereo frames, on the 16-bit scale: 8-bit
// (x - 128) x 256, 16-bit as is, 24-bit its upper two bytes, 32-bit integer its upper 16 bits,
// float x 32768.
void MeasurePeaks(const uint8_t* frames, uint32_t bytes, int bits, bool isFloat, int32_t* left, int32_t* right);
// A sample of a stereo frame on the 16-bit scale (float samples x 32768, not clamped).
int32_t SampleOnSixteenBitScale(const uint8_t* frame, int channel, int bits, bool isFloat);

// Rearranges recorded stereo frames in place for the takes of a device: with MonoInputs all left
// samples followed by all right samples (the count stays, each half is one take); otherwise by
// mode Mono L+R the average, Mono L the left, Mono R the right samples (the count halves), Stereo
// as it is. scratch holds at least bytes bytes (MonoInputs only).
void ConvertRecordedFrames(uint8_t* buffer, uint32_t* bytes, int bits, bool isFloat, int mode, bool monoInputs,
                           uint8_t* scratch);

// ---- Operations ------------------------------------------------------------------------------------

// The step: collects finished headers, shows the levels and handles a finished bar. 1 when every
// input set is idle afterwards. A step that finds another one running (the timer and the Mixer
// thread) does nothing and gives 0.
int RecordStep();
// The step while the input sets exist; 1 when they do not or every set is idle.
int RecordStepIfRunning();
// Opens the inputs for monitoring and starts them; false when they cannot be opened.
bool StartMonitoring();
// Stops monitoring: stops and closes the inputs.
void EndMonitoring();
// Stop, clear running, StopRecording, close.
void ShutRecordInputs();
// Frees the input sets.
void FreeInputBuffers();
// Measures the background level of every recording input (one bar), for AutoCue.
void DetectBackgroundLevel();
// Starts a take (free, AutoCue or Song Sync); false when it could not start.
bool StartRecording();
// Finishes the bar in progress, closes the takes and frees the input sets.
void StopRecording();
// Stops a recording from the window or after a write failure, keeping what was written.
void StopRecordingTake();
// Playback stopped with a synced recording armed, its inputs stopped and the outputs closed:
// finishes the takes, closes the inputs and starts monitoring again.
void FinishSyncedRecording();
// The rewind ring: RewindBufferCount bars per device.
bool AllocateRewindBuffers();
void FreeRewindBuffers();
// The ASIO input path hands over recorded bytes of an input slot: they go into the queued header
// with the earliest stamp; full headers are marked done. Nothing while RecordSetupInProgress.
// The bytes taken (the rest found no header).
uint32_t FillAsioInputHeader(int device, const uint8_t* bytes, uint32_t count);
// Before the input sets change: raises RecordSetupInProgress, then waits (at most 2 s) until no
// ASIO buffer switch runs, so that none is inside the sets afterwards.
void BeginInputSetChange();

// ---- The device behind the inputs ---------------------------------------------------------------

struct RecordInputPlatform {
  // Opens the input devices at the record rate and bits; 1 on success (a failure is reported).
  int16_t (*open)(int16_t bits);
  // Starts the open inputs.
  void (*start)();
  // Stops a device and gives every queued header back.
  void (*stop)(int device);
  // Closes the inputs.
  void (*close)();
  // Hands a header to the device; false on failure.
  bool (*queue)(int device, RecordInputHeader* header);
  // True when the device gave the header back; sets header->recorded.
  bool (*collect)(int device, RecordInputHeader* header);
  // Takes a header back from the device after it was given back.
  void (*unprepare)(int device, RecordInputHeader* header);
  // The bytes the device has recorded since it started; false when unknown.
  bool (*position)(int device, uint32_t* bytes);
};
void SetRecordInputPlatform(const RecordInputPlatform* platform);  // null: the platform's own
const RecordInputPlatform* PlatformRecordInputs();

// Waits ms milliseconds inside the recording's bounded waits.
void YieldRecording(uint32_t ms);
// Repaints the row of a track that let go of a take's file.
void RepaintTrackOfTake(int track);

// Bars at whose end the device had filled every header it was given (input may have been lost),
// counted from the start of the take.
int32_t RecordInputOverruns();

// Tests: the clock of the recording (milliseconds), null for the engine's.
void SetRecordClock(uint32_t (*clock)());
