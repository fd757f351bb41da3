// DirectX plug-in hosting: DirectShow audio filters as effects and DirectX soft synths as
// instruments, all joined to one shared filter graph that never streams. The host drives every
// filter by hand, block by block, from its own rendering threads: it fills media samples from the
// instance's first allocator, pushes them into the plug-in's input pin and collects what the
// plug-in delivers to the host's receiving pin. The host's COM objects (the two pins and the
// receiving memory pin of every instance, the soft synth's host context with its time converter
// and event list, the property-page site) are hand-built and never freed: AddRef answers 1 and
// Release 0.
//
// Per instance (a block owned by PluginInstance::DxHost): the host objects, the two allocators,
// the media types, the samples received in the running block, the block's tick range and the
// soft synth's event list, so that blocks of different instances may run on the Mixer, ASIO and
// Preview threads at once.
#include "plugins/dx_host.h"

#include <windows.h>
#include <objbase.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/dx_blocks.h"
#include "plugins/dx_interfaces_win.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_tracks.h"
#include "plugins/vst_loader.h"
#include "samples/effect_chain.h"
#include "samples/track_settings.h"

// Set to 1 when a property page faults inside Activate; a page that just returns an error code
// leaves it alone.
int16_t PageLoadFailed = 0;

namespace {

// The gate of the whole module: rendering, creation and listing look at it first. It closes in
// CloseDxCom, and also when the shared filter graph cannot be created.
std::atomic<bool> g_comOpen{false};
// Created by the first CreateDxInstance and released by CloseDxCom; filters join it when they are
// created and leave it in GiveBackDxParts.
IFilterGraph* g_graph = nullptr;

struct DxHost;

// The pin object of the host: the receiving pin takes the plug-in's output, the feeding pin
// feeds its input. One table of operations for both.
class HostPin final : public IPin {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) override;
  // Called by the plug-in's output pin while it connects. The feeding pin refuses, because it is
  // the side that starts its own connection.
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override {
    return receiving ? S_OK : E_NOTIMPL;
  }
  // Just forgets the peer. The plug-in's pin at the other end is disconnected separately by
  // GiveBackDxParts.
  HRESULT STDMETHODCALLTYPE Disconnect() override {
    peer = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** out) override {
    if (!out) return E_POINTER;
    *out = peer;  // no reference added
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* d) override {
    if (!d) return E_POINTER;
    *d = receiving ? PINDIR_INPUT : PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // Back pointer to the block this pin is embedded in; CreateDxInstance sets it before any plug-in
  // code can see the pin.
  DxHost* host = nullptr;
  bool receiving = false;
  // Borrowed, with no reference counted. The instance keeps the plug-in's pin alive through
  // PluginInputPin.
  IPin* peer = nullptr;
};

// The receiving pin's memory pin: the plug-in's output samples arrive here.
class HostMem final : public IMemInputPin {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** out) override;
  // Whichever allocator the plug-in settles on is fine: Receive keeps a reference to the sample
  // itself and does not care where it came from.
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* p) override {
    if (!p) return E_POINTER;
    // The same count, size and alignment that MakeAllocator asks for, so both directions work with
    // equal buffers.
    p->cBuffers = DxAllocatorBuffers;
    p->cbBuffer = DxBufferBytes;
    p->cbAlign = 8;
    p->cbPrefix = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  // Takes nothing and says so through the count of 0. Output reaches the host through Receive
  // alone.
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, LONG, LONG* done) override {
    if (done) *done = 0;
    return S_OK;
  }
  // S_FALSE promises that Receive does not block, which holds because it just stores a pointer.
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

  DxHost* host = nullptr;
};

// The host's half of one instance. It is made with DxHost(), whose parentheses zero the fields
// that have no initialiser, so a null allocator or page array marks a part that creation has not
// reached. It must stay at its address: the pins and the media types are pointed at from outside
// and from within.
struct DxHost {
  PluginInstance* instance;
  HostPin receivePin;
  HostPin feedPin;
  HostMem receiveMem;
  IPin* feedPeer;
  // The first supplies the samples the host feeds in; the second is offered to the plug-in for its
  // output through HostMem::GetAllocator.
  IMemAllocator* allocators[2];
  // Its pbFormat points at inputFormat below, as outputType's does at outputFormat, so neither
  // type owns memory to be freed.
  AM_MEDIA_TYPE inputType;
  AM_MEDIA_TYPE outputType;
  WAVEFORMATEX inputFormat;
  WAVEFORMATEX outputFormat;
  ULONG pageCount;
  // COM task memory taken over from GetPages and returned with CoTaskMemFree. OpenDxPropertyPage
  // shows the first page of the array.
  GUID* pages;
  // Entries below receivedCount each hold a reference taken in HostMem::Receive, which
  // ReleaseReceived gives back.
  IMediaSample* received[DxReceivedMax];
  int receivedCount;
  // The stretch of song time the running synth block covers; the event list uses it to choose
  // which queued notes to show.
  DxTickRange ticks;
  // Depends on the tempo of the bar being played. It is 0 until a bar has been prepared, and its
  // readers fall back to the song tempo then.
  double msPerTick;
  // Filled by QueueDxSynthNote, read by the synth during TakeEvents and emptied after the block.
  DxEventList events;
};

DxHost* HostOf(PluginInstance* in) { return in ? static_cast<DxHost*>(in->DxHost) : nullptr; }

// The host object belongs to an instance that is being created or live.
bool Alive(const DxHost* h) {
  // The acquire load pairs with the release stores of State. ReleaseDxInstance marks the slot free
  // before taking it apart, so a plug-in calling back at that point gets a neutral answer and no
  // interfaces.
  return h && h->instance && __atomic_load_n(&h->instance->State, __ATOMIC_ACQUIRE) != InstanceFree;
}

IMemInputPin* PluginMem(PluginInstance* in) { return static_cast<IMemInputPin*>(in->PluginInputMem); }

void ReleaseUnknown(void** p) {
  // A null entry is skipped and the pointer is cleared afterwards, so going over the same field
  // twice does no harm. The pointer must have been stored from a COM interface, as the cast relies
  // on it.
  if (*p) static_cast<IUnknown*>(*p)->Release();
  *p = nullptr;
}

// The media type of one side (see dx_host.h): float samples at the playback rate.
void BuildFloatMediaType(AM_MEDIA_TYPE* type, bool mono, WAVEFORMATEX* format) {
  const WORD channels = mono ? 1 : 2;
  // A playback rate of 0 means none is set yet, and 44100 stands in so that the format is never
  // built with a zero rate.
  const DWORD rate = GetPlaybackRate() ? GetPlaybackRate() : 44100;
  std::memset(format, 0, sizeof *format);
  // Tag 3 is WAVE_FORMAT_IEEE_FLOAT, matching the float subtype set below.
  format->wFormatTag = 3;
  format->nChannels = channels;
  format->nSamplesPerSec = rate;
  // Four bytes per float: stereo at 44100 gives 44100 * 2 * 4 = 352800 bytes per second with a
  // block of 8, mono gives 176400 with a block of 4.
  format->nAvgBytesPerSec = rate * channels * 4;
  format->nBlockAlign = static_cast<WORD>(channels * 4);
  format->wBitsPerSample = 32;
  format->cbSize = 0;
  std::memset(type, 0, sizeof *type);
  type->majortype = DxMediaTypeAudio;
  type->subtype = DxMediaSubtypeFloat;
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  type->lSampleSize = 2u * channels;
  type->formattype = DxFormatWaveFormatEx;
  type->pUnk = nullptr;
  // The 18 bytes of a WAVEFORMATEX including cbSize, the same span that QueryAccept compares.
  type->cbFormat = 18;
  // The type borrows the caller's format instead of copying it, so the format has to live at least
  // as long as the type.
  type->pbFormat = reinterpret_cast<BYTE*>(format);
}

HRESULT HostPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // This is how the plug-in's output pin finds the object it must deliver to. No reference is
  // added, since the memory pin is part of DxHost and is not counted.
  if (receiving && Alive(host) && IsEqualGUID(iid, IidDxMemInputPin)) {
    *out = &host->receiveMem;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT HostPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mt) {
  // Connecting is for the feeding pin; the plug-in connects to the receiving pin from its own
  // side.
  if (receiving || !Alive(host)) return S_FALSE;
  if (!receivePin) return E_POINTER;
  host->feedPeer = receivePin;
  void* mem = nullptr;
  const HRESULT hr = receivePin->QueryInterface(IidDxMemInputPin, &mem);
  if (hr != S_OK || !mem) return hr != S_OK ? hr : E_NOINTERFACE;
  // Tells the plug-in that its input samples come from the host's first allocator. FALSE means
  // they are not read-only, so it may process them in place.
  static_cast<IMemInputPin*>(mem)->NotifyAllocator(host->allocators[0], FALSE);
  // This reference was needed for the one call; FindPins has stored a separate one in
  // PluginInputMem for the blocks.
  static_cast<IMemInputPin*>(mem)->Release();
  // Set before ReceiveConnection, so a plug-in that asks ConnectedTo from inside that call already
  // gets its pin. If it refuses, creation fails and the teardown clears the peer again.
  peer = receivePin;
  return receivePin->ReceiveConnection(this, mt);
}

HRESULT HostPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!Alive(host)) return S_OK;
  // A shorter format could not hold the channel count read below or the 18 bytes compared at the
  // end.
  if (!mt || !mt->pbFormat || mt->cbFormat < 18) return S_FALSE;
  PluginInstance* in = host->instance;
  AM_MEDIA_TYPE* own = receiving ? &host->inputType : &host->outputType;
  WAVEFORMATEX* format = receiving ? &host->inputFormat : &host->outputFormat;
  const int16_t mono = receiving ? in->MonoInput : in->MonoOutput;
  const WORD channels = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nChannels;
  if (channels == 2 && mono) BuildFloatMediaType(own, false, format);
  if (channels == 1 && !mono) BuildFloatMediaType(own, true, format);
  // Each byte has to agree, so a type with a fitting channel count but another sample rate or
  // sample format is still refused.
  return std::memcmp(mt->pbFormat, format, 18) == 0 ? S_OK : S_FALSE;
}

HRESULT HostMem::GetAllocator(IMemAllocator** out) {
  if (!out) return E_POINTER;
  if (!Alive(host)) return S_FALSE;
  *out = host->allocators[1];
  // The allocator is a real counted COM object, unlike the host's own, so the caller gets a
  // reference that it must release.
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT HostMem::Receive(IMediaSample* sample) {
  if (!Alive(host) || !sample) return S_OK;
  // An overflowing sample is dropped with S_OK. RunRound still notices, because receivedCount then
  // does not grow for that piece.
  if (host->receivedCount < 0 || host->receivedCount >= DxReceivedMax) return S_OK;  // not kept
  // The plug-in lets go of its sample once this call returns. Without the extra reference the
  // buffer could be handed out again before RunRound has read it.
  sample->AddRef();
  host->received[host->receivedCount++] = sample;
  return S_OK;
}

// ---- The global objects of soft synths --------------------------------------------------------

// The instance whose soft-synth block runs on this thread: the converter and the event list
// answer from its tick range and its events.
thread_local DxHost* t_block = nullptr;

double CurrentMsPerTick() {
  // Within a synth block the bar's own value counts; outside one, or before it is known, the value
  // is worked out from the song tempo.
  if (t_block && t_block->msPerTick > 0.0) return t_block->msPerTick;
  const double barFrames = static_cast<double>(SamplesPerBarAtTempo(SongSettings.SongTempo));
  return DxMsPerTick(barFrames, static_cast<double>(GetPlaybackRate()));
}

class TimeConverter final : public IDxTimeConverter {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  LONG STDMETHODCALLTYPE TicksToMilliseconds(LONG ticks) override { return DxTicksToMs(ticks, CurrentMsPerTick()); }
  LONG STDMETHODCALLTYPE MillisecondsToTicks(LONG ms) override { return DxMsToTicks(ms, CurrentMsPerTick()); }
  // The resolution is fixed, so a change of tempo shows up in milliseconds per tick and not here.
  LONG STDMETHODCALLTYPE TicksPerQuarterNote() override { return 1000; }
  HRESULT STDMETHODCALLTYPE Reserved1(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved2() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetTempo(LONG* reserved, LONG* tempo) override {
    if (reserved) *reserved = 0;
    // The song's tempo setting is reported as it is stored; either pointer may be null if the
    // caller wants just the other value.
    if (tempo) *tempo = SongSettings.SongTempo;
    return S_OK;
  }
};
TimeConverter g_converter;

// Handed to each soft synth through SetHostContext, so that it can ask for the time converter. A
// single object can serve them all, because the converter finds the right instance through the
// thread's t_block.
class HostContext final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_DxTimeConverter)) {
      *out = &g_converter;
      return S_OK;
    }
    *out = nullptr;
    return S_FALSE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
};
HostContext g_context;

// Shown to a synth during TakeEvents. It holds no notes itself but reads those of t_block, so
// outside that call, or on another thread, it reports an empty list.
class EventListObject final : public IDxEventList {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE Reserved(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = t_block ? CountDxEvents(t_block->events, t_block->ticks) : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEvent(LONG index, DxMidiEvent* event) override {
    if (!event) return E_POINTER;
    // S_FALSE tells the synth that there is no event to read, either because no block runs on this
    // thread or because the lookup by index failed.
    return t_block && GetDxEvent(t_block->events, t_block->ticks, index, event) ? S_OK : S_FALSE;
  }
};
EventListObject g_eventList;

// The least a property page needs in order to be shown: it may report status changes, which are
// accepted without effect, and there is no container to ask for.
class PageSite final : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID*) override { return E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
};
PageSite g_pageSite;

// ---- Errors -----------------------------------------------------------------------------------

void ShowDxPluginError(const PluginInfo* info, const char* text, HRESULT code) {
  char message[1024];
  const uint32_t shown = static_cast<uint32_t>(code);
  // Codes 0 and 1 are S_OK and S_FALSE, for which the system has no error text worth showing. A
  // pin that declines a media type with S_FALSE therefore shows just the plug-in host's text and
  // 00000001.
  if (code != 0 && code != 1) {
    char system[512] = "";
    // Inserts are ignored because no arguments are passed for them. If the system knows no text
    // for the code, the buffer stays the empty string it started as.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, shown, 0, system,
                   sizeof system, nullptr);
    std::snprintf(message, sizeof message, "%s\r\n\r\n%s\r\nError Code: %08x", text, system, shown);
  } else {
    std::snprintf(message, sizeof message, "%s\r\n\r\nError Code: %08x", text, shown);
  }
  const char* title = info && info->EffectName[0] ? info->EffectName : "DirectX Plugins";
  ShowAppMessage(MainWindow, message, title, MessageOk | MessageIconExclamation);
}

// ---- Creation and release ------------------------------------------------------------------------

struct RunCall {
  IMediaFilter* filter;
  HRESULT result;
};
void RunFilter(void* arg) {
  RunCall* c = static_cast<RunCall*>(arg);
  // The result travels back in the call structure, because the return value of CallPluginStep is
  // taken up by the fault code.
  c->result = c->filter->Run(0);
}

struct ReleaseCall {
  void* filter;
};
void ReleaseFilter(void* arg) { ReleaseUnknown(&static_cast<ReleaseCall*>(arg)->filter); }

bool MakeAllocator(IMemAllocator** out) {
  void* p = nullptr;
  if (FAILED(CoCreateInstance(ClsidDxMemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IidDxMemAllocator, &p)) || !p)
    return false;
  *out = static_cast<IMemAllocator*>(p);
  // The size has to be set before the allocator is committed. What was actually granted is not
  // examined here; RunRound checks each sample's size before filling it.
  ALLOCATOR_PROPERTIES wanted{DxAllocatorBuffers, DxBufferBytes, 8, 0}, actual{};
  (*out)->SetProperties(&wanted, &actual);
  return true;
}

// Everything an instance holds, given back in the order that leaves the plug-in no dangling
// reference; also the path of a failed creation.
void GiveBackDxParts(PluginInstance* in) {
  DxHost* h = HostOf(in);
  // The synth goes first, while its filter is still whole: the open block is ended, then the host
  // context is taken back, and then the interface is released.
  if (in->SoftSynth) {
    IDxSoftSynth* synth = static_cast<IDxSoftSynth*>(in->SoftSynth);
    synth->EndBlock(0);
    synth->ReleaseHostContext();
    synth->Release();
    in->SoftSynth = nullptr;
  }
  ReleaseUnknown(&in->PersistStream);
  if (h) {
    // This array came from the plug-in through GetPages, so it has to go back to the COM task
    // allocator and not to delete.
    if (h->pages) CoTaskMemFree(h->pages);
    h->pages = nullptr;
    h->pageCount = 0;
    h->receivePin.Disconnect();
    h->feedPin.Disconnect();
  }
  // The filter is stopped before it leaves the graph and loses its pins, so it is not running
  // while its connections go.
  if (in->MediaFilter) static_cast<IMediaFilter*>(in->MediaFilter)->Stop();
  ReleaseUnknown(&in->MediaFilter);
  if (in->DxFilter && g_graph) g_graph->RemoveFilter(static_cast<IBaseFilter*>(in->DxFilter));
  ReleaseUnknown(&in->PluginInputMem);
  // Both pins are told to disconnect while the instance still holds references to them; the
  // releases that follow may be their last.
  if (in->PluginInputPin) static_cast<IPin*>(in->PluginInputPin)->Disconnect();
  if (in->PluginOutputPin) static_cast<IPin*>(in->PluginOutputPin)->Disconnect();
  ReleaseUnknown(&in->PluginInputPin);
  ReleaseUnknown(&in->PluginOutputPin);
  if (h) {
    // Allocators go after the pins have let go of the connection. A plug-in that still holds a
    // reference of its own keeps the object alive, decommitted.
    for (IMemAllocator*& a : h->allocators) {
      if (!a) continue;
      a->Decommit();
      a->Release();
      a = nullptr;
    }
  }
  // A filter that faults while it is freed is left as it is.
  ReleaseCall rc{in->DxFilter};
  // The release has a guard of its own inside the outer one, so a fault in it does not keep the
  // lines below from running.
  CallPluginStep(ReleaseFilter, &rc);
  in->DxFilter = nullptr;
  // Last of all, because the receiving pin and its memory pin lie inside this block and the filter
  // may call them until it is gone. After a failed allocation it is null, which delete accepts.
  delete h;
  in->DxHost = nullptr;
}

void GiveBackStep(void* arg) { GiveBackDxParts(static_cast<PluginInstance*>(arg)); }

// The same inside the fault guard: a plug-in that faults while it is taken apart is forgotten as
// it is (its interfaces and the host's objects it may still call are left alone).
void ReleaseDxParts(PluginInstance* in) {
  // A result of 0 means that no fault occurred and that GiveBackDxParts has already cleared every
  // field.
  if (CallPluginStep(GiveBackStep, in) == 0) return;
  in->SoftSynth = in->PersistStream = in->MediaFilter = nullptr;
  in->PluginInputMem = in->PluginInputPin = in->PluginOutputPin = in->DxFilter = nullptr;
  in->DxHost = nullptr;
}

// The single way out for a failed creation, returning 0 so that callers can write return
// Fail(...). The report flag is false where a message has already been shown or where a probe
// should stay quiet.
int Fail(PluginInfo* info, PluginInstance* in, bool report, const char* text, HRESULT code) {
  if (report) ShowDxPluginError(info, text, code);
  ReleaseDxParts(in);
  // The slot becomes free after its parts are gone; CreateDxInstance refuses a slot in any other
  // state, so it is not reused halfway through.
  __atomic_store_n(&in->State, InstanceFree, __ATOMIC_RELEASE);
  return 0;
}

// The plug-in's first input and first output pin.
bool FindPins(PluginInfo* info, PluginInstance* in) {
  IEnumPins* pins = nullptr;
  HRESULT hr = static_cast<IBaseFilter*>(in->DxFilter)->EnumPins(&pins);
  if (FAILED(hr) || !pins) {
    ShowDxPluginError(info, "Error locating pin information", hr);
    return false;
  }
  hr = pins->Reset();
  if (FAILED(hr)) {
    pins->Release();
    ShowDxPluginError(info, "Error resetting pin information", hr);
    return false;
  }
  IPin* pin = nullptr;
  ULONG got = 0;
  // Pins are taken one at a time, each arriving with a reference. A pin that is kept sets the
  // local pointer to null and so passes its reference to the instance; the rest, such as a second
  // side-chain input, are released at the bottom of the loop.
  while (pins->Next(1, &pin, &got) == S_OK && got == 1 && pin) {
    PIN_DIRECTION d;
    if (pin->QueryDirection(&d) == S_OK) {
      if (d == PINDIR_INPUT && !in->PluginInputPin) {
        in->PluginInputPin = pin;
        pin = nullptr;
      } else if (d == PINDIR_OUTPUT && !in->PluginOutputPin) {
        in->PluginOutputPin = pin;
        pin = nullptr;
      }
    }
    if (pin) pin->Release();
    pin = nullptr;
  }
  pins->Release();
  if (in->PluginInputPin) {
    void* mem = nullptr;
    if (static_cast<IPin*>(in->PluginInputPin)->QueryInterface(IidDxMemInputPin, &mem) == S_OK) in->PluginInputMem = mem;
  }
  // All three are required: a filter with an output but no input pin is refused, even as a soft
  // synth, because blocks are driven through the input.
  return in->PluginInputPin && in->PluginOutputPin && in->PluginInputMem;
}

}  // namespace

bool DxComOpen() { return g_comOpen.load(); }

void OpenComLibrary() {
  if (g_comOpen.load()) return;
  const HRESULT hr = OleInitialize(nullptr);
  // S_FALSE means that COM was already initialised on this thread. That counts as success and
  // still needs its matching OleUninitialize.
  if (hr != S_OK && hr != S_FALSE) {
    ShowAppMessage(MainWindow, ProductName, "Error opening COM library", MessageOk);
    return;
  }
  g_comOpen.store(true);
}

void CloseDxCom() {
  // The exchange lets one caller through and makes a second call, or one without an open library,
  // do nothing.
  if (!g_comOpen.exchange(false)) return;
  // The graph has to go before OleUninitialize, as it is a COM object itself.
  if (g_graph) g_graph->Release();
  g_graph = nullptr;
  CoFreeUnusedLibraries();
  OleUninitialize();
}

// Returns 1 for success, 0 for failure and -1 when the slot is already taken. A probe stops once
// the basic interfaces are found and leaves out the pages, pins and graph.
int CreateDxInstance(PluginInfo* info, int probe, int slot) {
  PluginInstance* in = InstanceAt(info, slot);
  if (!in || !g_comOpen.load()) return 0;
  if (!g_graph) {
    void* p = nullptr;
    if (FAILED(CoCreateInstance(ClsidDxFilterGraph, nullptr, CLSCTX_INPROC_SERVER, IidDxFilterGraph, &p)) || !p) {
      ShowAppMessage(MainWindow, ProductName, "Error opening DX Filter Graph", MessageOk);
      // Without a graph no filter can be hosted, so the gate is closed. Later creations then
      // return 0 at the top, without repeating the message.
      g_comOpen.store(false);
      return 0;
    }
    g_graph = static_cast<IFilterGraph*>(p);
  }
  // An occupied slot is reported before anything in it is touched, so the instance living there
  // carries on.
  if (in->State != InstanceFree) return -1;
  ResetFloatingPoint();
  info->UniqueId = 0;
  in->ControllersValid = 0;
  in->CurrentProgramName[0] = '\0';
  in->NamesMidiKeys = 0;
  in->MonoInput = in->MonoOutput = 0;
  in->TailCount = 0;
  in->EditorChanged = 0;
  in->FaultReported = 0;
  // Creating is enough for Alive, so the host pins answer the plug-in while it connects, but not
  // for UsableDx, so no block can run on a half-built instance.
  __atomic_store_n(&in->State, InstanceCreating, __ATOMIC_RELEASE);
  in->Colour = -1;
  // Cleared up front so that a creation failing at any later step releases exactly what it has
  // obtained so far.
  in->DxFilter = in->MediaFilter = in->PluginInputPin = in->PluginOutputPin = in->PluginInputMem = nullptr;
  in->PersistStream = in->SoftSynth = in->PropertyPage = in->EditorFrame = nullptr;
  in->SwatchBrush = nullptr;
  std::memset(in->HeldNotes, 0, sizeof in->HeldNotes);
  std::memset(in->ChannelHeld, 0, sizeof in->ChannelHeld);
  for (auto& channel : in->ControllerValues)
    for (int16_t& v : channel) v = -1;
  DxHost* h = new (std::nothrow) DxHost();
  if (!h) return Fail(info, in, false, "", 0);
  h->instance = in;
  h->receivePin.host = h->feedPin.host = h->receiveMem.host = h;
  // This flag is the sole difference between the two pins; the feeding pin keeps its default of
  // false.
  h->receivePin.receiving = true;
  in->DxHost = h;

  if (!MakeAllocator(&h->allocators[0]) || !MakeAllocator(&h->allocators[1])) return Fail(info, in, false, "", 0);

  ResetFloatingPoint();
  GUID clsid;
  std::memcpy(&clsid, info->Clsid, sizeof clsid);
  void* p = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidDxBaseFilter, &p);
  // A class that cannot be created is passed over silently while probing. The interface errors
  // further down are shown in either case.
  if (FAILED(hr) || !p) return Fail(info, in, !probe, "Error locating dll filter", hr);
  in->DxFilter = p;
  IBaseFilter* filter = static_cast<IBaseFilter*>(p);

  if (info->IsSoftSynth) {
    p = nullptr;
    hr = filter->QueryInterface(IID_DxSoftSynth, &p);
    if (FAILED(hr) || !p) return Fail(info, in, true, "Error locating mfx softsynth interface", hr);
    in->SoftSynth = p;
    IDxSoftSynth* synth = static_cast<IDxSoftSynth*>(p);
    // The context comes before the first BeginBlock, so the synth can reach the time converter
    // from its first block on. That block stays open, which is why RunBlock begins with EndBlock.
    hr = synth->SetHostContext(&g_context);
    if (FAILED(hr)) return Fail(info, in, true, "Error connecting to mfx softsynth interface", hr);
    hr = synth->BeginBlock(0);
    if (FAILED(hr)) return Fail(info, in, true, "Error starting mfx softsynth interface", hr);
  }
  p = nullptr;
  hr = filter->QueryInterface(IidDxMediaFilter, &p);
  // The media filter and the stream interface are both mandatory, since one starts and stops the
  // plug-in and the other carries its saved state.
  if (FAILED(hr) || !p) return Fail(info, in, true, "Error locating media filter", hr);
  in->MediaFilter = p;
  p = nullptr;
  hr = filter->QueryInterface(IidDxPersistStream, &p);
  if (FAILED(hr) || !p) return Fail(info, in, true, "Error locating stream interface", hr);
  in->PersistStream = p;
  // A probed instance is left in the Creating state with no pins, so it can be inspected but not
  // rendered.
  if (probe) return 1;  // the caller releases the probe

  p = nullptr;
  hr = filter->QueryInterface(IidDxSpecifyPages, &p);
  CAUUID pages{0, nullptr};
  if (SUCCEEDED(hr) && p) {
    hr = static_cast<ISpecifyPropertyPages*>(p)->GetPages(&pages);
    static_cast<IUnknown*>(p)->Release();
  }
  // A filter without at least one property page is refused, because the page is its editor. An
  // array that came back with a count of zero is still freed.
  if (FAILED(hr) || !p || pages.cElems == 0 || !pages.pElems) {
    if (pages.pElems) CoTaskMemFree(pages.pElems);
    return Fail(info, in, true, "Error loading property page", FAILED(hr) ? hr : 0);
  }
  // From here on the array belongs to DxHost, and the teardown frees it on failure too.
  h->pageCount = pages.cElems;
  h->pages = pages.pElems;

  if (!FindPins(info, in)) return Fail(info, in, false, "", 0);

  BuildFloatMediaType(&h->inputType, false, &h->inputFormat);
  IPin* input = static_cast<IPin*>(in->PluginInputPin);
  // Stereo is offered first and mono second. The input must answer exactly S_OK, because S_FALSE
  // is a success code that means no.
  if (input->QueryAccept(&h->inputType) != S_OK) {
    BuildFloatMediaType(&h->inputType, true, &h->inputFormat);
    hr = input->QueryAccept(&h->inputType);
    if (hr != S_OK) return Fail(info, in, true, "Error initialising media type", hr);
    in->MonoInput = 1;
  }
  // All filters join under the same name. DirectShow answers a duplicate name with a success code,
  // so testing for FAILED is the right check here.
  hr = g_graph->AddFilter(filter, L"P");
  if (FAILED(hr)) return Fail(info, in, true, "Error joining filter graph", hr);
  // The host pin connects directly and not through the graph, as the host's pins belong to no
  // filter in it.
  hr = h->feedPin.Connect(input, &h->inputType);
  if (hr != S_OK) return Fail(info, in, true, "Error connecting to input pin", hr);
  BuildFloatMediaType(&h->outputType, false, &h->outputFormat);
  IPin* output = static_cast<IPin*>(in->PluginOutputPin);
  // Here the plug-in's pin does the connecting. It asks the receiving pin for its memory pin and
  // then calls its ReceiveConnection; a refusal of stereo leads to one more attempt in mono.
  hr = output->Connect(&h->receivePin, &h->outputType);
  if (hr != S_OK) {
    BuildFloatMediaType(&h->outputType, true, &h->outputFormat);
    hr = output->Connect(&h->receivePin, &h->outputType);
    if (hr != S_OK) return Fail(info, in, true, "Error connecting to output pin", hr);
    in->MonoOutput = 1;
  }
  h->receivePin.peer = nullptr;  // the receiving pin keeps no peer

  ResetFloatingPoint();
  // Starts as E_FAIL so that a call which never gets to store its result cannot pass for success.
  RunCall run{static_cast<IMediaFilter*>(in->MediaFilter), E_FAIL};
  if (CallPluginStep(RunFilter, &run) != 0) {
    ShowAppMessage(MainWindow, "Error running filter", "Audio Plugins", MessageOk | MessageIconExclamation);
    return Fail(info, in, false, "", 0);
  }
  if (FAILED(run.result)) return Fail(info, in, true, "Error running filter", run.result);
  // The allocators stay committed for the life of the instance: no block allocates.
  h->allocators[0]->Commit();
  h->allocators[1]->Commit();
  in->SamplePosition = 0.0;
  // Published last, with release order: a thread that reads InstanceLive in UsableDx also sees
  // every pointer stored above.
  __atomic_store_n(&in->State, InstanceLive, __ATOMIC_RELEASE);
  return 1;
}

void ReleaseDxInstance(PluginInfo* info, int slot) {
  PluginInstance* in = InstanceAt(info, slot);
  if (!in) return;
  // Marking the slot free first turns away new blocks in UsableDx; taking the lock then waits for
  // a block already running before its interfaces disappear.
  __atomic_store_n(&in->State, InstanceFree, __ATOMIC_RELEASE);
  LockPluginInstance(in);
  ReleaseDxParts(in);
  UnlockPluginInstance(in);
}

// ---- Blocks -----------------------------------------------------------------------------------------

namespace {

struct DxChainMemory {
  // The position of the last block that went well, -1 when there is none and -2 after a failure.
  int32_t position;
  float level;
};
// One entry per track and effect slot, with one slot more than there are effect devices, so that
// an index equal to EffectDeviceCount is valid.
DxChainMemory g_dxChains[MaxTrackCount][EffectDeviceCount + 1];

// Everything one block needs, passed through the fault guard as a single pointer. The levels,
// failed and aborted also carry results back, since the guarded function returns nothing.
struct BlockCall {
  PluginInstance* in;
  DxHost* h;
  float* buffer;
  DxPieceLayout layout;
  bool synth;
  bool newStream;
  // effect mixing
  const float* levels;
  int firstStep;
  int steps;
  // The level at the end of the chunk mixed last, from which the next one starts. It runs on
  // across chunks, pieces and rounds.
  float previousLevel;
  float lastLevel;
  // soft-synth output gains (the track's volume and pan)
  float leftGain;
  float rightGain;
  bool failed;
  bool aborted;  // the engine asked the mix to break off
};

void ReleaseReceived(DxHost* h) {
  // Setting the count to 0 afterwards makes a second call harmless, so the path after a fault can
  // use this without knowing how far the round had got.
  for (int i = 0; i < h->receivedCount && i < DxReceivedMax; ++i)
    if (h->received[i]) h->received[i]->Release();
  h->receivedCount = 0;
}

float LevelAt(const BlockCall& c, int chunkIndex) {
  // Without a level table the effect is fully wet, 127 being the top of the scale.
  if (!c.levels) return 127.0f;
  // A chunk covers four steps and takes the level of its first. With firstStep 0 and 16 steps,
  // chunks 0 to 3 read steps 0, 4, 8 and 12; a fifth would read 16 and is held at the last step,
  // 15.
  int step = c.firstStep + chunkIndex * 4;
  const int last = c.firstStep + (c.steps > 0 ? c.steps : 1) - 1;
  if (step > last) step = last;
  const float v = c.levels[step];
  return v < 0.0f ? 0.0f : v > 127.0f ? 127.0f : v;
}

// Pieces [first, end) fed, pushed and their outputs written back. False when any step failed
// (nothing of this round is written then).
bool RunRound(BlockCall& c, int first, int end) {
  DxHost* h = c.h;
  PluginInstance* in = c.in;
  IMemAllocator* allocator = h->allocators[0];
  // There is room for one round, so end - first may not exceed DxAllocatorBuffers; RunBlock cuts
  // its rounds to that size.
  IMediaSample* fed[DxAllocatorBuffers] = {};
  int outputOf[DxAllocatorBuffers];
  int32_t offset = 0;
  // Skips the frames of earlier rounds. If two pieces of 1000 frames came before, the offset is
  // 2000 and reading starts at float 4000 of the stereo buffer.
  for (int i = 0; i < first; ++i) offset += DxPieceFrames(c.layout, i);
  const int32_t roundStart = offset;
  bool ok = true;
  const int channelsIn = in->MonoInput ? 1 : 2;
  // Feed.
  for (int i = first; i < end && ok; ++i) {
    const int32_t frames = DxPieceFrames(c.layout, i);
    IMediaSample*& s = fed[i - first];
    // Not waiting matters on a rendering thread: if the plug-in still holds the samples, the round
    // fails instead of hanging.
    if (allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) != S_OK || !s) {
      s = nullptr;
      ok = false;
      break;
    }
    // Only the very first piece of a block can break the stream; the index counts through the
    // whole block, so later rounds do not repeat the mark.
    const bool discontinuity = c.newStream && i == 0;
    if (discontinuity) s->SetMediaType(&h->inputType);
    s->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    BYTE* data = nullptr;
    // For example, 512 frames take 4096 bytes in stereo and 2048 in mono.
    const LONG bytes = frames * 4 * channelsIn;
    if (s->GetSize() < bytes || s->SetActualDataLength(bytes) != S_OK || s->GetPointer(&data) != S_OK || !data) {
      ok = false;
      break;
    }
    // The engine's buffer is interleaved stereo even when the plug-in is mono, hence two floats
    // per frame.
    const float* from = c.buffer + 2 * static_cast<size_t>(offset);
    if (c.synth)
      std::memset(data, 0, static_cast<size_t>(bytes));  // an instrument track's own input is silent
    else if (in->MonoInput)
      DxFeedMono(from, reinterpret_cast<float*>(data), frames);
    else
      DxFeedStereo(from, reinterpret_cast<float*>(data), frames);
    offset += frames;
  }
  // Push: each piece must give one output sample.
  h->receivedCount = 0;
  for (int i = first; i < end && ok; ++i) {
    // Checked before each piece, so a slow plug-in delays a requested stop by one piece at most in
    // this loop.
    if (MixAbortRequested.load(std::memory_order_relaxed)) {
      ok = false;
      c.aborted = true;
      break;
    }
    const int before = h->receivedCount;
    // The plug-in has to deliver during this very call. None or two samples for one piece would
    // put the output out of step with the input, so the round is given up.
    if (FAILED(PluginMem(in)->Receive(fed[i - first])) || h->receivedCount != before + 1) ok = false;
    outputOf[i - first] = before;
  }
  // The fed samples can go back now. A plug-in that worked in place has delivered the same sample
  // as its output, and the reference in received keeps that one alive.
  for (IMediaSample*& s : fed)
    if (s) s->Release();
  // Write back.
  const int channelsOut = in->MonoOutput ? 1 : 2;
  float* outs[DxAllocatorBuffers] = {};
  // All outputs are checked before the first is mixed, so a bad piece leaves this round's part of
  // the engine buffer untouched.
  for (int i = first; i < end && ok; ++i) {
    IMediaSample* out = h->received[outputOf[i - first]];
    BYTE* data = nullptr;
    if (out->GetPointer(&data) != S_OK || !data ||
        out->GetActualDataLength() < DxPieceFrames(c.layout, i) * 4 * channelsOut)
      ok = false;
    outs[i - first] = reinterpret_cast<float*>(data);
  }
  offset = roundStart;
  for (int i = first; i < end && ok; ++i) {
    const int32_t frames = DxPieceFrames(c.layout, i);
    const float* y = outs[i - first];
    float* engine = c.buffer + 2 * static_cast<size_t>(offset);
    if (c.synth) {
      DxAddSynth(y, engine, frames, in->MonoOutput != 0, c.leftGain, c.rightGain);
    } else {
      // Chunks of the piece, each at its level; a last remainder under a quarter chunk joins the
      // chunk before it.
      int32_t done = 0;
      // Chunks are counted from the start of the block and not of the piece, so the levels carry
      // on correctly: with chunks of 256, a piece at frame 1024 begins with chunk 4.
      int chunkIndex = offset / (c.layout.chunk > 0 ? c.layout.chunk : 1);
      while (done < frames) {
        if (MixAbortRequested.load(std::memory_order_relaxed)) {
          ok = false;
          c.aborted = true;
          break;
        }
        int32_t n = c.layout.chunk < frames - done ? c.layout.chunk : frames - done;
        // With chunks of 256 and 1060 frames, the fourth chunk starts at 768 and would leave 36
        // frames. That is under 64, so it takes all 292.
        if (frames - done - n > 0 && frames - done - n < c.layout.chunk / 4) n = frames - done;
        const float level = LevelAt(c, chunkIndex++);
        DxMixWet(y + static_cast<size_t>(done) * channelsOut, engine + 2 * static_cast<size_t>(done), n,
                 in->MonoOutput != 0, c.previousLevel, level);
        // Handing the level on makes the next chunk begin where this one ended, which avoids a
        // jump in loudness.
        c.previousLevel = level;
        c.lastLevel = level;
        done += n;
      }
    }
    offset += frames;
  }
  // Failures above clear ok instead of returning, so each way through the round ends here and
  // gives its samples back.
  ReleaseReceived(h);
  return ok;
}

void RunBlock(void* arg) {
  BlockCall& c = *static_cast<BlockCall*>(arg);
  ResetFloatingPoint();
  if (c.synth) {
    IDxSoftSynth* synth = static_cast<IDxSoftSynth*>(c.in->SoftSynth);
    // Closes the block left open by creation or by the previous render, then opens the one for the
    // coming events.
    if (FAILED(synth->EndBlock(0)) || FAILED(synth->BeginBlock(0))) {
      c.failed = true;
      return;
    }
    t_block = c.h;
    const HRESULT hr = synth->TakeEvents(c.h->ticks.start, c.h->ticks.end, 0, &g_eventList);
    t_block = nullptr;
    if (FAILED(hr)) {
      c.failed = true;
      return;
    }
  }
  // Works in rounds no larger than the allocator's pool. With 10 pieces and 4 buffers, for
  // instance, the rounds would be 0 to 3, 4 to 7 and 8 to 9. A failed round ends the block.
  for (int first = 0; first < c.layout.pieces && !c.failed; first += DxAllocatorBuffers) {
    int end = first + DxAllocatorBuffers;
    if (end > c.layout.pieces) end = c.layout.pieces;
    // A last piece of no frames is not sent.
    if (end == c.layout.pieces && DxPieceFrames(c.layout, end - 1) == 0) --end;
    // The test matters when the empty last piece was alone in its round, leaving nothing to send.
    if (end > first && !RunRound(c, first, end)) c.failed = true;
  }
  ResetFloatingPoint();
}

bool UsableDx(PluginInstance* in) {
  return in && in->DxHost && in->PluginInputMem && !PluginFaulted(in) &&
         __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) == InstanceLive;
}

// What a block gives the engine: 0 only when the mix was broken off (the engine then renders the
// buffer again); a block the plug-in failed or faulted in leaves the buffer as it was and the
// song plays on.
int16_t BlockResult(const BlockCall& c, bool ok) { return ok || !c.aborted ? 1 : 0; }

// Runs one block inside the plug-in's lock and the fault guard; false when it failed or faulted.
bool RunGuardedBlock(BlockCall& c) {
  if (!RunPluginGuarded(c.in, RunBlock, &c)) {
    // A fault leaves samples behind: they are given back without calling the plug-in.
    ReleaseReceived(c.h);
    return false;
  }
  return !c.failed;
}

}  // namespace

void ForgetDxEffectChains() {
  // A remembered position of -1 can never precede a real one, because ApplyDxPluginEffect looks
  // for position - 1 with position above 0. The next block on every chain therefore starts a new
  // stream.
  for (auto& track : g_dxChains)
    for (DxChainMemory& m : track) m = {-1, 0.0f};
}

int16_t RenderDxSynthBlock(int16_t track, float* buffer, int songBar, int bufferIndex, int32_t frames) {
  if (!g_comOpen.load()) return 0;
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  // Returning 1 here means that there is nothing to add, and the engine carries on with the buffer
  // as it is.
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !info || info->Kind != PluginKindDirectX) return 1;
  if (!UsableDx(in) || !in->SoftSynth || !buffer || frames <= 0) return 1;
  DxHost* h = HostOf(in);
  int perBar = BuffersPerBar();
  if (perBar < 1) perBar = 1;
  // Counts buffers from the start of the song: bar 3 with 4 buffers per bar and buffer index 1
  // gives 3 * 4 + 1 = 13.
  const int32_t position = static_cast<int16_t>(songBar * perBar + bufferIndex);
  h->ticks = DxBlockTicks(position, perBar);
  const int row = MapSongBar(songBar);
  // A negative row means that the song bar maps to no bar of its own, and the song tempo then sets
  // the length.
  const double barFrames = static_cast<double>(row >= 0 ? SamplesPerBar(row) : SamplesPerBarAtTempo(SongSettings.SongTempo));
  h->msPerTick = DxMsPerTick(barFrames, static_cast<double>(GetPlaybackRate()));
  BlockCall c{};
  c.in = in;
  c.h = h;
  c.buffer = buffer;
  c.layout = SplitDxBlock(frames, perBar);
  c.synth = true;
  // The synth's input is silence with no history to continue, so each block marks its first sample
  // as a discontinuity.
  c.newStream = true;
  c.leftGain = c.rightGain = 1.0f;
  GetTrackGains(track, &c.leftGain, &c.rightGain, 0);
  const bool ok = RunGuardedBlock(c);
  // Every block hands out the notes queued for it: the list starts empty for the next one.
  h->events.count = 0;
  in->TailCount = 10;
  return BlockResult(c, ok);
}

int16_t ApplyDxPluginEffect(int16_t track, float* buffer, const float* levels, int32_t position, int32_t frames,
                            int steps, int firstStep, int slot) {
  if (!g_comOpen.load()) return 0;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !UsableDx(in) || !buffer || frames <= 0) return 1;
  if (track < 0 || track >= MaxTrackCount) return 1;
  if (slot < 0 || slot > EffectDeviceCount) slot = 0;
  if (steps <= 0) steps = 1;
  // The window of steps must lie within 384: starting at 380 with 8 steps would reach 388, so it
  // falls back to the first step.
  if (firstStep < 0 || firstStep + steps > 384) firstStep = 0;
  // Each block winds the tail up again; once blocks stop coming, DrainDxEffectTail counts it down.
  in->TailCount = 10;
  DxChainMemory& memory = g_dxChains[track][slot];
  // Block 7 continues the stream if block 6 was the last good one on this track and slot. Position
  // 0, a jump or a repeated block starts anew.
  const bool continues = position > 0 && memory.position == position - 1;
  int perBar = BuffersPerBar();
  if (perBar < 1) perBar = 1;
  SetBreadcrumb(1, 1120);
  BlockCall c{};
  c.in = in;
  c.h = HostOf(in);
  c.buffer = buffer;
  c.layout = SplitDxBlock(frames, perBar);
  c.synth = false;
  c.newStream = !continues;
  c.levels = levels;
  c.firstStep = firstStep;
  c.steps = steps;
  // A fresh stream ramps its level up from 0, while a continued one picks up where the previous
  // block ended.
  c.previousLevel = continues ? memory.level : 0.0f;
  c.lastLevel = c.previousLevel;
  WaitAsioCallbackIdle();
  SetBreadcrumb(1, 1121);
  const bool ok = RunGuardedBlock(c);
  WaitAsioCallbackIdle();
  SetBreadcrumb(1, 1130);
  // After a failure -2 is stored, which matches no predecessor, so the next block sends a
  // discontinuity and starts from level 0.
  memory.position = ok ? position : -2;
  memory.level = c.lastLevel;
  return BlockResult(c, ok);
}

namespace {

struct DrainCall {
  PluginInstance* in;
};

// Pushes one stretch of silence through the effect and looks at what comes back. The output is
// measured and not mixed into anything.
void RunDrain(void* arg) {
  PluginInstance* in = static_cast<DrainCall*>(arg)->in;
  DxHost* h = HostOf(in);
  IMediaSample* s = nullptr;
  if (h->allocators[0]->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) != S_OK || !s) return;
  // Both sizes are 10000 frames: 10000 * 4 bytes in mono and twice that in stereo.
  const LONG bytes = in->MonoInput ? 40000 : 80000;
  BYTE* data = nullptr;
  s->SetMediaType(&h->inputType);
  // The silence is sent as a continuation of the stream, so that echoes or reverberation still
  // sounding are not reset.
  s->SetDiscontinuity(FALSE);
  if (s->GetSize() >= bytes && s->SetActualDataLength(bytes) == S_OK && s->GetPointer(&data) == S_OK && data) {
    std::memset(data, 0, static_cast<size_t>(bytes));
    h->receivedCount = 0;
    PluginMem(in)->Receive(s);
    if (h->receivedCount > 0 && h->received[0]) {
      BYTE* out = nullptr;
      if (h->received[0]->GetPointer(&out) == S_OK && out) {
        const LONG n = h->received[0]->GetActualDataLength();
        // The byte count divided by 4 gives the number of floats. Once all of them are silent, the
        // tail is over without waiting for the count to run out.
        if (n > 0 && DxOutputSilent(reinterpret_cast<const float*>(out), static_cast<size_t>(n) / 4)) in->TailCount = 0;
      }
    }
    ReleaseReceived(h);
  }
  s->Release();
}

}  // namespace

void DrainDxEffectTail(PluginInstance* in) {
  if (!in) return;
  // Soft synths have no tail to drain this way, and an instance that cannot be used would never
  // report silence, so the count is cleared directly.
  if (!g_comOpen.load() || !UsableDx(in) || in->SoftSynth) {
    in->TailCount = 0;
    return;
  }
  DrainCall call{in};
  if (!RunPluginGuarded(in, RunDrain, &call)) ReleaseReceived(HostOf(in));
  // Bounds the tail for a plug-in that never falls silent: a count of 10 lasts ten calls. The test
  // keeps a count that RunDrain has just cleared from going negative.
  if (in->TailCount > 0) --in->TailCount;
}

// ---- Notes of soft synths -------------------------------------------------------------------------

namespace {
// The synth that receives notes on this thread between BeginDxSynthNotes and EndDxSynthNotes.
thread_local DxHost* t_notes = nullptr;
}  // namespace

bool BeginDxSynthNotes(int16_t track, int songBar) {
  // Cleared before any check, so after a failed begin QueueDxSynthNote refuses notes instead of
  // adding them to the previous synth.
  t_notes = nullptr;
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !info || info->Kind != PluginKindDirectX) return false;
  DxHost* h = HostOf(in);
  if (!h || !in->SoftSynth) return false;
  // Notes left from a bar that was never rendered are dropped here.
  h->events.count = 0;
  const int row = MapSongBar(songBar);
  const double barFrames = static_cast<double>(row >= 0 ? SamplesPerBar(row) : SamplesPerBarAtTempo(SongSettings.SongTempo));
  h->msPerTick = DxMsPerTick(barFrames, static_cast<double>(GetPlaybackRate()));
  t_notes = h;
  return true;
}

bool QueueDxSynthNote(int note, int velocity, int64_t timeMs, int64_t lengthMs) {
  DxHost* h = t_notes;
  if (!h) return false;
  const double mpt = h->msPerTick > 0.0 ? h->msPerTick : CurrentMsPerTick();
  // Keeps 64-bit times within 32 bits before they are narrowed: 3000000000 becomes 2000000000,
  // where a plain cast would turn negative.
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(v < -2000000000 ? -2000000000 : v > 2000000000 ? 2000000000 : v);
  };
  AddDxEvent(&h->events, note, velocity, clamp(timeMs), clamp(lengthMs), mpt);
  return true;
}

void EndDxSynthNotes() { t_notes = nullptr; }

// ---- State -----------------------------------------------------------------------------------------

int32_t DxStateSize(PluginInstance* in) {
  if (!in || !in->PersistStream) return -1;
  ULARGE_INTEGER size{};
  // Sizes that do not fit a signed 32-bit result count as a failure, since -1 is the error value.
  if (FAILED(static_cast<IPersistStream*>(in->PersistStream)->GetSizeMax(&size)) || size.QuadPart > 0x7FFFFFFF)
    return -1;
  return static_cast<int32_t>(size.QuadPart);
}

bool SaveDxState(PluginInstance* in, uint8_t* buffer, uint32_t size) {
  if (!in || !in->PersistStream || !buffer || size == 0) return false;
  // Zeroed memory matters because the full size is copied out below: a plug-in that writes less
  // than it announced leaves zeros at the end. The block must be movable for
  // CreateStreamOnHGlobal.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) return false;
  IStream* stream = nullptr;
  // FALSE keeps ownership of the block with this function, so releasing the stream does not free
  // it and each path frees it once.
  if (FAILED(CreateStreamOnHGlobal(block, FALSE, &stream)) || !stream) {
    GlobalFree(block);
    return false;
  }
  // TRUE asks the plug-in to clear its dirty flag, so DxStateDirty reports changes made after this
  // save.
  const HRESULT hr = static_cast<IPersistStream*>(in->PersistStream)->Save(stream, TRUE);
  if (SUCCEEDED(hr)) {
    if (const void* bytes = GlobalLock(block)) {
      std::memcpy(buffer, bytes, size);
      GlobalUnlock(block);
    }
  }
  // The stream goes before the memory it stands on.
  stream->Release();
  GlobalFree(block);
  return SUCCEEDED(hr);
}

bool LoadDxState(PluginInstance* in, const uint8_t* bytes, uint32_t size) {
  if (!in || !in->PersistStream || !bytes || size == 0) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return false;
  if (void* p = GlobalLock(block)) {
    std::memcpy(p, bytes, size);
    GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, FALSE, &stream)) || !stream) {
    GlobalFree(block);
    return false;
  }
  const HRESULT hr = static_cast<IPersistStream*>(in->PersistStream)->Load(stream);
  stream->Release();
  GlobalFree(block);
  return SUCCEEDED(hr);
}

bool DxStateDirty(PluginInstance* in) {
  // IsDirty answers S_FALSE for an unchanged state. That is a success code too, so the comparison
  // has to be with S_OK.
  return in && in->PersistStream && static_cast<IPersistStream*>(in->PersistStream)->IsDirty() == S_OK;
}

bool RestoreDxPluginStream(PluginInstance* in, const uint8_t* state, uint32_t size) {
  if (!in || !state || size == 0 || !in->PersistStream) return false;
  // A stored state is accepted only if it is exactly as long as the one the plug-in would write
  // now; a state of another length is refused before the plug-in sees it.
  if (DxStateSize(in) != static_cast<int32_t>(size)) return false;
  // LoadDxState takes no lock itself. Holding it here keeps a block from running while the plug-in
  // replaces its settings.
  LockPluginInstance(in);
  const bool ok = LoadDxState(in, state, size);
  UnlockPluginInstance(in);
  return ok;
}

// ---- The plug-in's own presets ------------------------------------------------------------------

namespace {

IDxPresets* PresetsOf(PluginInstance* in) {
  // The interface returned carries a reference, and each of the three preset functions releases it
  // after its one call.
  if (!in || !in->DxFilter || !in->PersistStream) return nullptr;
  void* p = nullptr;
  if (static_cast<IUnknown*>(in->DxFilter)->QueryInterface(IID_DxPresets, &p) != S_OK || !p) return nullptr;
  return static_cast<IDxPresets*>(p);
}

}  // namespace

int DxPresetCount(PluginInstance* in) {
  IDxPresets* presets = PresetsOf(in);
  if (!presets) return 0;
  LONG count = 0;
  if (FAILED(presets->GetPresetCount(&count)) || count < 0) count = 0;
  presets->Release();
  // Caps what a plug-in may claim, so a count of 5000 comes back as 1024.
  return count > 1024 ? 1024 : static_cast<int>(count);
}

bool DxPresetName(PluginInstance* in, int index, char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = '\0';
  IDxPresets* presets = PresetsOf(in);
  if (!presets) return false;
  WCHAR wide[129] = {};
  const bool ok = SUCCEEDED(presets->GetPresetName(index, wide));
  presets->Release();
  // Ends a name that fills all 128 characters without a terminator, since the conversion below
  // runs until it finds one.
  wide[128] = 0;
  if (ok) WideCharToMultiByte(CP_ACP, 0, wide, -1, out, size, nullptr, nullptr);
  // A name too long for the buffer can come out of the conversion without a terminator, so the
  // last byte is set in any case.
  out[size - 1] = '\0';
  return ok;
}

bool SelectDxPreset(PluginInstance* in, int index) {
  IDxPresets* presets = PresetsOf(in);
  if (!presets) return false;
  const bool ok = SUCCEEDED(presets->SelectPreset(index));
  presets->Release();
  return ok;
}

// ---- The property page -----------------------------------------------------------------------------

namespace {

struct ActivateCall {
  IPropertyPage* page;
  HWND child;
  RECT rect;
  HRESULT result;
};
void ActivatePage(void* arg) {
  ActivateCall* c = static_cast<ActivateCall*>(arg);
  // FALSE asks for a page that is not modal; it becomes a child of the window passed in.
  c->result = c->page->Activate(c->child, &c->rect, FALSE);
}

}  // namespace

bool OpenDxPropertyPage(PluginInstance* in, void* child, int* width, int* height) {
  DxHost* h = HostOf(in);
  if (!h || !h->pages || h->pageCount == 0 || !in->DxFilter || !child) return false;
  void* p = nullptr;
  if (FAILED(CoCreateInstance(h->pages[0], nullptr, CLSCTX_INPROC_SERVER, IidDxPropertyPage, &p)) || !p) return false;
  IPropertyPage* page = static_cast<IPropertyPage*>(p);
  in->PropertyPage = page;
  // The page works on the live filter itself, so what the user changes there acts on the instance
  // being played.
  IUnknown* objects[1] = {static_cast<IUnknown*>(in->DxFilter)};
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  // The page expects its site and its object before it can be activated, and the size from
  // GetPageInfo is needed for the activation rectangle.
  bool ok = SUCCEEDED(page->SetPageSite(&g_pageSite)) && SUCCEEDED(page->SetObjects(1, objects)) &&
            SUCCEEDED(page->GetPageInfo(&info));
  if (ok) {
    DisableOtherWindows(0, 4);
    SetBreadcrumb(0, 0);
    ActivateCall call{page, static_cast<HWND>(child), {0, 0, info.size.cx, info.size.cy}, E_FAIL};
    const uint32_t fault = CallPluginStep(ActivatePage, &call);
    // Made straight after the activation and before the fault is looked at, so this counterpart of
    // the call above runs on both outcomes.
    DisableOtherWindows(1, 4);
    if (fault != 0) {
      char context[200];
      std::snprintf(context, sizeof context, "loading Property Page for %s", in->Owner ? in->Owner->EffectName : "");
      ReportContainedException(context, 'T', fault);
      PageLoadFailed = 1;
      ok = false;
      in->PropertyPage = nullptr;  // a page that faulted is not called again
      return false;
    }
    ok = SUCCEEDED(call.result);
  }
  if (ok) {
    page->Show(SW_SHOW);
    // A page that reports no size still gets a window of 100 by 100 that can be seen.
    if (width) *width = info.size.cx > 0 ? info.size.cx : 100;
    if (height) *height = info.size.cy > 0 ? info.size.cy : 100;
    return true;
  }
  // Passing no objects makes the page drop its references to the filter, which could otherwise
  // outlive the instance.
  page->SetObjects(0, nullptr);
  page->Release();
  in->PropertyPage = nullptr;
  return false;
}

void CloseDxPropertyPage(PluginInstance* in) {
  if (!in || !in->PropertyPage) return;
  IPropertyPage* page = static_cast<IPropertyPage*>(in->PropertyPage);
  LockPluginInstance(in);
  // The page's window is taken down first, then its hold on the filter, then the page itself, all
  // under the lock so that no block overlaps with it.
  page->Deactivate();
  page->SetObjects(0, nullptr);
  page->Release();
  in->PropertyPage = nullptr;
  UnlockPluginInstance(in);
}

// ---- The registered filters ------------------------------------------------------------------------

namespace {

bool ReadDefault(const char* keyPath, char* out, DWORD size) {
  out[0] = '\0';
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, got = size;
  const LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out), &got);
  RegCloseKey(key);
  // Other value types cannot be read as text. The bytes already copied are wiped so that the
  // caller sees an empty string.
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = '\0';
    return false;
  }
  out[size - 1] = '\0';
  // Registry strings may be stored without a terminator. Three bytes of text with none give got =
  // 3, and the zero is put at index 3.
  if (got < size) out[got] = '\0';
  return true;
}

bool KeyExists(const char* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

bool FindDxPluginServer(const char* classText) {
  if (!classText || !classText[0]) return false;
  char key[128], value[MAX_PATH];
  std::snprintf(key, sizeof key, "Filter\\%s", classText);
  // A class with a named entry under Filter is accepted at once, without a look at where its
  // server lies.
  if (ReadDefault(key, value, sizeof value) && value[0]) return true;
  std::snprintf(key, sizeof key, "CLSID\\%s\\InProcServer32", classText);
  if (!ReadDefault(key, value, sizeof value) || !value[0]) return false;
  char windows[MAX_PATH] = "";
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  // Servers inside the Windows directory are taken for filters of the system and left out.
  if (n > 0 && n < sizeof windows && StartsWithNoCase(value, windows)) return false;
  const size_t length = std::strlen(value);
  if (length < 5) return true;
  if (CompareNoCase(value + length - 4, ".dll") != 0) return false;
  const char* name = value;
  // Leaves name at the part after the last separator of either kind, so D:\Fx\echo.dll is judged
  // as echo.dll and its folders do not count.
  for (const char* q = value; *q; ++q)
    if (*q == '\\' || *q == '/') name = q + 1;
  return !StartsWithNoCase(name, "wmm");
}

bool IsDxSoftSynthClass(const char* classText) {
  char key[128];
  // A null text is replaced so that formatting can cope with it; the check on the next line then
  // refuses it before the registry is asked.
  std::snprintf(key, sizeof key, "MfxSoftSynths\\%s", classText ? classText : "");
  return classText && classText[0] && KeyExists(key);
}

// Returns how many filters were handed to the callback, or -1 when the search could not be
// started. A search that yields no list gives 0.
int ListDxFilters(DxFilterFound found, void* context) {
  if (!g_comOpen.load() || !found) return -1;
  void* p = nullptr;
  if (FAILED(CoCreateInstance(ClsidDxFilterMapper, nullptr, CLSCTX_INPROC_SERVER, IidDxFilterMapper, &p)) || !p)
    return -1;
  IFilterMapper* mapper = static_cast<IFilterMapper*>(p);
  IEnumRegFilters* list = nullptr;
  int count = 0;
  // Asks for filters that both need a float audio input and have a float audio output, which is
  // the format the host feeds and collects.
  if (SUCCEEDED(mapper->EnumMatchingFilters(&list, 0x100000, TRUE, DxMediaTypeAudio, DxMediaSubtypeFloat, FALSE, TRUE,
                                            DxMediaTypeAudio, DxMediaSubtypeFloat)) &&
      list) {
    REGFILTER* entry = nullptr;
    ULONG got = 0;
    bool go = true;
    while (go && list->Next(1, &entry, &got) == S_OK && got == 1 && entry) {
      wchar_t wide[64];
      char classText[PluginClsidTextSize] = "";
      if (StringFromGUID2(entry->Clsid, wide, 64) > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, -1, classText, sizeof classText, nullptr, nullptr);
      classText[PluginClsidTextSize - 1] = '\0';
      char key[128], name[PluginNameSize] = "", server[MAX_PATH] = "";
      std::snprintf(key, sizeof key, "CLSID\\%s", classText);
      // A missing registry value leaves the name or the server empty, and the filter is still
      // reported.
      ReadDefault(key, name, sizeof name);
      std::snprintf(key, sizeof key, "CLSID\\%s\\InProcServer32", classText);
      ReadDefault(key, server, sizeof server);
      uint8_t clsid[16];
      std::memcpy(clsid, &entry->Clsid, sizeof clsid);
      // The entry was allocated for the caller. Its class id has been copied by now, so it can be
      // freed before the callback runs.
      CoTaskMemFree(entry);
      entry = nullptr;
      ++count;
      // The callback ends the search by returning false; the filter it was looking at is already
      // counted.
      go = found(context, clsid, classText, name, server);
    }
    list->Release();
  }
  mapper->Release();
  return count;
}
