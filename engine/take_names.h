// The names of recorded takes: the take slot of each input device (its take file names and their
// marks), the input mode of each device, and the rules that give a new take its name. Windows-free;
// the folder listing behind the default names comes from the platform file beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file_io.h"
#include "engine/device_config.h"
#include "samples/wav_writer.h"

constexpr int TakeNameSize = 256;

// Input modes of a device: its stereo pair recorded as one stereo take or as one mono take.
enum : int16_t {
  InputModeStereo = 0,
  InputModeMonoLR = 1,  // the average of both channels
  InputModeMonoL = 2,
  InputModeMonoR = 3,
  InputModeOff = 4,
};
// With MonoInputs each channel of a device is a take of its own: 0 "On", 1 "Off".
enum : int16_t { InputChannelOn = 0, InputChannelOff = 1 };

// One input device's takes: side 0 is the stereo or mono take (the left channel with MonoInputs),
// side 1 the right channel's take with MonoInputs.
struct TakeSlot {
  char name[2][TakeNameSize];
  int32_t fresh[2];   // the name was just made or chosen and no take went into it yet
  uint8_t exists[2];  // the file was found on disk at the last refresh
  FileHandle file[2];  // the open take files (InvalidFileHandle when closed)
  WavChunk data[2];
  WavChunk riff[2];
  int16_t startRow[2];  // the grid row the take's first bar was recorded at (-1 free recording)
};
extern TakeSlot TakeSlots[DeviceSlotCount];

// Per device its mode (side 0), or with MonoInputs its left (0) and right (1) On/Off values.
extern int16_t InputModeTable[DeviceSlotCount][2];

// Two take names name one file (equal ignoring case).
bool SameTakeName(const char* a, const char* b);
// The input devices the recording window shows: the input slots in use (0..4).
int RecordDeviceCount();
// The sides of a device that record: with MonoInputs each channel that is On; otherwise Mono L
// the left, Mono R the right, Off none, Stereo and Mono L+R both.
void InputChannelsUsed(int device, bool* left, bool* right);
// The take files a device writes: side 0 unless its channel is Off, side 1 only with MonoInputs.
bool DeviceWritesSide(int device, int side);
// The names a device keeps: side 0, and side 1 with MonoInputs.
int TakeSidesOfDevice();

// A new default name for a device's side in the record folder (the last folder of kind 2, else
// the temporary folder, then remembered as kind 2): "Track %03d.wav" with one device, else
// "device%d %03d.wav", numbered one above the highest number found there (two above for a right
// channel) and never the name of a file that exists. The fresh-name mark is set.
void DefaultTakeName(int device, int side);
// The name after a take name: a number in parentheses at its end or up to three trailing digits
// counts on in the same style and width ("Vocal(09)" -> "Vocal(10)", "Vocal7" -> "Vocal8"); a name
// without a number gets "(001)". Names of files that exist are passed over. false when the name
// does not fit.
bool NextTakeName(const char* name, char* out, size_t size);
// Gives each name of a device whose fresh-name mark is clear its next name (the right name with
// MonoInputs moves on again when it came out equal to the left one), then RefreshTakeNames.
void AdvanceTakeName(int device);
// Fills empty names with default names and reads the file-exists marks of a device, or of every
// device when the high bit (0x8000) is set; then repaints the take names.
constexpr int AllTakeDevices = 0x8000;
void RefreshTakeNames(int device);
// Closes every open take file handle mark and empties the names (a new session of the window).
void ResetTakeSlots();

// The platform's folder services behind the default names.
namespace take_platform {
// Calls each(name, context) for every file of a folder (the folder with its separator).
void ForEachFileIn(const char* folder, void (*each)(const char* name, void* context), void* context);
// The folder exists.
bool FolderExists(const char* folder);
// The temporary folder with its separator.
void TemporaryFolder(char* out, size_t size);
}  // namespace take_platform
