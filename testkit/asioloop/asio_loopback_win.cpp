// A loopback ASIO driver: an in-process COM server that any ASIO host can load, for a machine
// that has no card with a driver of its own. Its settings are the values of its registry key
// (HKEY_LOCAL_MACHINE "software\asio\Corvina Loopback"): "Outputs", "Inputs" (channel counts),
// "BufferSize" (frames), "SampleRate", "SampleType" (every channel), "ChannelTypes" (a text of
// type numbers, one per channel, outputs then inputs, in place of "SampleType" for the channels
// it names) and "Latency" (output frames).
// Once started, a thread of its own calls the host's buffer switch at the buffer period; what the
// host wrote into the output channels is appended to the file named by "Capture" (each switch:
// every output buffer in channel order, in the channel's own sample type) and the first pair is
// played through the first waveOut device when "Play" is 1. The inputs deliver a sine of
// 441 Hz at half scale (right channel: 882 Hz), or the 16-bit stereo raw file named by "Input".
// At each stop it writes "Switches" (the switches made) and "Missed" (those that ended after the
// next one was due, so that a card would have played a stale half) into its key.
#include <windows.h>

#include <mmsystem.h>
#include <objbase.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/asio_driver.h"
#include "engine/converter/asio_driver_common.h"
#include "engine/asio_formats.h"

namespace {

// {6C0E1B52-9D4A-4F3B-A1C7-3E5D2B8F4A10}
const GUID kLoopbackClass = {0x6c0e1b52, 0x9d4a, 0x4f3b, {0xa1, 0xc7, 0x3e, 0x5d, 0x2b, 0x8f, 0x4a, 0x10}};
// The text form of kLoopbackClass. The registry entries use this one and DllGetClassObject
// compares the binary one, so a change to either must be made to both.
const char* const kClassText = "{6C0E1B52-9D4A-4F3B-A1C7-3E5D2B8F4A10}";
const char* const kDriverKey = "software\\asio\\Corvina Loopback";
const char* const kDescription = "Corvina Loopback";

HMODULE g_module = nullptr;
// Live drivers and outstanding LockServer calls. DllCanUnloadNow agrees to unloading only when
// both are zero.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// A missing value, one of another type or one wider than four bytes gives the fallback.
DWORD ReadDword(HKEY key, const char* name, DWORD fallback) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return fallback;
  return value;
}

void ReadText(HKEY key, const char* name, char* out, DWORD size) {
  out[0] = '\0';
  // The last byte is held back for the zero set at the end. A text that needs more room fails the
  // query and reads as empty.
  DWORD type = 0, length = size - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) != ERROR_SUCCESS ||
      type != REG_SZ)
    out[0] = '\0';
  out[size - 1] = '\0';
}

struct Settings {
  int32_t outputs = 2, inputs = 2, bufferFrames = 256, latency = 0;
  double rate = 44100.0;
  AsioSampleType type = AsioInt16LSB;
  AsioSampleType channelTypes[128] = {};  // outputs from 0, inputs from 64
  char capture[MAX_PATH] = "";
  char input[MAX_PATH] = "";
  bool play = false;
};

Settings ReadSettings() {
  Settings s;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDriverKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
  s.outputs = static_cast<int32_t>(ReadDword(key, "Outputs", 2));
  s.inputs = static_cast<int32_t>(ReadDword(key, "Inputs", 2));
  s.bufferFrames = static_cast<int32_t>(ReadDword(key, "BufferSize", 256));
  s.rate = static_cast<double>(ReadDword(key, "SampleRate", 44100));
  s.type = static_cast<AsioSampleType>(ReadDword(key, "SampleType", AsioInt16LSB));
  s.latency = static_cast<int32_t>(ReadDword(key, "Latency", 0));
  s.play = ReadDword(key, "Play", 0) != 0;
  ReadText(key, "Capture", s.capture, sizeof s.capture);
  // Must come before the list is read: it overwrites only the channels it names, so a short or
  // empty list leaves the others at the common type.
  for (AsioSampleType& t : s.channelTypes) t = s.type;
  char list[600];
  ReadText(key, "ChannelTypes", list, sizeof list);
  int channel = 0;
  for (char* p = list; *p && channel < 128;) {
    char* end = nullptr;
    const long type = std::strtol(p, &end, 10);
    // Text that is not a number ends the list. In "16,,17" the second comma stops the reading
    // after one channel.
    if (end == p) break;
    const int count = s.outputs < 64 ? s.outputs : 64;
    // The list runs on from outputs to inputs, while the table keeps inputs from 64. With 2
    // outputs, the third number (channel 2) goes to 64 + (2 - 2) = 64, the first input.
    const int at = channel < count ? channel : 64 + (channel - count);
    if (at < 128) s.channelTypes[at] = static_cast<AsioSampleType>(type);
    ++channel;
    p = *end == ',' ? end + 1 : end;
  }
  ReadText(key, "Input", s.input, sizeof s.input);
  RegCloseKey(key);
  // A value out of range is replaced by its default, not clamped: 65 outputs become 2, and 8193
  // frames become 256. Zero channels are allowed. The limit of 64 is the room each direction has
  // in channelTypes.
  if (s.outputs < 0 || s.outputs > 64) s.outputs = 2;
  if (s.inputs < 0 || s.inputs > 64) s.inputs = 2;
  if (s.bufferFrames < 16 || s.bufferFrames > 8192) s.bufferFrames = 256;
  return s;
}

// A type that GetAsioSampleFormat does not know counts as 4 bytes a sample. createBuffers sizes
// the memory with this and TakeOutputs the capture writes, so the two stay in step.
int TypeBytes(AsioSampleType type) {
  int32_t bytes = 2, kind = 0;
  return GetAsioSampleFormat(static_cast<uint32_t>(type), &bytes, &kind) ? bytes : 4;
}

// The driver object. The host calls its public methods, while a thread made by start runs Run,
// which uses infos_, memory_, callbacks_ and settings_. The order is init, createBuffers, start,
// stop, disposeBuffers: start needs buffers, createBuffers is refused while thread_ is set, and
// disposeBuffers ends the thread before it frees anything.
class LoopbackDriver final : public IAsioDriver {
 public:
  LoopbackDriver() { g_objects.fetch_add(1); }

  int32_t ASIO_COM_CALL QueryInterface(const AsioGuid& iid, void** object) override {
    GUID id;
    std::memcpy(&id, &iid, sizeof id);
    if (!object) return E_POINTER;
    // ASIO hosts pass the driver's class id as the interface id as well, so that id is answered
    // with the driver itself.
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, kLoopbackClass)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t ASIO_COM_CALL AddRef() override { return static_cast<uint32_t>(++refs_); }
  uint32_t ASIO_COM_CALL Release() override {
    const long left = --refs_;
    // The thread is stopped before the buffers go, because Run reads and writes them. After delete
    // this no member may be touched, so the return value comes from the local copy.
    if (left == 0) {
      StopThread();
      FreeBuffers();
      g_objects.fetch_sub(1);
      delete this;
    }
    return static_cast<uint32_t>(left);
  }

  AsioBool init(void*) override {
    // The key is read here and not in the constructor, so changed settings take effect at the next
    // init. rate_ begins at the registry's rate and may then be moved by setSampleRate.
    settings_ = ReadSettings();
    rate_ = settings_.rate;
    return 1;
  }
  void getDriverName(char* name) override { std::snprintf(name, 32, "%s", kDescription); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { std::snprintf(text, 124, "no error"); }

  AsioError start() override {
    // Buffers must exist and no thread may be running: a second start without a stop is refused.
    if (infos_.empty() || thread_) return AsioInvalidMode;
    // Set before the thread exists, because Run's loop tests it at once and would otherwise end
    // without a single switch.
    running_ = true;
    samplePosition_ = 0;
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    return thread_ ? AsioOk : AsioHwMalfunction;
  }
  AsioError stop() override {
    StopThread();
    return AsioOk;
  }
  AsioError getChannels(int32_t* inputs, int32_t* outputs) override {
    if (!inputs || !outputs) return AsioInvalidParameter;
    *inputs = settings_.inputs;
    *outputs = settings_.outputs;
    return AsioOk;
  }
  AsioError getLatencies(int32_t* in, int32_t* out) override {
    if (!in || !out) return AsioInvalidParameter;
    *in = settings_.bufferFrames;
    *out = settings_.bufferFrames + settings_.latency;
    return AsioOk;
  }
  AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override {
    if (!minimum || !maximum || !preferred || !granularity) return AsioInvalidParameter;
    *minimum = *maximum = *preferred = settings_.bufferFrames;
    *granularity = 0;
    return AsioOk;
  }
  AsioError canSampleRate(AsioSampleRate rate) override {
    return rate == 22050.0 || rate == 44100.0 || rate == 48000.0 || rate == 88200.0 || rate == 96000.0 ? AsioOk
                                                                                                        : AsioNoClock;
  }
  AsioError getSampleRate(AsioSampleRate* rate) override { return AnswerSampleRate(rate_, rate); }
  AsioError setSampleRate(AsioSampleRate rate) override {
    if (canSampleRate(rate) != AsioOk) return AsioNoClock;
    rate_ = rate;
    return AsioOk;
  }
  AsioError getClockSources(AsioClockSource* clocks, int32_t* count) override { return AnswerOneClock(clocks, count); }
  AsioError setClockSource(int32_t reference) override { return AnswerClockChoice(reference); }
  AsioError getSamplePosition(AsioSamples* position, AsioTimeStamp* stamp) override {
    return AnswerSamplePosition(samplePosition_.load(), timeGetTime(), position, stamp);
  }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    if (!info) return AsioInvalidParameter;
    const int32_t count = info->isInput ? settings_.inputs : settings_.outputs;
    if (info->channel < 0 || info->channel >= count) return AsioInvalidParameter;
    // A channel is active only between createBuffers and FreeBuffers, while infos_ lists it.
    info->isActive = ChannelHasBuffer(infos_, *info) ? 1 : 0;
    info->channelGroup = 0;
    info->type = TypeOf(info->isInput != 0, info->channel);
    // Channels count from 0 but their names from 1: output 0 is "Loop Out 1".
    std::snprintf(info->name, sizeof info->name, "Loop %s %d", info->isInput ? "In" : "Out",
                  static_cast<int>(info->channel) + 1);
    return AsioOk;
  }
  AsioError createBuffers(AsioBufferInfo* list, int32_t count, int32_t size, AsioCallbacks* callbacks) override {
    if (!list || count <= 0 || !callbacks || size != settings_.bufferFrames || thread_) return AsioInvalidMode;
    // A second call replaces the buffers of the first, whose pointers are no longer valid from
    // here on.
    FreeBuffers();
    // All entries are checked before any memory is made, so a bad channel number leaves the driver
    // without buffers and not with some of them.
    for (int32_t d = 0; d < count; ++d) {
      const int32_t limit = list[d].isInput ? settings_.inputs : settings_.outputs;
      if (list[d].channelNum < 0 || list[d].channelNum >= limit) {
        FreeBuffers();
        return AsioInvalidParameter;
      }
    }
    // Entry d owns the blocks 2d and 2d + 1, its two halves: entry 3 has blocks 6 and 7. The outer
    // vector gets its full size first and is not resized later, since the host keeps the data()
    // pointers handed out below.
    memory_.assign(static_cast<size_t>(count) * 2, {});
    for (int32_t d = 0; d < count; ++d) {
      // Each channel is sized by its own type: 256 frames of a 2-byte type take 512 bytes a half.
      const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(TypeBytes(TypeOf(list[d].isInput != 0, list[d].channelNum)));
      memory_[2 * d].assign(bytes, 0);
      memory_[2 * d + 1].assign(bytes, 0);
      list[d].buffers[0] = memory_[2 * d].data();
      list[d].buffers[1] = memory_[2 * d + 1].data();
    }
    // Copied after the loop, so that the driver's own list holds the buffer pointers too. A list
    // that is not empty is also what start takes as proof of buffers.
    infos_.assign(list, list + count);
    callbacks_ = *callbacks;
    // The host is asked twice: whether it knows the selector, then whether it wants time info.
    // Without asioMessage, a yes to both or the callback itself, Run uses the plain bufferSwitch.
    timeInfo_ = callbacks_.asioMessage && callbacks_.asioMessage(AsioSelectorSupported, AsioSupportsTimeInfo, nullptr,
                                                                 nullptr) &&
                callbacks_.asioMessage(AsioSupportsTimeInfo, 0, nullptr, nullptr) && callbacks_.bufferSwitchTimeInfo;
    return AsioOk;
  }
  AsioError disposeBuffers() override {
    // The thread first: FreeBuffers clears the memory and the callbacks that Run works with.
    StopThread();
    FreeBuffers();
    return AsioOk;
  }
  AsioError controlPanel() override {
    MessageBoxA(nullptr, "The loopback driver has no settings of its own.", kDescription, MB_OK);
    return AsioOk;
  }
  AsioError future(int32_t, void*) override { return AsioInvalidParameter; }
  AsioError outputReady() override { return AsioOk; }

 private:
  AsioSampleType TypeOf(bool input, int32_t channel) const {
    // Input 1 reads entry 65, output 1 entry 1. An index outside the table gets the common type.
    const int at = input ? 64 + channel : channel;
    return at >= 0 && at < 128 ? settings_.channelTypes[at] : settings_.type;
  }

  static DWORD WINAPI ThreadMain(void* self) {
    static_cast<LoopbackDriver*>(self)->Run();
    return 0;
  }

  // Also called when nothing runs, where it only closes what is open. Counts are written once for
  // each thread that ran, and clearing thread_ is what lets start and createBuffers succeed again.
  void StopThread() {
    running_ = false;
    if (thread_) {
      WaitForSingleObject(thread_, 5000);
      CloseHandle(thread_);
      thread_ = nullptr;
      WriteCounts();
    }
    CloseOutputs();
  }

  void WriteCounts() {
    HKEY key = nullptr;
    // Opens the key or makes it. Writing here needs rights to HKEY_LOCAL_MACHINE, and without them
    // the counts are dropped silently.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDriverKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    const DWORD switches = static_cast<DWORD>(switches_), missed = static_cast<DWORD>(missed_);
    RegSetValueExA(key, "Switches", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&switches), sizeof switches);
    RegSetValueExA(key, "Missed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&missed), sizeof missed);
    RegCloseKey(key);
  }

  void FreeBuffers() {
    memory_.clear();
    infos_.clear();
    callbacks_ = AsioCallbacks{};
  }

  // The inputs' test signal, or the input file's frames, into the input buffers of half index.
  void FillInputs(int index) {
    const int32_t frames = settings_.bufferFrames;
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    if (inputFile_) {
      // Items of 4 bytes are whole stereo frames, so got * 2 is the first sample not filled. With
      // 100 of 256 frames read, samples 200 to 511 are silence, as is each later half once the
      // file has ended.
      const size_t got = std::fread(pcm.data(), 4, static_cast<size_t>(frames), inputFile_);
      for (size_t i = got * 2; i < pcm.size(); ++i) pcm[i] = 0;
    } else {
      for (int32_t i = 0; i < frames; ++i) {
        // Time comes from the stream position, not from the start of the half, so the sine runs on
        // without a jump between halves. At 44,100 Hz the left one repeats every 100 frames.
        const double t = static_cast<double>(samplePosition_.load() + i) / rate_;
        pcm[2 * i] = static_cast<int16_t>(16384.0 * std::sin(2 * 3.14159265358979 * 441.0 * t));
        pcm[2 * i + 1] = static_cast<int16_t>(16384.0 * std::sin(2 * 3.14159265358979 * 882.0 * t));
      }
    }
    std::vector<uint32_t> work(static_cast<size_t>(frames));
    for (size_t d = 0; d < infos_.size(); ++d) {
      if (!infos_[d].isInput) continue;
      // Odd channel numbers take the right side of the pair, so inputs 2 and 3 carry the same
      // signal as 0 and 1.
      ConvertAsioOutput(infos_[d].buffers[index], pcm.data(), static_cast<uint32_t>(TypeOf(true, infos_[d].channelNum)), frames, 0,
                        (infos_[d].channelNum & 1) != 0, AsioPcmFormat{16, false}, false, 0, work.data());
    }
  }

  // Runs on the driver's thread at each start. The capture is opened for appending, so later runs
  // add to it, while the input file begins again from its first frame. A file that cannot be
  // opened leaves a null pointer, which the users of it test.
  void OpenOutputs() {
    if (settings_.capture[0]) capture_ = std::fopen(settings_.capture, "ab");
    if (settings_.input[0]) inputFile_ = std::fopen(settings_.input, "rb");
    if (!settings_.play) return;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = static_cast<DWORD>(rate_);
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = f.nSamplesPerSec * 4;
    // A failure here only turns playing off; the switches and the capture go on.
    if (waveOutOpen(&waveOut_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) waveOut_ = nullptr;
    played_.assign(kPlayBuffers, std::vector<int16_t>(static_cast<size_t>(settings_.bufferFrames) * 2, 0));
    headers_.assign(kPlayBuffers, WAVEHDR{});
  }

  void CloseOutputs() {
    if (waveOut_) {
      // The reset makes the device give back every queued buffer. Headers still in the queue
      // cannot be unprepared, and the device cannot be closed while it holds them.
      waveOutReset(waveOut_);
      for (WAVEHDR& h : headers_)
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(waveOut_, &h, sizeof h);
      waveOutClose(waveOut_);
      waveOut_ = nullptr;
    }
    if (capture_) std::fclose(capture_);
    capture_ = nullptr;
    if (inputFile_) std::fclose(inputFile_);
    inputFile_ = nullptr;
  }

  // What the host wrote into half index: kept in the capture file and played.
  void TakeOutputs(int index) {
    int pair = 0;
    for (size_t d = 0; d < infos_.size(); ++d) {
      if (infos_[d].isInput) continue;
      const AsioSampleType type = TypeOf(false, infos_[d].channelNum);
      const size_t bytes = static_cast<size_t>(settings_.bufferFrames) * static_cast<size_t>(TypeBytes(type));
      if (capture_) std::fwrite(infos_[d].buffers[index], 1, bytes, capture_);
      // Only output channels 0 and 1 are played, as left and right; the capture above takes all of
      // them.
      if (waveOut_ && pair < 2 && infos_[d].channelNum < 2) {
        std::vector<uint32_t> work(static_cast<size_t>(settings_.bufferFrames));
        ConvertAsioInput(infos_[d].buffers[index], played_[next_].data(), static_cast<uint32_t>(type),
                         settings_.bufferFrames, 0, infos_[d].channelNum == 1, AsioPcmFormat{16, false}, false,
                         work.data());
        ++pair;
      }
    }
    // Flushed at each switch, so that the file holds the finished ones even when the host ends
    // without a stop.
    if (capture_) std::fflush(capture_);
    if (!waveOut_) return;
    WAVEHDR& h = headers_[next_];
    if (h.dwFlags & WHDR_PREPARED) {
      // Bounded: a device that stops taking buffers costs this one only.
      for (int i = 0; i < 200 && !(h.dwFlags & WHDR_DONE); ++i) Sleep(1);
      waveOutUnprepareHeader(waveOut_, &h, sizeof h);
    }
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(played_[next_].data());
    // Samples times 2 bytes: 256 stereo frames are 512 samples and 1024 bytes.
    h.dwBufferLength = static_cast<DWORD>(played_[next_].size() * 2);
    if (waveOutPrepareHeader(waveOut_, &h, sizeof h) == MMSYSERR_NOERROR) waveOutWrite(waveOut_, &h, sizeof h);
    next_ = (next_ + 1) % kPlayBuffers;
  }

  void Run() {
    OpenOutputs();
    // Sleep follows the system timer, whose usual step of about 15 ms is longer than a period of
    // 256 frames. The request is undone by timeEndPeriod after the loop.
    timeBeginPeriod(1);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // Worked out once per run: 256 frames at 44,100 Hz are about 5.8 ms.
    const double period = settings_.bufferFrames / rate_;
    int index = 0;
    switches_ = missed_ = 0;
    for (int64_t n = 0; running_; ++n) {
      // The inputs are filled before the switch, since the host reads them and writes the outputs
      // of the same half during the callback. TakeOutputs may read that half only after the
      // callback has returned.
      FillInputs(index);
      if (timeInfo_) {
        AsioTime time{};
        time.timeInfo.samplePosition = MakeAsioSamples(samplePosition_.load());
        time.timeInfo.sampleRate = rate_;
        time.timeInfo.flags = AsioSystemTimeValid | AsioSamplePositionValid | AsioSampleRateValid;
        callbacks_.bufferSwitchTimeInfo(&time, index, 0);
      } else if (callbacks_.bufferSwitch) {
        callbacks_.bufferSwitch(index, 0);
      }
      TakeOutputs(index);
      samplePosition_ += settings_.bufferFrames;
      index ^= 1;
      // The next switch at its time on the clock, so that the period does not drift.
      const double due = (n + 1) * period;
      ++switches_;
      QueryPerformanceCounter(&now);
      // Late is measured after the callback and TakeOutputs. The due times are not moved, so after
      // a late switch the next ones follow without a wait until the clock is caught up.
      if (static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart > due) ++missed_;
      for (;;) {
        QueryPerformanceCounter(&now);
        const double elapsed = static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
        // running_ is tested here too, so that a stop need not wait for the end of a long period.
        if (elapsed >= due || !running_) break;
        const double left = due - elapsed;
        // Sleeps short of the goal and polls the rest: 5.8 ms left gives Sleep(4), and from 2 ms
        // down Sleep(0) only yields. Above 2 ms the cast gives at least 2, so the subtraction
        // cannot wrap.
        Sleep(left > 0.002 ? static_cast<DWORD>(left * 1000) - 1 : 0);
      }
    }
    timeEndPeriod(1);
  }

  static constexpr int kPlayBuffers = 4;
  // Starts at 1, the reference of whoever made the object; CreateInstance gives it back.
  std::atomic<long> refs_{1};
  Settings settings_;
  double rate_ = 44100.0;
  std::vector<AsioBufferInfo> infos_;
  std::vector<std::vector<uint8_t>> memory_;
  AsioCallbacks callbacks_{};
  bool timeInfo_ = false;
  HANDLE thread_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> samplePosition_{0};
  int64_t switches_ = 0, missed_ = 0;
  FILE* capture_ = nullptr;
  FILE* inputFile_ = nullptr;
  HWAVEOUT waveOut_ = nullptr;
  std::vector<std::vector<int16_t>> played_;
  std::vector<WAVEHDR> headers_;
  int next_ = 0;
};

// The one static factory. It is never deleted, so AddRef and Release return fixed numbers and
// QueryInterface counts nothing.
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    LoopbackDriver* driver = new LoopbackDriver();
    AsioGuid id;
    std::memcpy(&id, &iid, sizeof id);
    const int32_t result = driver->QueryInterface(id, object);
    // Drops the reference from construction. On success the count goes 1, 2, 1 and the caller owns
    // the driver; for an unknown interface it goes from 1 to 0 and the driver deletes itself.
    driver->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) g_locks.fetch_add(1);
    else g_locks.fetch_sub(1);
    return S_OK;
  }
};

Factory g_factory;

bool SetText(HKEY root, const char* path, const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return false;
  // A null name sets the key's default value. The length includes the final zero, as REG_SZ
  // expects.
  const LONG r = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Kept for DllRegisterServer: a null module there would give the path of the host program and
  // not of this DLL.
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!IsEqualGUID(clsid, kLoopbackClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

// Registers the class with this file and the driver under "software\asio".
HRESULT STDAPICALLTYPE DllRegisterServer() {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(g_module, path, MAX_PATH)) return E_FAIL;
  char classKey[128];
  std::snprintf(classKey, sizeof classKey, "CLSID\\%s\\InProcServer32", kClassText);
  // Stops at the first failure, and entries already written stay. Settings already in the driver
  // key are left as they are.
  const bool ok = SetText(HKEY_CLASSES_ROOT, classKey, nullptr, path) &&
                  SetText(HKEY_CLASSES_ROOT, classKey, "ThreadingModel", "Both") &&
                  SetText(HKEY_LOCAL_MACHINE, kDriverKey, "CLSID", kClassText) &&
                  SetText(HKEY_LOCAL_MACHINE, kDriverKey, "Description", kDescription);
  return ok ? S_OK : E_FAIL;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  char classKey[128];
  std::snprintf(classKey, sizeof classKey, "CLSID\\%s", kClassText);
  // Removes the class key with InProcServer32 below it. The results are ignored, so a second call
  // also succeeds. Deleting the driver key takes the settings and the last counts with it.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDriverKey);
  return S_OK;
}

}  // extern "C"
