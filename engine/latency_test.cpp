// The audio latency test. It owns the outputs and the playback buffers while it runs (the song
// is stopped and LatencyTestActive makes every bar 8 seconds long) and leaves the outputs closed
// and the buffers freed whatever the outcome; only a completed search stores a new latency.
#include "engine/latency_test.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"

int16_t* LatencyProbe = nullptr;
int32_t LatencyProbeFrames = 0;

namespace {

LatencyProbePlayer g_probePlayer = nullptr;
// Set by RunLatencyTest before a probe plays, because PlayLatencyProbe titles its messages with
// it. The extra 32 characters leave room for " Latency Test" after the longest device name.
char g_latencyTitle[DeviceNameSize + 32] = "";

constexpr const char* kTestTitle = "Audio Latency Test";

int Ask(const char* text, const char* title, unsigned type) {
  return ShowAppMessage(MainWindow, text, title, type);
}

void SleepOneMs() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Writes count probe frames from `from` at frame `at` of the looping bar.
void WriteProbeChunk(int32_t from, int64_t at, int32_t count) {
  // A frame is two 16-bit samples: frame numbers are doubled to step through LatencyProbe and
  // multiplied by 4 for byte offsets. Nothing wraps here, so the caller must keep at + count
  // within the bar.
  MixBuffer& buffer = MixBuffers[0];
  if (IsDirectSoundOutput(0)) {
    WriteDirectSoundRegion(LatencyProbe + static_cast<size_t>(from) * 2,
                           static_cast<int32_t>(buffer.directSoundOffset.load() + at * 4), count * 4, 0, 0);
  } else if (buffer.pcm) {
    std::memcpy(buffer.pcm + at * 4, LatencyProbe + static_cast<size_t>(from) * 2, static_cast<size_t>(count) * 4);
  }
}

}  // namespace

void SetLatencyProbePlayer(LatencyProbePlayer play) { g_probePlayer = play; }

// At 44100 Hz an 8 second bar has 352800 frames; half is 176400, so the doubling ends at the 65536
// cap. A bar of 100000 frames gives 32768, and one under 4 frames gives 1.
int32_t LatencyStartOffset(int64_t barFrames) {
  int32_t start = 1;
  while (start * 2 <= barFrames / 2 && start < 65536) start *= 2;
  return start;
}

// The 32 added is the last step SearchLatencyBase tries, so base + 32 is the smallest offset
// confirmed. For base 4096 at 44100 Hz, 93.61 + 0.99 is cut to 94, and the result is 95 ms.
int16_t LatencyMsForBase(int32_t base, uint32_t rate) {
  if (rate == 0) return 1;
  return static_cast<int16_t>(static_cast<int32_t>((base + 32) * 1000.0 / rate + 0.99) + 1);
}

// While the loop runs, base + 2 x step has been heard right, starting with the start offset
// itself. From 65536 the steps go from 32768 down to 32, which makes 11 questions after the first.
// If each of them is answered No, base ends at 65504, 32 below the confirmed start.
int SearchLatencyBase(int32_t start, LatencyProbePlayer play, int32_t* base) {
  *base = 0;
  const int first = play(start, 0);
  if (first != 1) return first;
  int32_t step = start / 2;
  while (step > 16) {
    const int answer = play(*base + step, 0);
    if (answer < 0) return -1;
    if (answer == 0) *base += step;
    step /= 2;
  }
  return 1;
}

// Any failure leaves LatencyProbe null, which is how RunLatencyTest learns of it. The old probe is
// freed first, so loading again does not leak a block.
void LoadLatencyProbe() {
  FreeLatencyProbe();
  const int64_t bar = SamplesPerBar(-1);
  if (bar <= 0) return;
  char path[sizeof ProgramFolder + 32];
  std::snprintf(path, sizeof path, "%sexamples\\bass.wav", ProgramFolder);
  TrackStream stream{};
  // The mode is changed around both attempts to open the file and put back before the first return
  // that follows.
  const int16_t quiet = SampleErrorMode;
  SampleErrorMode = -1;
  int opened = OpenSampleFile(path, &stream, 0, 0, nullptr, static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0, 0, 0);
  if (opened != 1) {
    std::snprintf(path, sizeof path, "c:\\corvina\\examples\\bass.wav");
    opened = OpenSampleFile(path, &stream, 0, 0, nullptr, static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0, 0, 0);
  }
  SampleErrorMode = quiet;
  if (opened != 1) return;
  // Half a bar of the file at its own pitch, both channels at the master volume.
  const int32_t half = static_cast<int32_t>(bar / 2);
  const int32_t frameBytes = StreamBytesPerFrame(&stream);
  // Source frames per engine frame: 22050 file frames with an EngineLength of 44100 give 0.5, so
  // 44100 wanted frames take 22050 from the file. The fallback of 1.0 avoids a division by zero.
  const double perFrame = stream.EngineLength > 0 && frameBytes > 0
                              ? static_cast<double>(stream.ReadLength) / frameBytes / stream.EngineLength
                              : 1.0;
  int32_t wanted = half < stream.EngineLength ? half : stream.EngineLength;
  SampleSegment segment{nullptr, wanted, 0, 0, 0, static_cast<int32_t>(wanted * perFrame)};
  SampleRenderRequest r{};
  r.Stream = &stream;
  r.Segment = &segment;
  r.Bar = -1;
  r.LeftGain = r.RightGain = SongSettings.MasterVolume / 255.0f;
  r.LengthCode = 40;
  r.Attack = -1;
  r.SlotLength = wanted;
  if (wanted > 0 && RenderTrackSampleForPlay(r) && segment.Buffer && segment.Length > 0) {
    // The block is zeroed and a whole bar long, and the copy is limited to that bar, so a longer
    // segment cannot overrun it.
    LatencyProbe = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(bar) * 4));
    if (LatencyProbe) {
      LatencyProbeFrames = segment.Length < bar ? segment.Length : static_cast<int32_t>(bar);
      std::memcpy(LatencyProbe, segment.Buffer, static_cast<size_t>(LatencyProbeFrames) * 4);
    }
  }
  // The rendered segment lives in another heap than the probe and is released even when the render
  // fails or the probe block cannot be allocated.
  if (segment.Buffer) HeapFreeNull(PlaybackHeap, &segment.Buffer);
  CloseStream(&stream);
}

void FreeLatencyProbe() {
  void* block = LatencyProbe;
  HeapFreeNull(GeneralHeap, &block);
  LatencyProbe = nullptr;
  LatencyProbeFrames = 0;
}

// Loops one silent bar and writes the probe into it in small chunks just ahead of the heard
// position. An offset shorter than the device's latency puts the chunks in too late to be played
// cleanly, and that is what the user listens for.
int PlayLatencyProbe(int32_t offset, int silent) {
  SetBarLoopMapping(0, 0, 0, 0, 0);
  const int64_t frames = SamplesPerBar(-1);
  if (!OpenAudioDevices(16, static_cast<int32_t>(GetPlaybackRate()), 0)) {
    FreePlaybackBuffers();
    return 0;
  }
  if (IsAsioOutput(0)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  MixBuffer& buffer = MixBuffers[0];
  // An earlier try of the search may have left its probe in this buffer, which would be heard
  // along with the new one.
  if (buffer.pcm) std::memset(buffer.pcm, 0, static_cast<size_t>(frames) * 4);
  buffer.frames.store(static_cast<int32_t>(frames));
  buffer.useCount.store(1);
  OutputSlots[0][0].bufferIndex.store(0);
  OutputSlots[0][0].position.store(0);
  WriteOutputBuffer(0, static_cast<int32_t>(frames), 16);
  SetBarLoopMapping(1, frames, 0, 0, 0);
  ResumeOutputDevices();
  bool known = ReadOutputPosition(1) != 0;
  int polls = 0;
  int64_t p0 = -1;
  int32_t written = 0;
  // A 1024th of the bar, at least one frame: 352800 frames give chunks of 344, or about 8 ms at
  // 44100 Hz.
  const int32_t chunk = static_cast<int32_t>(frames / 1024) > 0 ? static_cast<int32_t>(frames / 1024) : 1;
  // Counts waits of 1 ms since the last chunk was written, not since the start. Reaching 1000
  // means that the position never became known or stopped advancing.
  while (polls < 1000) {
    if (!known) {
      known = ReadOutputPosition(1) != 0;
      if (!known) {
        SleepOneMs();
        ++polls;
        continue;
      }
    }
    const int64_t p = GetInterpolatedOutputPosition();
    // The first position read becomes the origin, so probe frame n always lands at p0 + offset +
    // n.
    if (p0 < 0) p0 = p;
    // The next chunk goes in once the previous chunk's start has been heard.
    if (p >= p0 + written - chunk) {
      const int32_t count = LatencyProbeFrames - written < chunk ? LatencyProbeFrames - written : chunk;
      const int64_t at = written + p0 + offset;
      // The normal end: the probe is used up, or the next chunk would cross or come close to the
      // end of the bar. It leaves polls below 1000, so it is not taken for a device failure.
      if (count <= 0 || at + count > frames || at > frames - 100) break;
      WriteProbeChunk(written, at, count);
      written += count;
      polls = 0;
      continue;
    }
    SleepOneMs();
    ReadOutputPosition(1);
    ++polls;
  }
  int result = 0;
  if (polls >= 1000) {
    Ask("There was an error initialising the audio output for this device.\r\n\r\nPlease check that the "
        "device is configured correctly.",
        g_latencyTitle, MessageOk | MessageIconExclamation);
  } else if (silent) {
    result = 1;
  } else {
    const int answer = Ask("Did you hear the sample played correctly?", g_latencyTitle,
                           MessageYesNo | MessageIconQuestion);
    // An answer other than Yes or No gives -1, which makes SearchLatencyBase stop at once.
    result = answer == AnswerYes ? 1 : answer == AnswerNo ? 0 : -1;
  }
  // Only the outputs are closed here; the playback buffers stay allocated for the next try, and
  // RunLatencyTest frees them after the last one.
  CloseOutputDevices(0);
  OutputSlots[0][0].bufferIndex.store(-1);
  return result;
}

// The probe is loaded before the user is asked to begin, so a missing file is reported first. From
// then on each early return has to free the probe, and once the buffers are allocated, those too.
void RunLatencyTest(void*, int silent) {
  ClosePreviewOutput(0);
  char name[DeviceNameSize];
  if (!GetLatencyKey(name, sizeof name)) {
    Ask("You should select a default audio device before using this option.", kTestTitle, MessageOk);
    return;
  }
  std::snprintf(g_latencyTitle, sizeof g_latencyTitle, "%s Latency Test", name);
  MixBuffersPerBar = 1;
  LoadLatencyProbe();
  if (!LatencyProbe) {
    Ask("There was an error locating the 'bass' wave audio file which is used during this latency test.\r\n\r\n"
        "This file should be located in the examples folder of your installation directory so you may need "
        "to reinstall the software before continuing with this test.",
        kTestTitle, MessageOk);
    return;
  }
  if (!silent &&
      Ask("This option will check the latency of your default audio device.\r\n\r\nThis is done by playing an "
          "audio sample to monitor the output, so you should make sure listening levels are set to a reasonable "
          "volume before continuing.\r\n\r\nDuring the tests you should listen out for any clicking noises "
          "while the sample is being played.",
          g_latencyTitle, MessageOkCancel) != AnswerOk) {
    FreeLatencyProbe();
    return;
  }
  // One mix buffer per bar makes MixBuffers[0] span the whole bar, which PlayLatencyProbe relies
  // on.
  ApplyBufferSpeed(0, 1);
  if (!AllocatePlaybackBuffers(2, 16)) {
    FreeLatencyProbe();
    return;
  }
  const uint32_t rate = GetPlaybackRate();
  LatencyProbePlayer play = g_probePlayer ? g_probePlayer : PlayLatencyProbe;
  if (silent) {
    // Turns the latency into frames: 100 ms at 44100 Hz is 4410. The 0.01 keeps a rounding error
    // from cutting a whole result one frame short. The outcome is ignored and the stored latency
    // stays as it was.
    play(static_cast<int32_t>(rate * DeviceLatencyMs / 1000.0 + 0.01), 1);
    FreePlaybackBuffers();
    FreeLatencyProbe();
    return;
  }
  int32_t base = 0;
  const int found = SearchLatencyBase(LatencyStartOffset(SamplesPerBar(-1)), play, &base);
  // Freed before the result is looked at, so a cancelled, failed or completed search leaves
  // nothing allocated.
  FreePlaybackBuffers();
  FreeLatencyProbe();
  if (found == 0) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "The latency of your default audio device has been left at the original setting.\r\n\r\n"
                  "Please check the output levels on your default audio device and rerun this test.%s",
                  IsAsioOutput(0) ? "\r\n\r\nYou may need to increase the latency setting for this device "
                                    "using the ASIO Control Panel."
                                  : "");
    Ask(text, g_latencyTitle, MessageOk);
  }
  // A cancelled search ends here without a message, and a failed one after its message; both keep
  // the old latency.
  if (found != 1) return;
  DeviceLatencyMs = LatencyMsForBase(base, rate);
  WriteIniInt("Audio Latency", name, DeviceLatencyMs, SettingsFilePath);
}
