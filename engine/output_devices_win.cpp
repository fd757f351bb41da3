// The device layer's Windows half: MME waveOut and waveIn, DirectSound (loaded from the system
// folder at start-up) and the hand-over to the ASIO driver host.
#include <windows.h>

#include <mmsystem.h>
// After mmsystem.h, which declares the wave formats it uses.
#include <dsound.h>

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "app/transport.h"
#include "engine/asio_host.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "samples/mp3_emulator.h"
#include "samples/sample_convert.h"
#include "sequencer/note_recording.h"

// Plays the song's mix buffers through waveOut, DirectSound or ASIO slots and opens the inputs for
// recording. An output open leaves the waveOut and DirectSound slots silent until the resume
// starts them. From then on mixed buffers are written out under one of two alternating parity
// records, and recycling takes a record back when no slot in use still needs it. The handles per
// slot and the one DirectSound record are shared by all of these steps, together with the engine's
// slot and mix buffer tables. DirectSound has to be loaded before such a slot can open, and its
// slots have to be closed before it is unloaded. Stopping with a fade needs the devices still
// running, because it waits for the heard position to move past the fade.
static_assert(OutputHeaderBytes >= sizeof(WAVEHDR), "an output header holds the system's WAVEHDR");

namespace {

using DirectSoundCreateFn = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
using DirectSoundEnumerateFn = HRESULT(WINAPI*)(LPDSENUMCALLBACKA, LPVOID);

// What one slot has open: either the waveOut handle or the three DirectSound pointers, and neither
// for an ASIO slot. Resuming, pausing and closing test these pointers for null instead of the
// configured device type, so a null has to mean "not open".
struct OutputDeviceHandle {
  HWAVEOUT mme;
  IDirectSound* directSound;
  IDirectSoundBuffer* primary;
  IDirectSoundBuffer* secondary;
};
OutputDeviceHandle OutputDeviceHandles[DeviceSlotCount];
HWAVEIN InputDeviceHandles[DeviceSlotCount];

// One record serves all DirectSound slots. They share a ring size and a write offset, so their
// buffers have to be written in step.
struct DirectSoundStateRecord {
  HMODULE library;
  int16_t available;
  DirectSoundCreateFn create;
  DirectSoundEnumerateFn enumerate;
  // Size of the looping secondary buffer. Zero means that none has been opened, and users test for
  // that before taking an offset modulo this value.
  uint32_t secondaryBytes;
  uint32_t writePosition;  // the offset in the secondary buffer the next region is written at
  GUID guid;
  // When not null it points at guid in this same record, so a copy of a filled record would still
  // refer to the original.
  GUID* guidPointer;       // null: the default device
  // Tells FindEach which slot's name to look for; FindDirectSoundDevice sets it before it starts
  // the enumeration.
  int compareSlot;
};
DirectSoundStateRecord DirectSoundState{};

// Set while FadeOutAtStop looks again 1000 frames later.
bool g_fadeRetry = false;

// An index outside the name table gives an empty string, which ReportOpenError replaces with the
// program's name as title.
const char* OutputName(int slot) {
  const int32_t index = AudioDevices.DeviceOut[slot];
  return index >= 0 && index < DeviceNameCount ? AudioDevices.outputNames[index] : "";
}
const char* InputName(int slot) {
  const int32_t index = AudioDevices.DeviceIn[slot];
  return index >= 0 && index < DeviceNameCount ? AudioDevices.inputNames[index] : "";
}

// A slot the engine feeds: used by the song and not summed into slot 1.
bool IsFed(int slot) { return IsOutputDeviceEnabled(slot) && !IsSharedOutputSlot(slot); }

// Clamped to 1..DeviceSlotCount: a count of 0 still gives 1, so the first slot is looked at, and a
// count that is too large cannot index past the slot arrays.
int SlotsInUse() {
  return OutputSlotsInUse < 1 ? 1 : OutputSlotsInUse > DeviceSlotCount ? DeviceSlotCount : OutputSlotsInUse;
}

// The slot's raw header storage seen as a WAVEHDR. DirectSound and ASIO slots use it too, to hold
// the length of what was written. It may be null, so callers test it.
WAVEHDR* Header(int slot, int parity) { return static_cast<WAVEHDR*>(OutputSlots[slot][parity].header); }

WAVEFORMATEX WaveFormat(int bits, int32_t rate, bool floatSamples) {
  const OutputWaveFormat f = MakeOutputWaveFormat(bits, rate, floatSamples);
  WAVEFORMATEX w{};
  w.wFormatTag = f.formatTag;
  w.nChannels = f.channels;
  w.nSamplesPerSec = f.samplesPerSec;
  w.nAvgBytesPerSec = f.avgBytesPerSec;
  w.nBlockAlign = f.blockAlign;
  w.wBitsPerSample = f.bitsPerSample;
  w.cbSize = 0;
  return w;
}

void ShowDeviceMessage(const char* text, const char* title) {
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconExclamation);
}

// The format must take exactly one int-sized argument, the code; longer text is cut to the 96
// bytes.
void ShowHeaderError(const char* format, unsigned code) {
  char text[96];
  std::snprintf(text, sizeof text, format, code);
  ShowDeviceMessage(text, ProductName);
}

// Releases the buffers before the object that created them. Each pointer is tested and then
// nulled, so this also works on a slot that was only half opened and can be repeated.
void ReleaseDirectSound(OutputDeviceHandle& h) {
  if (h.secondary) {
    h.secondary->Stop();
    h.secondary->Release();
    h.secondary = nullptr;
  }
  if (h.primary) {
    h.primary->Release();
    h.primary = nullptr;
  }
  if (h.directSound) {
    h.directSound->Release();
    h.directSound = nullptr;
  }
}

// Unprepares the prepared headers of one MME slot.
void UnprepareSlotHeaders(int slot) {
  HWAVEOUT out = OutputDeviceHandles[slot].mme;
  if (!out) return;
  for (int parity = 0; parity < 2; ++parity) {
    WAVEHDR* h = Header(slot, parity);
    if (h && (h->dwFlags & WHDR_PREPARED)) waveOutUnprepareHeader(out, h, sizeof *h);
  }
}

// Opens device, primary and secondary buffer in turn; hr carries the first failure past the
// remaining steps to the release at the end. The buffer is not started here, that is left to
// ResumeOutputDevices.
HRESULT OpenDirectSoundSlot(int slot, const WAVEFORMATEX& format) {
  OutputDeviceHandle& h = OutputDeviceHandles[slot];
  FindDirectSoundDevice(slot);
  // Without a loaded library the open ends with a DirectSound failure code instead of a call
  // through a null pointer.
  if (!DirectSoundState.create) return static_cast<HRESULT>(0x88780078u);
  HRESULT hr = DirectSoundState.create(DirectSoundState.guidPointer, &h.directSound, nullptr);
  if (FAILED(hr)) {
    h.directSound = nullptr;
    return hr;
  }
  // The call needs a window, so the desktop's stands in while there is no main window. Priority
  // level is what permits SetFormat on the primary buffer below.
  hr = h.directSound->SetCooperativeLevel(static_cast<HWND>(MainWindow ? MainWindow : GetDesktopWindow()),
                                          DSSCL_PRIORITY);
  // The zeroed fields matter: a primary buffer has to be described with no size and no format, and
  // its format is set afterwards.
  DSBUFFERDESC1 primary{};
  if (SUCCEEDED(hr)) {
    primary.dwSize = sizeof primary;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    hr = h.directSound->CreateSoundBuffer(reinterpret_cast<DSBUFFERDESC*>(&primary), &h.primary, nullptr);
  }
  if (SUCCEEDED(hr)) {
    WAVEFORMATEX copy = format;
    if (FAILED(h.primary->SetFormat(&copy))) hr = static_cast<HRESULT>(0x88780064u);  // DSERR_BADFORMAT
  }
  if (SUCCEEDED(hr)) {
    // The factor 4 is two channels times two mix buffers. With at most 1000 frames per buffer at
    // 16 bits this gives 1000 * 2 * 4 = 8000 bytes, room for two stereo buffers of 4000 bytes.
    const int64_t bytes = MaxFramesPerMixBuffer() * (format.wBitsPerSample / 8) * 4;
    DSBUFFERDESC1 secondary{};
    secondary.dwSize = sizeof secondary;
    secondary.dwFlags = DSBCAPS_STICKYFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    secondary.dwBufferBytes = static_cast<DWORD>(bytes > 0 ? bytes : 4);
    WAVEFORMATEX copy = format;
    secondary.lpwfxFormat = &copy;
    hr = h.directSound->CreateSoundBuffer(reinterpret_cast<DSBUFFERDESC*>(&secondary), &h.secondary, nullptr);
    if (SUCCEEDED(hr)) {
      // Each slot opened in one go computes the same size, so overwriting the shared value is
      // harmless, and the write offset starts again at the ring's beginning.
      DirectSoundState.secondaryBytes = secondary.dwBufferBytes;
      DirectSoundState.writePosition = 0;
    }
  }
  if (FAILED(hr)) ReleaseDirectSound(h);
  return hr;
}

// The order is fixed by waveOut: the reset hands back headers still queued, which cannot be
// unprepared before that, and a device with queued headers refuses to close.
void CloseSlot(int slot) {
  OutputDeviceHandle& h = OutputDeviceHandles[slot];
  if (h.directSound) ReleaseDirectSound(h);
  if (h.mme) {
    waveOutReset(h.mme);
    UnprepareSlotHeaders(slot);
    waveOutClose(h.mme);
    h.mme = nullptr;
  }
}

// The error report of an open: the text for the code, titled with the device's name (with the
// program's name when the device has none, as when the system lists no device at all).
void ReportOpenError(int32_t code, const char* deviceName) {
  char text[256];
  // A code for which no text comes back is passed over without a message.
  DeviceErrorText(code, text, sizeof text);
  if (text[0]) ShowDeviceMessage(text, deviceName && deviceName[0] ? deviceName : ProductName);
}

// Opens all fed output slots or reports the error and returns 0. ASIO drivers are opened before
// the loop and started after it, when the other devices are known to be open.
int16_t OpenOutputs(int16_t bits, int32_t rate) {
  OutputRunning = 0;
  OutputBits = bits;
  rate = HalfSpeedRate(rate);
  const WAVEFORMATEX format = WaveFormat(bits, rate, FloatPlayback != 0);
  ComputeOutputSlotUse();
  int32_t error = OpenAsioDrivers(rate, 0, MainWindow);
  int failing = 0;
  // The error test in the condition skips the loop altogether when the ASIO drivers failed, and
  // ends it at the first slot that does not open.
  for (int slot = 0; slot < SlotsInUse() && error == 0; ++slot) {
    if (!IsFed(slot)) continue;
    if (IsAsioOutput(slot)) {
      MarkAsioOutputPaused(slot);
    } else if (IsDirectSoundOutput(slot)) {
      error = OpenDirectSoundSlot(slot, format);
    } else {
      const int32_t index = AudioDevices.DeviceOut[slot];
      HWAVEOUT out = nullptr;
      WAVEFORMATEX copy = format;
      // With no callback, the end of a header is noticed by polling its WHDR_DONE flag in
      // ReleasePlayedOutputSlots.
      MMRESULT r = waveOutOpen(&out, static_cast<UINT>(index), &copy, 0, 0, CALLBACK_NULL);
      if (r == MMSYSERR_NOERROR) {
        OutputDeviceHandles[slot].mme = out;
        // Paused at once, so that buffers can be queued before ResumeOutputDevices lets the slots
        // start together.
        waveOutPause(out);
      } else {
        error = static_cast<int32_t>(r);
      }
    }
    if (error) {
      failing = slot;
      // The failing slot has nothing open itself, so closing the slots before it is enough for
      // waveOut and DirectSound.
      for (int k = 0; k < slot; ++k)
        if (!IsAsioOutput(k)) CloseSlot(k);
    }
  }
  if (!error) {
    error = StartAsioDrivers(0);
    if (error) {
      for (int k = 0; k < SlotsInUse(); ++k)
        if (!IsAsioOutput(k)) CloseSlot(k);
    }
  }
  if (!error) return 1;
  ReportOpenError(error, OutputName(failing));
  return 0;
}

// Opens the waveIn slots that are not open yet; slots without a device, ASIO slots and slots with
// a handle are passed over, so it can be called again. The result is 1 when nothing failed, even
// if there was nothing to open.
int16_t OpenInputs(int16_t bits, int32_t rate) {
  const WAVEFORMATEX format = WaveFormat(bits, rate, FPRecording != 0);
  for (int slot = 0; slot < InputSlotsInUse && slot < DeviceSlotCount; ++slot) {
    const int32_t index = AudioDevices.DeviceIn[slot];
    if (index == NoDeviceIndex || IsAsioInput(slot) || InputDeviceHandles[slot]) continue;
    // An index inside the name table is translated to the system's device number; any other value
    // is handed to waveIn unchanged.
    const UINT device = index >= 0 && index < DeviceNameCount ? static_cast<UINT>(AudioDevices.waveInDevice[index])
                                                               : static_cast<UINT>(index);
    WAVEFORMATEX copy = format;
    MMRESULT r = waveInOpen(&InputDeviceHandles[slot], device, &copy, 0, 0, CALLBACK_NULL);
    // The playing output may be what blocks the input, so playback is stopped and the open tried
    // once more. When recording is already armed the song is left playing and the failure stands.
    if (r != MMSYSERR_NOERROR && IsPlaying && !RecordingArmed) {
      StopPlay(1);
      copy = format;
      r = waveInOpen(&InputDeviceHandles[slot], device, &copy, 0, 0, CALLBACK_NULL);
    }
    if (r != MMSYSERR_NOERROR) {
      // Nulled first so that CloseInputDevices does not touch a handle that was not opened. It
      // then closes the inputs opened earlier, leaving none half set up.
      InputDeviceHandles[slot] = nullptr;
      CloseInputDevices();
      RecordingArmed = 0;
      ReportOpenError(static_cast<int32_t>(r), InputName(slot));
      return 0;
    }
  }
  return 1;
}

// The play cursor of a slot's DirectSound buffer lies inside a region of it. The heard position
// is interpolated between readings and may run a little ahead of the cursor: a region is cleared
// only once the device has really left it.
bool PlayCursorInRegion(int slot, int32_t offset, uint32_t bytes) {
  IDirectSoundBuffer* buffer = OutputDeviceHandles[slot].secondary;
  const uint32_t size = DirectSoundState.secondaryBytes;
  // A missing buffer or a failed reading counts as outside, so that a device that no longer
  // answers cannot hold a mix buffer back.
  if (!buffer || size == 0) return false;
  DWORD play = 0, write = 0;
  if (FAILED(buffer->GetCurrentPosition(&play, &write))) return false;
  // Distance from the region's start forward to the cursor, around the ring. With size 8000,
  // offset 6000 and cursor 1000 it is (1000 + 8000 - 6000) % 8000 = 3000, inside a 4000 byte
  // region that wraps. Adding size first keeps the unsigned subtraction from going below zero.
  const uint32_t into = (play + size - static_cast<uint32_t>(offset) % size) % size;
  return into < bytes;
}

// The slots that are done with the mix buffer of a parity are released once all of them are.
void ReleasePlayedOutputSlots(int32_t position) {
  const int slots = SlotsInUse();
  for (int parity = 0; parity < 2; ++parity) {
    // The first slot's record speaks for all slots of the parity; -1 means that nothing is bound.
    const int index = OutputSlots[0][parity].bufferIndex.load();
    if (index < 0 || index >= MixBufferCount) continue;
    int done = 0;
    for (int d = 0; d < slots; ++d) {
      // Slots that are not fed count as done, because the total is compared with the number of
      // slots in use.
      if (!IsFed(d)) {
        ++done;
      } else if (IsDirectSoundOutput(d)) {
        const WAVEHDR* h = Header(d, parity);
        // Two conditions for DirectSound: the slot's buffer lies before the given position, and
        // the play cursor has left its region.
        if (OutputSlots[d][parity].position.load() < position &&
            (!h || !PlayCursorInRegion(d, MixBuffers[index].directSoundOffset.load(), h->dwBufferLength)))
          ++done;
      } else {
        const WAVEHDR* h = Header(d, parity);
        // The driver sets this flag when it has finished with a header; WriteOutputBuffer sets it
        // itself for a header the device refused.
        if (h && (h->dwFlags & WHDR_DONE)) ++done;
      }
    }
    if (done < slots) continue;
    MixBuffer& buffer = MixBuffers[index];
    for (int d = 0; d < slots; ++d) {
      if (!IsFed(d)) continue;
      WAVEHDR* h = Header(d, parity);
      if (IsDirectSoundOutput(d)) {
        // The secondary buffer loops, so without this the old sound would be heard again if the
        // next mix came late.
        if (h) ClearDirectSoundRegion(buffer.directSoundOffset.load(), static_cast<int16_t>(d),
                                      static_cast<int32_t>(h->dwBufferLength));
      }
    }
    // The headers are unprepared while they still say so, then cleared for the next write.
    UnprepareOutputHeaders(parity);
    for (int d = 0; d < slots; ++d) {
      WAVEHDR* h = Header(d, parity);
      if (h && !IsDirectSoundOutput(d)) h->dwFlags = 0;
    }
    // One use is dropped per parity record, not per slot, and the count is kept from falling below
    // zero.
    if (buffer.useCount.load() > 0) buffer.useCount.fetch_sub(1);
    // Unbinding makes the next call skip this parity, so the same use is not dropped twice.
    for (int d = 0; d < slots; ++d) OutputSlots[d][parity].bufferIndex.store(-1);
  }
}

// The part of an output slot in a mix buffer.
uint8_t* SlotPart(const MixBuffer& buffer, int slot, int64_t frames, int bits) {
  // The slots' stereo parts lie one after another, each frames * bits / 4 bytes long: 1000 frames
  // at 16 bits are 4000 bytes, so slot 2 starts at byte 8000. The frame count must be the buffer's
  // own, or the result points into another slot's sound.
  return buffer.pcm + static_cast<size_t>(slot) * static_cast<size_t>(frames * bits / 4);
}

// Takes any buffer position, since only its lowest bit is used. Null when the record is unbound or
// its buffer has no memory.
const MixBuffer* BoundBuffer(int parity) {
  const int index = OutputSlots[0][parity & 1].bufferIndex.load();
  return index >= 0 && index < MixBufferCount && MixBuffers[index].pcm ? &MixBuffers[index] : nullptr;
}

// Bytes of one stereo frame, 4 at 16 bits and 8 at 32. A bit depth not yet set counts as 16.
int FrameBytes() { return 2 * ((OutputBits > 0 ? OutputBits : 16) / 8); }

// ---- DirectSound enumeration ----------------------------------------------------------------------

struct EnumerateContext {
  // Carries the caller's function and its argument through the single pointer that the system's
  // enumeration passes on.
  bool (*each)(void*, const char*);
  void* context;
};
BOOL CALLBACK EnumerateEach(LPGUID, LPCSTR description, LPCSTR, LPVOID context) {
  EnumerateContext* c = static_cast<EnumerateContext*>(context);
  // Returning false from the caller's function ends the enumeration.
  return c->each(c->context, description ? description : "") ? TRUE : FALSE;
}

bool PlatformAvailable() { return DirectSoundState.available != 0; }
void PlatformEnumerate(bool (*each)(void*, const char*), void* context) {
  if (!DirectSoundState.enumerate) return;
  // A local is enough here, because DirectSoundEnumerate makes its callbacks before it returns.
  EnumerateContext c{each, context};
  DirectSoundState.enumerate(EnumerateEach, &c);
}
const DirectSoundPlatform kDirectSound = {PlatformAvailable, PlatformEnumerate};

BOOL CALLBACK FindEach(LPGUID guid, LPCSTR description, LPCSTR, LPVOID) {
  char name[DeviceNameSize + 64];
  // Builds the name in the form the output list must hold for a match: "Speakers" becomes "DirectX
  // Speakers", with at most 50 characters of the description. The comparison ignores case.
  std::snprintf(name, sizeof name, "DirectX %.50s", description ? description : "");
  if (lstrcmpiA(name, OutputName(DirectSoundState.compareSlot)) != 0) return TRUE;
  // The system lists its default device with a null GUID. A match on that entry leaves guidPointer
  // null, which opens the default device.
  if (guid) {
    DirectSoundState.guid = *guid;
    DirectSoundState.guidPointer = &DirectSoundState.guid;
  }
  return FALSE;
}

}  // namespace

const DirectSoundPlatform* PlatformDirectSound() { return &kDirectSound; }

// ---- DirectSound ---------------------------------------------------------------------------------------

void LoadDirectSound() {
  // The breadcrumbs record how far the load got; one is set before each step that loads or calls
  // into the library.
  SetBreadcrumb(BreadcrumbUiThread, 1020);
  // From the system folder only: a "dsound.dll" beside the program or in the current folder is
  // never picked up in its place.
  char path[MAX_PATH + 16];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // The system returns 0 on failure and the needed length when the buffer is too small; neither
  // leaves a usable path. The 16 spare bytes of path hold the 11 characters added below and the
  // terminator.
  if (length == 0 || length >= MAX_PATH) return;
  std::snprintf(path + length, sizeof path - length, "\\dsound.dll");
  DirectSoundState.library = LoadLibraryA(path);
  SetBreadcrumb(BreadcrumbUiThread, 1021);
  bool ok = DirectSoundState.library != nullptr;
  if (ok) {
    DirectSoundState.create = reinterpret_cast<DirectSoundCreateFn>(
        reinterpret_cast<void*>(GetProcAddress(DirectSoundState.library, "DirectSoundCreate")));
    DirectSoundState.enumerate = reinterpret_cast<DirectSoundEnumerateFn>(
        reinterpret_cast<void*>(GetProcAddress(DirectSoundState.library, "DirectSoundEnumerateA")));
    ok = DirectSoundState.create && DirectSoundState.enumerate;
  }
  SetBreadcrumb(BreadcrumbUiThread, 1022);
  IDirectSound* test = nullptr;
  // Finding the functions is not enough: a trial object on the default device, and its
  // capabilities below, decide whether DirectSound counts as available.
  if (ok) ok = SUCCEEDED(DirectSoundState.create(nullptr, &test, nullptr)) && test;
  SetBreadcrumb(BreadcrumbUiThread, 1023);
  if (ok) {
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ok = SUCCEEDED(test->GetCaps(&caps));
  }
  SetBreadcrumb(BreadcrumbUiThread, 1025);
  // Released before the library may be freed, because the object's code lives in it.
  if (test) test->Release();
  if (ok) {
    DirectSoundState.available = 1;
  } else {
    if (DirectSoundState.library) FreeLibrary(DirectSoundState.library);
    // Clearing the record also drops the function pointers into the freed library; the other
    // functions take a null there as "no DirectSound".
    DirectSoundState = DirectSoundStateRecord{};
  }
  SetBreadcrumb(BreadcrumbUiThread, 1026);
}

// DirectSound slots must be closed before this, since their objects run code from the library that
// is freed here.
void UnloadDirectSound() {
  if (DirectSoundState.library) FreeLibrary(DirectSoundState.library);
  DirectSoundState = DirectSoundStateRecord{};
}

void FindDirectSoundDevice(int slot) {
  // Cleared first, so that a name no longer found falls back to the default device and not to the
  // last one matched.
  DirectSoundState.guidPointer = nullptr;
  DirectSoundState.compareSlot = slot;
  if (DirectSoundState.enumerate) DirectSoundState.enumerate(FindEach, nullptr);
}

// ---- Open, run, close ------------------------------------------------------------------------------------

int16_t OpenAudioDevices(int16_t bits, int32_t rate, int16_t input) {
  return input ? OpenInputs(bits, rate) : OpenOutputs(bits, rate);
}

int16_t OpenAudioDevicesAtRate(int16_t input, int16_t bits) {
  // An input may be opened while a song plays, so this path leaves the playback positions alone;
  // an output open starts them afresh.
  if (input) return OpenAudioDevices(bits, static_cast<int32_t>(GetRecordRate()), 1);
  ResetPositionBookkeeping();
  return OpenAudioDevices(bits, static_cast<int32_t>(GetPlaybackRate()), 0);
}

void ResumeOutputDevices() {
  // A second call while running must not reset the positions of sound that is already playing.
  if (OutputRunning) return;
  ResetPositionBookkeeping();
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    OutputDeviceHandle& h = OutputDeviceHandles[slot];
    if (slot < SlotsInUse() && IsFed(slot) && IsAsioOutput(slot)) StartAsioOutput(slot);
    // Looping makes the secondary buffer a ring that WriteOutputBuffer keeps refilling ahead of
    // the cursor.
    if (h.secondary) h.secondary->Play(0, 0, DSBPLAY_LOOPING);
    if (h.mme) waveOutRestart(h.mme);
  }
  ResyncMidiPortClocks();
  // Reset again now that the devices have started, then one reading is taken, and after that the
  // output is declared running.
  ResetPositionBookkeeping();
  ReadOutputPosition(0);
  OutputRunning = 1;
}

void PauseOutputDevices() {
  // Cleared before the devices are stopped. Stopping DirectSound and pausing waveOut both keep
  // their place, so a later resume goes on from there.
  OutputRunning = 0;
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    OutputDeviceHandle& h = OutputDeviceHandles[slot];
    if (slot < SlotsInUse() && IsFed(slot) && IsAsioOutput(slot)) MarkAsioOutputPaused(slot);
    if (h.secondary) h.secondary->Stop();
    if (h.mme) waveOutPause(h.mme);
  }
}

void CloseOutputDevices(int16_t fade) {
  if (fade) {
    // Has to come before the pause: the fade waits for the output position to advance, which a
    // paused device's does not.
    FadeOutAtStop(fade);
    PauseOutputDevices();
  }
  OutputRunning = 0;
  StopAsioDrivers();
  for (int slot = 0; slot < DeviceSlotCount; ++slot) CloseSlot(slot);
  ResetPositionBookkeeping();
}

void StartInputDevices() {
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    if (slot < InputSlotsInUse && IsAsioInput(slot)) StartAsioInputChannels();
    else if (InputDeviceHandles[slot]) waveInStart(InputDeviceHandles[slot]);
  }
}

void CloseInputDevices() {
  for (HWAVEIN& in : InputDeviceHandles) {
    if (!in) continue;
    // The reset gives back buffers still queued; waveInClose fails while the device holds any.
    waveInReset(in);
    waveInClose(in);
    in = nullptr;
  }
}

void TestFirstOutputDevice() {
  // The trial is made only when the first slot is a waveOut device. It opens all fed slots at 16
  // bits and closes them again, and a failure leads to the audio settings.
  if (IsAsioOutput(0) || IsDirectSoundOutput(0)) return;
  if (OpenAudioDevices(16, static_cast<int32_t>(GetPlaybackRate()), 0))
    CloseOutputDevices(0);
  else
    OpenAudioSettings(MainWindow, -1, 0);
}

// ---- Feeding ------------------------------------------------------------------------------------------

void WriteOutputBuffer(int16_t parity, int32_t frames, int16_t bits) {
  parity &= 1;
  // Bytes of one slot's part, as in SlotPart: 1000 frames at 16 bits are 4000 bytes.
  const int64_t part = static_cast<int64_t>(frames) * bits / 4;
  OutputSlot& first = OutputSlots[0][parity];
  const int index = first.bufferIndex.load();
  // The caller must have bound a mix buffer to the first slot's record of this parity; otherwise
  // nothing is written.
  if (index < 0 || index >= MixBufferCount || !MixBuffers[index].pcm || part <= 0) return;
  MixBuffer& buffer = MixBuffers[index];
  first.load.store(0);
  const int slots = SlotsInUse();
  const bool floatSamples = FloatPlayback != 0;
  for (int s = 1; s < slots; ++s)
    if (IsSharedOutputSlot(s) && IsOutputDeviceEnabled(s))
      SumSharedSamples(buffer.pcm, buffer.pcm + s * part, static_cast<int64_t>(frames) * 2, bits, floatSamples);
  for (int d = 0; d < slots; ++d) {
    if (!IsFed(d)) continue;
    uint8_t* data = buffer.pcm + d * part;
    if (bits == 16) EmulateMp3Output(reinterpret_cast<int16_t*>(data), frames);
    // The other fed slots take over the first slot's binding, which ReleasePlayedOutputSlots reads
    // per slot to compare positions.
    if (d > 0) {
      OutputSlots[d][parity].bufferIndex.store(index);
      OutputSlots[d][parity].position.store(first.position.load());
    }
    WAVEHDR* h = Header(d, parity);
    if (!h) continue;
    // Wipes the flags of the previous round, including WHDR_DONE, so the header must have been
    // unprepared before this.
    std::memset(h, 0, sizeof *h);
    // Set for DirectSound as well, where the length later gives the extent of the region to watch
    // and clear.
    h->dwBufferLength = static_cast<DWORD>(part);
    if (IsAsioOutput(d)) continue;
    if (IsDirectSoundOutput(d)) {
      WriteDirectSoundRegion(data, static_cast<int32_t>(DirectSoundState.writePosition),
                             static_cast<int32_t>(part), 0, static_cast<int16_t>(d));
      // Remembered so that fading and clearing can find this buffer in the ring after the write
      // position has moved on.
      if (DirectSoundState.secondaryBytes)
        buffer.directSoundOffset.store(static_cast<int32_t>(DirectSoundState.writePosition %
                                                            DirectSoundState.secondaryBytes));
      continue;
    }
    HWAVEOUT out = OutputDeviceHandles[d].mme;
    if (!out) continue;
    // waveOut plays straight from the mix buffer, so its memory must stay in place until the
    // header is done.
    h->lpData = reinterpret_cast<LPSTR>(data);
    MMRESULT r = waveOutPrepareHeader(out, h, sizeof *h);
    if (r == MMSYSERR_NOMEM) r = waveOutPrepareHeader(out, h, sizeof *h);
    // A header the device refused is marked done, so that its buffer is released and the song
    // can end; it is unprepared with the others of its parity when it was prepared.
    if (r != MMSYSERR_NOERROR) {
      h->dwFlags |= WHDR_DONE;
      ShowHeaderError("Error %d Preparing Header", static_cast<unsigned>(r));
      continue;
    }
    r = waveOutWrite(out, h, sizeof *h);
    if (r != MMSYSERR_NOERROR) {
      h->dwFlags |= WHDR_DONE;
      ShowHeaderError("Error %d Writing Header", static_cast<unsigned>(r));
    }
  }
  // Advanced once per mix buffer, after the loop, because all DirectSound slots write the same
  // offset in their own buffers.
  DirectSoundState.writePosition =
      NextRingWriteOffset(DirectSoundState.writePosition, static_cast<uint32_t>(part), DirectSoundState.secondaryBytes);
}

// Copies a region into a slot's ring, or with mix set adds 16-bit stereo sound to it. Position may
// lie past the ring's end and is wrapped.
void WriteDirectSoundRegion(const void* source, int32_t position, int32_t bytes, int32_t mix, int16_t slot) {
  if (slot < 0 || slot >= DeviceSlotCount || bytes <= 0 || !source) return;
  IDirectSoundBuffer* buffer = OutputDeviceHandles[slot].secondary;
  const uint32_t size = DirectSoundState.secondaryBytes;
  if (!buffer || size == 0) return;
  const int width = IsPlaying ? (OutputBits > 0 ? OutputBits : 16) : 16;
  // Remembers whether the mutex was obtained, so that it is released only in that case. A timeout
  // is reported and the write goes on.
  const int got = WaitSharedMutex(OutputWriteMutex, 5000);
  if (!got) ReportSleepTimeout(4);
  const DWORD offset = static_cast<uint32_t>(position) % size;
  const DWORD length = static_cast<DWORD>(bytes) < size ? static_cast<DWORD>(bytes) : size;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // A region that crosses the ring's end comes back in two pieces: with size 8000, offset 6000 and
  // length 4000, 2000 bytes at the end and 2000 at the start.
  HRESULT hr = buffer->Lock(offset, length, &p1, &n1, &p2, &n2, 0);
  // The system can take a buffer's memory away; it is restored and the lock tried once more.
  if (hr == DSERR_BUFFERLOST) {
    buffer->Restore();
    hr = buffer->Lock(offset, length, &p1, &n1, &p2, &n2, 0);
  }
  if (FAILED(hr)) {
    char text[96];
    std::snprintf(text, sizeof text, "Error %08X Preparing DX Header offset=%ld bytes=%ld",
                  static_cast<unsigned>(hr), static_cast<long>(offset), static_cast<long>(bytes));
    ShowDeviceMessage(text, ProductName);
    if (got) ReleaseSharedMutex(OutputWriteMutex);
    return;
  }
  const uint8_t* from = static_cast<const uint8_t*>(source);
  if (!mix) {
    if (p1) std::memcpy(p1, from, n1);
    if (p2) std::memcpy(p2, from + n1, n2);
  } else {
    // During playback or note recording the new sound is added to what the region holds. Otherwise
    // the region is silenced first, so the new sound replaces the old.
    const bool keep = IsPlaying || NoteRecordingActive;
    const int frameBytes = 2 * (width / 8);
    uint8_t* parts[2] = {static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p2)};
    const DWORD lengths[2] = {n1, n2};
    int64_t sourceFrame = 0;
    for (int i = 0; i < 2; ++i) {
      if (!parts[i] || !lengths[i]) continue;
      // 8-bit samples are unsigned and rest at 128; the wider formats rest at 0.
      if (!keep) std::memset(parts[i], width == 8 ? 128 : 0, lengths[i]);
      const int64_t frames = lengths[i] / frameBytes;
      MixPcmIntoBuffer(reinterpret_cast<const int16_t*>(from) + sourceFrame * 2, parts[i],
                       static_cast<int32_t>(frames), width, 0, FloatPlayback != 0 && width == 32);
      // The second piece continues where the first ended: 2000 bytes at 16 bits are 500 frames, so
      // it reads from source sample 1000.
      sourceFrame += frames;
    }
  }
  buffer->Unlock(p1, n1, p2, n2);
  if (got) ReleaseSharedMutex(OutputWriteMutex);
}

void ClearDirectSoundRegion(int32_t offset, int16_t slot, int32_t bytes) {
  if (slot < 0 || slot >= DeviceSlotCount || bytes <= 0) return;
  IDirectSoundBuffer* buffer = OutputDeviceHandles[slot].secondary;
  const uint32_t size = DirectSoundState.secondaryBytes;
  if (!buffer || size == 0) return;
  const int got = WaitSharedMutex(OutputWriteMutex, 5000);
  if (!got) ReportSleepTimeout(4);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  const DWORD length = static_cast<DWORD>(bytes) < size ? static_cast<DWORD>(bytes) : size;
  // Wraps the offset and splits the region as WriteDirectSoundRegion does; the same mutex keeps
  // the two from working on a buffer at once.
  HRESULT hr = buffer->Lock(static_cast<uint32_t>(offset) % size, length, &p1, &n1, &p2, &n2, 0);
  if (hr == DSERR_BUFFERLOST) {
    buffer->Restore();
    hr = buffer->Lock(static_cast<uint32_t>(offset) % size, length, &p1, &n1, &p2, &n2, 0);
  }
  if (FAILED(hr)) {
    ShowHeaderError("Error %08X Clearing DX Header", static_cast<unsigned>(hr));
  } else {
    const int fill = OutputBits == 8 ? 128 : 0;
    if (p1) std::memset(p1, fill, n1);
    if (p2) std::memset(p2, fill, n2);
    buffer->Unlock(p1, n1, p2, n2);
  }
  if (got) ReleaseSharedMutex(OutputWriteMutex);
}

int16_t RecycleOutputSlots(int32_t position) {
  // While the mix buffer mutex is held nothing is released, except in test mode 1, and a later
  // call catches up. The returned sum counts the uses still outstanding either way.
  if (!IsSharedMutexHeld(MixBufferMutex) || TestMode == 1) ReleasePlayedOutputSlots(position);
  int16_t queued = 0;
  for (int i = 0; i < MixBuffersInUse && i < MixBufferCount; ++i) queued += MixBuffers[i].useCount.load();
  return queued;
}

void UnprepareOutputHeaders(int parity) {
  // Walks all slots, not just those in use, so that a header prepared before the slot count shrank
  // is reached too.
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    HWAVEOUT out = OutputDeviceHandles[slot].mme;
    WAVEHDR* h = Header(slot, parity & 1);
    if (out && h && (h->dwFlags & WHDR_PREPARED)) waveOutUnprepareHeader(out, h, sizeof *h);
  }
}

void SmoothBufferJoin(int32_t position, int16_t fadeIn) {
  // The first buffer has no predecessor to join.
  if (position <= 0) return;
  // Neighbouring positions have opposite parity, so the two records hold the previous and the
  // current buffer.
  const MixBuffer* previous = BoundBuffer(position - 1);
  const MixBuffer* current = fadeIn ? BoundBuffer(position) : nullptr;
  if (!previous || (fadeIn && !current)) return;
  const int bits = OutputBits > 0 ? OutputBits : 16;
  const bool floatSamples = FloatPlayback != 0;
  const int frameBytes = FrameBytes();
  for (int d = 0; d < SlotsInUse(); ++d) {
    if (!IsFed(d)) continue;
    const int64_t pf = previous->frames.load();
    // The ramp covers at most 100 frames, or the whole buffer when it is shorter.
    const int64_t tail = pf < 100 ? pf : 100;
    uint8_t* prevPart = SlotPart(*previous, d, pf, bits);
    ScaleFrames(prevPart, pf - tail, tail, 99, -1, 100, bits, floatSamples);
    // A waveOut device hears the change made in the mix buffer itself. DirectSound plays from its
    // own copy, so the changed frames are written there again.
    if (IsDirectSoundOutput(d))
      WriteDirectSoundRegion(prevPart + (pf - tail) * frameBytes,
                             static_cast<int32_t>(previous->directSoundOffset.load() + (pf - tail) * frameBytes),
                             static_cast<int32_t>(tail * frameBytes), 0, static_cast<int16_t>(d));
    if (!current) continue;
    const int64_t cf = current->frames.load();
    const int64_t head = cf < 100 ? cf : 100;
    uint8_t* curPart = SlotPart(*current, d, cf, bits);
    ScaleFrames(curPart, 0, head, 1, 1, 100, bits, floatSamples);
    if (IsDirectSoundOutput(d))
      WriteDirectSoundRegion(curPart, current->directSoundOffset.load(), static_cast<int32_t>(head * frameBytes),
                             0, static_cast<int16_t>(d));
  }
}

// Fades what is queued just ahead of the heard position, silences the rest and waits until the
// fade has been played. It returns without a fade when no queued buffer fits the position.
void FadeOutAtStop(int16_t mode) {
  const int32_t rate = static_cast<int32_t>(GetPlaybackRate());
  ReadOutputPosition(1);
  // Device latency in frames: at 44100 Hz and 20 ms it is 882. The added 0.01 keeps a product that
  // falls just short of a whole number from being cut to the one below.
  const int64_t latency = static_cast<int64_t>(0.01 + rate * DeviceLatencyMs * 0.001);
  // The fade is aimed one latency ahead of the heard position, at sound the device has yet to
  // play.
  const int64_t p = GetInterpolatedOutputPosition() + latency + (g_fadeRetry ? 1000 : 0);
  int32_t offset = 0;
  const int32_t index = PositionToBufferIndex(&offset, p);
  (void)mode;
  // Two parity records hold the buffers on their way out, whatever the mode and the division of
  // the bar: the heard buffer's record is its position mod 2.
  int parity = static_cast<int>(index % 2);
  const MixBuffer* buffer = BoundBuffer(parity);
  if (!buffer) return;
  // The record of that parity may still hold the buffer before the heard one: the position lies
  // past what is queued (the Mixer has not handed the next buffer over yet). Then the end of the
  // newest queued buffer is faded, so that the sound fades out before it runs dry instead of
  // being cut off when the device stops.
  int64_t waitUntil = 0;
  StopFadePlan plan{0, 0, false};
  int64_t frames = buffer->frames.load();
  if (OutputSlots[0][parity].position.load() != index) {
    parity = 1 - parity;
    buffer = BoundBuffer(parity);
    // The other record must hold the buffer directly before the wanted one; anything else is not
    // the end of the queued sound.
    if (!buffer || OutputSlots[0][parity].position.load() != index - 1) return;
    frames = buffer->frames.load();
    plan.fade = frames < 500 ? frames : 500;
    // The queued sound ends where the buffer at the position would begin.
    waitUntil = p - offset - plan.fade;
    // The fade fills the buffer's end: with 3000 frames it starts at frame 2500 and lasts 500.
    offset = static_cast<int32_t>(frames - plan.fade);
  } else {
    plan = PlanStopFade(frames, offset, g_fadeRetry);
    if (plan.retry) {
      // The flag moves the position on by 1000 frames in the nested call and is also passed to
      // PlanStopFade. It is cleared afterwards so that the next stop begins without the shift.
      g_fadeRetry = true;
      FadeOutAtStop(mode);
      g_fadeRetry = false;
      return;
    }
    waitUntil = p;
  }
  if (plan.fade <= 0) return;
  const int following = 1 - parity;
  const int bits = OutputBits > 0 ? OutputBits : 16;
  const bool floatSamples = FloatPlayback != 0;
  const int frameBytes = FrameBytes();
  // What follows the fade in the queued buffers is silenced too: a device whose position runs
  // ahead of what is heard (a sound server's buffer) must not play on past the silence while the
  // wait below lasts.
  const int32_t at = OutputSlots[0][parity].position.load();
  const MixBuffer* next = BoundBuffer(following);
  // The other record may hold an older buffer that has already been heard; only a later one still
  // needs silencing.
  if (next && OutputSlots[0][following].position.load() <= at) next = nullptr;
  for (int d = 0; d < SlotsInUse(); ++d) {
    if (!IsFed(d)) continue;
    uint8_t* part = SlotPart(*buffer, d, frames, bits);
    FadeOutFrames(part, offset, plan.fade, bits, floatSamples);
    // With 3000 frames, offset 1000 and a fade of 500, frames 1000 to 1499 fade and frames 1500 to
    // 2999 become silent.
    SilenceFrames(part, offset + plan.fade, frames - offset - plan.fade, bits);
    if (IsDirectSoundOutput(d))
      WriteDirectSoundRegion(part + offset * frameBytes,
                             static_cast<int32_t>(buffer->directSoundOffset.load() + offset * frameBytes),
                             static_cast<int32_t>((frames - offset) * frameBytes), 0, static_cast<int16_t>(d));
    if (!next) continue;
    const int64_t nextFrames = next->frames.load();
    uint8_t* nextPart = SlotPart(*next, d, nextFrames, bits);
    SilenceFrames(nextPart, 0, nextFrames, bits);
    if (IsDirectSoundOutput(d))
      WriteDirectSoundRegion(nextPart, next->directSoundOffset.load(), static_cast<int32_t>(nextFrames * frameBytes),
                             0, static_cast<int16_t>(d));
  }
  // The fade must have been heard before the device stops: the device's latency past its end.
  const DWORD start = GetTickCount();
  int64_t last = -1;
  int same = 0;
  // Bounded by 500 ms and by 500 readings without change, so a stalled device cannot hang the
  // stop. The unsigned difference stays right when the tick count wraps.
  while (GetTickCount() - start < 500 && same < 500) {
    Sleep(1);
    ReadOutputPosition(1);
    const int64_t now = GetInterpolatedOutputPosition();
    if (now > waitUntil + plan.fade + latency) break;
    same = now == last ? same + 1 : 0;
    last = now;
  }
}

// ---- Positions -------------------------------------------------------------------------------------------

bool ReadDirectSoundPlayCursor(uint32_t* cursor, uint32_t* bufferBytes) {
  // The first fed DirectSound slot answers for all, since they are written at the same offsets. If
  // its buffer is missing or cannot be read, the search ends with false instead of trying the next
  // slot.
  for (int d = 0; d < SlotsInUse(); ++d) {
    if (!IsFed(d) || !IsDirectSoundOutput(d)) continue;
    IDirectSoundBuffer* buffer = OutputDeviceHandles[d].secondary;
    if (!buffer || !DirectSoundState.secondaryBytes) return false;
    DWORD play = 0, write = 0;
    if (FAILED(buffer->GetCurrentPosition(&play, &write))) return false;
    if (cursor) *cursor = play;
    if (bufferBytes) *bufferBytes = DirectSoundState.secondaryBytes;
    return true;
  }
  return false;
}

// Null for a slot out of range or without an open waveOut device. The slot table keeps ownership,
// and CloseSlot closes the handle.
void* MmeOutputHandle(int slot) {
  return slot >= 0 && slot < DeviceSlotCount ? OutputDeviceHandles[slot].mme : nullptr;
}

void* MmeInputHandle(int slot) { return slot >= 0 && slot < DeviceSlotCount ? InputDeviceHandles[slot] : nullptr; }

bool ReadMmeOutputBytes(uint32_t* bytes) {
  HWAVEOUT out = OutputDeviceHandles[0].mme;
  if (!out || IsDirectSoundOutput(0) || IsAsioOutput(0)) return false;
  MMTIME time{};
  time.wType = TIME_BYTES;
  // A driver may answer in another unit than the one asked for and says so in wType, so the type
  // is checked again after the call.
  if (waveOutGetPosition(out, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES) return false;
  // A 32-bit byte count that wraps: at 44100 Hz in 16-bit stereo, 176400 bytes a second, after
  // about 6.7 hours.
  if (bytes) *bytes = time.u.cb;
  return true;
}
