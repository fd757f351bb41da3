// The audio recording window (class "QXAR"): one row per input device (two with MonoInputs) with
// its take name, input mode and meters, and a bottom row with Song Sync, AutoCue, Rewind, the
// Record button and the disk-usage bar. The texts, sizes and option rules are Windows-free here;
// the window itself is recording_window_win.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// Closes the recording window when it is open.
void CloseRecordingWindow();
// The recording window (an HWND), null while it is closed.
extern void* RecordingWindowHandle;
// The window is open (its state; tests without a window set it), and it is being closed.
extern bool RecordingWindowOpen;
extern bool RecordingWindowClosing;

// The inputs are open for a recording: the recording step also runs while playing.
extern std::atomic<int16_t> RecordingArmed;
// The recording step when the record inputs run; 1 when every set is idle.
int RecordStepIfRunning();

// When open and Song Sync is on, rebuilds the rewind ring; ends monitoring and starts it again.
void RefreshRecordingWindow();

// ---- ASIO inputs -----------------------------------------------------------------------------------

// Per device and channel (side 1 with MonoInputs only): the input is monitored (0 or 1), and its
// input-effect mode, 0 "Src", 1 "FX", 2 "Mix". Read by the ASIO buffer switch.
extern std::atomic<int8_t> AsioInputMonitor[4][2];
extern std::atomic<int8_t> AsioInputEffect[4][2];
// The values that count for a channel of a device: its own with MonoInputs, the device's otherwise.
int GetInputMonitorMode(int device, int channel);
int GetInputEffectMode(int device, int channel);
// The monitor box and the effect button of a row (device, side): toggles, and 0 -> 1 -> 2 -> 0.
void ToggleInputMonitor(int device, int side);
void AdvanceInputEffect(int device, int side);
// The effect button's caption: "Src", "FX" or "Mix".
const char* InputEffectCaption(int mode);

// ---- The caption ------------------------------------------------------------------------------------

constexpr int RecordingTitleSize = 512;
// The caption last set (also without a window).
extern char RecordingTitle[RecordingTitleSize];
// Builds the caption: the state text, or "Audio Recording - ..." with the rate and bits; with
// names the names of the takes that record follow.
void BuildRecordingTitle(const char* state, bool withNames, char* out, size_t size);
// Sets the caption (state null for the rate and bits).
void SetRecordingTitle(const char* state, bool withNames);

// ---- The disk-usage bar ---------------------------------------------------------------------------

// Adds written bytes to the bar (-1 resets the count).
void DrawDiskUsage(int64_t bytes);
// Reads the free space of the path's drive in kilobytes; the written count starts again at 0.
void ReadFreeDiskSpace(const char* path);
// The bar's share, in thousandths of its width.
int DiskUsageThousandths();

// ---- The options -------------------------------------------------------------------------------

// Rewind choices of the combo box, in seconds.
constexpr int RewindChoiceCount = 4;
extern const int RewindChoiceSeconds[RewindChoiceCount];
// The ring's bar count for a rewind time: trunc(seconds x rate / frames per bar), at least 1
// when seconds is not 0.
int16_t RewindCountForSeconds(int seconds, uint32_t rate, int64_t framesPerBar);
// The option rules (Rewind excludes Song Sync and AutoCue); each frees and allocates the ring.
void ChooseRewindSeconds(int seconds);
void ToggleSongSync();
void ToggleAutoCue();

// The Record button: starts a take (free, AutoCue after a level detection, or Song Sync), or
// stops the one that runs.
void PressRecordButton();
// The add-to-song button: puts a device's take on a new sample track after the last track,
// starting at the bar its recording began (free takes: the cursor's bar). The track, or -1.
int AddTakeToSong(int device, int side);

// ---- Layout ------------------------------------------------------------------------------------

constexpr int RecordingRowHeight = 32;
constexpr int RecordingModeComboWidth = 72;
constexpr int RecordingRewindComboWidth = 62;
constexpr int RecordingMeterWidth = 100;
// Rows shown: devices, twice that with MonoInputs.
int RecordingRowCount();
// The client size for a label column width.
int RecordingClientWidth(int labelWidth);
int RecordingClientHeight();

// ---- What the recording asks of the window --------------------------------------------------------

// Repaints the take names, the whole window, the Rewind label.
void RepaintRecordingTakes();
void RepaintRecordingWindow();
void RepaintRewindLabel();
// Draws a device's input meters (0..RecordingMeterWidth each).
void DrawInputMeter(int device, int left, int right);
// The meters as last drawn.
extern int16_t InputMeterValues[4][2];

// ---- The platform's window side (recording_window_win.cpp; natively nothing is shown) ---------------

// Shows RecordingTitle as the caption.
void ShowRecordingTitle();
// Repaints the disk-usage bar and one device's meters.
void RepaintDiskUsage();
void PaintInputMeter(int device);
// The free space of a path's drive in kilobytes (0 when unknown).
int64_t FreeKilobytesAt(const char* path);
