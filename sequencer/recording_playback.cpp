// The "Preview" thread's rendering: cuts the bar being heard into short parts and, one part ahead
// of the heard position (past the output latency), mixes the preview voices into the output
// buffer that part lies in. On MME outputs the part is added into the mix buffer the device is
// playing from; on DirectSound outputs into the device's looping buffer.
//
// The recording playback: while notes are recorded the selected song bars (at most 16) are
// rendered once into bar buffers and handed to the output slots one bar at a time, after the
// count-in bars of silence, with the metronome's clicks mixed in; the preview voices of the keys
// played sound through the same parts.
#include "sequencer/recording_playback.h"

#include <algorithm>
#include <cstring>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/track_render.h"
#include "midi/midi_output.h"
#include "plugins/plugin_host.h"
#include "plugins/preset_audition.h"
#include "samples/sample_convert.h"
#include "sequencer/metronome.h"
#include "sequencer/note_recording.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "ui/toolbar.h"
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

constexpr int MaxRecordingLoopBars = 16;
constexpr int FirstLoopBuffer = 2;

int OutputDevicesFed() { return OutputSlotsInUse > 0 ? OutputSlotsInUse : 1; }

// Bytes of one buffer's audio for every output device, 16-bit stereo.
size_t BufferBytes(int64_t frames) { return static_cast<size_t>(frames) * 4 * static_cast<size_t>(OutputDevicesFed()); }

bool RecordingTrackHoldsCellBefore(int16_t track, int bar) {
  for (int b = 0; b < bar && b < SongHead.BarCount; ++b)
    if (GridRow(b)[track] > 0) return true;
  return false;
}

// Frames of the short fades at the loop's ends, so that the jump from its last bar back to its
// first does not click.
constexpr int32_t LoopEndFadeFrames = 100;

// The loop bar i rendered into its buffer: the whole song bar that plays there, the first bar
// faded in and the last faded out. A bar that cannot be rendered (its sounds could not be loaded)
// is left silent with no frames: the upkeep renders it again.
bool RenderLoopBar(int i) {
  MixBuffer& buffer = MixBuffers[FirstLoopBuffer + i];
  const int64_t loopFrames = LoopFramesPerBar();
  std::memset(buffer.pcm, 0, BufferBytes(loopFrames));
  buffer.frames.store(0);
  int64_t frames = 0;
  float* bar = RenderBarToBuffer(-1, RecordingPlayback.countIn + i, &frames);
  if (!bar) return false;
  if (frames > loopFrames) frames = loopFrames;
  ConvertFloatToPcm(bar, buffer.pcm, static_cast<int32_t>(frames * OutputDevicesFed()), 16, 0);
  HeapFreeNull(GeneralHeap, &bar);
  for (int d = 0; d < OutputDevicesFed(); ++d) {
    int16_t* block = reinterpret_cast<int16_t*>(buffer.pcm + static_cast<size_t>(loopFrames) * 4 * static_cast<size_t>(d));
    if (i == 0) FadeFramesInOut(block, static_cast<int32_t>(loopFrames), 0, 0, 0, LoopEndFadeFrames, 0);
    if (i == RecordingPlayback.barCount - 1) FadeOutFrames(block, static_cast<int32_t>(loopFrames), 0, LoopEndFadeFrames, 0);
  }
  buffer.frames.store(static_cast<int32_t>(loopFrames));
  return true;
}

}  // namespace

void RenderLostLoopBar() {
  for (int i = 0; i < RecordingPlayback.barCount; ++i)
    if (MixBuffers[FirstLoopBuffer + i].pcm && MixBuffers[FirstLoopBuffer + i].frames.load() == 0) {
      RenderLoopBar(i);
      return;
    }
}

RecordingPlaybackState RecordingPlayback = {};

void RenderRecordingLoopBars() {
  for (int i = 0; i < RecordingPlayback.barCount; ++i) RenderLoopBar(i);
}
int16_t RecordingWithSong = 0;

int64_t LoopFramesPerBar() {
  if (RecordingWithSong && RecordingPlayback.barCount > 0) return SamplesPerBar(RecordingPlayback.firstBar);
  return SamplesPerBar(CurrentBar);
}

int StartRecordingPlayback(int withSong) {
  if (RecordingPlayback.running.load()) StopRecordingPlayback();
  RecordingWithSong = 0;
  RecordingPlayback.barCount = 0;
  RecordingPlayback.countIn = 0;
  if (withSong) {
    int first = SelectionFirstBar, count = 0;
    if (first >= 0) {
      count = SelectionLastBar - SelectionFirstBar + 1;
      if (count > MaxRecordingLoopBars) {
        ShowAppMessage(MainWindow,
                       "Maximum of 16 song bars should be selected for playback while recording into an existing "
                       "sequence.\n\nYou can use the Track Recording option to record a longer sequence for this track.",
                       "Note Recording", MessageOk | MessageIconExclamation);
        return 0;
      }
      RecordingLoopLength = static_cast<int16_t>(count);
    } else {
      count = RecordingLoopLength < 1 ? 1 : RecordingLoopLength > MaxRecordingLoopBars ? MaxRecordingLoopBars : RecordingLoopLength;
      first = CurrentBar < 0 ? 0 : CurrentBar;
      if (first + count + 1 > SongHead.BarCount && !ResizeBarGrid(first + count + 1, true)) return 0;
      SelectBars(first, count);
    }
    const int16_t track = NoteRecordingTrack;
    if (NoteRecordingMode != 15 && track >= 0 && track < SongHead.TrackCount && GridRow(first)[track] == 0 &&
        !RecordingTrackHoldsCellBefore(track, first))
      PlaceSound(first, track);
    LoopButtonState = 1;
    RecordingPlayback.firstBar = static_cast<int16_t>(first);
    RecordingPlayback.lastBar = static_cast<int16_t>(first + count - 1);
    RecordingPlayback.barCount = static_cast<int16_t>(count);
    RecordingPlayback.countIn = static_cast<int16_t>(NoteRecordingMode == 15 ? 0 : IntroSetting < 0 ? 0 : IntroSetting > 2 ? 2 : IntroSetting);
    RecordingWithSong = 1;
  }
  // The outputs are the recording's own: a preview output that was open closes first.
  if (PreviewOutputOpen.load()) {
    CloseOutputDevices(0);
    FreePlaybackBuffers();
    PreviewOutputOpen.store(0);
  }
  SetBarLoopMapping(0, 0, 0, 0, 0);
  ApplyBufferSpeed(0, 1);
  if (!OpenAudioDevices(16, static_cast<int32_t>(GetPlaybackRate()), 0)) return 0;
  if (!AllocatePlaybackBuffers(RecordingPlayback.barCount + FirstLoopBuffer, 16)) {
    CloseOutputDevices(0);
    ShowAppMessage(MainWindow,
                   "There was an error creating the recording playback buffer.\r\nTry using fewer song bars or "
                   "reducing the recording frequency.",
                   ProductName, MessageOk | MessageIconStop);
    return 0;
  }
  if (RecordingWithSong) {
    SetBarLoopMapping(1, LoopFramesPerBar(), RecordingPlayback.firstBar, RecordingPlayback.barCount,
                      RecordingPlayback.countIn);
    SetCurrentBar(RecordingPlayback.firstBar);
    RenderRecordingLoopBars();
  } else {
    SetBarLoopMapping(1, LoopFramesPerBar(), 0, 0, 0);
  }
  for (int parity = 0; parity < 2; ++parity) OutputSlots[0][parity].bufferIndex.store(-1);
  g_previewPart = 0;
  RecordingPlayback.nextLoopBar = 0;
  RecordingPlayback.nextSlot = 0;
  RecordingPlayback.barsPlayed = 0;
  // The loop's MIDI tracks play through their ports as in playback, and a MIDI recording track
  // sounds its keys through its port (in step entry too).
  const int16_t recorded = NoteRecordingTrack;
  const bool midiTrack = recorded >= 0 && recorded < SongHead.TrackCount && PlaysThroughMidiPorts(recorded);
  const bool midi = (RecordingWithSong || midiTrack) && OpenMidiOutputs(-1, 1);
  if (midi && midiTrack) SendTrackProgram(recorded);
  RecordingUpkeep(1);
  if (midi) EnableMidiThreadIfNeeded();
  RecordingPlayback.running.store(1);
  return 1;
}

void StopRecordingPlayback() {
  const bool wasRunning = RecordingPlayback.running.exchange(0) != 0;
  ReleasePreviewVoices();
  if (wasRunning) {
    StopMidiOutputs();
    CloseMidiOutputs(0);
    CloseOutputDevices(0);
    FreePlaybackBuffers();
  }
  SetBarLoopMapping(0, 0, 0, 0, 0);
  RecordingWithSong = 0;
}

void FillRecordingOutputSlot(int slot) {
  MixBuffer& buffer = MixBuffers[slot];
  const int64_t frames = LoopFramesPerBar();
  const int32_t position = RecordingPlayback.barsPlayed;
  if (!RecordingWithSong || position < RecordingPlayback.countIn || RecordingPlayback.barCount <= 0) {
    std::memset(buffer.pcm, 0, BufferBytes(frames));
  } else {
    // The MIDI of the output bar (the loop mapping turns it into the loop bar that plays there).
    if (AreMidiOutputsOpen()) QueueBufferMidi(position);
    std::memcpy(buffer.pcm, MixBuffers[FirstLoopBuffer + RecordingPlayback.nextLoopBar].pcm, BufferBytes(frames));
    RecordingPlayback.nextLoopBar = static_cast<int16_t>((RecordingPlayback.nextLoopBar + 1) % RecordingPlayback.barCount);
  }
  buffer.frames.store(static_cast<int32_t>(frames));
  buffer.useCount.store(1);
  OutputSlots[0][slot].position.store(position);
  OutputSlots[0][slot].bufferIndex.store(slot);
  RecordingPlayback.barsPlayed = position + 1;
}

void RecordingUpkeep(int force) {
  if (!NoteRecordingActive || !(force || RecordingPlayback.running.load())) return;
  if (RecordingWithSong) RenderLostLoopBar();
  if (!IsDirectSoundOutput(0)) RecycleOutputSlots(INT32_MAX);
  // Both slots are kept full: the one heard and the next.
  for (int n = 0; n < 2; ++n) {
    const int slot = RecordingPlayback.nextSlot;
    if (OutputSlots[0][slot].bufferIndex.load() >= 0 || !MixBuffers[slot].pcm) break;
    const int32_t position = RecordingPlayback.barsPlayed;
    FillRecordingOutputSlot(slot);
    const int64_t frames = LoopFramesPerBar();
    const bool countIn = NoteRecordingMode != 15 && position < RecordingPlayback.countIn;
    if (RecordingWithSong && (countIn || MetronomeOn))
      for (int d = 0; d < OutputDevicesFed(); ++d)
        MixMetronomeClicks(position, MixBuffers[slot].pcm + static_cast<size_t>(frames) * 4 * d, static_cast<int32_t>(frames), 16);
    WriteOutputBuffer(static_cast<int16_t>(slot), static_cast<int32_t>(frames), 16);
    if (position == 0) ResumeOutputDevices();
    if (AreMidiOutputsOpen()) ResyncMidiPortTimes();
    RecordingPlayback.nextSlot = static_cast<int16_t>(slot ^ 1);
  }
  FollowRecordingInNoteWindow();
}

int64_t PreviewPartsPerBar(int bufferSpeed, uint16_t tempo) {
  const int64_t base = bufferSpeed == 0 ? 128 : bufferSpeed == 1 ? 256 : 512;
  int64_t n = tempo ? base * 12000 / tempo : base;
  n -= n % 16;
  return n < 16 ? 16 : n;
}

namespace {

// How long to wait for a part that is not due yet, by how much of the current one is heard.
uint32_t WaitForPart(int64_t offset, int64_t partFrames) {
  const int64_t into = partFrames > 0 ? (offset % partFrames) * 100 / partFrames : 0;
  return into >= 80 ? 1 : into >= 50 ? 2 : 4;
}

// While the song plays the preview is mixed into the song's own buffers, part by part just
// ahead of what is heard: a buffer the bar engine has not mixed yet is waited for, and buffers
// of bars at other tempi keep q parts each, only of other lengths.
uint32_t RenderPreviewIntoSong() {
  const int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  const int64_t q = std::max<int64_t>(1, PreviewPartsPerBar(PreviewBufferSpeedSetting, SongSettings.SongTempo) / division);
  const uint32_t rate = GetPlaybackRate();
  if (rate == 0 || !OutputRunning.load()) return 10;
  const int64_t heard = GetInterpolatedOutputPosition() + static_cast<int64_t>(rate) * (DeviceLatencyMs + 5) / 1000;
  int32_t offset = 0;
  const int32_t index = PositionToBufferIndex(&offset, heard);
  const int64_t heardFrames = SamplesInPart(MapSongBar(index / division), index % division, division);
  if (heardFrames <= 0) return 10;
  const int64_t heardPartFrames = std::max<int64_t>(1, heardFrames / q);
  const int64_t heardPart = static_cast<int64_t>(index) * q + std::min<int64_t>(offset / heardPartFrames, q - 1);
  int64_t due = heardPart + 1 + (g_previewPart == 0 ? 7 : 0);
  if (due + 2 * q < g_previewPart) g_previewPart = 0;  // the song started again from another bar
  if (due <= g_previewPart) return WaitForPart(offset, heardPartFrames);
  g_previewCatchUp = due > g_previewPart + 1 && due - g_previewPart <= q && g_previewPart > 0;
  if (g_previewCatchUp) due = g_previewPart + 1;
  const int64_t buffer = due / q, part = due % q;
  const OutputSlot& slot = OutputSlots[0][buffer % 2];
  const int bound = slot.bufferIndex.load();
  if (bound < 0 || bound >= MixBufferCount || slot.position.load() != buffer || !MixBuffers[bound].pcm) return 2;
  g_previewPart = due;
  const int64_t bufferFrames = MixBuffers[bound].frames.load();
  const int64_t partFrames = bufferFrames / q;
  if (partFrames <= 0) return 2;
  int64_t frames = part == q - 1 ? bufferFrames - part * partFrames : partFrames;
  if (frames > PreviewWorkFrames) frames = PreviewWorkFrames;
  const uint32_t sleep = static_cast<uint32_t>(frames * 1000 / rate);
  std::memset(g_previewWork, 0, static_cast<size_t>(frames) * 4);
  // An auditioned plug-in first: a plug-in of one output sets the frames the voices add to.
  if (IsPresetAuditionRunning()) RenderPreviewInstrument(g_previewWork, static_cast<int32_t>(frames));
  // A preview in time with the song waits for a bar start.
  if (PreviewPartStarts(due, q * division)) MixPreviewVoices(g_previewWork, static_cast<int32_t>(frames));
  RecordPreviewMeter(bound, g_previewWork, frames, part * partFrames);
  const int bits = OutputBits > 0 ? OutputBits : 16;
  const int64_t at = part * partFrames * bits / 4;  // bytes: two values of bits / 8 a frame
  if (!IsDirectSoundOutput(0))
    MixPcmIntoBuffer(g_previewWork, MixBuffers[bound].pcm + at, static_cast<int32_t>(frames), bits, 0,
                     FloatPlayback != 0);
  else if (bits == 16 && !FloatPlayback)
    WriteDirectSoundRegion(g_previewWork, static_cast<int32_t>(MixBuffers[bound].directSoundOffset.load() + at),
                           static_cast<int32_t>(frames * 4), 1, 0);
  if (g_previewCatchUp) return 1;
  return sleep > 1 ? sleep - 1 : 1;
}

}  // namespace

void ForgetPreviewParts() { g_previewPart = 0; }

uint32_t RenderPreviewBuffer() {
  SetBreadcrumb(BreadcrumbPreviewThread, 3070);
  const bool songPlays = IsPlaying.load() && !RecordingPlayback.running.load();
  if ((PreviewState.load() != 1 && !IsPresetAuditionRunning()) || !(songPlays || PreviewOutputOpen.load() || RecordingPlayback.running.load())) {
    g_previewPart = 0;
    return 10;
  }
  if (songPlays) return RenderPreviewIntoSong();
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
  if (due <= g_previewPart) return WaitForPart(offset, partFrames);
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
  // An auditioned plug-in first: a plug-in of one output sets the frames the voices add to.
  if (IsPresetAuditionRunning()) RenderPreviewInstrument(g_previewWork, static_cast<int32_t>(frames));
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
