// "qxasio.dll", the MME to ASIO converter: one ASIO driver object over the system's waveOut and
// waveIn devices, for a musician whose card has no ASIO driver of its own. Output pair k is waveOut
// device k, input pair k waveIn device k, all in 16-bit little-endian samples. A thread of its own
// calls the host's buffer switch whenever the waveOut device has played a buffer, so the devices'
// clock paces the switches; the inputs deliver what waveIn recorded, or silence while it has
// nothing ready.
//
// The single export "dllinit" hands out one object for the life of the process. The host calls
// Release whenever it lets the driver go and later uses the same object again, so a Release
// stops and disposes but never destroys it.
#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/asio_driver.h"
#include "engine/converter/asio_driver_common.h"

namespace {

constexpr int kMaxPairs = 8;
constexpr int kQueued = 3;  // buffers queued on each device
constexpr int32_t kDefaultFrames = 1024;

struct Device {
  HWAVEOUT out = nullptr;
  HWAVEIN in = nullptr;
  std::vector<std::vector<int16_t>> blocks;  // kQueued interleaved stereo blocks
  WAVEHDR headers[kQueued] = {};
  int next = 0;
};

class Converter final : public IAsioDriver {
 public:
  int32_t ASIO_COM_CALL QueryInterface(const AsioGuid&, void** object) override {
    if (object) *object = nullptr;
    return static_cast<int32_t>(E_NOINTERFACE);
  }
  uint32_t ASIO_COM_CALL AddRef() override { return 1; }
  uint32_t ASIO_COM_CALL Release() override {
    stop();
    disposeBuffers();
    initialised_ = false;
    return 1;
  }

  AsioBool init(void*) override {
    outputs_ = Clamp(static_cast<int>(waveOutGetNumDevs()));
    inputs_ = Clamp(static_cast<int>(waveInGetNumDevs()));
    initialised_ = outputs_ > 0;
    return initialised_ ? 1 : 0;
  }
  void getDriverName(char* name) override { std::snprintf(name, 32, "MME to ASIO Converter"); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { std::snprintf(text, 124, "%s", error_); }

  AsioError start() override {
    if (infos_.empty() || thread_) return AsioInvalidMode;
    if (!OpenDevices()) {
      CloseDevices();
      return AsioHwMalfunction;
    }
    running_ = true;
    position_ = 0;
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (!thread_) {
      running_ = false;
      CloseDevices();
      return AsioHwMalfunction;
    }
    return AsioOk;
  }
  AsioError stop() override {
    running_ = false;
    if (thread_) {
      WaitForSingleObject(thread_, 5000);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    // What the host wrote before the stop is heard, as from a card: the queued blocks play out
    // (bounded by their length) before the devices close.
    DrainOutputs();
    CloseDevices();
    return AsioOk;
  }
  AsioError getChannels(int32_t* inputs, int32_t* outputs) override {
    if (!inputs || !outputs) return AsioInvalidParameter;
    if (!initialised_) return AsioNotPresent;
    *inputs = 2 * inputs_;
    *outputs = 2 * outputs_;
    return AsioOk;
  }
  AsioError getLatencies(int32_t* in, int32_t* out) override {
    if (!in || !out) return AsioInvalidParameter;
    *in = frames_;
    *out = frames_ * kQueued;
    return AsioOk;
  }
  AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override {
    if (!minimum || !maximum || !preferred || !granularity) return AsioInvalidParameter;
    *minimum = 256;
    *maximum = 8192;
    *preferred = frames_;
    *granularity = -1;
    return AsioOk;
  }
  AsioError canSampleRate(AsioSampleRate rate) override {
    return rate >= 8000.0 && rate <= 192000.0 ? AsioOk : AsioNoClock;
  }
  AsioError getSampleRate(AsioSampleRate* rate) override { return AnswerSampleRate(rate_, rate); }
  AsioError setSampleRate(AsioSampleRate rate) override {
    if (canSampleRate(rate) != AsioOk || thread_) return AsioNoClock;
    rate_ = rate;
    return AsioOk;
  }
  AsioError getClockSources(AsioClockSource* clocks, int32_t* count) override { return AnswerOneClock(clocks, count); }
  AsioError setClockSource(int32_t reference) override { return AnswerClockChoice(reference); }
  AsioError getSamplePosition(AsioSamples* position, AsioTimeStamp* stamp) override {
    return AnswerSamplePosition(position_.load(), timeGetTime(), position, stamp);
  }
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    if (!info) return AsioInvalidParameter;
    const int32_t count = 2 * (info->isInput ? inputs_ : outputs_);
    if (info->channel < 0 || info->channel >= count) return AsioInvalidParameter;
    info->isActive = ChannelHasBuffer(infos_, *info) ? 1 : 0;
    info->channelGroup = info->channel / 2;
    info->type = AsioInt16LSB;
    std::snprintf(info->name, sizeof info->name, "%s %d %s", info->isInput ? "In" : "Out",
                  static_cast<int>(info->channel / 2) + 1, info->channel & 1 ? "R" : "L");
    return AsioOk;
  }
  AsioError createBuffers(AsioBufferInfo* list, int32_t count, int32_t size, AsioCallbacks* callbacks) override {
    if (!initialised_ || !list || count <= 0 || !callbacks || thread_ || size < 256 || size > 8192) return AsioInvalidMode;
    for (int32_t d = 0; d < count; ++d) {
      const int32_t limit = 2 * (list[d].isInput ? inputs_ : outputs_);
      if (list[d].channelNum < 0 || list[d].channelNum >= limit) return AsioInvalidParameter;
    }
    disposeBuffers();
    frames_ = size;
    memory_.assign(static_cast<size_t>(count) * 2, std::vector<int16_t>(static_cast<size_t>(size), 0));
    for (int32_t d = 0; d < count; ++d) {
      list[d].buffers[0] = memory_[2 * d].data();
      list[d].buffers[1] = memory_[2 * d + 1].data();
    }
    infos_.assign(list, list + count);
    callbacks_ = *callbacks;
    return AsioOk;
  }
  AsioError disposeBuffers() override {
    if (thread_) stop();
    memory_.clear();
    infos_.clear();
    callbacks_ = AsioCallbacks{};
    return AsioOk;
  }
  AsioError controlPanel() override {
    MessageBoxA(nullptr, "The converter plays through the system's MME devices and has no settings of its own.",
                "MME to ASIO Converter", MB_OK | MB_ICONINFORMATION);
    // 0: nothing was changed.
    return AsioOk;
  }
  AsioError future(int32_t, void*) override { return AsioInvalidParameter; }
  AsioError outputReady() override { return AsioOk; }

 private:
  static int Clamp(int n) { return n < 0 ? 0 : n > kMaxPairs ? kMaxPairs : n; }

  static DWORD WINAPI ThreadMain(void* self) {
    static_cast<Converter*>(self)->Run();
    return 0;
  }

  WAVEFORMATEX Format() const {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = static_cast<DWORD>(rate_);
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = f.nSamplesPerSec * 4;
    return f;
  }

  // Opens the waveOut and waveIn devices of the pairs in use.
  bool OpenDevices() {
    event_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!event_) return false;
    WAVEFORMATEX f = Format();
    for (const AsioBufferInfo& b : infos_) {
      Device& d = (b.isInput ? inputDevices_ : outputDevices_)[b.channelNum / 2];
      if (d.blocks.empty()) d.blocks.assign(kQueued, std::vector<int16_t>(static_cast<size_t>(frames_) * 2, 0));
      if (!b.isInput && !d.out) {
        if (waveOutOpen(&d.out, static_cast<UINT>(b.channelNum / 2), &f, reinterpret_cast<DWORD_PTR>(event_), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
          d.out = nullptr;
          std::snprintf(error_, sizeof error_, "the MME output %d cannot be opened", static_cast<int>(b.channelNum / 2) + 1);
          return false;
        }
      } else if (b.isInput && !d.in) {
        if (waveInOpen(&d.in, static_cast<UINT>(b.channelNum / 2), &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
          d.in = nullptr;
          continue;  // an input that cannot be opened delivers silence
        }
        for (int k = 0; k < kQueued; ++k) Queue(d, k, true);
        waveInStart(d.in);
      }
    }
    return true;
  }

  void Queue(Device& d, int k, bool input) {
    WAVEHDR& h = d.headers[k];
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(d.blocks[k].data());
    h.dwBufferLength = static_cast<DWORD>(d.blocks[k].size() * 2);
    if (input) {
      if (waveInPrepareHeader(d.in, &h, sizeof h) == MMSYSERR_NOERROR) waveInAddBuffer(d.in, &h, sizeof h);
    } else if (waveOutPrepareHeader(d.out, &h, sizeof h) == MMSYSERR_NOERROR) {
      waveOutWrite(d.out, &h, sizeof h);
    }
  }

  void DrainOutputs() {
    const DWORD limit = static_cast<DWORD>(1000.0 * kQueued * frames_ / rate_) + 200;
    const DWORD begun = GetTickCount();
    for (Device& d : outputDevices_) {
      if (!d.out) continue;
      for (const WAVEHDR& h : d.headers)
        while ((h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE) && GetTickCount() - begun < limit) Sleep(2);
    }
  }

  void CloseDevices() {
    for (Device& d : outputDevices_) {
      if (d.out) {
        waveOutReset(d.out);
        for (WAVEHDR& h : d.headers)
          if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(d.out, &h, sizeof h);
        waveOutClose(d.out);
      }
      d = Device{};
    }
    for (Device& d : inputDevices_) {
      if (d.in) {
        waveInReset(d.in);
        for (WAVEHDR& h : d.headers)
          if (h.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(d.in, &h, sizeof h);
        waveInClose(d.in);
      }
      d = Device{};
    }
    if (event_) CloseHandle(event_);
    event_ = nullptr;
  }

  // The recorded block of each input device in use into its input buffers, or silence.
  void FillInputs(int index) {
    for (int p = 0; p < kMaxPairs; ++p) {
      Device& d = inputDevices_[p];
      if (!d.in) continue;
      WAVEHDR& h = d.headers[d.next];
      const bool ready = (h.dwFlags & WHDR_DONE) != 0;
      for (const AsioBufferInfo& b : infos_) {
        if (!b.isInput || b.channelNum / 2 != p) continue;
        int16_t* out = static_cast<int16_t*>(b.buffers[index]);
        for (int32_t i = 0; i < frames_; ++i) out[i] = ready ? d.blocks[d.next][2 * i + (b.channelNum & 1)] : 0;
      }
      if (ready) {
        waveInUnprepareHeader(d.in, &h, sizeof h);
        Queue(d, d.next, true);
        d.next = (d.next + 1) % kQueued;
      }
    }
  }

  // The host's output buffers of half index into the next block of each output device.
  bool WriteOutputs(int index) {
    bool wrote = false;
    for (int p = 0; p < kMaxPairs; ++p) {
      Device& d = outputDevices_[p];
      if (!d.out) continue;
      WAVEHDR& h = d.headers[d.next];
      if ((h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE)) continue;  // the device is behind
      if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(d.out, &h, sizeof h);
      std::vector<int16_t>& block = d.blocks[d.next];
      std::fill(block.begin(), block.end(), 0);
      for (const AsioBufferInfo& b : infos_) {
        if (b.isInput || b.channelNum / 2 != p) continue;
        const int16_t* in = static_cast<const int16_t*>(b.buffers[index]);
        for (int32_t i = 0; i < frames_; ++i) block[2 * i + (b.channelNum & 1)] = in[i];
      }
      Queue(d, d.next, false);
      d.next = (d.next + 1) % kQueued;
      wrote = true;
    }
    return wrote;
  }

  // A block is free on the first output device (or, before the first kQueued, one was never used).
  bool BlockFree() {
    for (Device& d : outputDevices_) {
      if (!d.out) continue;
      const WAVEHDR& h = d.headers[d.next];
      return !(h.dwFlags & WHDR_PREPARED) || (h.dwFlags & WHDR_DONE);
    }
    return true;
  }

  void Switch(int index) {
    FillInputs(index);
    const bool timeInfo = callbacks_.asioMessage &&
                          callbacks_.asioMessage(AsioSelectorSupported, AsioSupportsTimeInfo, nullptr, nullptr) &&
                          callbacks_.bufferSwitchTimeInfo;
    if (timeInfo) {
      AsioTime time{};
      time.timeInfo.samplePosition = MakeAsioSamples(position_.load());
      time.timeInfo.sampleRate = rate_;
      time.timeInfo.flags = AsioSamplePositionValid | AsioSampleRateValid;
      callbacks_.bufferSwitchTimeInfo(&time, index, 0);
    } else if (callbacks_.bufferSwitch) {
      callbacks_.bufferSwitch(index, 0);
    }
    WriteOutputs(index);
    position_ += frames_;
  }

  void Run() {
    int index = 0;
    while (running_) {
      if (!BlockFree()) {
        // The devices' own clock: wait for a played block, bounded so that a stop is seen.
        WaitForSingleObject(event_, 50);
        continue;
      }
      Switch(index);
      index ^= 1;
    }
  }

  bool initialised_ = false;
  int outputs_ = 0, inputs_ = 0;
  int32_t frames_ = kDefaultFrames;
  double rate_ = 44100.0;
  char error_[124] = "";
  std::vector<AsioBufferInfo> infos_;
  std::vector<std::vector<int16_t>> memory_;
  AsioCallbacks callbacks_{};
  HANDLE thread_ = nullptr;
  HANDLE event_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> position_{0};
  Device outputDevices_[kMaxPairs];
  Device inputDevices_[kMaxPairs];
};

Converter* g_converter = nullptr;

}  // namespace

extern "C" __declspec(dllexport) long __cdecl dllinit(IAsioDriver** driver) {
  if (!driver) return 1;
  if (!g_converter) g_converter = new Converter();
  *driver = g_converter;
  return 0;
}
