// Two DirectX plug-ins for testing the host, in one in-process COM server: an audio effect filter
// (a gain with one parameter) and a soft synth (a sine per note, with a level parameter). Both are
// DirectShow filters with one float audio input pin and one output pin, each processes a sample
// the moment it is received and delivers its result to the connected pin, and both offer one
// property page (a scroll bar over the parameter) and their state through IPersistStream.
// DllRegisterServer registers the classes, the filters with the platform's filter mapper and the
// soft synth in "MfxSoftSynths", as an installer of such plug-ins does.
//
// State (12 bytes): "DXTP", float level, int32 fault, so that the host's guards can be tested:
// 1 every processing call writes through a null pointer, 2 it throws a C++ exception, 3 the
// property page writes through a null pointer when it is activated, 4 processing calls write
// through a null pointer from the 12th on (the song has begun to play), 5 stopping the filter
// writes through a null pointer.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <strmif.h>

#include <atomic>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "plugins/dx_interfaces_win.h"

namespace {

HMODULE g_module = nullptr;
// Living filters and pages. Together with g_locks it decides in DllCanUnloadNow whether the
// library may go. Pins and pin lists need no count of their own, because holding one keeps its
// filter alive.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// {C0A1D001-5E7A-4B7E-9D61-3A1F00C0FF01} and the next ones: the gain, the synth and the page.
constexpr GUID kGainClass = {0xC0A1D001, 0x5E7A, 0x4B7E, {0x9D, 0x61, 0x3A, 0x1F, 0x00, 0xC0, 0xFF, 0x01}};
constexpr GUID kSynthClass = {0xC0A1D002, 0x5E7A, 0x4B7E, {0x9D, 0x61, 0x3A, 0x1F, 0x00, 0xC0, 0xFF, 0x02}};
constexpr GUID kPageClass = {0xC0A1D003, 0x5E7A, 0x4B7E, {0x9D, 0x61, 0x3A, 0x1F, 0x00, 0xC0, 0xFF, 0x03}};
// The private interface the page sets the parameter through.
constexpr GUID kLevelIid = {0xC0A1D004, 0x5E7A, 0x4B7E, {0x9D, 0x61, 0x3A, 0x1F, 0x00, 0xC0, 0xFF, 0x04}};
// The class ids again as text, for the registry keys. They must stay equal to the GUIDs above: COM
// finds the library through the text, and DllGetClassObject then compares the binary form.
const char kGainText[] = "{C0A1D001-5E7A-4B7E-9D61-3A1F00C0FF01}";
const char kSynthText[] = "{C0A1D002-5E7A-4B7E-9D61-3A1F00C0FF02}";
const char kPageText[] = "{C0A1D003-5E7A-4B7E-9D61-3A1F00C0FF03}";
const char kGainName[] = "Corvina Test Gain";
const char kSynthName[] = "Corvina Test Sine";
const char kPageName[] = "Corvina Test Page";
const DWORD kMerit = 0x200000;
const char kStateTag[4] = {'D', 'X', 'T', 'P'};
// Four bytes each for the tag, the level and the fault; Load and Save use the offsets 0, 4 and 8.
const int kStateSize = 12;

// The page knows the filter only through this interface: Page::SetObjects asks for it by kLevelIid
// and holds the reference until the next SetObjects or its own end.
struct ILevel : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetLevel(float level) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLevel(float* level) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFault(int32_t* fault) = 0;
};

bool SameGuid(const GUID& a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// The only format both filters take: float samples, one or two channels.
bool Acceptable(const AM_MEDIA_TYPE* mt) {
  if (!mt || !SameGuid(mt->majortype, DxMediaTypeAudio) || !SameGuid(mt->subtype, DxMediaSubtypeFloat)) return false;
  // 18 bytes is the size of a WAVEFORMATEX and the amount both pins copy later, so a shorter block
  // is refused before it is read.
  if (!SameGuid(mt->formattype, DxFormatWaveFormatEx) || !mt->pbFormat || mt->cbFormat < 18) return false;
  const WAVEFORMATEX* w = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  // Process relies on these checks: it reads the data as packed 32-bit floats and takes 4 *
  // channels bytes for a frame. The rate must be above zero because TakeEvents and Sine divide by
  // it or scale with it.
  return w->wFormatTag == 3 && w->wBitsPerSample == 32 && (w->nChannels == 1 || w->nChannels == 2) &&
         w->nSamplesPerSec > 0;
}

class Filter;

// Takes samples from upstream and runs the filter on them in the caller's thread. It is a member
// of Filter and has no reference count of its own: AddRef and Release go to the filter, so a held
// pin keeps the whole filter alive.
class InputPin final : public IPin, public IMemInputPin {
 public:
  explicit InputPin(Filter* f) : filter_(f) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // In DirectShow a connection starts at the output pin, so an input pin only answers
  // ReceiveConnection; OutputPin refuses the opposite call in the same way.
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override {
    // Only the peer is forgotten; format_ keeps the last accepted format until the next connection
    // replaces it.
    peer_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** out) override {
    if (!out) return E_POINTER;
    *out = peer_;
    // The caller gets its own reference and has to release it. When nothing is connected, *out is
    // null and the result says so.
    if (peer_) peer_->AddRef();
    return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* d) override {
    if (!d) return E_POINTER;
    *d = PINDIR_INPUT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override { return Acceptable(mt) ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  // The allocator is not kept, since samples arrive in buffers that are already filled and Process
  // takes new ones only from the output pin's allocator.
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG n, LONG* done) override {
    LONG k = 0;
    // Samples go through in order up to the first one that is not answered with S_OK. If the
    // second of three fails, k stays at 1 and the third is not tried.
    for (; k < n; ++k)
      if (Receive(samples[k]) != S_OK) break;
    if (done) *done = k;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

  IPin* peer_ = nullptr;
  // All zero until a connection is accepted. Readers take a zero channel count as 2 and a zero
  // rate as 44100.
  WAVEFORMATEX format_{};

 private:
  Filter* filter_;
};

// The starting side of a connection. Connect settles the format and takes the receiver's
// allocator; Process then draws its output buffers from that allocator and delivers them through
// memInput_. References are counted on the filter, as for InputPin.
class OutputPin final : public IPin {
 public:
  explicit OutputPin(Filter* f) : filter_(f) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE Disconnect() override {
    if (memInput_) memInput_->Release();
    if (allocator_) allocator_->Release();
    // Cleared after the release so that a second Disconnect releases nothing and Process answers
    // VFW_E_NOT_CONNECTED from now on.
    memInput_ = nullptr;
    allocator_ = nullptr;
    peer_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** out) override {
    if (!out) return E_POINTER;
    *out = peer_;
    if (peer_) peer_->AddRef();
    return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* d) override {
    if (!d) return E_POINTER;
    *d = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override { return Acceptable(mt) ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  IPin* peer_ = nullptr;
  // This and allocator_ are counted references, set together at the end of a successful Connect
  // and given up together in Disconnect.
  IMemInputPin* memInput_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
  WAVEFORMATEX format_{};

 private:
  Filter* filter_;
};

// One sounding note. start and end count frames on the same line as rendered_, phase is in radians
// and grows by step with each frame sounded, and a voice with on false is free for the next note.
struct Voice {
  bool on;
  int64_t start;  // frames on the synth's own time line
  int64_t end;
  double phase;
  double step;
  float amplitude;
};
constexpr int kVoices = 32;

// The one class behind both plug-ins: synth_ picks the class id, the name, whether IDxSoftSynth is
// offered and what Process computes. Each sample that reaches the input pin goes through Process
// to the connected pin before Receive returns. For the synth, the host first calls BeginBlock and
// TakeEvents, which fill voices_, and the samples received after that make the notes sound.
class Filter final : public IBaseFilter, public IPersistStream, public ISpecifyPropertyPages, public IDxSoftSynth,
               public ILevel {
 public:
  // The pins only store the pointer, so they can be given this while the filter is still being
  // built.
  explicit Filter(bool synth) : synth_(synth), input_(this), output_(this) { ++g_objects; }
  ~Filter() { --g_objects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is inherited through several bases, and COM wants the same pointer for it at each
    // request, so it is always answered through IBaseFilter. The casts below matter too: each
    // interface has its own place in the object.
    if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IPersist) || SameGuid(iid, IID_IMediaFilter) ||
        SameGuid(iid, IID_IBaseFilter))
      *out = static_cast<IBaseFilter*>(this);
    else if (SameGuid(iid, IID_IPersistStream))
      *out = static_cast<IPersistStream*>(this);
    else if (SameGuid(iid, IID_ISpecifyPropertyPages))
      *out = static_cast<ISpecifyPropertyPages*>(this);
    else if (SameGuid(iid, kLevelIid))
      *out = static_cast<ILevel*>(this);
    else if (synth_ && SameGuid(iid, IID_DxSoftSynth))
      *out = static_cast<IDxSoftSynth*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the members are gone after delete this.
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  // IPersist / IMediaFilter / IBaseFilter
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = synth_ ? kSynthClass : kGainClass;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    // volatile keeps the compiler from dropping the write. It comes before the state changes, so
    // the filter still counts as running or paused when the host catches the fault.
    if (fault_ == 5) *static_cast<volatile int*>(nullptr) = 1;
    state_ = State_Stopped;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    state_ = State_Paused;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override {
    // A DirectShow allocator hands out buffers only after it is committed, so this has to happen
    // before the first sample is processed; otherwise GetBuffer in Process fails.
    if (output_.allocator_) output_.allocator_->Commit();
    state_ = State_Running;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* s) override {
    if (!s) return E_POINTER;
    *s = state_;
    return S_OK;
  }
  // The pace comes from the samples received, so a clock is neither kept here nor reported by
  // GetSyncSource.
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** c) override {
    if (!c) return E_POINTER;
    *c = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // These two names must match the ones QueryPinInfo reports and RegisterWithMapper registers.
    if (id && !lstrcmpW(id, L"In")) *out = &input_;
    if (id && !lstrcmpW(id, L"Out")) *out = &output_;
    if (!*out) return VFW_E_NOT_FOUND;
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    MultiByteToWideChar(CP_ACP, 0, synth_ ? kSynthName : kGainName, -1, info->achName, MAX_FILTER_NAME);
    info->pGraph = graph_;
    // The caller owns the reference in pGraph and releases it, although the filter itself holds
    // none.
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
    graph_ = graph;  // not counted: the graph holds the filter
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
  // IPersistStream
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // Reads and checks the whole state before it changes a member, so a refused state leaves level,
  // fault and dirty flag as they were.
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    char bytes[kStateSize];
    ULONG got = 0;
    // A short read fails as well: all 12 bytes have to arrive before the tag is compared.
    if (FAILED(stream->Read(bytes, kStateSize, &got)) || got != kStateSize || std::memcmp(bytes, kStateTag, 4) != 0)
      return E_FAIL;
    float level;
    int32_t fault;
    // Copied byte by byte, since the char buffer need not be aligned for a float or an int32_t.
    std::memcpy(&level, bytes + 4, 4);
    std::memcpy(&fault, bytes + 8, 4);
    // Written as a negated range test so that NaN is refused too: comparisons with NaN are false,
    // which makes the whole condition true.
    if (!(level >= 0.0f && level <= 2.0f)) return E_FAIL;
    level_.store(level);
    // The value is taken unchecked; numbers other than 1 to 5 match no test and cause no fault.
    fault_ = fault;
    dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, WINBOOL clearDirty) override {
    if (!stream) return E_POINTER;
    char bytes[kStateSize];
    const float level = level_.load();
    std::memcpy(bytes, kStateTag, 4);
    std::memcpy(bytes + 4, &level, 4);
    // The fault is saved too, so a plug-in restored from its saved state fails in the same way
    // again.
    std::memcpy(bytes + 8, &fault_, 4);
    ULONG put = 0;
    if (FAILED(stream->Write(bytes, kStateSize, &put)) || put != kStateSize) return STG_E_CANTSAVE;
    // Reached only after the full 12 bytes were written; a failed save leaves the filter dirty.
    if (clearDirty) dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    size->QuadPart = kStateSize;
    return S_OK;
  }
  // ISpecifyPropertyPages
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    // The caller frees this array with CoTaskMemFree, as COM prescribes, so it has to come from
    // CoTaskMemAlloc.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = kPageClass;
    return S_OK;
  }
  // IDxSoftSynth
  HRESULT STDMETHODCALLTYPE SetHostContext(IUnknown* context) override {
    if (!context) return E_POINTER;
    void* converter = nullptr;
    if (context->QueryInterface(IID_DxTimeConverter, &converter) != S_OK || !converter) return E_NOINTERFACE;
    // QueryInterface has counted this reference; it is held until ReleaseHostContext. Without a
    // converter TakeEvents refuses its events.
    converter_ = static_cast<IDxTimeConverter*>(converter);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseHostContext() override {
    if (converter_) converter_->Release();
    converter_ = nullptr;
    return S_OK;
  }
  // Marks the frame at which the coming block begins. TakeEvents places its notes relative to this
  // mark, so the order for each block is BeginBlock, TakeEvents, then the samples; a mark taken
  // later would shift the notes.
  HRESULT STDMETHODCALLTYPE BeginBlock(LONG) override {
    blockStart_ = rendered_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndBlock(LONG) override { return S_OK; }
  // Turns the block's events into voices. Times arrive in ticks, the host's converter makes
  // milliseconds of them, and the sample rate makes frames. Nothing sounds here: Sine picks the
  // voices up when Process reaches their start frame.
  HRESULT STDMETHODCALLTYPE TakeEvents(LONG startTick, LONG endTick, LONG, IDxEventList* events) override {
    if (!events || !converter_) return E_POINTER;
    // A block that does not follow the last one (the song was stopped, started elsewhere or
    // mixed down) ends the notes still sounding.
    if (startTick != nextTick_)
      for (Voice& v : voices_) v.on = false;
    // endTick is the last tick of this block, so an unbroken run goes on one tick later: after 0
    // to 479 the next block has to start at 480, or the voices are cut.
    nextTick_ = endTick + 1;
    LONG count = 0;
    if (events->GetCount(&count) != S_OK) return E_FAIL;
    const double rate = input_.format_.nSamplesPerSec ? input_.format_.nSamplesPerSec : 44100.0;
    for (LONG i = 0; i < count; ++i) {
      DxMidiEvent e{};
      // An event that cannot be read, or whose kind is not 0, is passed over without giving up the
      // rest of the block.
      if (events->GetEvent(i, &e) != S_OK || e.kind != 0) continue;
      // An event that lies before the block starts with the block's first frame instead of getting
      // a negative offset.
      const LONG offsetTicks = e.time > startTick ? e.time - startTick : 0;
      const double offsetMs = converter_->TicksToMilliseconds(offsetTicks);
      // A duration of zero or less counts as one tick.
      const double lengthMs = converter_->TicksToMilliseconds(e.duration > 0 ? e.duration : 1);
      // The first free voice takes the note. When all 32 are in use the loop ends without a match
      // and the note is dropped; the sounding ones are left alone.
      for (Voice& v : voices_) {
        if (v.on) continue;
        v.on = true;
        // With a block that starts at frame 88200, an offset of 500 ms and a rate of 44100, the
        // note starts at 88200 + 22050 = 110250.
        v.start = blockStart_ + static_cast<int64_t>(offsetMs * rate / 1000.0);
        v.end = v.start + static_cast<int64_t>(lengthMs * rate / 1000.0);
        v.phase = 0.0;
        // Radians for each frame. Note 69 gives 440 Hz and every 12 notes double that, so note 81
        // gives 880 Hz; at a rate of 44100, note 69 moves by about 0.0627.
        v.step = 2.0 * 3.14159265358979 * 440.0 * std::pow(2.0, (e.note - 69) / 12.0) / rate;
        // A velocity of 127 gives 0.25, so four such notes together reach at most 1.0 at level 1.
        v.amplitude = 0.25f * e.velocity / 127.0f;
        break;
      }
    }
    return S_OK;
  }
  // ILevel
  HRESULT STDMETHODCALLTYPE SetLevel(float level) override {
    // Values outside the range are refused and not clamped, and NaN is refused as in Load, so a
    // level stored by either method lies between 0 and 2.
    if (!(level >= 0.0f && level <= 2.0f)) return E_INVALIDARG;
    // Compared before the store, so setting the present value again does not make the filter
    // dirty.
    if (level != level_.load()) dirty_ = true;
    level_.store(level);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLevel(float* level) override {
    if (!level) return E_POINTER;
    *level = level_.load();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFault(int32_t* fault) override {
    if (!fault) return E_POINTER;
    *fault = fault_;
    return S_OK;
  }

  // One received piece: processed and delivered at once.
  HRESULT Process(IMediaSample* in) {
    if (fault_ == 1) *static_cast<volatile int*>(nullptr) = 1;  // the faults the guard tests ask for
    if (fault_ == 2) throw std::runtime_error("test plug-in fails in its processing");
    // The count rises only while fault 4 is set, since && stops at the first false part. Eleven
    // calls pass and the twelfth writes through null.
    if (fault_ == 4 && ++calls_ >= 12) *static_cast<volatile int*>(nullptr) = 1;
    if (!in || !output_.memInput_ || !output_.allocator_) return VFW_E_NOT_CONNECTED;
    BYTE* inData = nullptr;
    if (in->GetPointer(&inData) != S_OK) return E_FAIL;
    const int inChannels = input_.format_.nChannels ? input_.format_.nChannels : 2;
    const int outChannels = output_.format_.nChannels ? output_.format_.nChannels : 2;
    // Bytes to frames, at 4 bytes for each float: 3528 bytes of stereo are 3528 / 8 = 441 frames.
    const LONG frames = in->GetActualDataLength() / (4 * inChannels);
    IMediaSample* out = nullptr;
    // With AM_GBF_NOWAIT the call fails when no buffer is free instead of holding up the caller's
    // thread.
    if (output_.allocator_->GetBuffer(&out, nullptr, nullptr, AM_GBF_NOWAIT) != S_OK || !out) return E_FAIL;
    BYTE* outData = nullptr;
    // From here on out is held, so a way out of the method has to release it. The size is checked
    // because the output can need more room than the input: mono in and stereo out doubles the
    // bytes.
    if (out->GetPointer(&outData) != S_OK || out->GetSize() < frames * 4 * outChannels) {
      out->Release();
      return E_FAIL;
    }
    const float* src = reinterpret_cast<const float*>(inData);
    float* dst = reinterpret_cast<float*>(outData);
    // Read once for the whole sample, so a scroll bar moved meanwhile takes effect with the next
    // sample and not in the middle of this one.
    const float level = level_.load();
    for (LONG i = 0; i < frames; ++i) {
      // With one channel both indices name the same float, so mono goes to both sides; with two
      // channels r is the float after l.
      float l = src[i * inChannels], r = src[i * inChannels + inChannels - 1];
      if (synth_) {
        // The synth takes only the length from its input and ignores the audio. Sine moves the
        // phases on, so it must be called once for each frame, in order, whatever the output
        // channel count is.
        const float s = Sine(rendered_ + i) * level;
        l = s;
        r = s;
      } else {
        l *= level;
        r *= level;
      }
      if (outChannels == 2) {
        dst[2 * i] = l;
        dst[2 * i + 1] = r;
      } else {
        // A mono output gets the mean of both sides, so equal sides keep their loudness.
        dst[i] = 0.5f * (l + r);
      }
    }
    // The time line moves on before the delivery, so an error from the receiver does not make the
    // next sample repeat these frames.
    rendered_ += frames;
    out->SetActualDataLength(frames * 4 * outChannels);
    // The next pin runs inside this call, and its result goes back to whoever delivered the input
    // sample.
    const HRESULT hr = output_.memInput_->Receive(out);
    // Drops only this method's reference; by COM rules a receiver that wants to keep the sample
    // adds its own.
    out->Release();
    return hr;
  }

  bool synth_;
  // Both pins are members and live exactly as long as the filter. They are public because PinList
  // hands out their addresses.
  InputPin input_;
  OutputPin output_;

 private:
  // Sums the voices that sound at one frame and moves each of them on by one step. It changes the
  // voices, so calling it twice for a frame would raise the pitch.
  float Sine(int64_t at) {
    float sum = 0.0f;
    const double rate = input_.format_.nSamplesPerSec ? input_.format_.nSamplesPerSec : 44100.0;
    // About 5 ms of fade: at 44100 that is 220 + 1 = 221 frames. The added 1 keeps the divisions
    // below from dividing by zero at very low rates.
    const int64_t ramp = static_cast<int64_t>(rate * 0.005) + 1;
    for (Voice& v : voices_) {
      // A voice whose start is still ahead is skipped but stays taken, and its phase waits at
      // zero.
      if (!v.on || at < v.start) continue;
      // A voice is freed only when its fade after end is over, so a note holds its place for ramp
      // frames longer than its length.
      if (at >= v.end + ramp) {
        v.on = false;
        continue;
      }
      float envelope = 1.0f;
      // Fades avoid clicks at both ends of a note. With a ramp of 221, frame 110 after the start
      // has an envelope of about 0.50, and so has frame 110 after the end.
      if (at - v.start < ramp) envelope = static_cast<float>(at - v.start) / ramp;
      if (at >= v.end) envelope = 1.0f - static_cast<float>(at - v.end) / ramp;
      sum += v.amplitude * envelope * static_cast<float>(std::sin(v.phase));
      v.phase += v.step;
    }
    return sum;
  }

  // Starts at 1 for whoever made the object; Factory::CreateInstance gives that reference up once
  // QueryInterface has added the caller's.
  std::atomic<long> refs_{1};
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;
  // Atomic because the property page can set it from the window's thread while Process reads it in
  // another.
  std::atomic<float> level_{1.0f};
  int32_t fault_ = 0;
  bool dirty_ = false;
  IDxTimeConverter* converter_ = nullptr;
  Voice voices_[kVoices] = {};
  // Frames processed since the filter was made. Nothing sets it back, not even Stop, so the start
  // and end of a voice stay comparable with it.
  int64_t rendered_ = 0;
  int64_t blockStart_ = 0;
  LONG nextTick_ = -1;
  int calls_ = 0;
};

HRESULT InputPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The pin has two bases with an IUnknown each; answering through IPin gives the same identity
  // pointer each time.
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IPin)) *out = static_cast<IPin*>(this);
  else if (SameGuid(iid, IID_IMemInputPin)) *out = static_cast<IMemInputPin*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG InputPin::AddRef() { return filter_->AddRef(); }
ULONG InputPin::Release() { return filter_->Release(); }
HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  if (!connector) return E_POINTER;
  if (!Acceptable(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Acceptable has made sure that 18 bytes are there. Extra format bytes after them are not kept.
  std::memcpy(&format_, mt->pbFormat, 18);
  peer_ = connector;
  return S_OK;
}
HRESULT InputPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(filter_);
  // The reference in pFilter belongs to the caller, who has to release it.
  filter_->AddRef();
  info->dir = PINDIR_INPUT;
  lstrcpyW(info->achName, L"In");
  return S_OK;
}
HRESULT InputPin::Receive(IMediaSample* sample) { return filter_->Process(sample); }

HRESULT OutputPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameGuid(iid, IID_IUnknown) || SameGuid(iid, IID_IPin)) *out = static_cast<IPin*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG OutputPin::AddRef() { return filter_->AddRef(); }
ULONG OutputPin::Release() { return filter_->Release(); }
HRESULT OutputPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(filter_);
  filter_->AddRef();
  info->dir = PINDIR_OUTPUT;
  lstrcpyW(info->achName, L"Out");
  return S_OK;
}
// Settles the connection in a fixed order: format, the receiver's own agreement, its IMemInputPin,
// then its allocator. The members are set only after all of that has worked, so Process sees
// either a complete connection or none.
HRESULT OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* mt) {
  if (!receiver) return E_POINTER;
  if (!Acceptable(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = receiver->ReceiveConnection(this, mt);
  if (hr != S_OK) return hr;
  void* mem = nullptr;
  hr = receiver->QueryInterface(IID_IMemInputPin, &mem);
  // A success code that comes without a pointer is turned into an error, so the caller does not
  // take the pins for connected.
  if (hr != S_OK || !mem) return hr != S_OK ? hr : E_NOINTERFACE;
  IMemInputPin* memInput = static_cast<IMemInputPin*>(mem);
  IMemAllocator* allocator = nullptr;
  // Only an allocator of the receiver will do, as this pin makes none. InputPin offers none
  // either, so two of these filters cannot be connected directly; the host's own pin has to be in
  // between.
  if (memInput->GetAllocator(&allocator) != S_OK || !allocator) {
    memInput->Release();
    return VFW_E_NO_ALLOCATOR;
  }
  ALLOCATOR_PROPERTIES wanted{}, actual{};
  // The receiver's wishes are passed on unchanged; if it states none, the allocator keeps the
  // settings it has.
  if (memInput->GetAllocatorRequirements(&wanted) == S_OK) allocator->SetProperties(&wanted, &actual);
  // FALSE is the read-only flag: the receiver may change the samples it is given, since Process
  // does not use them again after the delivery.
  memInput->NotifyAllocator(allocator, FALSE);
  std::memcpy(&format_, mt->pbFormat, 18);
  memInput_ = memInput;
  allocator_ = allocator;
  peer_ = receiver;
  return S_OK;
}

// Walks the two pins: position 0 is the input, 1 the output, 2 the end. It holds a reference on
// the filter because it hands out addresses of the filter's members.
class PinList final : public IEnumPins {
 public:
  PinList(Filter* f, ULONG at) : filter_(f), at_(at) { filter_->AddRef(); }
  ~PinList() { filter_->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!SameGuid(iid, IID_IUnknown) && !SameGuid(iid, IID_IEnumPins)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    ULONG n = 0;
    // Each pin handed out carries a reference for the caller. Asking for 3 from the start gives 2
    // pins, *fetched is 2 and the result is S_FALSE.
    while (n < wanted && at_ < 2) {
      pins[n] = at_ == 0 ? static_cast<IPin*>(&filter_->input_) : static_cast<IPin*>(&filter_->output_);
      pins[n]->AddRef();
      ++n;
      ++at_;
    }
    if (fetched) *fetched = n;
    return n == wanted ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
    at_ += n;
    return at_ <= 2 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    at_ = 0;
    return S_OK;
  }
  // The copy goes on from the present position and takes its own reference on the filter.
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PinList(filter_, at_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  Filter* filter_;
  ULONG at_;
  std::atomic<long> refs_{1};
};

HRESULT Filter::EnumPins(IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) PinList(this, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- The property page: a scroll bar over the level, 0 to 200 hundredths --------------------------

const char kPageWindowClass[] = "CorvinaDxTestPage";
const int kScrollId = 100;

// The host gives the page its filter through SetObjects and then calls Activate, which makes the
// window. From there PageProc hands scroll messages to Scrolled, which writes the level straight
// into the filter; that is why Apply has nothing left to do and IsPageDirty answers no.
class Page final : public IPropertyPage {
 public:
  Page() { ++g_objects; }
  ~Page() {
    if (level_) level_->Release();
    --g_objects;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!SameGuid(iid, IID_IUnknown) && !SameGuid(iid, IID_IPropertyPage)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override {
    site_ = site;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, WINBOOL) override {
    if (!rect) return E_POINTER;
    int32_t fault = 0;
    // Without an earlier SetObjects there is no filter to ask: the bar then shows 1.0 and moving
    // it changes no level.
    if (level_) level_->GetFault(&fault);
    if (fault == 3) *static_cast<volatile int*>(nullptr) = 1;
    // The rectangle gives only the position; the size is the fixed one GetPageInfo reports. The
    // window lacks WS_VISIBLE, so it appears when the host calls Show. The last argument carries
    // the page to PageProc.
    window_ = CreateWindowExA(0, kPageWindowClass, "", WS_CHILD, rect->left, rect->top, 240, 60, parent, nullptr,
                              g_module, this);
    if (!window_) return E_FAIL;
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 20, 220, 20, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScrollId)), g_module, nullptr);
    float level = 1.0f;
    if (level_) level_->GetLevel(&level);
    SetScrollRange(bar, SB_CTL, 0, 200, FALSE);
    // Adding 0.5 rounds to the nearest step, so a product of 28.99 shows as 29 and not as 28.
    SetScrollPos(bar, SB_CTL, static_cast<int>(level * 100.0f + 0.5f), TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Deactivate() override {
    // The scroll bar is a child window and goes with it. Clearing window_ turns later calls of
    // Show and Move into no-ops.
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override {
    if (!info) return E_POINTER;
    // The strings in the structure stay null, so the page gives the host no title or help file.
    std::memset(info, 0, sizeof *info);
    info->cb = sizeof *info;
    info->size.cx = 240;
    info->size.cy = 60;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override {
    // The old filter is let go first, so a call with a count of 0 leaves the page without a filter
    // and without a reference.
    if (level_) level_->Release();
    level_ = nullptr;
    if (count > 0 && objects && objects[0]) {
      void* p = nullptr;
      // Only the first object is used. QueryInterface counts the reference; an object without
      // ILevel leaves level_ null, and the page then works without effect.
      if (objects[0]->QueryInterface(kLevelIid, &p) == S_OK) level_ = static_cast<ILevel*>(p);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Show(UINT cmd) override {
    if (window_) ShowWindow(window_, cmd);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override {
    if (window_ && rect) MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsPageDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Apply() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

  // The scroll bar moved: the level changes at once (the effect hears it in its next block).
  void Scrolled(HWND bar, int code, int thumb) {
    // A scroll bar control does not move by itself: its owner has to work out the new position and
    // set it, or the thumb jumps back.
    int pos = GetScrollPos(bar, SB_CTL);
    switch (code) {
      case SB_LINELEFT: pos -= 1; break;
      case SB_LINERIGHT: pos += 1; break;
      case SB_PAGELEFT: pos -= 10; break;
      case SB_PAGERIGHT: pos += 10; break;
      // The message carries a thumb position only for these two codes; for the others the step is
      // applied to the present position.
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: pos = thumb; break;
      default: break;
    }
    // Kept within the bar's range: 195 and a page step to the right give 205, which becomes 200.
    pos = pos < 0 ? 0 : pos > 200 ? 200 : pos;
    SetScrollPos(bar, SB_CTL, pos, TRUE);
    // Position 150 gives 1.5. The limits 0 and 200 become 0.0 and 2.0, just the range SetLevel
    // accepts.
    if (level_) level_->SetLevel(pos / 100.0f);
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
  }

 private:
  std::atomic<long> refs_{1};
  IPropertyPageSite* site_ = nullptr;
  ILevel* level_ = nullptr;
  HWND window_ = nullptr;
};

LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // This message brings the Page pointer given to CreateWindowExA. It is stored in the window for
  // the scroll messages later, and the message still goes on to DefWindowProcA, whose answer lets
  // the creation continue.
  if (message == WM_NCCREATE) {
    const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // lParam is the scroll bar control; it is zero for a window's own standard scroll bar, which is
  // left to the default handling.
  if (message == WM_HSCROLL && lParam) {
    Page* page = reinterpret_cast<Page*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (page) page->Scrolled(reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterPageWindowClass() {
  WNDCLASSA wc{};
  // This runs for each page created, so a class that is already registered for this module is left
  // as it is.
  if (GetClassInfoA(g_module, kPageWindowClass, &wc)) return;
  wc.lpfnWndProc = PageProc;
  wc.hInstance = g_module;
  // Windows takes a system colour number plus 1 in place of a real brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPageWindowClass;
  RegisterClassA(&wc);
}

// Makes objects of one class. The three factories are globals that live as long as the library, so
// the reference counts are fixed numbers and QueryInterface need not add one; nothing is ever
// deleted here.
class Factory final : public IClassFactory {
 public:
  explicit Factory(const GUID& clsid) : clsid_(clsid) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!SameGuid(iid, IID_IUnknown) && !SameGuid(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // These objects cannot be part of an outer COM object, and COM has an error code of its own
    // for that.
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = nullptr;
    if (SameGuid(clsid_, kPageClass)) {
      RegisterPageWindowClass();
      object = new (std::nothrow) Page();
    } else {
      // A failed allocation stays null through the cast, so the test below catches it for both
      // kinds.
      object = static_cast<IBaseFilter*>(new (std::nothrow) Filter(SameGuid(clsid_, kSynthClass)));
    }
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    // Gives up the reference the object was made with. After a successful QueryInterface the
    // caller's reference remains; after a failed one the count falls to zero and the object
    // deletes itself.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(WINBOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  GUID clsid_;
};

Factory g_gainFactory(kGainClass);
Factory g_synthFactory(kSynthClass);
Factory g_pageFactory(kPageClass);

bool SetText(HKEY root, const char* path, const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
  // The size of a REG_SZ value counts the terminating zero, hence the + 1. A null name writes the
  // key's default value.
  const LONG r = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool RegisterClassKeys(const char* classText, const char* name, const char* path) {
  char key[160];
  std::snprintf(key, sizeof key, "CLSID\\%s", classText);
  if (!SetText(HKEY_CLASSES_ROOT, key, nullptr, name)) return false;
  std::snprintf(key, sizeof key, "CLSID\\%s\\InProcServer32", classText);
  // With the model Both, COM creates the object in the caller's own apartment, whichever kind that
  // is, so the host calls it directly and not through a proxy.
  return SetText(HKEY_CLASSES_ROOT, key, nullptr, path) && SetText(HKEY_CLASSES_ROOT, key, "ThreadingModel", "Both");
}

// The filter with its two pins of float audio, through the platform's filter mapper.
bool RegisterWithMapper(IFilterMapper* mapper, const GUID& clsid, const wchar_t* name) {
  if (FAILED(mapper->RegisterFilter(clsid, name, kMerit))) return false;
  // The loop number doubles as the mapper's output flag: 0 registers In as an input, 1 registers
  // Out as an output. The filter has to be registered before its pins, and a pin before its type.
  for (int output = 0; output < 2; ++output) {
    const wchar_t* pin = output ? L"Out" : L"In";
    if (FAILED(mapper->RegisterPin(clsid, pin, FALSE, output, FALSE, FALSE, GUID_NULL, nullptr))) return false;
    if (FAILED(mapper->RegisterPinType(clsid, pin, DxMediaTypeAudio, DxMediaSubtypeFloat))) return false;
  }
  return true;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // The module handle is needed later for the library's path in DllRegisterServer and for the
  // page's window class.
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (SameGuid(clsid, kGainClass)) return g_gainFactory.QueryInterface(iid, object);
  if (SameGuid(clsid, kSynthClass)) return g_synthFactory.QueryInterface(iid, object);
  if (SameGuid(clsid, kPageClass)) return g_pageFactory.QueryInterface(iid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Unloading is allowed only when no filter or page lives and no LockServer lock is open; the
// factories do not hold the library.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE; }

HRESULT STDAPICALLTYPE DllRegisterServer() {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(g_module, path, MAX_PATH)) return E_FAIL;
  if (!RegisterClassKeys(kGainText, kGainName, path) || !RegisterClassKeys(kSynthText, kSynthName, path) ||
      !RegisterClassKeys(kPageText, kPageName, path))
    return E_FAIL;
  char synthKey[96];
  std::snprintf(synthKey, sizeof synthKey, "MfxSoftSynths\\%s", kSynthText);
  if (!SetText(HKEY_CLASSES_ROOT, synthKey, nullptr, kSynthName)) return E_FAIL;
  const HRESULT init = CoInitialize(nullptr);
  void* p = nullptr;
  HRESULT hr = CoCreateInstance(ClsidDxFilterMapper, nullptr, CLSCTX_INPROC_SERVER, IidDxFilterMapper, &p);
  if (SUCCEEDED(hr) && p) {
    IFilterMapper* mapper = static_cast<IFilterMapper*>(p);
    // Both filters have to be registered with their pins; the second is not tried when the first
    // fails.
    hr = RegisterWithMapper(mapper, kGainClass, L"Corvina Test Gain") &&
                 RegisterWithMapper(mapper, kSynthClass, L"Corvina Test Sine")
             ? S_OK
             : E_FAIL;
    mapper->Release();
  }
  // CoInitialize also succeeds when COM was already started on this thread, and each success needs
  // its CoUninitialize. A failure, as for a thread with another threading model, must not be
  // balanced.
  if (SUCCEEDED(init)) CoUninitialize();
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const HRESULT init = CoInitialize(nullptr);
  void* p = nullptr;
  // If the mapper cannot be created its entries are passed over, and the registry keys below are
  // still removed.
  if (SUCCEEDED(CoCreateInstance(ClsidDxFilterMapper, nullptr, CLSCTX_INPROC_SERVER, IidDxFilterMapper, &p)) && p) {
    IFilterMapper* mapper = static_cast<IFilterMapper*>(p);
    mapper->UnregisterFilter(kGainClass);
    mapper->UnregisterFilter(kSynthClass);
    mapper->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  char key[160];
  // Whole key trees go, with their subkeys. The results are not looked at, so a key that was never
  // written does not stop the others from being removed.
  for (const char* text : {kGainText, kSynthText, kPageText}) {
    std::snprintf(key, sizeof key, "CLSID\\%s", text);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
    std::snprintf(key, sizeof key, "Filter\\%s", text);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
  }
  std::snprintf(key, sizeof key, "MfxSoftSynths\\%s", kSynthText);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
  return S_OK;
}

}  // extern "C"
