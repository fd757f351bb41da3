// The MIDI input device through winmm, with the main window as its callback window.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "midi/midi_input_device.h"

namespace {

// Callers see the header only as raw bytes, and the functions below cast it to MIDIHDR; a larger
// MIDIHDR would be written past their storage.
static_assert(sizeof(MIDIHDR) <= MidiInHeaderSize, "the caller's header holds a MIDIHDR");

HMIDIIN In(uintptr_t handle) { return reinterpret_cast<HMIDIIN>(handle); }

int InCount() { return static_cast<int>(midiInGetNumDevs()); }

bool InName(int device, char* out, size_t size) {
  if (!out || !size) return false;
  out[0] = 0;
  MIDIINCAPSA caps{};
  if (midiInGetDevCapsA(static_cast<UINT_PTR>(device), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
  std::snprintf(out, size, "%s", caps.szPname);
  return true;
}

int InOpen(int device, WindowHandle window, uintptr_t* handle, char* error, size_t errorSize) {
  *handle = 0;
  HMIDIIN in = nullptr;
  // With CALLBACK_WINDOW, winmm posts its input messages to this window, so they are handled by
  // the thread that runs its message loop.
  const MMRESULT result = midiInOpen(&in, static_cast<UINT>(device), reinterpret_cast<DWORD_PTR>(window), 0,
                                     CALLBACK_WINDOW);
  if (result == MMSYSERR_NOERROR) {
    *handle = reinterpret_cast<uintptr_t>(in);
    return 0;
  }
  if (error && errorSize) {
    char text[MAXERRORLENGTH] = {};
    // Falls back to the error number when winmm has no text for it or gives an empty one.
    if (midiInGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR || !text[0])
      std::snprintf(text, sizeof text, "MIDI input error %u", static_cast<unsigned>(result));
    std::snprintf(error, errorSize, "%s", text);
  }
  return static_cast<int>(result ? result : 1);
}

void InStart(uintptr_t h) { if (In(h)) midiInStart(In(h)); }
void InStop(uintptr_t h) { if (In(h)) midiInStop(In(h)); }
void InReset(uintptr_t h) { if (In(h)) midiInReset(In(h)); }
void InClose(uintptr_t h) { if (In(h)) midiInClose(In(h)); }

// The device keeps pointers to both header and data, so neither may move or be freed until the
// buffer has come back. If preparing succeeds but adding fails, the header stays prepared and
// still needs InUnprepare.
bool InAddBuffer(uintptr_t h, void* header, uint8_t* data, uint32_t size) {
  if (!In(h)) return false;
  auto* m = static_cast<MIDIHDR*>(header);
  *m = MIDIHDR{};
  m->lpData = reinterpret_cast<LPSTR>(data);
  m->dwBufferLength = size;
  if (midiInPrepareHeader(In(h), m, sizeof *m) != MMSYSERR_NOERROR) return false;
  return midiInAddBuffer(In(h), m, sizeof *m) == MMSYSERR_NOERROR;
}

uint32_t InRecorded(const void* header) { return static_cast<const MIDIHDR*>(header)->dwBytesRecorded; }

void InUnprepare(uintptr_t h, void* header) {
  auto* m = static_cast<MIDIHDR*>(header);
  // The flag makes a second call, or one on a zeroed header, do nothing. winmm refuses to
  // unprepare a buffer still queued, and that result is dropped here, so reset must come first.
  if (In(h) && (m->dwFlags & MHDR_PREPARED)) midiInUnprepareHeader(In(h), m, sizeof *m);
}

const MidiInDeviceCalls kWinmmIn = {InCount, InName, InOpen, InStart, InStop, InReset, InClose,
                                    InAddBuffer, InRecorded, InUnprepare};

}  // namespace

const MidiInDeviceCalls& PlatformMidiInDevices() { return kWinmmIn; }
