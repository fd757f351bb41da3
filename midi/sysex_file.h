// System Exclusive data files (".syx", hex text): Send reads a file's messages and transmits them
// one by one to an instrument's port; Receive records what the MIDI input device delivers and
// saves it. Both run under the one progress dialog.
//
// The text form: each byte as two lower-case hex digits followed by "," except the end byte F7,
// which is followed by a line break ("%02x," per byte, "%02x\r\n" for F7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/app_state.h"

constexpr uint32_t SysExSendBufferSize = 1048576;     // the longest message Send transmits
constexpr uint32_t SysExReceiveBufferSize = 4194304;  // the most Receive keeps
constexpr uint32_t SysExInputBufferSize = 4096;        // each of the two input buffers

// Reads the messages of the text form from a source of characters (getc-like: -1 at the end).
class SysExTextReader {
 public:
  using Source = int (*)(void* context);
  SysExTextReader(Source source, void* context) : source_(source), context_(context) {}
  enum Result { End = 0, Message = 1, BadStart = -1, BadEnd = -2, TooLong = -3 };
  // The next message into buffer (at most capacity bytes).
  Result Next(uint8_t* buffer, uint32_t capacity, uint32_t* length);

 private:
  int Peek();
  int Get();
  bool ReadValue(uint32_t* value);
  Source source_;
  void* context_;
  int pending_ = -2;  // -2 nothing looked at yet
};

// Appends the text form of bytes to out.
void AppendSysExText(const uint8_t* bytes, size_t count, std::string* out);

// Sends a file chosen in the SysEx send dialog to a port (the instrument's device).
void SendSysExFile(int port, WindowHandle owner);
// The same for a file already chosen; the total of bytes sent, -1 when it stopped on an error.
long SendSysExPath(int port, const char* path);
// Records SysEx from the MIDI input device and saves it to a file chosen in the save dialog.
void ReceiveSysExFile(WindowHandle owner);

struct SysExReceiveStateRecord {
  int16_t receiving;
  int16_t index;           // the input buffer the device fills next (0 or 1)
  int16_t overflow;        // more arrived than the receive buffer holds
  uintptr_t device;
  uint8_t* buffers[2];
  alignas(8) uint8_t headers[2][128];
  uint8_t* data;           // the receive buffer
  uint32_t count;          // bytes in it
};
extern SysExReceiveStateRecord SysExReceiveState;

// What the platform does around Receive: shows the progress dialog's second button (control 3),
// enabled or not; drops pending long-data messages of the main window after handling each with
// OnMidiInLongData (1).
void ShowSysExSaveButton(bool enabled);
void DrainMidiInLongData();
