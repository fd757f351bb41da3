// The MIDI output devices through winmm.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

#include "midi/midi_device.h"

namespace {

int Count() { return static_cast<int>(midiOutGetNumDevs()); }

bool Name(int device, char* out, size_t size) {
  if (!out || size == 0) return false;
  // Emptied before the query, so a failed lookup leaves an empty string instead of the caller's
  // old bytes.
  out[0] = 0;
  MIDIOUTCAPSA caps{};
  if (midiOutGetDevCapsA(static_cast<UINT_PTR>(device), &caps, sizeof caps) != MMSYSERR_NOERROR)
    return false;
  std::snprintf(out, size, "%s", caps.szPname);
  return true;
}

// Returns 0 on success and a nonzero code otherwise. handle must not be null; it is zeroed first,
// so after a failed open it holds 0, which the calls below treat as no device.
int Open(int device, uintptr_t* handle, char* error, size_t errorSize) {
  *handle = 0;
  HMIDIOUT out = nullptr;
  // CALLBACK_NULL asks for no notifications, so the end of a long message is found by polling
  // MHDR_DONE.
  MMRESULT result = midiOutOpen(&out, static_cast<UINT>(device), 0, 0, CALLBACK_NULL);
  if (result == MMSYSERR_NOERROR) {
    *handle = reinterpret_cast<uintptr_t>(out);
    return 0;
  }
  if (error && errorSize) {
    char text[MAXERRORLENGTH] = {};
    if (midiOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR || !text[0])
      std::snprintf(text, sizeof text, "MIDI output error %u", static_cast<unsigned>(result));
    // Without any device winmm's text names no device at all: say so plainly.
    if (midiOutGetNumDevs() == 0)
      std::snprintf(error, errorSize, "There is no MIDI output device.\r\n\r\n%s", text);
    else
      std::snprintf(error, errorSize, "%s", text);
  }
  return static_cast<int>(result ? result : 1);
}

void Close(uintptr_t handle) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(handle);
  if (!out) return;
  // The reset silences sounding notes and hands back long buffers still queued; midiOutClose
  // refuses while such buffers are outstanding.
  midiOutReset(out);
  midiOutClose(out);
}

void Short(uintptr_t handle, uint32_t message) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(handle);
  if (out) midiOutShortMsg(out, message);
}

// Blocks while the device takes the message: the header is a local, so the caller supplies only
// the bytes, unlike with PrepareLong.
void Long(uintptr_t handle, const uint8_t* data, uint32_t length) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(handle);
  if (!out || !data || !length) return;
  MIDIHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data));
  header.dwBufferLength = length;
  if (midiOutPrepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR) return;
  midiOutLongMsg(out, &header, sizeof header);
  // Bounded wait for the device to finish with the buffer before it is unprepared.
  for (int i = 0; i < 100 && !(header.dwFlags & MHDR_DONE); ++i) Sleep(1);
  midiOutUnprepareHeader(out, &header, sizeof header);
}

static_assert(sizeof(MIDIHDR) <= MidiLongHeaderSize, "the caller's header holds a MIDIHDR");

// First of four steps: prepare, SendPrepared, poll LongDone, then UnprepareLong. winmm works on
// the caller's header and data in place, so both must stay where they are, unchanged, until the
// last step.
bool PrepareLong(uintptr_t handle, void* header, const uint8_t* data, uint32_t length) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(handle);
  if (!out) return false;
  auto* h = static_cast<MIDIHDR*>(header);
  *h = MIDIHDR{};
  h->lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data));
  h->dwBufferLength = length;
  h->dwBytesRecorded = length;
  return midiOutPrepareHeader(out, h, sizeof *h) == MMSYSERR_NOERROR;
}

void SendPrepared(uintptr_t handle, void* header) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(handle);
  if (out) midiOutLongMsg(out, static_cast<MIDIHDR*>(header), sizeof(MIDIHDR));
}

bool LongDone(const void* header) {
  const auto* h = static_cast<const MIDIHDR*>(header);
  // A header that never went out (not prepared) is done too.
  return (h->dwFlags & MHDR_DONE) || !(h->dwFlags & MHDR_PREPARED);
}

// The flag check skips a header whose prepare failed or that was already unprepared.
void UnprepareLong(uintptr_t handle, void* header) {
  HMIDIOUT out = reinterpret_cast<HMIDIOUT>(handle);
  auto* h = static_cast<MIDIHDR*>(header);
  if (out && (h->dwFlags & MHDR_PREPARED)) midiOutUnprepareHeader(out, h, sizeof *h);
}

// Filled by position, so the order must follow the fields of MidiOutDeviceCalls.
const MidiOutDeviceCalls kWinmm = {Count, Name, Open, Close, Short, Long, PrepareLong, SendPrepared, LongDone, UnprepareLong};

}  // namespace

const MidiOutDeviceCalls& PlatformMidiOutDevices() { return kWinmm; }
