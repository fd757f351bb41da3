// The "Preview" thread's rendering: cuts the bar being heard into short parts and, one part ahead
// of the heard position (past the output latency), mixes the preview voices into the output
// buffer that part lies in. On MME outputs the part is added into the mix buffer the device is
// playing from; on DirectSound outputs into the device's looping buffer. The recording playback,
// the metronome and the plug-in audition render through the same parts in later steps.
#include "sequencer/recording_playback.h"

#include <cstring>

#include "base/breadcrumbs.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_convert.h"
#include "song/song_model.h"

namespace {

// The last part rendered (counted from the start of the output, 0 none yet) and the catch-up mark.
int64_t g_previewPart = 0;
bool g_previewCatchUp = false;
// The 16-bit work area of one part: at most 2 x rate / 128 frames (a part of a bar cut into 128
// x 12000 / tempo parts), 3000 at 192000 Hz.
constexpr int32_t PreviewWorkFrames = 4096;
int16_t g_previewWork[PreviewWorkFrames * 2];

}  // namespace

int64_t PreviewPartsPerBar(int bufferSpeed, uint16_t tempo) {
  const int64_t base = bufferSpeed == 0 ? 128 : bufferSpeed == 1 ? 256 : 512;
  int64_t n = tempo ? base * 12000 / tempo : base;
  n -= n % 16;
  return n < 16 ? 16 : n;
}

uint32_t RenderPreviewBuffer() {
  SetBreadcrumb(BreadcrumbPreviewThread, 3070);
  if (PreviewState.load() != 1 || !PreviewOutputOpen.load()) {
    g_previewPart = 0;
    return 10;
  }
  const int64_t n = PreviewPartsPerBar(PreviewBufferSpeedSetting, SongSettings.SongTempo);
  const int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  const int64_t q = n / division > 0 ? n / division : 1;
  const int64_t bufferFrames = SamplesPerBar(-1) / division;
  const uint32_t rate = GetPlaybackRate();
  if (bufferFrames <= 0 || rate == 0) return 10;
  const int64_t partFrames = bufferFrames / q;
  // The part due: the one after the part heard past the latency (7 more at the first part).
  const int64_t heard = GetInterpolatedOutputPosition() + static_cast<int64_t>(rate) * (DeviceLatencyMs + 5) / 1000;
  const int64_t index = heard / bufferFrames, offset = heard % bufferFrames;
  const int64_t heardPart = index * q + offset / partFrames;
  int64_t due = heardPart + 1 + (g_previewPart == 0 ? 7 : 0);
  // The output started again (paused and resumed): the parts count from its new start.
  if (due + 2 * q < g_previewPart) g_previewPart = 0;
  if (due <= g_previewPart) {
    const int64_t into = (offset % partFrames) * 100 / partFrames;
    return into >= 80 ? 1 : into >= 50 ? 2 : 4;
  }
  // Behind by a few parts (the heard position jumps with each new reading of the device): the
  // parts in between are still ahead of what the device has taken, so they are rendered one by
  // one, none skipped, which would leave a gap in the sound and delay the rest of it. Only when a
  // whole buffer was missed does the rendering jump to the part due.
  g_previewCatchUp = due > g_previewPart + 1 && due - g_previewPart <= q && g_previewPart > 0;
  if (g_previewCatchUp) due = g_previewPart + 1;
  g_previewPart = due;
  const int64_t buffer = due / q, part = due % q;
  const int parity = static_cast<int>(buffer % 2);
  const OutputSlot& slot = OutputSlots[0][parity];
  const int bound = slot.bufferIndex.load();
  if (bound < 0 || bound >= MixBufferCount || slot.position.load() != buffer || !MixBuffers[bound].pcm) return 2;
  int64_t frames = part == q - 1 ? bufferFrames - part * partFrames : partFrames;
  if (frames > PreviewWorkFrames) frames = PreviewWorkFrames;
  const uint32_t sleep = static_cast<uint32_t>(frames * 1000 / rate);
  std::memset(g_previewWork, 0, static_cast<size_t>(frames) * 4);
  MixPreviewVoices(g_previewWork, static_cast<int32_t>(frames));
  RecordPreviewMeter(bound, g_previewWork, frames, part * partFrames);
  const int64_t at = part * partFrames * 4;
  if (IsDirectSoundOutput(0))
    WriteDirectSoundRegion(g_previewWork, static_cast<int32_t>(MixBuffers[bound].directSoundOffset.load() + at),
                           static_cast<int32_t>(frames * 4), 1, 0);
  else
    MixPcmIntoBuffer(g_previewWork, MixBuffers[bound].pcm + at, static_cast<int32_t>(frames), 16, 0, 0);
  if (g_previewCatchUp) return 1;
  return sleep > 1 ? sleep - 1 : 1;
}
