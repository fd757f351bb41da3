// System Exclusive data files: the reader and writer of the hex-text form, Send (file to port,
// message by message) and Receive (input device to file). A message longer than the send buffer,
// or more data than the receive buffer holds, is refused with a message: nothing is cut short
// silently and no buffer is overrun.
#include "midi/sysex_file.h"
#include "midi/xg_effects.h"

#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "browser/file_dialog.h"
#include "browser/file_dialog_kinds.h"
#include "engine/device_config.h"
#include "midi/midi_device.h"
#include "midi/midi_input.h"
#include "midi/midi_input_device.h"
#include "midi/midi_output.h"
#include "samples/progress_dialog.h"

// Moves System Exclusive data between hex-text files and MIDI devices. To send, SysExTextReader
// pulls characters from a FileSource and assembles one message at a time in the send buffer; each
// is prepared, sent and waited for before the next is read. To receive, OnMidiInLongData empties
// two device buffers in turn into SysExReceiveState while ReceiveSysExFile pumps messages. Once
// the device is stopped, SaveReceivedData checks the bytes and writes them as text.
SysExReceiveStateRecord SysExReceiveState;

namespace {

constexpr const char* kSysExTitle = "System Exclusive Data";

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SysExPauseMs(uint32_t ms) { PauseForSysEx(ms); }

void Refuse(const char* text) { ShowAppMessage(MainWindow, text, kSysExTitle, MessageOk | MessageIconExclamation); }

// A file read in blocks.
struct FileSource {
  FileHandle file;
  uint8_t block[65536];
  uint32_t have = 0, at = 0;
  // Bytes come back as 0 to 255, so a 0xFF in the file cannot be mistaken for the end mark -1.
  static int Get(void* context) {
    auto* s = static_cast<FileSource*>(context);
    if (s->at == s->have) {
      s->have = ReadFileBytes(s->file, s->block, sizeof s->block);
      s->at = 0;
      if (s->have == 0) return -1;
    }
    return s->block[s->at++];
  }
};

}  // namespace

int SysExTextReader::Peek() {
  // The end mark -1 is held like a character, so looking again does not ask the source again; only
  // Get empties the slot.
  if (pending_ == -2) pending_ = source_(context_);
  return pending_;
}

int SysExTextReader::Get() {
  const int c = Peek();
  pending_ = -2;
  return c;
}

// A value as "%x" reads one: blanks, then hex digits; false when there are none.
bool SysExTextReader::ReadValue(uint32_t* value) {
  while (IsBlank(Peek())) Get();
  // *value stays untouched here. Next relies on that: after a trailing comma it still holds the
  // last byte and can test it for F7.
  if (HexDigit(Peek()) < 0) return false;
  uint32_t v = 0;
  while (HexDigit(Peek()) >= 0) v = (v << 4 | static_cast<uint32_t>(HexDigit(Get()))) & 0xFFFFFFu;
  *value = v;
  return true;
}

// A message is a run of values joined by commas, and the first value without a comma after it ends
// the run. From "f0,43,12,f7" and a line break, four bytes are stored, the line break stops the
// loop and *length becomes 4. On any other result *length stays 0.
SysExTextReader::Result SysExTextReader::Next(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  *length = 0;
  uint32_t value = 0;
  if (!ReadValue(&value)) return End;
  // The whole value is compared before it is cut to a byte, so 1F0 is not taken for a start byte.
  if (value != 0xF0) return BadStart;
  uint32_t n = 0;
  // When the buffer is full the rest of the message is still read, so the source stands behind it
  // when TooLong is returned.
  bool tooLong = false;
  for (;;) {
    if (n < capacity) buffer[n++] = static_cast<uint8_t>(value);
    else tooLong = true;
    while (Peek() == ' ' || Peek() == '\t') Get();
    if (Peek() != ',') break;
    Get();
    if (!ReadValue(&value)) break;
  }
  if (tooLong) return TooLong;
  if (value != 0xF7) return BadEnd;
  *length = n;
  return Message;
}

void AppendSysExText(const uint8_t* bytes, size_t count, std::string* out) {
  char digits[8];
  for (size_t i = 0; i < count; ++i) {
    // Breaking the line at F7 puts each complete message on its own line when several follow one
    // another in the bytes. The longest form, two digits, a line break and the zero, needs 5 of
    // the 8 characters.
    std::snprintf(digits, sizeof digits, bytes[i] == 0xF7 ? "%02x\r\n" : "%02x,", bytes[i]);
    *out += digits;
  }
}

// ---- Send ----------------------------------------------------------------------------------------

long SendSysExPath(int port, const char* path) {
  OpenProgressDialog(MainWindow, "Sending System Exclusive Data");
  UpdateProgressDialog(0, -1, "Transmitted 0 bytes", nullptr, 0);
  if (!OpenMidiOutputs(static_cast<int16_t>(port), 0)) {
    CloseProgressDialog();
    return -1;
  }
  MidiOutPort* out = MidiPortRecord(port);
  // A device of 0 stands for "no usable port" and leads to the failure branch below.
  const uintptr_t device = out && port >= 0 && port < MidiOutPortCount ? out->device : 0;
  auto* buffer = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, SysExSendBufferSize));
  auto* source = static_cast<FileSource*>(HeapAllocZero(GeneralHeap, sizeof(FileSource)));
  FileHandle file = path ? OpenFileHandle(path, FileModeRead, 0) : InvalidFileHandle;
  long total = 0;
  bool failed = false, cancelled = false, sentOne = false;
  alignas(8) uint8_t header[MidiLongHeaderSize] = {};
  if (buffer && source && file != InvalidFileHandle && device) {
    source->file = file;
    SysExTextReader reader(FileSource::Get, source);
    for (;;) {
      // Cancel is looked at between messages only; one already handed to the device is first
      // waited for.
      if (ProgressDialogState.Cancel.load()) {
        cancelled = true;
        break;
      }
      uint32_t length = 0;
      const SysExTextReader::Result r = reader.Next(buffer, SysExSendBufferSize, &length);
      if (r == SysExTextReader::End) break;
      if (r != SysExTextReader::Message) {
        Refuse(r == SysExTextReader::BadStart ? "Invalid start byte."
               : r == SysExTextReader::BadEnd ? "Invalid end byte."
                                               : "A message in this file is longer than 1048576 bytes: it is not sent.");
        failed = true;
        break;
      }
      // The same header serves every message, so the previous use must be undone before it is
      // prepared again. sentOne tells whether it is prepared at the moment, which also decides the
      // clean-up after the loop.
      if (sentOne) UnprepareMidiLong(device, header);
      sentOne = false;
      if (!PrepareMidiLong(device, header, buffer, length)) {
        failed = true;
        break;
      }
      sentOne = true;
      SendMidiLong(device, header);
      // The device takes 3,125 bytes a second; a device that never finishes does not hold the
      // interface for ever.
      const uint32_t limit = length / 3 + 2000;
      // The wait adds up the requested pauses, not measured time. A message of 3,000 bytes needs
      // about 960 ms on the wire and is given 3000 / 3 + 2000 = 3,000 ms.
      for (uint32_t waited = 0; !MidiLongDone(header) && waited < limit; waited += 10) SysExPauseMs(10);
      total += static_cast<long>(length);
      char text[64];
      std::snprintf(text, sizeof text, "Transmitted %ld bytes", total);
      UpdateProgressDialog(0, -1, text, nullptr, 0);
    }
  } else {
    failed = true;
  }
  // The header refers to the send buffer, so it is released before that buffer is freed.
  if (sentOne) UnprepareMidiLong(device, header);
  if (file != InvalidFileHandle) CloseFileHandle(file);
  HeapFreeNull(GeneralHeap, &buffer);
  HeapFreeNull(GeneralHeap, &source);
  // The device is given time to take the data in.
  if (!failed && !cancelled)
    for (int i = 0; i < 20 && !ProgressDialogState.Cancel.load(); ++i) {
      // Twenty such pauses keep the port open for about two seconds more; pumping messages lets
      // Cancel cut them short.
      SysExPauseMs(100);
      PumpProgressMessages();
    }
  CloseProgressDialog();
  CloseMidiOutputs(1);
  // A cancelled send answers the bytes handed over so far, not -1.
  return failed ? -1 : total;
}

void SendSysExFile(int port, WindowHandle owner) {
  if (RunFileDialog(FileDialogSendSysEx, -1, owner, 1) <= 0) return;
  char path[ChosenFilePathSize];
  std::snprintf(path, sizeof path, "%s", ChosenFilePath);
  SendSysExPath(port, path);
}

// ---- Receive -------------------------------------------------------------------------------------

namespace {

void FreeReceiveBuffers() {
  // Needs the device still open, and comes before the buffers the headers refer to are freed.
  for (auto& h : SysExReceiveState.headers) MidiInDevices().unprepare(SysExReceiveState.device, h);
  for (uint8_t*& b : SysExReceiveState.buffers) HeapFreeNull(GeneralHeap, &b);
}

bool AddInputBuffer(int i) {
  return MidiInDevices().addBuffer(SysExReceiveState.device, SysExReceiveState.headers[i],
                                   SysExReceiveState.buffers[i], SysExInputBufferSize);
}

bool SaveReceivedData(WindowHandle owner) {
  const SysExReceiveStateRecord& s = SysExReceiveState;
  if (s.overflow) {
    Refuse("More than 4194304 bytes of System Exclusive data were received: the data is not saved.");
    return false;
  }
  // An empty recording is reported as a bad start too, which also guarantees that index count - 1
  // below exists.
  if (s.count == 0 || s.data[0] != 0xF0) {
    Refuse("Invalid start byte.");
    return false;
  }
  if (s.data[s.count - 1] != 0xF7) {
    Refuse("Invalid end byte.");
    return false;
  }
  if (RunFileDialog(FileDialogSaveSysEx, -1, owner, 1) <= 0) return false;
  std::string text;
  AppendSysExText(s.data, s.count, &text);
  FileHandle f = OpenFileHandle(ChosenFilePath, FileModeCreate, 1);
  if (f == InvalidFileHandle) return false;
  // A byte takes at most four characters, so a full receive buffer gives at most 16,777,216, well
  // inside 32 bits.
  const bool ok = WriteFileBytes(f, text.data(), static_cast<uint32_t>(text.size())) == text.size();
  CloseFileHandle(f);
  return ok;
}

}  // namespace

void OnMidiInLongData(int draining) {
  SysExReceiveStateRecord& s = SysExReceiveState;
  // Once receiving is 0 the buffers are being freed, so a late message must not touch them.
  if (!s.receiving) return;
  // The two buffers are expected back in the order they were handed over, hence the simple
  // alternation.
  const int i = s.index & 1;
  const uint32_t recorded = MidiInDevices().bytesRecorded(s.headers[i]);
  const uint32_t n = recorded > SysExInputBufferSize ? SysExInputBufferSize : recorded;
  if (s.data && n) {
    // A block that does not fit is dropped whole, and the flag stays set so that SaveReceivedData
    // refuses the recording.
    if (s.count + n > SysExReceiveBufferSize) s.overflow = 1;
    else {
      std::memcpy(s.data + s.count, s.buffers[i], n);
      s.count += n;
    }
  }
  MidiInDevices().unprepare(s.device, s.headers[i]);
  // While draining, the device is stopped and the dialog closed: the buffer is not handed back and
  // no progress is shown.
  if (!draining) AddInputBuffer(i);
  s.index = static_cast<int16_t>(i ^ 1);
  if (!draining) {
    char text[64];
    std::snprintf(text, sizeof text, "Received %ld bytes", static_cast<long>(s.count));
    UpdateProgressDialog(0, -1, text, nullptr, 0);
    ShowSysExSaveButton(true);
  }
}

void ReceiveSysExFile(WindowHandle owner) {
  if (!MidiInputChosen()) return;
  SysExReceiveStateRecord& s = SysExReceiveState;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  char error[260] = {};
  const MidiInDeviceCalls& d = MidiInDevices();
  if (d.open(MidiInputDevice, MainWindow, &s.device, error, sizeof error) != 0) {
    ShowAppMessage(MainWindow, error, "Midi input device", MessageOk | MessageIconExclamation);
    return;
  }
  d.start(s.device);
  s.data = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, SysExReceiveBufferSize));
  for (uint8_t*& b : s.buffers) b = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, SysExInputBufferSize));
  // If an allocation failed, receiving stays 0 and the loop below ends at once.
  if (s.data && s.buffers[0] && s.buffers[1]) {
    AddInputBuffer(0);
    AddInputBuffer(1);
    s.index = 0;
    s.receiving = 1;
  }
  OpenProgressDialog(owner ? owner : MainWindow, "Receiving System Exclusive Data");
  UpdateProgressDialog(0, -1, "Received 0 bytes", nullptr, 0);
  ShowSysExSaveButton(false);
  while (s.receiving && ProgressDialogState.Dialog && !ProgressDialogState.Cancel.load()) {
    // A click in the song window must not start anything while data arrive.
    PumpProgressMessages(true);
    WaitForInputMessages(20);
  }
  // Any nonzero value ends the loop, but only 1 discards the data; the others go on to saving.
  const bool cancelled = ProgressDialogState.Cancel.load() == 1;
  CloseProgressDialog();
  d.stop(s.device);
  d.reset(s.device);
  // The drain must run while receiving is still 1, or OnMidiInLongData would ignore the last
  // blocks.
  DrainMidiInLongData();
  s.receiving = 0;
  FreeReceiveBuffers();
  d.close(s.device);
  if (!cancelled && s.data) SaveReceivedData(owner);
  HeapFreeNull(GeneralHeap, &s.data);
  s.count = 0;
}
