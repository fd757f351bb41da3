// The record inputs on Windows: the MME inputs opened by the device layer, their headers handed
// to waveIn and read back once the device has marked them done.
#include <windows.h>

#include <mmsystem.h>

#include "engine/audio_recording.h"
#include "engine/output_devices.h"
#include "songview/song_view.h"

static_assert(sizeof(WAVEHDR) <= sizeof(RecordInputHeader::system), "an input header holds the system's WAVEHDR");

namespace {

HWAVEIN InputHandle(int device) { return static_cast<HWAVEIN>(MmeInputHandle(device)); }
WAVEHDR* SystemHeader(RecordInputHeader* header) { return reinterpret_cast<WAVEHDR*>(header->system); }

int16_t OpenMmeInputs(int16_t bits) { return OpenAudioDevicesAtRate(1, bits); }

void StopMmeInput(int device) {
  if (HWAVEIN in = InputHandle(device)) {
    waveInStop(in);
    waveInReset(in);  // every queued header comes back done
  }
}

bool QueueMmeHeader(int device, RecordInputHeader* header) {
  HWAVEIN in = InputHandle(device);
  if (!in) return false;
  WAVEHDR* h = SystemHeader(header);
  ZeroMemory(h, sizeof *h);
  h->lpData = reinterpret_cast<LPSTR>(header->data);
  h->dwBufferLength = header->length;
  if (waveInPrepareHeader(in, h, sizeof *h) != MMSYSERR_NOERROR) return false;
  if (waveInAddBuffer(in, h, sizeof *h) != MMSYSERR_NOERROR) {
    waveInUnprepareHeader(in, h, sizeof *h);
    return false;
  }
  return true;
}

bool CollectMmeHeader(int, RecordInputHeader* header) {
  // The device's thread sets the flag; the header is read only once it is done.
  const volatile DWORD* flags = &SystemHeader(header)->dwFlags;
  if (!(*flags & WHDR_DONE)) return false;
  MemoryBarrier();
  DWORD recorded = SystemHeader(header)->dwBytesRecorded;
  if (recorded > header->length) recorded = header->length;
  header->recorded.store(recorded);
  return true;
}

void UnprepareMmeHeader(int device, RecordInputHeader* header) {
  HWAVEIN in = InputHandle(device);
  WAVEHDR* h = SystemHeader(header);
  if (in && (h->dwFlags & WHDR_PREPARED)) waveInUnprepareHeader(in, h, sizeof *h);
}

bool MmeInputPosition(int device, uint32_t* bytes) {
  HWAVEIN in = InputHandle(device);
  if (!in) return false;
  MMTIME time{};
  time.wType = TIME_BYTES;
  if (waveInGetPosition(in, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES) return false;
  *bytes = time.u.cb;
  return true;
}

const RecordInputPlatform kMmeInputs{OpenMmeInputs,   StartInputDevices, StopMmeInput,       CloseInputDevices,
                                     QueueMmeHeader,  CollectMmeHeader,  UnprepareMmeHeader, MmeInputPosition};

}  // namespace

const RecordInputPlatform* PlatformRecordInputs() { return &kMmeInputs; }

void YieldRecording(uint32_t ms) { Sleep(ms); }

void RepaintTrackOfTake(int track) { DrawTrackRow(nullptr, track, 1); }
