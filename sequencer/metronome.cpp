// The metronome: two clicks made from one sound file, each an eighth of a bar long at the current
// tempo, the accent click an octave above the normal one (or below, by "MetronomePitch"), at a
// level of the song's main volume by "MetronomeLevel". The clicks are rendered once on the
// interface thread and only read by the mixing threads, which add them at the four beats.
#include "sequencer/metronome.h"

#include <cstdio>
#include <cstring>

#include "app/transport.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "browser/file_dialog.h"
#include "browser/file_dialog_kinds.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "samples/sample_convert.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"
#include "ui/toolbar.h"

MetronomeClickSounds MetronomeClicks = {nullptr, 0, 0, false};

namespace {

// The file of the clicks: the one [Defaults] "Metronome" names when it exists, else the shipped one.
bool MetronomePath(char* path, int size) {
  ReadProfileText(SettingsFilePath, "Defaults", "Metronome", "", path, size);
  if (path[0] && FileExists(path)) return true;
  // The program folder's own separator (a native build's folders use '/').
  const size_t n = std::strlen(ProgramFolder);
  const char separator = n && ProgramFolder[n - 1] == '/' ? '/' : '\\';
  std::snprintf(path, static_cast<size_t>(size), "%sExamples%cMetronome.wav", ProgramFolder, separator);
  return FileExists(path) != 0;
}

// c frames of the file from its start, read from twice as many source frames when an octave up.
int16_t* RenderClick(TrackStream& stream, int32_t c, bool octaveUp, float gain, int32_t* frames) {
  const int32_t frameBytes = StreamBytesPerFrame(&stream);
  const double perFrame = stream.EngineLength > 0 && frameBytes > 0
                              ? static_cast<double>(stream.ReadLength) / frameBytes / stream.EngineLength
                              : 1.0;
  SampleSegment segment{nullptr, c, 0, 0, 0, static_cast<int32_t>((octaveUp ? 2 : 1) * c * perFrame)};
  SampleRenderRequest r{};
  r.Stream = &stream;
  r.Segment = &segment;
  r.Bar = -1;
  r.LeftGain = r.RightGain = gain;
  r.LengthCode = 40;
  r.Attack = -1;
  r.SlotLength = c;
  int16_t* out = nullptr;
  *frames = 0;
  if (RenderTrackSampleForPlay(r) && segment.Buffer && segment.Length > 0) {
    out = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(segment.Length) * 4));
    if (out) {
      std::memcpy(out, segment.Buffer, static_cast<size_t>(segment.Length) * 4);
      *frames = segment.Length;
    }
  }
  if (segment.Buffer) HeapFreeNull(PlaybackHeap, &segment.Buffer);
  return out;
}

// Adds the click's frames from an offset, at most frames of them, into dest.
void AddClickPiece(const int16_t* click, int32_t clickFrames, int32_t from, uint8_t* dest, int32_t frames, int bits) {
  if (from >= clickFrames || frames <= 0) return;
  const int32_t n = clickFrames - from < frames ? clickFrames - from : frames;
  MixPcmIntoBuffer(click + static_cast<size_t>(from) * 2, dest, n, bits, 0, 0);
}

}  // namespace

bool LoadMetronomeSounds(bool askForFile) {
  if (MetronomeClicks.loaded) return true;
  char path[ChosenFilePathSize];
  if (!MetronomePath(path, sizeof path)) {
    // No click sound at all: the user may choose one, which is remembered for later starts.
    if (!askForFile) return false;
    StopPlay(0);
    if (!RunFileDialog(FileDialogMetronome, -1, MainWindow, 1) || !ChosenFilePath[0]) return false;
    std::snprintf(path, sizeof path, "%s", ChosenFilePath);
    WriteProfileText(SettingsFilePath, "Defaults", "Metronome", path);
  }
  TrackStream stream{};
  const int16_t quiet = SampleErrorMode;
  SampleErrorMode = -1;
  const int opened = OpenSampleFile(path, &stream, 0, 0, nullptr, static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0, 0, 0);
  SampleErrorMode = quiet;
  if (opened != 1) return false;
  const int32_t c = static_cast<int32_t>(SamplesPerBar(-1) / 8);
  const int level = MetronomeLevelSetting;
  const float gain = SongSettings.MasterVolume * (level == 0 ? 1.0f / 1024 : level == 2 ? 1.0f / 256 : 1.0f / 512);
  const bool accentUp = MetronomePitchSetting == 0;
  int32_t accentFrames = 0, normalFrames = 0;
  int16_t* accent = c > 0 ? RenderClick(stream, c, accentUp, gain, &accentFrames) : nullptr;
  int16_t* normal = accent ? RenderClick(stream, c, !accentUp, gain, &normalFrames) : nullptr;
  CloseStream(&stream);
  int16_t* block = nullptr;
  if (accent && normal)
    block = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(accentFrames + normalFrames) * 4));
  if (block) {
    std::memcpy(block, accent, static_cast<size_t>(accentFrames) * 4);
    std::memcpy(block + static_cast<size_t>(accentFrames) * 2, normal, static_cast<size_t>(normalFrames) * 4);
  }
  HeapFreeNull(GeneralHeap, &accent);
  HeapFreeNull(GeneralHeap, &normal);
  if (!block) return false;
  MetronomeClicks.block = block;
  MetronomeClicks.accentFrames = accentFrames;
  MetronomeClicks.normalFrames = normalFrames;
  MetronomeClicks.loaded = true;
  return true;
}

void FreeMetronomeSounds() {
  MetronomeClicks.loaded = false;
  HeapFreeNull(GeneralHeap, &MetronomeClicks.block);
  MetronomeClicks.accentFrames = MetronomeClicks.normalFrames = 0;
}

void MixMetronomeClicks(int32_t part, void* dest, int32_t frames, int bits) {
  if (!MetronomeClicks.loaded || !MetronomeClicks.block || !dest || frames <= 0 || part < 0) return;
  const int d = PlaybackBuffersPerBar() > 0 ? PlaybackBuffersPerBar() : 1;
  const int sixteenths = 16 / d > 0 ? 16 / d : 1;
  const int first = (part % d) * sixteenths;
  const int bytesPerFrame = bits == 8 ? 2 : bits / 4;
  uint8_t* out = static_cast<uint8_t*>(dest);
  // The frame of this buffer at which a sixteenth of the bar starts (before it: negative).
  auto startOf = [&](int sixteenth) {
    return static_cast<int32_t>(static_cast<int64_t>(frames) * (sixteenth - first) / sixteenths);
  };
  for (int beat = 0; beat < 4; ++beat) {
    const int16_t* click = beat == 0 ? MetronomeClicks.block : MetronomeClicks.block + MetronomeClicks.accentFrames * 2;
    const int32_t clickFrames = beat == 0 ? MetronomeClicks.accentFrames : MetronomeClicks.normalFrames;
    for (int s = beat * 4; s < beat * 4 + 4; ++s) {
      if (s < first || s >= first + sixteenths) continue;
      const int32_t at = startOf(s);
      AddClickPiece(click, clickFrames, at - startOf(beat * 4), out + static_cast<size_t>(at) * bytesPerFrame,
                    startOf(s + 1) - at, bits);
    }
  }
}

void AddMetronomeClicks(int buffer, int32_t position) {
  if (!MetronomeClicks.loaded || buffer < 0 || buffer >= MixBufferCount || !MixBuffers[buffer].pcm) return;
  const int d = PlaybackBuffersPerBar() > 0 ? PlaybackBuffersPerBar() : 1;
  const bool countIn = position >= 0 && position / d < CountInBars.load();
  if (!MetronomeOn && !countIn) return;
  const int bits = OutputBits > 0 ? OutputBits : 16;
  const int32_t frames = MixBuffers[buffer].frames.load();
  const size_t deviceBytes = static_cast<size_t>(frames) * (bits == 8 ? 2 : bits / 4);
  const int devices = OutputSlotsInUse > 0 ? OutputSlotsInUse : 1;
  for (int k = 0; k < devices; ++k) MixMetronomeClicks(position, MixBuffers[buffer].pcm + deviceBytes * k, frames, bits);
}
