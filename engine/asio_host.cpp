// The ASIO driver host: opening the drivers the output and input slots need at the song's rate,
// their buffers, start and stop, reset requests, the callbacks of each driver record, and the
// buffer switch, which runs on the driver's own thread and copies the engine's mix buffers into
// the driver's output channels in the driver's sample types.
//
// The driver threads take no lock: they meet the interface thread through the record's atomics
// (busy count, stop request, paused and active flags) and the engine's mix-buffer slots. Every
// driver call runs under the exception guard; a driver that raises an exception is reported once,
// called no more and disabled, and the other outputs play on.
#include "engine/asio_host.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_formats.h"
#include "engine/audio_recording.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "plugins/plugin_effect_render.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"

// Connects ASIO drivers to the engine's mix buffers for playback and to the recording headers for
// input. OpenAsioDrivers picks and initialises the drivers that the slots need, StartAsioDrivers
// creates their buffers and starts them, and from then on each driver's callbacks lead to
// AsioBufferSwitch, which runs OutputPass, InputPass and MonitorOut in that order. Both sides
// share the records in AsioDriverSlots: the interface side works with the plain driver pointer,
// the callbacks with the atomic copy in started. Buffers may be freed or rebuilt once stopRequest
// is set and busy has fallen to zero. A change in a driver's setup raises AsioResetLevel, which
// silences the switches until ResetAsioOutput has reopened the drivers.
AsioDriverSlot AsioDriverSlots[MaxAsioDrivers];
// 0 means no reset is pending. Any other value makes AsioBufferSwitch return at its first test;
// level 2 also makes ResetAsioOutput search for the devices anew, level 1 just reopens the
// drivers.
std::atomic<int32_t> AsioResetLevel{0};
// The output latency of the driver behind slot 0, stored by StartAsioOutput. OutputPass subtracts
// it so that drivers with a different latency line up with slot 0.
std::atomic<int32_t> AsioReferenceLatency{0};
// Set after a recording start without error and cleared by StopAsioRecording; it makes a second
// start or a second stop do nothing.
int16_t AsioInputRunning = 0;
// Plug-in passes in progress, both the routed ones and those of the preview. HoldTrackFromAsio
// waits until it is zero.
std::atomic<int32_t> AsioPluginPassCount{0};
std::atomic<int32_t> AsioSkippedSwitches{0};
// Top-level switches in progress over all drivers together, whereas busy in the record counts
// those of one driver.
std::atomic<int16_t> AsioSwitchCount{0};
// A percentage from 0 to 100, kept by NoteSwitchLoad and zeroed by StopAsioDrivers.
std::atomic<int16_t> AsioHostLoadShare{0};

// The configuration check with the driver object the caller may call (the interface thread's, or
// the one started for the callbacks).
static int32_t CheckDriverConfigWith(int driver, IAsioDriver* d);
// Creates the buffers of every open driver and starts it; the first error.
static int32_t StartOpenDrivers(int16_t withInput);
// The input stage and monitor copy of a driver for its preferred size.
static bool AllocateInputStage(AsioDriverSlot& s, int32_t preferred);

namespace {

constexpr int32_t kNoDriver = static_cast<int32_t>(0x88780078u);  // DSERR_NODRIVER
constexpr int32_t kNoMemory = 7;                                   // MMSYSERR_NOMEM
// Result for a failure the user has been told of already, by a message box or by the guard's
// report. It is nonzero, so callers that test for zero still give up.
constexpr int32_t kReported = 1;
constexpr uint32_t kHeaderDone = 1;                                // WHDR_DONE
constexpr const char* kHandlerContext = "in ASIO handler";
constexpr char kGuardLetter = 'A';
constexpr int kControlPanelWindows = 4;  // the slot of the windows disabled around a control panel

// Per-track holds of the ASIO plug-in passes (shared mutex 11 guards the changes).
std::atomic<uint8_t> g_trackHolds[MixTrackCount];
// A count, not a flag, so holds may nest; passes resume when the last one is released.
std::atomic<int32_t> g_globalHold{0};

// The 32-bit value wraps after about 49.7 days. Take differences in unsigned arithmetic, as
// GetAsioSamplePosition does, and they stay right across the wrap.
uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Also turns away the -1 that AsioDriverOfOutputSlot and AsioDriverOfInputSlot give for a slot
// without an ASIO pair, so their results can be passed in untested.
bool ValidDriver(int driver) { return driver >= 0 && driver < MaxAsioDrivers && driver < AsioDriverCount(); }

const AsioDriverSource* CurrentSource() { return CurrentAsioDriverSource(); }

// A driver that raised an exception is called no more: the pointer is dropped without a call,
// its [ASIO Disabled] entry is set from the interface thread, and its outputs fall silent.
void MarkFaulted(int driver) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // Setting the atomic flag is all that is done here, because AsioBufferSwitchCallback comes this
  // way on the driver's thread. DisableFaultedAsioDrivers makes the entry later.
  s.faulted.store(1);
}

// Runs a driver call under the guard on the interface thread; false after an exception, which
// is reported and disables the driver.
template <class F>
bool DriverCall(int driver, F&& body) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // False therefore also means that there was no driver to call. Code that has no driver object
  // yet, such as the creation in OpenAsioDrivers, must use RunGuardedCall directly.
  if (!s.driver || s.faulted.load()) return false;
  if (!RunGuardedCall(kHandlerContext, kGuardLetter, body)) return true;
  MarkFaulted(driver);
  // Must follow the mark, since it looks for records whose faulted flag is set.
  DisableFaultedAsioDrivers();
  return false;
}

// The slot's pair of a listed ASIO output or input name.
int OutputPairIndex(int slot) {
  if (!IsAsioOutput(slot)) return -1;
  // ASIO pairs follow the other outputs in the device list. With firstAsioOutput at 5, device 7 is
  // pair 2.
  const int k = AudioDevices.DeviceOut[slot] - AudioDevices.firstAsioOutput;
  return k >= 0 && k < AudioDevices.asioOutputPairs ? k : -1;
}
int InputPairIndex(int slot) {
  if (!IsAsioInput(slot)) return -1;
  // The MME inputs come first in the list: with 3 of them, device 4 is ASIO pair 1.
  const int k = AudioDevices.DeviceIn[slot] - AudioDevices.mmeInputCount;
  return k >= 0 && k < AudioDevices.asioInputPairs ? k : -1;
}

bool IsFedSlot(int slot) {
  // Slot 0 passes the first test even when OutputSlotsInUse is 0.
  return slot < (OutputSlotsInUse < 1 ? 1 : OutputSlotsInUse) && IsOutputDeviceEnabled(slot) && !IsSharedOutputSlot(slot);
}

void ShowDriverMessage(const char* text, const char* description) {
  char title[AsioDescriptionSize + 16];
  std::snprintf(title, sizeof title, "%s ASIO Driver", description);
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconStop);
}

// The types of every channel a driver's buffers use are ones the host converts; otherwise the
// musician is told and the driver is not started.
bool ChannelTypesKnown(int driver) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  const int count = s.inputDescriptions + s.outputDescriptions;
  for (int i = 0; i < count && i < AsioBufferDescriptions; ++i) {
    const AsioBufferInfo& b = s.buffers[i];
    // The channels table holds the outputs from entry 0 and the inputs from entry AsioMaxChannels,
    // as InitAsioDriver fills it. Input channel 3 is thus entry AsioMaxChannels + 3.
    const int entry = b.isInput ? AsioMaxChannels + b.channelNum : b.channelNum;
    if (entry < 0 || entry >= AsioBufferDescriptions) continue;
    const uint32_t type = static_cast<uint32_t>(s.channels[entry].type);
    // With null pointers the call just asks whether the type is known.
    if (GetAsioSampleFormat(type, nullptr, nullptr)) continue;
    char text[AsioDescriptionSize + 120];
    std::snprintf(text, sizeof text, "%s uses a sample format (type %u) that this program cannot play or record.",
                  s.description, type);
    ShowDriverMessage(text, s.description);
    return false;
  }
  return true;
}

// The type of the channel behind a buffer description.
uint32_t DescriptionType(const AsioDriverSlot& s, int d) {
  const AsioBufferInfo& b = s.buffers[d];
  const int entry = b.isInput ? AsioMaxChannels + b.channelNum : b.channelNum;
  // An entry outside the table gives a marker value instead of a read past the end of channels.
  return entry >= 0 && entry < AsioBufferDescriptions ? static_cast<uint32_t>(s.channels[entry].type) : 0xFFFFFFFFu;
}

void MarkHeaderDone(void* header) {
  if (!header) return;
  // The flags of the system's output header follow two pointers and two 32-bit counts.
  uint32_t* flags = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(header) + 2 * sizeof(void*) + 8);
  // The release order makes the reads from the mix buffer complete before another thread can see
  // the flag and refill that buffer.
  __atomic_store_n(flags, kHeaderDone, __ATOMIC_RELEASE);
}

// The ASIO host's share of the engine load: the time a switch that played took, against the
// period of its buffer; it rises at once and falls by one per switch.
void NoteSwitchLoad(const AsioDriverSlot& s, std::chrono::steady_clock::time_point began) {
  const double rate = s.sampleRate > 0 ? s.sampleRate : 44100.0;
  // In seconds: 512 frames at 44100 Hz last about 11.6 ms, so a switch that took 3 ms gives a
  // share of 25.
  const double period = s.preferredFrames / rate;
  if (period <= 0) return;
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  int share = static_cast<int>(spent * 100 / period);
  if (share > 100) share = 100;
  const int16_t was = AsioHostLoadShare.load();
  // The decrement cannot go below zero, because this branch needs was to be greater than a share
  // that is at least 0.
  AsioHostLoadShare.store(static_cast<int16_t>(share >= was ? share : was - 1));
}

// ---- The callbacks: four per record, each knowing its record --------------------------------------------

void AsioBufferSwitchCallback(int driver, int32_t index, AsioBool direct) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  AsioTime time{};
  // Reads started and not driver: the interface thread may clear or replace the plain pointer
  // while this thread runs.
  IAsioDriver* d = s.started.load();
  if (d && !s.faulted.load()) {
    AsioSamples position{};
    AsioTimeStamp stamp{};
    AsioError error = AsioNotPresent;
    auto body = [&] { error = d->getSamplePosition(&position, &stamp); };
    if (CallGuarded([](void* p) { (*static_cast<decltype(body)*>(p))(); }, &body) != 0) {
      MarkFaulted(driver);
    } else if (error == AsioOk) {
      time.timeInfo.samplePosition = position;
      time.timeInfo.systemTime = stamp;
      time.timeInfo.flags = AsioSystemTimeValid | AsioSamplePositionValid;
    }
  }
  // Offset 0 starts at the beginning of the half; the three ones ask for the output pass, the
  // input pass and the handling of a top-level switch with its counts and guards.
  AsioBufferSwitch(driver, &time, index, direct, s.preferredFrames, 0, 1, 1, 1);
}

// Level 1 is enough for a new rate: the drivers are reopened without another device search.
void AsioSampleRateChangedCallback(int driver) { RequestAsioReset(driver, 1); }

// ASIO callbacks carry no user pointer that could name the driver. Each record therefore gets its
// own instances of these four functions, with the record's number fixed at compile time.
template <int N>
void SwitchEntry(int32_t index, AsioBool direct) {
  AsioBufferSwitchCallback(N, index, direct);
}
template <int N>
void RateEntry(AsioSampleRate) {
  AsioSampleRateChangedCallback(N);
}
template <int N>
int32_t MessageEntry(int32_t selector, int32_t value, void* message, double* option) {
  return AsioMessageCallback(N, selector, value, message, option);
}
template <int N>
AsioTime* TimeInfoEntry(AsioTime* time, int32_t index, AsioBool direct) {
  // Used by drivers that deliver the time information themselves, so the position query of
  // AsioBufferSwitchCallback is left out.
  return AsioBufferSwitch(N, time, index, direct, AsioDriverSlots[N].preferredFrames, 0, 1, 1, 1);
}

template <size_t... N>
constexpr std::array<AsioCallbacks, sizeof...(N)> MakeEntries(std::index_sequence<N...>) {
  // Expands into one row per record, row N holding the four functions for driver N. The order
  // within a row has to match the fields of AsioCallbacks.
  return {{{SwitchEntry<N>, RateEntry<N>, MessageEntry<N>, TimeInfoEntry<N>}...}};
}
const std::array<AsioCallbacks, MaxAsioDrivers> kEntries = MakeEntries(std::make_index_sequence<MaxAsioDrivers>());

// ---- The plug-in tracks routed straight to an ASIO output ----------------------------------------------

// The PCM of a slot's part into the float work buffer (the 16-bit scale divided by 32767) and back.
void PcmToWork(const uint8_t* pcm, float* work, int64_t samples, int bits, bool floatSamples) {
  for (int64_t i = 0; i < samples; ++i) {
    const uint8_t* p = pcm + i * (bits / 8);
    float v = 0;
    if (bits == 16) {
      int16_t x;
      std::memcpy(&x, p, 2);
      v = x / 32767.0f;
    } else if (bits == 8) {
      // The byte is unsigned with silence at 128 and is first brought to the 16-bit scale: 255
      // gives 127 * 256 = 32512, which becomes about 0.992.
      v = (p[0] - 128) * 256 / 32767.0f;
    } else if (bits == 24) {
      int16_t x;
      // Takes the upper two bytes of the 24-bit sample; the lowest byte does not enter the work
      // value.
      std::memcpy(&x, p + 1, 2);
      v = x / 32767.0f;
    } else if (floatSamples) {
      std::memcpy(&v, p, 4);
    } else {
      int32_t x;
      std::memcpy(&x, p, 4);
      // Divides by 2^31 in double, so full negative scale is exactly -1.0.
      v = static_cast<float>(x / 2147483648.0);
    }
    work[i] = v;
  }
}

// Limits before the cast, because converting a double outside the range of int32_t is undefined.
// The cast drops the fraction: 16383.5 becomes 16383.
int32_t SaturateTo(double v, double lo, double hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

void WorkToPcm(const float* work, uint8_t* pcm, int64_t samples, int bits, bool floatSamples) {
  for (int64_t i = 0; i < samples; ++i) {
    uint8_t* p = pcm + i * (bits / 8);
    const double v = work[i];
    if (bits == 16) {
      const int16_t x = static_cast<int16_t>(SaturateTo(v * 32767.0, -32768.0, 32767.0));
      std::memcpy(p, &x, 2);
    } else if (bits == 8) {
      // 127.99609375 is 32767 / 256, the inverse of the scale in PcmToWork. A value of 1.0 gives
      // 255.996, stored as 255.
      p[0] = static_cast<uint8_t>(SaturateTo(v * 127.99609375 + 128.0, 0.0, 255.0));
    } else if (bits == 24) {
      const int16_t x = static_cast<int16_t>(SaturateTo(v * 32767.0, -32768.0, 32767.0));
      // Writes the upper two bytes; the lowest byte of the sample keeps what it held.
      std::memcpy(p + 1, &x, 2);
    } else if (floatSamples) {
      // Float samples are not limited, so values beyond 1.0 pass through unchanged.
      const float f = static_cast<float>(v);
      std::memcpy(p, &f, 4);
    } else {
      // A value of 1.0 would be 2147483648, one more than fits, and is limited to 2147483647.
      const int32_t x = SaturateTo(v * 2147483648.0, -2147483648.0, 2147483647.0);
      std::memcpy(p, &x, 4);
    }
  }
}

// The holds of the plug-in passes; the global one stops every pass.
bool TrackHeldFromAsio(int16_t track) {
  return g_globalHold.load() != 0 || (track >= 0 && track < MixTrackCount && g_trackHolds[track].load() != 0);
}

// The candidates: the used tracks at the top of the song while they are effect tracks, audible,
// and routed to this output slot.
bool IsRoutedCandidate(int track, int routing) {
  return IsTrackAudibleInPlayback(static_cast<int16_t>(track)) && Track(track).AudioRouting == routing;
}

// Runs the plug-in tracks routed to one output (routing slot + 1) or one input (-(slot + 1)) over
// frames of stereo PCM, through the float work buffer; with timed, each render's milliseconds are
// recorded as the track's load.
void RunRoutedPlugins(float* work, int32_t workFrames, int routing, uint8_t* pcm, int32_t frames, int bits,
                      bool floatSamples, int32_t bufferIndex, int32_t bar384, bool changed, bool timed) {
  const int last = SongHead.HighestUsedTrack;
  int first = -1;
  // Looks for a first candidate before any work is done, so that PCM without routed plug-ins skips
  // the conversion to float and back. Unused tracks are passed over, and the first used track that
  // is not an effect track ends the search.
  for (int t = 0; TrackTable && t <= last && t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    if (!IsEffectTrack(t)) break;
    if (IsRoutedCandidate(t, routing)) {
      first = t;
      break;
    }
  }
  // These exits come before the pass count rises and so need not lower it.
  if (first < 0 || g_globalHold.load() || !work || frames > workFrames) return;
  // The pass count rises before the holds are read, so that a hold that begins meanwhile waits.
  AsioPluginPassCount.fetch_add(1);
  const int B = PlaybackBuffersPerBar();
  // The buffer index counts through the song: with 8 buffers per bar, buffer 19 lies in bar 2.
  const int bar = bufferIndex / (B > 0 ? B : 1);
  PcmToWork(pcm, work, 2 * static_cast<int64_t>(frames), bits, floatSamples);
  float curve[384];
  for (int t = first; t <= last && t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    if (!IsEffectTrack(t)) break;
    // Holds are read again for each track, so one that starts during the pass still keeps out the
    // tracks not yet reached.
    if (!IsRoutedCandidate(t, routing) || TrackHeldFromAsio(static_cast<int16_t>(t))) continue;
    // A key row other than -1 keeps the driver thread out of the curve cache the Mixer fills.
    if (!GetEffectCurve(static_cast<int16_t>(t), bar, curve, 0)) continue;
    // The position is in 384ths of a bar and picks the curve value for this block; a value outside
    // 0..383 falls back to the start of the bar.
    const int at = bar384 >= 0 && bar384 < 384 ? bar384 : 0;
    const uint32_t began = timed ? EngineMilliseconds() : 0;
    // The engine is held around one render at a time and let go between tracks, not for the whole
    // pass.
    HoldEngine();
    const int rendered = RenderRoutedPluginTrack(static_cast<int16_t>(t), work, curve[at], bar, frames, at,
                                                 changed ? 1 : 0);
    ReleaseEngine();
    if (timed) RecordTrackLoadTime(static_cast<int16_t>(t), static_cast<int32_t>(EngineMilliseconds() - began), 0);
    // Leaves the loop and not the function: what was rendered so far still has to go back to PCM,
    // and the pass count must fall, or HoldTrackFromAsio would wait until its limit.
    if (!rendered) break;
  }
  WorkToPcm(work, pcm, 2 * static_cast<int64_t>(frames), bits, floatSamples);
  AsioPluginPassCount.fetch_sub(1);
}

// Runs the plug-in tracks routed to an output slot over that slot's part of the mix buffer.
void RenderAsioOutputPlugins(AsioDriverSlot& s, int32_t frames, uint8_t* part, int slot, int32_t bufferIndex,
                             int32_t bar384, bool changed) {
  // Routing numbers count output slots from 1, leaving 0 for tracks without a routing: slot 0 is
  // routing 1.
  RunRoutedPlugins(s.workBuffer, s.workFrames, slot + 1, part, frames, OutputBits > 0 ? OutputBits : 16,
                   FloatPlayback != 0, bufferIndex, bar384, changed, false);
}

// ---- The buffer switch --------------------------------------------------------------------------------

struct SwitchCall {
  int driver;
  // The half of the driver's double buffer to work on, used as index & 1.
  int32_t index;
  int32_t frames;
  // The first frame within the half. It is nonzero when the call handles the remainder after a mix
  // buffer has run out.
  int32_t offset;
  int output;
  // Marks the outermost call, after whose passes MonitorOut runs.
  int top;
  // Set once a pass has copied from a mix buffer; a switch that gave silence does not enter the
  // load figure.
  bool played;
  int input = 0;
  // Where in the song the output pass played (bufferIndex -1: nothing played).
  int32_t bufferIndex = -1;
  int32_t bar384 = 0;
  bool changed = false;
  // The input pairs whose monitor copy holds this switch's input (one bit per pair).
  uint32_t monitored = 0;
};

// The output pass: the mix buffer heard at this point into every output description.
void OutputPass(SwitchCall& c) {
  AsioDriverSlot& s = AsioDriverSlots[c.driver];
  const int32_t e = c.frames, o = c.offset;
  const int32_t preferred = s.preferredFrames;
  const MixBuffer* K = nullptr;
  // q is the frame within the mix buffer, r the frames left from there to its end, and parity the
  // one of the two queue entries in use.
  int32_t q = 0, r = 0, parity = 0, bar384 = -1, bufferIndex = 0;
  bool changed = false;
  const int counter = s.switchCounter.load();
  SetBreadcrumb(BreadcrumbAsioCallback, 1010);
  // The first two switches give silence, whatever the engine has ready.
  if (OutputRunning.load() && !s.outputPaused.load() && counter >= 2) {
    // Records at which frame of the driver's count the song begins; 0 means not begun. With 512
    // frames per switch and the counter at 2, the start is 1024.
    if (s.outputStart.load() == 0) s.outputStart.store(o + counter * preferred);
    // The frames played so far, corrected for the latency difference to slot 0. If this driver has
    // 1000 frames of latency and slot 0's has 600, it reads 400 frames further ahead. For slot 0's
    // own driver the two latencies cancel out.
    int64_t p = static_cast<int64_t>(s.framesPlayed.load()) + s.outputLatency;
    const int32_t reference = AsioReferenceLatency.load();
    if (p >= reference) p -= reference;
    const int32_t I = PositionToBufferIndex(&q, p);
    // Queue entries alternate between even and odd buffer indexes.
    parity = I & 1;
    const int bound = OutputSlots[0][parity].bufferIndex.load();
    if (bound >= 0 && bound < MixBufferCount && MixBuffers[bound].pcm &&
        OutputSlots[0][parity].position.load() == I) {
      const MixBuffer& candidate = MixBuffers[bound];
      const int32_t frames = candidate.frames.load();
      // While the song plays, indexes from NextMixPosition on are not mixed yet.
      const bool mixed = !IsPlaying.load() || I < NextMixPosition.load();
      if (frames > 0 && mixed && q < frames) {
        K = &candidate;
        r = frames - q;
        const int B = PlaybackBuffersPerBar();
        // The share of this buffer plus the buffers before it in the bar. With B = 4, I = 6, q =
        // 512 and 2048 frames: 512 * 384 / 8192 = 24, plus 2 * 384 / 4 = 192, gives 216.
        bar384 = static_cast<int32_t>(static_cast<int64_t>(q) * 384 / (static_cast<int64_t>(frames) * B) +
                                      (I % B) * 384 / B);
        // True when the place in the bar differs from that of the pass before; the plug-in renders
        // are told so.
        changed = s.positionInBar.exchange(bar384) != bar384;
        bufferIndex = I;
      }
    }
  }
  const bool plays = K != nullptr;
  // The frames this call handles: up to the end of the mix buffer when that comes first, otherwise
  // the whole request.
  const int32_t m = plays && r < e ? r : e;
  const int bits = OutputBits > 0 ? OutputBits : 16;
  const AsioPcmFormat format{static_cast<int16_t>(bits), FloatPlayback != 0};
  const int32_t bufferFrames = plays ? K->frames.load() : 0;
  // Two samples of bits / 8 bytes: 4 bytes for 16 bits, 8 for 32 bits.
  const size_t frameBytes = static_cast<size_t>(bits / 4);  // stereo
  SetBreadcrumb(BreadcrumbAsioCallback, 1020);
  // Descriptions hold the inputs first and the outputs after them, left and right in turn.
  for (int d = s.inputDescriptions; d < s.inputDescriptions + s.outputDescriptions; ++d) {
    void* destination = s.buffers[d].buffers[c.index & 1];
    if (!destination) continue;
    const uint32_t type = DescriptionType(s, d);
    const int slot = s.bufferSlot[d];
    const bool right = ((d - s.inputDescriptions) & 1) != 0;
    if (plays && s.active[d].load() && slot >= 0 && slot < MaxOutputDevices) {
      // The slots' parts lie one after the other in the mix buffer. Slot 1 with 2048 frames of 4
      // bytes and q = 512 starts at 8192 + 2048 = 10240 bytes.
      uint8_t* part = K->pcm + static_cast<size_t>(slot) * static_cast<size_t>(bufferFrames) * frameBytes +
                      static_cast<size_t>(q) * frameBytes;
      // The plug-ins work on the stereo part in place, so they run once, at the left channel and
      // before its conversion; the right channel then reads the finished result.
      if (!right && IsPlaying.load())
        RenderAsioOutputPlugins(s, m, part, slot, bufferIndex, bar384, changed);
      ConvertAsioOutput(destination, part, type, m, o, right, format, false, 0, s.workBuffer);
      // The buffer is given back after the right channel, when both have been read. The equal case
      // counts too: the mix buffer then ends exactly with the switch.
      if (right && r <= e) MarkHeaderDone(OutputSlots[slot][parity].header);
    } else {
      // Inactive, paused and unslotted outputs get silence, since the driver would otherwise play
      // what the half still holds.
      ClearAsioBuffer(destination, type, m, o);
    }
  }
  if (plays) {
    // Added once per call, after the loop, so that the channels of a driver share one position and
    // the pass for the rest finds the next mix buffer.
    s.framesPlayed.fetch_add(m);
    c.played = true;
    // Keeps the position of the first part, which is what InputPass hands to the input effects.
    if (c.bufferIndex < 0) {
      c.bufferIndex = bufferIndex;
      c.bar384 = bar384;
      c.changed = changed;
    }
  } else if (s.outputStart.load() != 0) {
    // A gap after the start moves the start along with the driver's clock, so
    // GetAsioOutputPosition does not count the silent frames as heard.
    s.outputStart.fetch_add(m);
  }
  // The mix buffer ran out inside this switch: the rest comes from the next one.
  if (plays && r > 0 && r < e) {
    // With e = 512 and r = 200, the first 200 frames came from this buffer and the call for the
    // rest handles 312 frames at offset 200.
    SwitchCall rest{c.driver, c.index, e - r, o + r, 1, 0, false};
    OutputPass(rest);
    c.played = c.played || rest.played;
    if (c.bufferIndex < 0) {
      c.bufferIndex = rest.bufferIndex;
      c.bar384 = rest.bar384;
      c.changed = rest.changed;
    }
  }
}

// The record width of the takes: 8, 16, 24 or 32 bits (float with FPRecording).
AsioPcmFormat RecordFormat() {
  // A width other than 8, 24 or 32 is treated as 16 bits.
  const int bits = RecordBits == 8 || RecordBits == 24 || RecordBits == 32 ? RecordBits : 16;
  return AsioPcmFormat{static_cast<int16_t>(bits), bits == 32 && FPRecording != 0};
}

// The output description of an output slot on this driver (its left channel), -1 when none.
int OutputDescriptionOfSlot(const AsioDriverSlot& s, int slot) {
  // Steps by whole pairs, because left and right stand next to each other.
  for (int d = s.inputDescriptions; d + 1 < s.inputDescriptions + s.outputDescriptions; d += 2)
    if (s.bufferSlot[d] == slot) return d;
  return -1;
}

// The input pass: every input pair of the driver into its slot's take, through the pair's stage
// (interleaved stereo at the record width); input effects, monitoring and the mix of the slot's
// output pair on the way.
void InputPass(SwitchCall& c) {
  AsioDriverSlot& s = AsioDriverSlots[c.driver];
  const int32_t e = c.frames, o = c.offset;
  // The stage must hold the whole request, and nothing is touched while the recording is being set
  // up.
  if (!s.inputStage || !s.monitorCopy || e > s.inputFrames || RecordSetupInProgress.load()) return;
  SetBreadcrumb(BreadcrumbAsioCallback, 1030);
  const AsioPcmFormat format = RecordFormat();
  const uint32_t frameBytes = static_cast<uint32_t>(format.bits / 4);
  // The distance between pairs is fixed at 8 bytes a frame, the widest stereo format, so it does
  // not depend on the record width.
  const size_t pairBytes = static_cast<size_t>(s.inputFrames) * 8;
  // A synced recording takes nothing before the song is heard on this driver's outputs; a driver
  // that plays none of the song's outputs records from the start, as a system input does.
  bool playsSong = false;
  for (int d = s.inputDescriptions; d < s.inputDescriptions + s.outputDescriptions && !playsSong; ++d)
    playsSong = s.active[d].load() != 0;
  const bool takeNone = RecordingArmed.load() && SongSyncOption.load() && playsSong && s.outputStart.load() == 0;
  for (int p = 0; 2 * p + 1 < s.inputDescriptions; ++p) {
    const int d = 2 * p;
    const int slot = s.bufferSlot[d];
    // One active channel is enough to handle the pair.
    if (slot < 0 || slot >= DeviceSlotCount || (!s.active[d].load() && !s.active[d + 1].load())) continue;
    uint8_t* stage = s.inputStage + static_cast<size_t>(p) * pairBytes;
    // Cleared first, so that a channel which is not active is recorded as silence.
    std::memset(stage, 0, static_cast<size_t>(e) * frameBytes);
    for (int ch = 0; ch < 2; ++ch) {
      const void* in = s.buffers[d + ch].buffers[c.index & 1];
      if (in && s.active[d + ch].load())
        ConvertAsioInput(in, stage, DescriptionType(s, d + ch), e, o, ch == 1, format, false, s.workBuffer);
    }
    const bool monitor = GetInputMonitorMode(slot, 0) || GetInputMonitorMode(slot, 1);
    // The stronger of the two channels' modes applies to the pair, since the plug-ins render
    // stereo.
    const int effects = GetInputEffectMode(slot, 0) > GetInputEffectMode(slot, 1) ? GetInputEffectMode(slot, 0)
                                                                                   : GetInputEffectMode(slot, 1);
    if (monitor || effects) {
      if (c.bufferIndex < 0) {
        // Nothing played: the plug-ins run at the start of the current bar.
        const int B = PlaybackBuffersPerBar();
        // The first buffer index of the current bar, which is also what makes
        // ProcessAsioInputEffects time the renders.
        c.bufferIndex = GetCurrentBar() * (B > 0 ? B : 1);
        c.bar384 = 0;
        c.changed = s.positionInBar.exchange(0) != 0;
      }
      if (effects) ProcessAsioInputEffects(stage, e, c.bufferIndex, c.bar384, c.changed, slot, s.workBuffer, s.workFrames);
      if (monitor && p < 32) {
        uint8_t* copy = s.monitorCopy + static_cast<size_t>(p) * pairBytes;
        // Copied after the effects, so with effects in the take the monitor carries them without a
        // second render.
        std::memcpy(copy, stage, static_cast<size_t>(e) * frameBytes);
        // With effect mode 0 the plug-ins are applied to the monitor copy alone and the take stays
        // as it came in.
        if (!effects) ProcessAsioInputEffects(copy, e, c.bufferIndex, c.bar384, c.changed, slot, s.workBuffer, s.workFrames);
        c.monitored |= 1u << p;
      }
      if (effects == 2) {
        // The take holds the input and what the slot's output plays.
        const int out = OutputDescriptionOfSlot(s, slot);
        for (int ch = 0; out >= 0 && ch < 2; ++ch) {
          const void* played = s.buffers[out + ch].buffers[c.index & 1];
          // Adds what OutputPass has just written to this same half, which is why the output pass
          // has to run before the input pass.
          if (played) ConvertAsioInput(played, stage, DescriptionType(s, out + ch), e, o, ch == 1, format, true, s.workBuffer);
        }
      }
    }
    // While a synced take waits for the song, effects and monitoring have still run; just the
    // handing over is left out.
    if (!takeNone) FillAsioInputHeader(slot, stage, static_cast<uint32_t>(e) * frameBytes);
  }
}

// Adds the monitored inputs into the monitor target's output pair, at the monitoring gain.
void MonitorOut(SwitchCall& c) {
  AsioDriverSlot& s = AsioDriverSlots[c.driver];
  const int target = s.monitorTarget;
  // Without monitored input or a complete target pair nothing is added; a monitorTarget of -1
  // fails here too.
  if (!c.monitored || target < s.inputDescriptions || target + 1 >= s.inputDescriptions + s.outputDescriptions) return;
  SetBreadcrumb(BreadcrumbAsioCallback, 1040);
  // The copies are at the record width, which may differ from the playback width.
  const AsioPcmFormat format = RecordFormat();
  // Ranges from 0 to 255 * 127 = 32385.
  const int32_t gain = AsioMonitorGain(SongSettings.MasterVolume, MainVolume);
  const size_t pairBytes = static_cast<size_t>(s.inputFrames) * 8;
  for (int p = 0; 2 * p + 1 < s.inputDescriptions && p < 32; ++p) {
    if (!(c.monitored & (1u << p))) continue;
    const int slot = s.bufferSlot[2 * p];
    const uint8_t* copy = s.monitorCopy + static_cast<size_t>(p) * pairBytes;
    for (int ch = 0; ch < 2; ++ch) {
      void* out = s.buffers[target + ch].buffers[c.index & 1];
      // Monitoring is set per channel, so one side of a pair may be left out. Several inputs add
      // up in the same target pair.
      if (out && GetInputMonitorMode(slot, ch))
        ConvertAsioOutput(out, copy, DescriptionType(s, target + ch), c.frames, c.offset, ch == 1, format, true, gain,
                          s.workBuffer);
    }
  }
}

void RunSwitch(void* arg) {
  SwitchCall& c = *static_cast<SwitchCall*>(arg);
  // The order matters: the input pass may mix the finished output into a take, and the monitor is
  // added last so that it does not get into that mix.
  if (c.output) OutputPass(c);
  if (c.input && AsioDriverSlots[c.driver].inputRunning.load()) InputPass(c);
  if (c.top) MonitorOut(c);
}

// Clears the output channels of a switch half (a driver that cannot play this time).
void ClearOutputs(int driver, int32_t index, int32_t frames, int32_t offset) {
  // The output types come from the record alone, so no driver call is needed and this also works
  // after the driver has faulted.
  AsioDriverSlot& s = AsioDriverSlots[driver];
  for (int d = s.inputDescriptions; d < s.inputDescriptions + s.outputDescriptions; ++d)
    if (s.buffers[d].buffers[index & 1]) ClearAsioBuffer(s.buffers[d].buffers[index & 1], DescriptionType(s, d), frames, offset);
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------------------

void ResetAsioDriverSlot(AsioDriverSlot& s) {
  s.clsid = AsioGuid{};
  s.description[0] = s.path[0] = s.clsidText[0] = '\0';
  s.driver = nullptr;
  s.started.store(nullptr);
  s.callbacks = AsioCallbacks{};
  s.preferredFrames = 0;
  for (int d = 0; d < AsioBufferDescriptions; ++d) {
    s.buffers[d] = AsioBufferInfo{};
    s.active[d].store(0);
    s.channels[d] = AsioChannelInfo{};
    // -1 stands for no slot, because 0 is a real one.
    s.bufferSlot[d] = -1;
  }
  s.inputChannels = s.outputChannels = s.inputDescriptions = s.outputDescriptions = 0;
  s.switchCounter.store(0);
  s.framesPlayed.store(0);
  s.outputStart.store(0);
  s.lastSamplePosition.store(0);
  s.lastSwitchMs.store(0);
  s.inputLatency = s.outputLatency = 0;
  s.open = 0;
  s.inputRunning.store(0);
  s.outputPaused.store(0);
  s.monitorTarget = -1;
  s.busy.store(0);
  s.stopRequest.store(0);
  // No position in a bar is -1, so the first pass that plays reports a change.
  s.positionInBar.store(-1);
  s.sampleRate = 0;
  // The work buffer stays with the record: it is sized anew when buffers are created.
  s.converter = s.disabled = 0;
  s.wantingSlot = -1;
  s.faulted.store(0);
}

void ClearAsioDriverSlots() {
  for (int i = 0; i < MaxAsioDrivers; ++i) {
    ReleaseAsioDriver(i);
    AsioDriverSlot& s = AsioDriverSlots[i];
    // A switch still running may be using these buffers, so they are not freed then; the record
    // drops its pointers in both cases.
    if (s.busy.load() == 0) {
      HeapFreeNull(AsioHeap, &s.workBuffer);
      HeapFreeNull(AsioHeap, &s.inputStage);
      HeapFreeNull(AsioHeap, &s.monitorCopy);
    }
    s.workBuffer = nullptr;
    s.inputStage = s.monitorCopy = nullptr;
    s.workFrames = s.inputFrames = 0;
  }
}

void ReleaseAsioDriver(int driver) {
  if (driver < 0 || driver >= MaxAsioDrivers) return;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // The record lets go of the object before the call, so an exception in Release leaves no pointer
  // behind. A faulted driver is not called even for this.
  IAsioDriver* d = s.driver;
  s.driver = nullptr;
  s.started.store(nullptr);
  s.open = 0;
  if (!d || s.faulted.load()) return;
  auto body = [&] { d->Release(); };
  if (!RunGuardedCall(kHandlerContext, kGuardLetter, body)) return;
  MarkFaulted(driver);
}

void ReleaseUnusedAsioDrivers() {
  // The test looks at the input alone: a driver open just for output is released too, while one
  // that is recording stays.
  for (int i = 0; i < MaxAsioDrivers; ++i)
    if (AsioDriverSlots[i].open && !AsioDriverSlots[i].inputRunning.load()) ReleaseAsioDriver(i);
}

void DisableFaultedAsioDrivers() {
  for (int i = 0; i < AsioDriverCount(); ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    // The call below toggles, so a driver that is disabled already must be skipped or it would be
    // enabled again.
    if (!s.faulted.load() || s.disabled) continue;
    ToggleAsioDriverDisabled(i);
  }
}

void InitAsioDriver(int driver) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // Zeroed first, so that each early return leaves the record without channels;
  // FormatAsioDriverLine then shows the name and file alone.
  s.inputChannels = s.outputChannels = 0;
  IAsioDriver* d = s.driver;
  if (!d) return;
  if (!d->init(MainWindow)) {
    AsioLogLine("initialise driver error");
    return;
  }
  int32_t inputs = 0, outputs = 0;
  if (d->getChannels(&inputs, &outputs) != AsioOk || inputs + outputs <= 0) {
    AsioLogLine("initialise driver channel error");
    return;
  }
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  if (d->getBufferSize(&minimum, &maximum, &preferred, &granularity) != AsioOk || preferred <= 0) {
    AsioLogLine("initialise driver buffer error");
    return;
  }
  s.preferredFrames = preferred;
  inputs = inputs < 0 ? 0 : inputs > AsioMaxChannels ? AsioMaxChannels : inputs;
  outputs = outputs < 0 ? 0 : outputs > AsioMaxChannels ? AsioMaxChannels : outputs;
  for (int i = 0; i < outputs; ++i) {
    AsioChannelInfo& info = s.channels[i];
    info = AsioChannelInfo{};
    info.channel = i;
    info.isInput = 0;
    // The driver reads channel and isInput from the structure, so both are set before the call.
    d->getChannelInfo(&info);
    // Ends the name in case the driver filled the whole field.
    info.name[sizeof info.name - 1] = '\0';
  }
  for (int i = 0; i < inputs; ++i) {
    AsioChannelInfo& info = s.channels[AsioMaxChannels + i];
    info = AsioChannelInfo{};
    info.channel = i;
    info.isInput = 1;
    d->getChannelInfo(&info);
    info.name[sizeof info.name - 1] = '\0';
  }
  s.inputChannels = inputs;
  s.outputChannels = outputs;
  AsioLogLine("initialise driver ok");
}

int AsioDriverOfOutputSlot(int slot) {
  const int k = OutputPairIndex(slot);
  return k < 0 ? -1 : AudioDevices.asioOutputDriver[k];
}
int AsioDriverOfInputSlot(int slot) {
  const int k = InputPairIndex(slot);
  return k < 0 ? -1 : AudioDevices.asioInputDriver[k];
}

int32_t OpenAsioDrivers(int32_t rate, int16_t forInput, void* window) {
  // A card with inputs only is opened for recording too.
  if (AudioDevices.asioOutputPairs <= 0 && !(forInput && AudioDevices.asioInputPairs > 0)) return 0;
  const int count = AsioDriverCount();
  for (int i = 0; i < count; ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    // A driver with running input counts as needed from the start, whatever the slots say, and so
    // is not released below.
    s.open = s.inputRunning.load();
    s.wantingSlot = -1;
  }
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    int driver = -1;
    if (forInput) {
      if (slot < InputSlotsInUse) driver = AsioDriverOfInputSlot(slot);
    } else if (IsFedSlot(slot)) {
      driver = AsioDriverOfOutputSlot(slot);
    }
    if (!ValidDriver(driver) || AsioDriverSlots[driver].disabled) continue;
    AsioDriverSlot& s = AsioDriverSlots[driver];
    s.open = 1;
    // Remembers the first slot that asked for the driver.
    if (s.wantingSlot < 0) s.wantingSlot = slot;
  }
  for (int i = 0; i < count; ++i)
    if (!AsioDriverSlots[i].open) ReleaseAsioDriver(i);
  const AsioDriverSource* source = CurrentSource();
  for (int i = 0; i < count; ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    // A driver that is open already keeps its object and is not initialised again; the rate loop
    // below still covers it.
    if (!s.open || s.driver) continue;
    s.faulted.store(0);
    if (s.converter) {
      // The converter is an object of the program and does not come from the driver source.
      s.driver = AsioConverterObject();
    } else {
      IAsioDriver* made = nullptr;
      // Uses RunGuardedCall itself, because DriverCall refuses to run while the record has no
      // driver.
      auto body = [&] { made = source && source->create ? source->create(s.clsid) : nullptr; };
      if (RunGuardedCall(kHandlerContext, kGuardLetter, body)) {
        MarkFaulted(i);
        DisableFaultedAsioDrivers();
        s.open = 0;
        return kReported;
      }
      s.driver = made;
    }
    if (!s.driver) {
      s.open = 0;
      return kNoDriver;
    }
    // The output stays silent until StartAsioOutput clears this.
    s.outputPaused.store(1);
    AsioBool ok = 0;
    if (!DriverCall(i, [&] { ok = s.driver->init(window); })) {
      // After an exception the pointer is dropped without a Release; a driver that just answers no
      // is released in the normal way below.
      s.driver = nullptr;
      s.open = 0;
      return kReported;
    }
    if (!ok) {
      ReleaseAsioDriver(i);
      return kNoDriver;
    }
  }
  // Rates are set in a second loop, when the needed drivers have all been initialised.
  for (int i = 0; i < count; ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    if (!s.open || !s.driver) continue;
    AsioSampleRate current = 0;
    AsioError canError = AsioOk, setError = AsioOk;
    const bool called = DriverCall(i, [&] {
      s.driver->getSampleRate(&current);
      // A driver already at the song's rate is not asked to change it.
      if (current != static_cast<double>(rate)) {
        canError = s.driver->canSampleRate(rate);
        if (canError == AsioOk) setError = s.driver->setSampleRate(rate);
      }
    });
    if (!called) {
      s.driver = nullptr;
      s.open = 0;
      return kReported;
    }
    s.sampleRate = rate;
    if (canError != AsioOk || setError != AsioOk) {
      char text[96];
      std::snprintf(text, sizeof text, "%ldHz playback is not available for this device.", static_cast<long>(rate));
      ShowDriverMessage(text, s.description);
      return kReported;
    }
  }
  return 0;
}

void InstallAsioCallbacks(int driver) {
  if (driver < 0 || driver >= MaxAsioDrivers) return;
  // A copy in the record, because createBuffers is given a pointer to it and the record outlives
  // the driver's buffers.
  AsioDriverSlots[driver].callbacks = kEntries[static_cast<size_t>(driver)];
}

int32_t CreateAsioBuffers(int driver, int16_t withInput) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  int32_t inputs = 0, outputs = 0, minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  AsioError error = AsioOk;
  if (!DriverCall(driver, [&] {
        error = s.driver->getChannels(&inputs, &outputs);
        if (error == AsioOk) error = s.driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
      }))
    return kReported;
  if (error != AsioOk) return error;
  if (preferred <= 0) return kNoMemory;
  s.preferredFrames = preferred;
  s.inputChannels = inputs < 0 ? 0 : inputs > AsioMaxChannels ? AsioMaxChannels : inputs;
  s.outputChannels = outputs < 0 ? 0 : outputs > AsioMaxChannels ? AsioMaxChannels : outputs;
  // Separates the cases: with input running and no new input asked for, the buffers exist already
  // and just the active flags are brought up to date. Otherwise the descriptions are built anew.
  const bool runningInput = s.inputRunning.load() != 0;
  if (!runningInput) s.inputDescriptions = s.outputDescriptions = 0;
  if (withInput) {
    int n = 0;
    for (int slot = 0; slot < InputSlotsInUse && slot < DeviceSlotCount; ++slot) {
      const int k = InputPairIndex(slot);
      if (k < 0 || AudioDevices.asioInputDriver[k] != driver) continue;
      const int pair = AudioDevices.asioInputPair[k];
      for (int c = 0; c < 2 && n < AsioBufferDescriptions / 2; ++c, ++n) {
        // Pair 3 takes the driver's channels 6 and 7. Left goes before right, as InputPass relies
        // on.
        s.buffers[n] = AsioBufferInfo{1, 2 * pair + c, {nullptr, nullptr}};
        s.active[n].store(1);
        s.bufferSlot[n] = static_cast<int8_t>(slot);
      }
    }
    if (n == 0) return 0;
    s.inputDescriptions = n;
    s.monitorTarget = -1;
    // Set before the buffers exist; when a later step fails, StartAsioRecording clears it again.
    s.inputRunning.store(1);
  }
  int out = 0, lowestPair = -1;
  for (int slot = 0; slot < OutputDeviceCount && slot < DeviceSlotCount; ++slot) {
    if (IsSharedOutputSlot(slot)) continue;
    const int k = OutputPairIndex(slot);
    if (k < 0 || AudioDevices.asioOutputDriver[k] != driver) continue;
    // With input, slots not in use get buffers as well, because playback that starts during the
    // recording can then be served through the active flags without new buffers.
    if (!OutputSlotUse[slot] && !withInput && !runningInput) continue;
    const int pair = AudioDevices.asioOutputPair[k];
    const int first = s.inputDescriptions + out;
    if ((!runningInput || withInput) && first + 2 <= AsioBufferDescriptions) {
      for (int c = 0; c < 2; ++c) {
        s.buffers[first + c] = AsioBufferInfo{0, 2 * pair + c, {nullptr, nullptr}};
        s.bufferSlot[first + c] = static_cast<int8_t>(slot);
      }
      out += 2;
      if (withInput && (lowestPair < 0 || pair < lowestPair)) {
        lowestPair = pair;
        // Monitoring goes to the lowest output pair of the driver, whichever slot it belongs to.
        s.monitorTarget = first;
      }
    }
    // The active flags follow the slot's use, also for buffers that exist already.
    for (int d = s.inputDescriptions; d < s.inputDescriptions + s.outputDescriptions + out && d < AsioBufferDescriptions; ++d)
      if (s.bufferSlot[d] == slot) s.active[d].store(OutputSlotUse[slot] ? 1 : 0);
  }
  if (!runningInput || withInput) {
    if (out == 0) {
      // Without an output in use the driver still gets its first output pair.
      const int first = s.inputDescriptions;
      for (int c = 0; c < 2; ++c) {
        s.buffers[first + c] = AsioBufferInfo{0, c, {nullptr, nullptr}};
        // Without a slot OutputPass takes the silent branch for this pair.
        s.bufferSlot[first + c] = -1;
        s.active[first + c].store(0);
      }
      out = 2;
    }
    s.outputDescriptions = out;
  }
  // An input start leaves each channel inactive. StartAsioInputChannels switches the inputs on,
  // and a later output start sets the output flags above.
  if (withInput)
    for (int d = 0; d < s.inputDescriptions + s.outputDescriptions; ++d) s.active[d].store(0);
  if (runningInput && !withInput) return 0;
  if (!ChannelTypesKnown(driver)) return kReported;
  // The work buffer of the switch: two floats per frame, allocated here so that the switch
  // allocates nothing.
  if (s.workFrames < preferred && s.busy.load() == 0) {
    if (s.workBuffer) HeapFreeNull(AsioHeap, &s.workBuffer);
    // 512 frames need 4096 bytes. The same buffer serves the plug-ins as stereo float and the
    // conversions as cells.
    s.workBuffer = static_cast<float*>(HeapAllocZero(AsioHeap, static_cast<size_t>(preferred) * 8));
    s.workFrames = s.workBuffer ? preferred : 0;
  }
  if (!s.workBuffer) return kNoMemory;
  if (withInput && !AllocateInputStage(s, preferred)) return kNoMemory;
  // Must come before createBuffers, which receives the address of these callbacks.
  InstallAsioCallbacks(driver);
  const int total = s.inputDescriptions + s.outputDescriptions;
  int32_t latencyIn = 0, latencyOut = 0;
  AsioError latencyError = AsioOk;
  if (!DriverCall(driver, [&] {
        error = s.driver->createBuffers(s.buffers, total, preferred, &s.callbacks);
        if (error == AsioOk) latencyError = s.driver->getLatencies(&latencyIn, &latencyOut);
      }))
    return kReported;
  if (error != AsioOk) {
    // Names the slot whose device failed, for the error shown to the user.
    s.wantingSlot = s.bufferSlot[0];
    return error;
  }
  // The host relies on a buffer in every description it handed over.
  for (int d = 0; d < total; ++d)
    if (!s.buffers[d].buffers[0] || !s.buffers[d].buffers[1]) {
      s.wantingSlot = s.bufferSlot[d];
      DriverCall(driver, [&] { s.driver->disposeBuffers(); });
      return kNoMemory;
    }
  s.inputLatency = latencyIn;
  s.outputLatency = latencyOut;
  // An error in reading the latencies counts as a failed start, because OutputPass places the song
  // by them.
  return latencyError;
}

static bool AllocateInputStage(AsioDriverSlot& s, int32_t preferred) {
  if (s.inputFrames >= preferred && s.inputStage && s.monitorCopy) return true;
  if (s.busy.load() != 0) return false;
  HeapFreeNull(AsioHeap, &s.inputStage);
  HeapFreeNull(AsioHeap, &s.monitorCopy);
  // Zeroed before the allocation, so that after a failure InputPass finds its request too large
  // and returns.
  s.inputFrames = 0;
  // Up to 16 input pairs, 8 bytes a frame (32-bit stereo).
  const size_t bytes = static_cast<size_t>(AsioMaxChannels / 2) * static_cast<size_t>(preferred) * 8;
  // With 16 pairs and 512 frames this is 65536 bytes; pair p starts at p * inputFrames * 8.
  s.inputStage = static_cast<uint8_t*>(HeapAllocZero(AsioHeap, bytes));
  s.monitorCopy = static_cast<uint8_t*>(HeapAllocZero(AsioHeap, bytes));
  if (!s.inputStage || !s.monitorCopy) return false;
  s.inputFrames = preferred;
  return true;
}

int32_t StartAsioDrivers(int16_t withInput) {
  const int32_t error = StartOpenDrivers(withInput);
  // A driver that cannot start leaves none of the others running behind the failed open.
  if (error) StopAsioDrivers();
  return error;
}

static int32_t StartOpenDrivers(int16_t withInput) {
  for (int i = 0; i < AsioDriverCount(); ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    if (!s.open || !s.driver) continue;
    const int32_t error = CreateAsioBuffers(i, withInput);
    if (error) return error;
    s.framesPlayed.store(0);
    s.outputStart.store(0);
    // This driver has been running since the recording began; it must not be started twice, and
    // its switch counter goes on.
    if (s.inputRunning.load() && !withInput) continue;
    s.switchCounter.store(0);
    s.stopRequest.store(0);
    s.positionInBar.store(-1);
    AsioError result = AsioOk;
    // Stored before the start, since the driver may call the buffer switch before start returns.
    s.started.store(s.driver);
    if (!DriverCall(i, [&] { result = s.driver->start(); })) return kReported;
    if (result != AsioOk) {
      s.started.store(nullptr);
      return result;
    }
  }
  return 0;
}

void StopAsioDrivers() {
  for (int i = 0; i < AsioDriverCount(); ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    if (!s.open || !s.driver) continue;
    if (s.inputRunning.load()) {
      // The recording goes on, so the driver keeps running and just its outputs fall silent.
      for (int d = s.inputDescriptions; d < s.inputDescriptions + s.outputDescriptions; ++d) s.active[d].store(0);
      continue;
    }
    // Set before busy is read. The switch does it the other way round, raising busy and then
    // testing this request, so either the wait sees the switch or the switch sees the request.
    s.stopRequest.store(1);
    int waited = 0;
    // Waits for about two seconds at least before giving up; the timeout is then reported and the
    // stop goes ahead.
    while (s.busy.load() > 0 && waited < 2000) {
      SleepMs(1);
      ++waited;
    }
    if (s.busy.load() > 0) ReportSleepTimeout(0);
    DriverCall(i, [&] { s.driver->stop(); });
    // After the stop no new switch begins; one still running keeps its buffers, which the
    // driver then frees itself when it is released.
    waited = 0;
    while (s.busy.load() > 0 && waited < 500) {
      SleepMs(1);
      ++waited;
    }
    if (s.busy.load() == 0) DriverCall(i, [&] { s.driver->disposeBuffers(); });
    s.started.store(nullptr);
    s.stopRequest.store(0);
  }
  AsioHostLoadShare.store(0);
  // Faults marked on the driver threads get their disabled entries here.
  DisableFaultedAsioDrivers();
}

void CloseAsioDrivers() {
  // Must come first, or StopAsioDrivers would leave the drivers that record running.
  for (int i = 0; i < MaxAsioDrivers; ++i) AsioDriverSlots[i].inputRunning.store(0);
  StopAsioDrivers();
  ClearAsioDriverSlots();
}

void MarkAsioOutputPaused(int slot) {
  const int driver = AsioDriverOfOutputSlot(slot);
  if (ValidDriver(driver)) AsioDriverSlots[driver].outputPaused.store(1);
}

void StartAsioOutput(int slot) {
  const int driver = AsioDriverOfOutputSlot(slot);
  if (!ValidDriver(driver)) return;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  s.outputPaused.store(0);
  // Slot 0 is the one the other drivers are lined up with.
  if (slot == 0) AsioReferenceLatency.store(s.outputLatency);
}

void StartAsioInputChannels() {
  for (int i = 0; i < AsioDriverCount(); ++i) {
    AsioDriverSlot& s = AsioDriverSlots[i];
    if (!s.inputRunning.load()) continue;
    for (int d = 0; d < s.inputDescriptions; ++d) s.active[d].store(1);
  }
}

void StopAsioInputChannels(int slot) {
  const int driver = AsioDriverOfInputSlot(slot);
  if (!ValidDriver(driver)) return;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  // Switches off the inputs of the whole driver, including pairs that belong to other slots.
  for (int d = 0; d < s.inputDescriptions; ++d) s.active[d].store(0);
}

// ---- Recording ---------------------------------------------------------------------------------------------

int16_t StartAsioRecording() {
  if (AsioInputRunning) return 1;
  bool any = false;
  for (int slot = 0; slot < InputSlotsInUse && slot < DeviceSlotCount; ++slot)
    if (ValidDriver(AsioDriverOfInputSlot(slot))) any = true;
  // Without an ASIO input there is nothing to start, which counts as success.
  if (!any) return 1;
  const bool playThrough = MidiPlayThroughActive != 0;
  if (playThrough) StopAllPreviews();
  ReleaseUnusedAsioDrivers();
  int32_t error = OpenAsioDrivers(static_cast<int32_t>(GetRecordRate()), 1, MainWindow);
  if (!error) error = StartAsioDrivers(1);
  if (error) {
    // Nothing stays running for input after a failed start.
    for (int i = 0; i < MaxAsioDrivers; ++i) AsioDriverSlots[i].inputRunning.store(0);
    // Works as a real stop because inputRunning has just been cleared; otherwise it would just
    // mute the outputs.
    StopAsioDrivers();
    ReleaseUnusedAsioDrivers();
    char text[256];
    DeviceErrorText(error, text, sizeof text);
    if (text[0]) ShowAppMessage(MainWindow, text, "ASIO Recording", MessageOk | MessageIconExclamation);
    return 0;
  }
  AsioInputRunning = 1;
  if (playThrough) UpdateInputTarget(1);
  return 1;
}

void StopAsioRecording() {
  if (!AsioInputRunning) return;
  // Cleared before StopAsioDrivers, which passes over drivers whose input is running.
  for (int i = 0; i < MaxAsioDrivers; ++i) AsioDriverSlots[i].inputRunning.store(0);
  const bool playThrough = MidiPlayThroughActive != 0;
  if (playThrough) StopMidiPlayThrough();
  AsioInputRunning = 0;
  StopAsioDrivers();
  ReleaseUnusedAsioDrivers();
  if (playThrough) UpdateInputTarget(1);
}

int16_t IsAsioInputOnOutputDriver(int slot) {
  const int driver = AsioDriverOfInputSlot(slot);
  // Compares input and output of the same slot number, while IsAsioInputDriverOnOutput looks
  // through the output slots.
  return ValidDriver(driver) && AsioDriverOfOutputSlot(slot) == driver ? 1 : 0;
}

int16_t IsAsioInputDriverOnOutput(int slot) {
  const int driver = AsioDriverOfInputSlot(slot);
  if (!ValidDriver(driver)) return 0;
  for (int out = 0; out < OutputDeviceCount && out < DeviceSlotCount; ++out)
    if (!IsSharedOutputSlot(out) && AsioDriverOfOutputSlot(out) == driver) return 1;
  return 0;
}

void ProcessAsioInputEffects(uint8_t* pcm, int32_t frames, int32_t bufferIndex, int32_t bar384, bool changed,
                             int inputSlot, float* work, int32_t workFrames) {
  const AsioPcmFormat format = RecordFormat();
  const int B = PlaybackBuffersPerBar();
  // Input slot 0 is routing -1, slot 1 is -2. Renders are timed in the first buffer of a bar: with
  // B = 4, buffer 8 is timed and buffer 9 is not.
  RunRoutedPlugins(work, workFrames, -(inputSlot + 1), pcm, frames, format.bits, format.floatSamples, bufferIndex,
                   bar384, changed, B > 0 && bufferIndex % B == 0);
}

// ---- The preview output's plug-in tracks ---------------------------------------------------------------

namespace {

// The preview's plug-in tracks: the used effect tracks that follow the preview's owner track
// (from the top without one), while they are effect tracks, audible and not held; with an owner
// those of the previewed plug-in, without one those routed to the preview output.
constexpr int16_t kPreviewRouting = 99;

bool IsPreviewCandidate(int track, int owner) {
  if (!IsTrackAudibleInPlayback(static_cast<int16_t>(track)) || TrackHeldFromAsio(static_cast<int16_t>(track))) return false;
  // With an owner the plug-in decides and the routing is not looked at.
  return owner >= 0 ? IsPreviewPluginTrack(static_cast<int16_t>(track)) : Track(track).AudioRouting == kPreviewRouting;
}

// Any negative value becomes -1, so that a search from owner + 1 begins at track 0.
int PreviewOwnerTrack() { return PreviewTrack >= 0 ? PreviewTrack : -1; }

}  // namespace

int16_t HasAsioPreviewPlugin() {
  if (!TrackTable) return 0;
  const int owner = PreviewOwnerTrack();
  for (int t = owner + 1; t <= SongHead.HighestUsedTrack && t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    if (!IsEffectTrack(t)) break;
    if (IsPreviewCandidate(t, owner)) return 1;
  }
  return 0;
}

void RenderAsioPreviewPlugins(int16_t* buffer, int32_t frames, int bar, int32_t bar384) {
  // Returns before the pass count rises, so there is nothing to undo.
  if (!buffer || frames <= 0 || !TrackTable || g_globalHold.load()) return;
  // The pass count rises before the holds are read, so that a hold that begins meanwhile waits.
  AsioPluginPassCount.fetch_add(1);
  if (!IsPlaying.load()) {
    // Without playback the caller's position means nothing, so the curves are read at the start of
    // the current bar.
    bar = GetCurrentBar();
    bar384 = 0;
  }
  const int at = bar384 >= 0 && bar384 < 384 ? bar384 : 0;
  const int owner = PreviewOwnerTrack();
  float curve[384];
  for (int t = owner + 1; t <= SongHead.HighestUsedTrack && t < SongHead.TrackCount && !g_globalHold.load(); ++t) {
    if (!IsTrackUsed(t)) continue;
    if (!IsEffectTrack(t)) break;
    if (!IsPreviewCandidate(t, owner) || !GetEffectCurve(static_cast<int16_t>(t), bar, curve, 0)) continue;
    // Renders straight into the 16-bit buffer, without the float work buffer. A zero result ends
    // the pass, and the count still falls below.
    if (!RenderPreviewPluginTrack(static_cast<int16_t>(t), buffer, curve[at], bar, frames, at, 0)) break;
  }
  AsioPluginPassCount.fetch_sub(1);
}

// ---- Positions --------------------------------------------------------------------------------------------

int32_t GetAsioSamplePosition(int driver) {
  if (driver < 0 || driver >= MaxAsioDrivers) return 0;
  const AsioDriverSlot& s = AsioDriverSlots[driver];
  const uint32_t elapsed = NowMs() - s.lastSwitchMs.load();
  // Estimates the frames since the last switch: 5 ms at 44100 Hz add 220.
  int64_t added = static_cast<int64_t>(GetPlaybackRate()) * elapsed / 1000;
  // Limits the estimate to two buffers, so that the position stands still when the driver's
  // switches cease.
  const int64_t cap = 2 * static_cast<int64_t>(s.preferredFrames);
  if (added > cap) added = cap;
  return static_cast<int32_t>(s.lastSamplePosition.load() + added);
}

int32_t GetAsioInputPosition(int slot) {
  const int driver = AsioDriverOfInputSlot(slot);
  if (!ValidDriver(driver) || !AsioDriverSlots[driver].inputRunning.load()) return 0;
  return GetAsioSamplePosition(driver);
}

int16_t GetAsioOutputPosition(int32_t* frames) {
  if (!IsAsioOutput(0) || !OutputRunning.load()) return 0;
  const int driver = AsioDriverOfOutputSlot(0);
  if (!ValidDriver(driver)) return 0;
  const AsioDriverSlot& s = AsioDriverSlots[driver];
  const int32_t start = s.outputStart.load();
  const int32_t now = GetAsioSamplePosition(driver);
  // Covers a song that has not begun, and a start that the driver's position has not passed yet.
  if (start == 0 || start >= now) return 0;
  if (frames) *frames = now - start;
  return 1;
}

bool ReadAsioOutputFrames(int64_t* frames) {
  int32_t heard = 0;
  if (!GetAsioOutputPosition(&heard)) return false;
  if (frames) *frames = heard;
  return true;
}

int32_t GetAsioOutputLatencyFrames() {
  int32_t largest = 0;
  for (int slot = 0; slot < DeviceSlotCount; ++slot) {
    if (!IsFedSlot(slot)) continue;
    const int driver = AsioDriverOfOutputSlot(slot);
    // Two buffers, because the driver plays one half while the other is being filled.
    if (ValidDriver(driver) && 2 * AsioDriverSlots[driver].preferredFrames > largest)
      largest = 2 * AsioDriverSlots[driver].preferredFrames;
  }
  return largest;
}

int32_t LargestAsioOutputBufferFrames() { return GetAsioOutputLatencyFrames() / 2; }

// ---- Resets and messages ----------------------------------------------------------------------------------

void RequestAsioReset(int, int32_t level) {
  if (AsioControlPanelOpen.load()) {
    // While the control panel is open the request is just noted as the value 2;
    // OpenAsioControlPanel raises it after the panel has closed.
    AsioControlPanelOpen.store(2);
    return;
  }
  int32_t current = AsioResetLevel.load();
  // The level can only go up here. A failed exchange reloads current, so the loop ends when
  // another thread has stored an equal or higher level, and postReset is called once per raise.
  while (level > current) {
    if (AsioResetLevel.compare_exchange_weak(current, level)) {
      const AsioDriverSource* source = CurrentSource();
      if (source && source->postReset) source->postReset();
      return;
    }
  }
}

int32_t AsioMessageCallback(int driver, int32_t selector, int32_t value, void*, double*) {
  switch (selector) {
    case AsioSelectorSupported:
      return value == AsioEngineVersion || value == AsioResetRequest || value == AsioResyncRequest ||
                     value == AsioLatenciesChanged || value == AsioSupportsTimeInfo ||
                     value == AsioSupportsTimeCode || value == AsioMmcCommand
                 ? 1
                 : 0;
    case AsioEngineVersion:
      return 2;
    case AsioResetRequest:
      RequestAsioReset(driver, 2);
      return 1;
    // These are acknowledged without further work; latencies are read again when buffers are next
    // created.
    case AsioResyncRequest:
    case AsioLatenciesChanged:
    case AsioSupportsTimeInfo:
      return 1;
    default:
      return 0;
  }
}

int32_t CheckAsioDriverConfig(int driver) {
  if (driver < 0 || driver >= MaxAsioDrivers) return 0;
  return CheckDriverConfigWith(driver, AsioDriverSlots[driver].driver);
}

static int32_t CheckDriverConfigWith(int driver, IAsioDriver* d) {
  AsioDriverSlot& s = AsioDriverSlots[driver];
  if (s.converter || !d) return 0;
  SetBreadcrumb(BreadcrumbAsioCallback, 1001);
  int32_t inputs = 0, outputs = 0, minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  d->getChannels(&inputs, &outputs);
  d->getBufferSize(&minimum, &maximum, &preferred, &granularity);
  // Limited in the same way as in CreateAsioBuffers; a card with more channels than the host takes
  // would otherwise look changed at each switch.
  inputs = inputs < 0 ? 0 : inputs > AsioMaxChannels ? AsioMaxChannels : inputs;
  outputs = outputs < 0 ? 0 : outputs > AsioMaxChannels ? AsioMaxChannels : outputs;
  int32_t level = 0;
  if (inputs != s.inputChannels || outputs != s.outputChannels) {
    // New channel counts mean the listed pairs no longer fit, hence the level that searches the
    // devices again. A new buffer size or rate just needs a reopening.
    level = 2;
  } else if (preferred != s.preferredFrames) {
    level = 1;
  } else {
    AsioSampleRate rate = 0;
    d->getSampleRate(&rate);
    if (rate != s.sampleRate) level = 1;
  }
  if (level) RequestAsioReset(driver, level);
  return level;
}

AsioTime* AsioBufferSwitch(int driver, AsioTime*, int32_t index, AsioBool, int32_t frames, int32_t offset,
                           int output, int input, int top) {
  if (driver < 0 || driver >= MaxAsioDrivers) return nullptr;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  SetBreadcrumb(BreadcrumbAsioCallback, 0);
  // Turned away before any counter rises. A top-level call that arrives while the driver's last
  // one is still running is skipped, whereas a nested call, with top 0, is let through.
  if (AppClosing.load() || StartupInProgress || frames <= 0 || s.stopRequest.load() || AsioResetLevel.load() ||
      (top && s.busy.load() > 0)) {
    if (top) AsioSkippedSwitches.fetch_add(1);
    return nullptr;
  }
  if (top) {
    // The counters rise before anything else, so that a stop or a hold sees this switch.
    AsioSwitchCount.fetch_add(1);
    s.busy.fetch_add(1);
    // Tested again after busy has risen: StopAsioDrivers may have set the request between the
    // first test and the count.
    if (s.stopRequest.load() || s.faulted.load()) {
      if (s.faulted.load()) ClearOutputs(driver, index, frames, offset);
      AsioSkippedSwitches.fetch_add(1);
      s.busy.fetch_sub(1);
      AsioSwitchCount.fetch_sub(1);
      return nullptr;
    }
    uint32_t code = 0;
    IAsioDriver* started = s.started.load();
    auto check = [&] { return CheckDriverConfigWith(driver, started); };
    int32_t level = 0;
    auto body = [&] { level = check(); };
    code = CallGuarded([](void* p) { (*static_cast<decltype(body)*>(p))(); }, &body);
    // After a change in the driver's setup nothing is converted, because the buffer sizes of the
    // record may no longer fit.
    if (code == 0 && level == 0) {
      s.lastSwitchMs.store(NowMs());
      // The frame at which this half begins: the counter rises at the end, so switch 3 of 512
      // frames is at 1536.
      s.lastSamplePosition.store(s.switchCounter.load() * s.preferredFrames);
      const int32_t workFrames = s.workFrames;
      // Never asks for more frames than the work buffer holds, as it may still be the smaller one
      // of an earlier start.
      SwitchCall c{driver, index, frames <= workFrames ? frames : workFrames, offset, output, 1, false};
      c.input = input;
      const auto began = std::chrono::steady_clock::now();
      code = CallGuarded(RunSwitch, &c);
      if (code == 0 && c.played) NoteSwitchLoad(s, began);
      // Tells the driver that the output halves are filled. It comes after the passes, and the
      // converter is left out.
      if (code == 0 && !s.converter && started) {
        IAsioDriver* d = started;
        auto ready = [&] { d->outputReady(); };
        code = CallGuarded([](void* p) { (*static_cast<decltype(ready)*>(p))(); }, &ready);
      }
    }
    if (code != 0) {
      // Reported once: the driver is called no more and its outputs stay silent.
      if (!s.faulted.exchange(1)) ReportContainedException(kHandlerContext, kGuardLetter, code);
      ClearOutputs(driver, index, frames, offset);
    }
    // Counts silent and faulted switches as well, since it serves as the driver's clock for the
    // positions.
    s.switchCounter.fetch_add(1);
    if (AsioSwitchCount.fetch_sub(1) <= 0) AsioSwitchCount.store(0);
    if (s.busy.fetch_sub(1) <= 0) s.busy.store(0);
    SetBreadcrumb(BreadcrumbAsioCallback, 0);
    return nullptr;
  }
  // A nested call takes no counts and no guard of its own; those of the outer switch cover it.
  SwitchCall c{driver, index, frames, offset, output, 0, false};
  c.input = input;
  RunSwitch(&c);
  return nullptr;
}

// ---- The holds of the plug-in passes ---------------------------------------------------------------------

void HoldTrackFromAsio(int16_t track) {
  // The hold is counted even when the mutex was not obtained; the counters are atomic, and the
  // mutex is given back just when it was taken.
  const bool locked = WaitSharedMutex(AsioBusyMutex, 10) != 0;
  if (track < 0) g_globalHold.fetch_add(1);
  else if (track < MixTrackCount) g_trackHolds[track].fetch_add(1);
  if (locked) ReleaseSharedMutex(AsioBusyMutex);
  int slept = 0;
  // Passes raise their count before they read the holds. Once this has seen zero, a later pass
  // finds the hold, so the track's plug-in is no longer being rendered from here. Calling this
  // from inside a pass would wait for itself.
  while (AsioPluginPassCount.load() != 0 && slept < 1000) {
    SleepMs(1);
    ++slept;
  }
  if (AsioPluginPassCount.load() != 0) ReportSleepTimeout(1);
}

void ReleaseTrackToAsio(int16_t track) {
  const bool locked = WaitSharedMutex(AsioBusyMutex, 10) != 0;
  if (track < 0) {
    // Stops at zero, so a release without a hold does not upset later ones.
    if (g_globalHold.load() > 0) g_globalHold.fetch_sub(1);
  } else if (track < MixTrackCount && g_trackHolds[track].load() > 0) {
    g_trackHolds[track].fetch_sub(1);
  }
  if (locked) ReleaseSharedMutex(AsioBusyMutex);
}

// ---- The interface thread's handling of resets and the control panel --------------------------------------

void ResetAsioOutput() {
  const int32_t level = AsioResetLevel.load();
  StopPlay(0);
  CloseRecordingWindow();
  DisableFaultedAsioDrivers();
  ReleaseUnusedAsioDrivers();
  OpenAsioDrivers(static_cast<int32_t>(GetPlaybackRate()), 0, MainWindow);
  ReleaseUnusedAsioDrivers();
  ResetRoutedPluginBlockSizes();
  if (level == 2) {
    AsioSearchDone = 0;
    // Cleared before the device check, because buffer switches are refused for as long as a level
    // is pending.
    AsioResetLevel.store(0);
    CheckAudioDeviceChanges();
  }
  AsioResetLevel.store(0);
}

int16_t OpenAsioControlPanel(int slot, int16_t input, void* window) {
  const int driver = input ? AsioDriverOfInputSlot(slot) : AsioDriverOfOutputSlot(slot);
  if (!ValidDriver(driver)) return 0;
  AsioDriverSlot& s = AsioDriverSlots[driver];
  StopPlay(1);
  CloseRecordingWindow();
  ReleaseUnusedAsioDrivers();
  OpenAsioDrivers(static_cast<int32_t>(GetPlaybackRate()), input, window);
  if (!s.driver) return 0;
  // 1 means the panel is open; RequestAsioReset turns it into 2 when a reset arrives meanwhile.
  AsioControlPanelOpen.store(1);
  DisableOtherWindows(0, kControlPanelWindows);
  AsioError shown = AsioOk;
  DriverCall(driver, [&] { shown = s.driver->controlPanel(); });
  DisableOtherWindows(1, kControlPanelWindows);
  const bool resetArrived = AsioControlPanelOpen.load() == 2;
  AsioControlPanelOpen.store(0);
  // The flag has to be 0 again by now, or the request would just be noted once more.
  if (resetArrived) RequestAsioReset(driver, 2);
  if (s.converter && shown == 0) return 0;
  // Some settings change without a reset message, so the driver is reopened and its setup compared
  // with the record.
  if (!resetArrived) {
    ReleaseUnusedAsioDrivers();
    OpenAsioDrivers(static_cast<int32_t>(GetPlaybackRate()), input, window);
    if (s.driver) DriverCall(driver, [&] { CheckAsioDriverConfig(driver); });
  }
  ReleaseUnusedAsioDrivers();
  ResetRoutedPluginBlockSizes();
  return 1;
}

void FormatAsioDriverLine(int driver, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (!ValidDriver(driver)) return;
  const AsioDriverSlot& s = AsioDriverSlots[driver];
  const char* file = s.path;
  for (const char* p = s.path; *p; ++p)
    if (*p == '\\' || *p == '/') file = p + 1;
  // No channels means the driver has not been initialised successfully, so there is no format to
  // show.
  if (s.outputChannels + s.inputChannels <= 0) {
    std::snprintf(out, static_cast<size_t>(size), "%s (%s)", s.description, file);
    return;
  }
  char format[32];
  // The format is that of the first output channel; without outputs the fixed type 16 is used, not
  // that of an input.
  AsioSampleFormatText(s.outputChannels > 0 ? static_cast<uint32_t>(s.channels[0].type) : 16u, format,
                       sizeof format);
  // Gives for example "Name (file.dll) 24 bit PCM : 2 + 2", outputs before inputs.
  std::snprintf(out, static_cast<size_t>(size), "%s (%s) %s : %ld + %ld", s.description, file, format,
                static_cast<long>(s.outputChannels), static_cast<long>(s.inputChannels));
}

// ---- Block sizes of the plug-ins routed to ASIO pairs -------------------------------------------------

int32_t GetRoutingBufferSize(int track, int32_t computed) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return computed;
  const int routing = Track(track).AudioRouting;
  int driver = -1;
  // Routing 3 is output slot 2 and routing -1 is input slot 0. Routing 0 finds no driver and keeps
  // the computed size.
  if (routing >= 1 && routing <= DeviceSlotCount) driver = AsioDriverOfOutputSlot(routing - 1);
  else if (routing <= -1 && routing >= -DeviceSlotCount) driver = AsioDriverOfInputSlot(-routing - 1);
  if (!ValidDriver(driver) || AsioDriverSlots[driver].preferredFrames <= 0) return computed;
  // The driver asks for this many frames per switch, so the routed plug-in is given blocks of that
  // size and not those of the mix.
  return AsioDriverSlots[driver].preferredFrames;
}

void ResetRoutedPluginBlockSizes() {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t) && IsEffectTrack(t) && Track(t).AudioRouting != 0) ResetPluginBlockSize(static_cast<int16_t>(t));
}
