// The recording loop: the input sets of every record input, the step that collects finished bars,
// the input meters, the rewind ring, AutoCue's background level, trigger and end on silence, and
// the WAV takes every bar is written into.
//
// Nothing is allocated while a recording runs: the input sets, the conversion scratch and the
// rewind ring are made when the inputs open or an option changes. A bar is converted in place on
// its own buffer and written once, so a free recording writes once a second.
#include "engine/audio_recording.h"

#include <cstdio>
#include <cstring>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "engine/asio_host.h"
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "samples/wav_writer.h"
#include "samples/wave_editor.h"
#include "song/song_model.h"

// Chosen by the user and read when a recording starts: nonzero ties the take to playback, so
// StartRecording goes through StartPlay instead of opening the inputs itself.
std::atomic<int16_t> SongSyncOption{0};
int16_t AutoCueOption = 0;
int16_t RewindBufferCount = 0;
int16_t RewindRingFull = 0;
std::atomic<int16_t> RecordInputsRunning{0};
std::atomic<int16_t> RecordSetupInProgress{0};
// Levels on the 16-bit scale at every record format. DetectBackgroundLevel sets them; FindTrigger
// and FrameSilent compare samples with them.
int32_t BackgroundThreshold[DeviceSlotCount];
std::atomic<int16_t> RecordingArmed{0};

namespace {

// One bar's worth of input for one device. Its headers divide the buffer into consecutive pieces
// that the input fills in order. A device has two sets, so one can be filled while the other is
// handled.
struct InputSet {
  uint8_t* buffer;
  RecordInputHeader* headers;  // InputHeaderCount of them
  std::atomic<int16_t> bar;    // the bar the set records, -1 idle
};

struct RecordDevice {
  InputSet sets[2];
  uint32_t lastMeterAt;
  int16_t meter[2];
  uint8_t** rewind;        // RewindBufferCount bars
  uint32_t* rewindStamp;   // 0 = empty
  uint32_t* rewindBytes;
  // Kept apart from RewindBufferCount, which may change as an option while the old ring still
  // exists; freeing and searching go by this count.
  int16_t rewindCount;     // the buffers allocated
  uint32_t rewindBarBytes; // the size of each
};
RecordDevice recording_devices[DeviceSlotCount];

InputSetLayout recording_layout{};
bool recording_allocated = false;
// The set whose bar is due to finish next. StepOnce flips it between 0 and 1 after each bar, so
// the bars are handled in the order they were recorded.
std::atomic<int> recording_current{0};
uint8_t* recording_scratch = nullptr;  // the MonoInputs rearrangement's copy, one bar

// Held while StepOnce runs, so a second caller, whether another thread or a nested wait, turns
// back at once.
std::atomic<bool> recording_stepBusy{false};
// Up while StartRecording prepares files and state; StepOnce handles no bar until it is down.
std::atomic<bool> recording_starting{false};
std::atomic<int> recording_activity{RecordIdle};
std::atomic<bool> recording_autoCueWaiting{false};
std::atomic<bool> recording_stopOnSilence{false};
// The row of the first recorded bar. Bar numbers count on from it, and the count-in is measured as
// the distance to it.
int16_t recording_syncStartRow = 0;

// A write that came up short inside the step: handled once the step is over, on the interface.
std::atomic<bool> recording_writeFailed{false};
char recording_failedName[TakeNameSize];
const char* recording_failedText = "";

uint32_t (*recording_clock)() = nullptr;
// Raised before each use, so a stored stamp starts at 1 and 0 can mean an empty rewind slot. All
// devices share it, which gives their bars one common order.
uint32_t recording_rewindSequence = 0;
int32_t recording_overruns = 0;
uint32_t recording_takeStartMs = 0;
const RecordInputPlatform* recording_platform = nullptr;

// Never returns 0, because a zero queuedAt means "not queued" and a zero lastMeterAt means "not
// drawn yet".
uint32_t RecordNow() {
  const uint32_t t = recording_clock ? recording_clock() : EngineMilliseconds();
  return t ? t : 1;
}

const RecordInputPlatform& RecordInputs() {
  return recording_platform ? *recording_platform : *PlatformRecordInputs();
}

bool IsFloatRecording() { return FPRecording && RecordBits == 32; }
// A setting other than 8, 24 or 32 counts as 16, so a value of 12 records 16-bit samples. Buffer
// sizes, conversion and WAV headers all take the depth from here and so agree.
int RecordSampleBits() { return RecordBits == 8 || RecordBits == 24 || RecordBits == 32 ? RecordBits : 16; }

// An input slot with a device behind it.
bool DeviceRecords(int d) { return d < RecordDeviceCount() && AudioDevices.DeviceIn[d] != NoDeviceIndex; }

bool AnyTakeOpen() {
  for (const TakeSlot& slot : TakeSlots)
    if (slot.file[0] != InvalidFileHandle || slot.file[1] != InvalidFileHandle) return true;
  return false;
}

// Leaves RecordSetupInProgress raised on return; each user lowers it when the sets may be filled
// again.
void WaitForAsioSwitches() { BeginInputSetChange(); }

// The bar buffer holds the headers' bytes back to back only where every header came back full;
// after a stop the short headers are closed up so that the bar's bytes are contiguous.
uint32_t GatherBar(InputSet& set) {
  uint32_t at = 0;
  for (int h = 0; h < InputHeaderCount; ++h) {
    RecordInputHeader& header = set.headers[h];
    const uint32_t n = header.recorded.load();
    if (header.data != set.buffer + at && n) std::memmove(set.buffer + at, header.data, n);
    at += n;
  }
  return at;
}

// Hands all headers of a set to the input for a new bar. The caller sets the set's bar number
// first and must mark the set idle or give up the opening when this returns false.
bool QueueInputSet(int s, int d) {
  InputSet& set = recording_devices[d].sets[s];
  const uint32_t now = RecordNow();
  for (int h = 0; h < InputHeaderCount; ++h) {
    RecordInputHeader& header = set.headers[h];
    const uint32_t start = (recording_layout.headerBytes * static_cast<uint32_t>(h)) & ~1u;
    header.data = set.buffer + start;
    // The last header is sized separately because it also takes the frames left over by the
    // division; see ComputeInputSetLayout.
    header.length = h == InputHeaderCount - 1 ? recording_layout.lastHeaderBytes : recording_layout.headerBytes;
    header.recorded.store(0);
    header.done.store(0);
    header.measured = 0;
    header.queuedAt = now;
    if (IsAsioInput(d)) continue;  // the ASIO buffer switch fills it
    if (!RecordInputs().queue(d, &header)) {
      header.queuedAt = 0;
      ShowAppMessage(MainWindow, "Error Preparing Record Header", ProductName, MessageOk | MessageIconExclamation);
      return false;
    }
  }
  return true;
}

// A header that was not queued is never done. An ASIO header is finished by FillAsioInputHeader or
// by StopRecordInputs, any other one by the platform's collect.
bool HeaderDone(int d, RecordInputHeader& header) {
  if (!header.queuedAt) return false;
  if (IsAsioInput(d)) return header.done.load() != 0;
  return RecordInputs().collect(d, &header);
}

// Takes a header back from the input. Measure is false when the buffers are about to be freed and
// no meter needs the peaks. Data and recorded stay as they are, because GatherBar reads them
// later.
void ReleaseInputHeader(int d, RecordInputHeader& header, bool measure) {
  if (!IsAsioInput(d) && header.queuedAt) RecordInputs().unprepare(d, &header);
  header.queuedAt = 0;
  header.done.store(0);
  if (!measure) return;
  int32_t left = 0, right = 0;
  MeasurePeaks(header.data, header.recorded.load(), RecordSampleBits(), IsFloatRecording(), &left, &right);
  // Float input may lie beyond full scale: a sample of 1.5 measures 49152, which would wrap in 16
  // bits, so it is held at 32767.
  header.peakLeft = static_cast<int16_t>(left > 32767 ? 32767 : left < -32768 ? -32768 : left);
  header.peakRight = static_cast<int16_t>(right > 32767 ? 32767 : right < -32768 ? -32768 : right);
  header.measured = 1;
}

// ---- Meters -------------------------------------------------------------------------------------

void UpdateInputMeter(int d) {
  RecordDevice& device = recording_devices[d];
  const uint32_t now = RecordNow();
  // At most one drawing per 25 ms and device. The unsigned difference stays right when the
  // millisecond clock wraps around.
  if (device.lastMeterAt && now - device.lastMeterAt < 25) return;
  device.lastMeterAt = now;
  int s = recording_current.load();
  uint32_t bytes = 0;
  // The input's byte position tells which set is being filled, since whole bars go to the sets in
  // turn. With bars of 176400 bytes, position 200000 gives 1, the second set. An ASIO input, or
  // one that reports no position, uses the set that StepOnce is waiting for.
  if (!IsAsioInput(d) && RecordInputs().position(d, &bytes) && recording_layout.barBytes > 0)
    s = static_cast<int>((bytes / recording_layout.barBytes) % 2);
  const RecordInputHeader* newest = nullptr;
  // The newest measured header is the last one of the set being filled; right after a change of
  // bar that set has none yet, so the other set's last piece stands in.
  for (int pass = 0; pass < 2 && !newest; ++pass) {
    const InputSet& set = device.sets[pass == 0 ? s : 1 - s];
    if (!set.headers) continue;
    for (int h = InputHeaderCount - 1; h >= 0 && !newest; --h)
      if (set.headers[h].measured) newest = &set.headers[h];
  }
  if (!newest) return;
  auto value = [](int peak) {
    const int magnitude = peak < 0 ? -peak : peak;
    // A peak of 16384 gives about half the meter width. A peak of -32768 has a magnitude just
    // above the divisor, which is why the result is limited.
    const int v = magnitude * RecordingMeterWidth / 32767;
    return v > RecordingMeterWidth ? RecordingMeterWidth : v;
  };
  DrawInputMeter(d, value(newest->peakLeft), value(newest->peakRight));
}

// ---- The rewind ring ---------------------------------------------------------------------------

void KeepRewindBar(int s) {
  for (int d = 0; d < DeviceSlotCount; ++d) {
    RecordDevice& device = recording_devices[d];
    if (!device.rewindCount || !device.sets[s].buffer) continue;
    int target = -1;
    for (int i = 0; i < device.rewindCount && target < 0; ++i)
      if (!device.rewindStamp[i]) target = i;
    if (target < 0) {
      if (!RewindRingFull) {
        RewindRingFull = 1;
        RepaintRewindLabel();
      }
      target = 0;
      for (int i = 1; i < device.rewindCount; ++i)
        if (device.rewindStamp[i] < device.rewindStamp[target]) target = i;
    }
    uint32_t bytes = GatherBar(device.sets[s]);
    // The ring was sized when it was allocated, so a longer bar is cut to what a slot can hold.
    if (bytes > device.rewindBarBytes) bytes = device.rewindBarBytes;
    std::memcpy(device.rewind[target], device.sets[s].buffer, bytes);
    device.rewindBytes[target] = bytes;
    // A running count orders the bars even where the clock has not moved between them.
    device.rewindStamp[target] = ++recording_rewindSequence;
  }
}

// ---- Writing -----------------------------------------------------------------------------------

// Closes a take that could not be written, keeping what it holds; the interface reports it.
void FailTakeWrite(int d, int side, const char* text) {
  TakeSlot& slot = TakeSlots[d];
  if (slot.file[side] != InvalidFileHandle) {
    FinishWavChunks(slot.file[side], &slot.data[side], &slot.riff[side]);
    CloseFileHandle(slot.file[side]);
    slot.file[side] = InvalidFileHandle;
  }
  if (!recording_writeFailed.exchange(true)) {
    std::snprintf(recording_failedName, sizeof recording_failedName, "%s", slot.name[side]);
    recording_failedText = text;
  }
}

// A side without an open file counts as success, so after a failed write the following bars pass
// by without a second report.
bool WriteSide(int d, int side, const uint8_t* bytes, uint32_t count) {
  TakeSlot& slot = TakeSlots[d];
  if (slot.file[side] == InvalidFileHandle || !count) return true;
  if (!WriteWavData(slot.file[side], &slot.data[side], bytes, count)) {
    FailTakeWrite(d, side, "Error writing to file");
    return false;
  }
  DrawDiskUsage(count);
  return true;
}

// Writes converted bytes of a device into its take files.
void WriteConverted(int d, const uint8_t* bytes, uint32_t count) {
  // With separate mono inputs ConvertRecordedFrames leaves all left samples in the first half and
  // all right samples in the second, and each half goes to its own file. A side that is not
  // recorded is skipped.
  if (MonoInputs) {
    const uint32_t half = count / 2;
    if (DeviceWritesSide(d, 0)) WriteSide(d, 0, bytes, half);
    if (DeviceWritesSide(d, 1)) WriteSide(d, 1, bytes + half, half);
  } else if (DeviceWritesSide(d, 0)) {
    WriteSide(d, 0, bytes, count);
  }
}

// The conversion overwrites bytes and may halve the count, so the samples must be searched for
// silence or a trigger before this call, while they are still interleaved stereo.
void ConvertAndWrite(int d, uint8_t* bytes, uint32_t count) {
  ConvertRecordedFrames(bytes, &count, RecordSampleBits(), IsFloatRecording(), InputModeTable[d][0], MonoInputs != 0, recording_scratch);
  WriteConverted(d, bytes, count);
}

bool DeviceRecordsAnything(int d) { return DeviceWritesSide(d, 0) || (MonoInputs && DeviceWritesSide(d, 1)); }

// Creates a device's take files; false after the writer's message.
bool CreateTakeFiles(int d) {
  const int bits = RecordSampleBits();
  const uint32_t rate = GetRecordRate();
  TakeSlot& slot = TakeSlots[d];
  for (int side = 0; side < TakeSidesOfDevice(); ++side) {
    if (!DeviceWritesSide(d, side) || slot.file[side] != InvalidFileHandle) continue;
    const bool stereo = !MonoInputs && InputModeTable[d][0] == InputModeStereo;
    // Bytes per frame in the file: at 24 bits, 6 for stereo and 3 for mono.
    const int blockAlign = stereo ? bits / 4 : bits / 8;
    slot.file[side] = CreateWavFile(slot.name[side], blockAlign, &slot.data[side], &slot.riff[side], rate,
                                    stereo ? 1 : 0, IsFloatRecording() ? 1 : 0);
    if (slot.file[side] == InvalidFileHandle) return false;
    // A synced take remembers the row it starts at; -1 marks a take with no place in the song.
    slot.startRow[side] = CurrentRecordActivity() == RecordSynced ? recording_syncStartRow : -1;
  }
  return true;
}

// Closes every open take (their sizes filled in); with written, their names count as used.
bool CloseOpenTakes(bool written) {
  bool closed = false;
  for (TakeSlot& slot : TakeSlots) {
    for (int side = 0; side < 2; ++side) {
      if (slot.file[side] == InvalidFileHandle) continue;
      CloseWavFile(slot.file[side], &slot.data[side], &slot.riff[side], slot.name[side]);
      slot.file[side] = InvalidFileHandle;
      if (written) slot.fresh[side] = 0;
      closed = true;
    }
  }
  return closed;
}

void CloseTakeFiles() {
  if (CloseOpenTakes(true)) SetRecordingTitle("Finished", true);
}

// The higher value of the channels in use, with its sign. With both in use and samples -500 and
// 200 the result is 200; with only the left one in use it is -500.
int32_t ChannelLevel(const uint8_t* frame, int bits, bool isFloat, bool left, bool right) {
  int32_t level = 0;
  if (left) level = SampleOnSixteenBitScale(frame, 0, bits, isFloat);
  if (right) {
    const int32_t r = SampleOnSixteenBitScale(frame, 1, bits, isFloat);
    if (!left || r > level) level = r;
  }
  return level;
}

// A frame is silent when each channel in use lies within plus or minus the threshold. At a
// threshold of 240, samples 240 and -240 are silent and -241 is not.
bool FrameSilent(const uint8_t* frame, int d, int bits, bool isFloat) {
  bool left = false, right = false;
  InputChannelsUsed(d, &left, &right);
  const int32_t t = BackgroundThreshold[d];
  for (int c = 0; c < 2; ++c) {
    if (!(c == 0 ? left : right)) continue;
    const int32_t v = SampleOnSixteenBitScale(frame, c, bits, isFloat);
    if (v > t || v < -t) return false;
  }
  return true;
}

// Writes a finished bar of a device; true when its take ended on silence.
bool WriteTakeBar(int s, int d, uint32_t offset) {
  if (!DeviceRecordsAnything(d)) return false;
  InputSet& set = recording_devices[d].sets[s];
  uint32_t bytes = GatherBar(set);
  const int bits = RecordSampleBits();
  const bool isFloat = IsFloatRecording();
  const uint32_t frameBytes = static_cast<uint32_t>(recording_layout.bytesPerFrame);
  bool ended = false;
  if (recording_stopOnSilence && AutoCueOption) {
    // Counts the silent frames from the end of the bar backwards, so a quiet passage followed by
    // sound does not count.
    uint32_t frames = bytes / frameBytes, silent = 0;
    while (silent < frames && FrameSilent(set.buffer + (frames - 1 - silent) * frameBytes, d, bits, isFloat)) ++silent;
    // The right side is half of the bar's frames. At 16 bits a bar of 176400 bytes has 44100
    // frames, and 176400 * 2 / 16 is 22050. A synced take ends here without writing this bar.
    if (SongSyncOption.load() && silent >= bytes * 2 / static_cast<uint32_t>(bits)) {
      return true;
    }
    // More than half a second of silence ends the take, and the silent tail is cut off. At 44100
    // Hz, 22050 silent frames still go on and 22051 end it.
    if (silent > GetRecordRate() / 2) {
      bytes = (frames - silent) * frameBytes;
      ended = true;
    }
  }
  // Without AutoCue the files were opened by StartRecording. With it they usually exist since the
  // trigger, and the call then changes nothing.
  if (AutoCueOption && !CreateTakeFiles(d)) {
    FailTakeWrite(d, 0, "Error opening file");
    return ended;
  }
  // The offset is nonzero only in the bar where AutoCue triggered. It can reach the end of the
  // bar, when the last frame triggered or the tail was cut, and then nothing is left to write.
  if (offset < bytes) ConvertAndWrite(d, set.buffer + offset, bytes - offset);
  SetRecordingTitle("Recording", true);
  return ended;
}

// The byte offset just after the first frame that rises above the background level, or -1.
int64_t FindTrigger(int s) {
  const int bits = RecordSampleBits();
  const bool isFloat = IsFloatRecording();
  const uint32_t frameBytes = static_cast<uint32_t>(recording_layout.bytesPerFrame);
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d) || !DeviceRecordsAnything(d)) continue;
    InputSet& set = recording_devices[d].sets[s];
    const uint32_t bytes = GatherBar(set);
    bool left = false, right = false;
    InputChannelsUsed(d, &left, &right);
    for (uint32_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
      if (ChannelLevel(set.buffer + at, bits, isFloat, left, right) > BackgroundThreshold[d])
        return static_cast<int64_t>(at + frameBytes);
    }
  }
  return -1;
}

// While AutoCue waits: the start offset of a take that begins in this bar (the waiting ends), or
// -1 when it goes on waiting.
int64_t AutoCueTrigger(int s) {
  const int64_t offset = FindTrigger(s);
  if (offset < 0) return -1;
  // Cleared before the files are made, so HandleFinishedBar goes on to write this same bar from
  // the returned offset. That one offset applies to all devices, which keeps their takes aligned.
  recording_autoCueWaiting = false;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d)) continue;
    // The name has to move on before CreateTakeFiles, which opens the file under the slot's
    // current name.
    AdvanceTakeName(d);
    TakeSlots[d].fresh[0] = TakeSlots[d].fresh[1] = 0;
    if (!DeviceRecordsAnything(d)) continue;
    if (!CreateTakeFiles(d)) {
      FailTakeWrite(d, 0, "Error opening file");
      return -1;
    }
    ReadFreeDiskSpace(TakeSlots[d].name[0]);
  }
  return offset;
}

// Goes back to waiting, so the next sound starts a take under a new name while the inputs keep
// running. A synced recording keeps its activity, because KeepsRecording still has to follow the
// playback range.
void EndTakesOnSilence() {
  CloseOpenTakes(true);
  RepaintRecordingTakes();
  recording_autoCueWaiting = true;
  recording_stopOnSilence = true;
  if (CurrentRecordActivity() != RecordSynced) recording_activity = RecordWaiting;
  DrawDiskUsage(-1);
  SetRecordingTitle("Waiting to record", true);
}

// True when no set has a bar assigned. StepOnce reports it as 1, and the waits of PollSteps end on
// it.
bool SetsIdle() {
  for (int d = 0; d < DeviceSlotCount; ++d)
    for (const InputSet& set : recording_devices[d].sets)
      if (set.headers && set.bar.load() >= 0) return false;
  return true;
}

// Decides whether the set that held this bar is queued again, for bar + 2. A synced recording
// needs that row to lie within the range, which the count-in lengthens: with end row 7 and one
// count-in bar, bar 6 is followed by 8, but bar 7 is the last for its set. A loop has no end.
bool KeepsRecording(int16_t bar) {
  const RecordActivity a = CurrentRecordActivity();
  if (a == RecordFree || a == RecordWaiting) return RecordInputsRunning.load() != 0;
  if (a == RecordSynced)
    return IsPlaying.load() && (PlayEndRow.load() + AudioIntro >= bar + 2 || LoopButtonState);
  return false;
}

// Called once all devices have filled set s. It releases the last headers, uses the bar according
// to the activity, and then queues the set again or makes it idle. The audio must be used before
// the queueing, which resets the headers and lets the input overwrite the buffer.
void HandleFinishedBar(int s) {
  int16_t bar = -1;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    InputSet& set = recording_devices[d].sets[s];
    if (!set.headers || set.bar.load() < 0) continue;
    ReleaseInputHeader(d, set.headers[InputHeaderCount - 1], true);
    bar = set.bar.load();
  }
  const RecordActivity activity = CurrentRecordActivity();
  if (activity == RecordDetecting) {
    // Level detection needs a single bar. The set goes idle, which ends the wait in
    // DetectBackgroundLevel, and its buffer stays for the measurement there.
    for (RecordDevice& device : recording_devices) device.sets[s].bar = -1;
    return;
  }
  if (activity == RecordMonitoring) {
    KeepRewindBar(s);
    for (int d = 0; d < DeviceSlotCount; ++d) {
      InputSet& set = recording_devices[d].sets[s];
      if (!set.headers || set.bar.load() < 0) continue;
      // The other set already holds bar + 1, so this one takes the bar after that. From row 4 on,
      // set 0 records 4, 6, 8 and set 1 records 5, 7, 9.
      set.bar = static_cast<int16_t>(bar + 2);
      if (!QueueInputSet(s, d)) set.bar = -1;
    }
    return;
  }
  // The count-in bars are neither written nor listened to for AutoCue's first sound.
  const bool countIn = activity == RecordSynced && bar - recording_syncStartRow < AudioIntro;
  int64_t offset = 0;
  if (recording_autoCueWaiting && !countIn) offset = AutoCueTrigger(s);
  bool anyWriting = false, allEnded = true;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d) || !recording_devices[d].sets[s].headers) continue;
    // Nothing is written while AutoCue still waits, during the count-in, or when opening a take
    // failed at the trigger.
    if (recording_autoCueWaiting || countIn || offset < 0) continue;
    if (!DeviceRecordsAnything(d)) continue;
    anyWriting = true;
    if (!WriteTakeBar(s, d, static_cast<uint32_t>(offset))) allEnded = false;
  }
  // The takes end together: as long as one device still has sound, the files of all stay open.
  if (anyWriting && allEnded && recording_stopOnSilence && AutoCueOption) EndTakesOnSilence();
  for (int d = 0; d < DeviceSlotCount; ++d) {
    InputSet& set = recording_devices[d].sets[s];
    if (!set.headers || set.bar.load() < 0) continue;
    if (KeepsRecording(bar)) {
      set.bar = static_cast<int16_t>(bar + 2);
      if (QueueInputSet(s, d)) continue;
    }
    set.bar = -1;
  }
}

int StepOnce() {
  // Without buffers, or while a recording is being prepared, no bar is touched; only the idle
  // state is reported.
  if (recording_starting.load() || !recording_allocated) return SetsIdle() ? 1 : 0;
  int s = recording_current.load();
  bool anyQueued = false, complete = true;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d) || !recording_devices[d].sets[s].headers) continue;
    InputSet& set = recording_devices[d].sets[s];
    if (set.bar.load() >= 0) {
      // The earlier headers are released as soon as they are full, so the meters move within the
      // bar. The last one is left for HandleFinishedBar, because its completion marks the end of
      // the bar.
      for (int h = 0; h < InputHeaderCount - 1; ++h) {
        RecordInputHeader& header = set.headers[h];
        if (HeaderDone(d, header)) ReleaseInputHeader(d, header, true);
      }
    }
    UpdateInputMeter(d);
    if (set.bar.load() < 0) continue;
    anyQueued = true;
    RecordInputHeader& last = set.headers[InputHeaderCount - 1];
    // One device that is not ready holds back the bar for all, so that every device is handled
    // with the same bar.
    if (!last.queuedAt || !HeaderDone(d, last)) complete = false;
  }
  if (!anyQueued) {
    // This set is idle; the bar in progress may be in the other one.
    if (!SetsIdle()) recording_current = 1 - s;
    return SetsIdle() ? 1 : 0;
  }
  if (!complete) return 0;
  // The other set full as well while the inputs run: the device had no header left to fill
  // meanwhile. (A stop gives every header back at once.)
  const bool running = RecordInputsRunning.load() || (CurrentRecordActivity() == RecordSynced && IsPlaying.load());
  for (int d = 0; running && d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d) || IsAsioInput(d)) continue;
    InputSet& other = recording_devices[d].sets[1 - s];
    if (other.headers && other.bar.load() >= 0 && HeaderDone(d, other.headers[InputHeaderCount - 1])) {
      ++recording_overruns;
      break;
    }
  }
  HandleFinishedBar(s);
  recording_current = 1 - s;
  return SetsIdle() ? 1 : 0;
}

void ReportWriteFailure() {
  // Recording steps may run on another thread, and the message belongs to the interface thread;
  // elsewhere the failure stays noted for a later step. A thread id of 0 means none has been
  // registered yet.
  if (!recording_writeFailed.load() || !(UiThreadId.load() == 0 || OnUiThread())) return;
  char name[TakeNameSize];
  std::snprintf(name, sizeof name, "%s", recording_failedName);
  const char* text = recording_failedText;
  // Lowered before the take is stopped: stopping polls RecordStep, which ends in this function
  // again and would otherwise report the same failure anew. The name was copied above because a
  // new failure could overwrite it.
  recording_writeFailed = false;
  StopRecordingTake();
  ShowAppMessage(MainWindow, text, name, MessageOk | MessageIconExclamation);
}

// Lays out and allocates both sets of every recording device and queues their first bars. After
// false the caller cleans up, as some headers may already be queued.
bool AllocateInputBuffers() {
  recording_layout = ComputeInputSetLayout(RecordSampleBits(), RecordFramesPerBar());
  if (recording_layout.barBytes <= 0 || recording_layout.barBytes > 0x7FFFFFFF) return false;
  const size_t barBytes = static_cast<size_t>(recording_layout.barBytes);
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d)) continue;
    for (int s = 0; s < 2; ++s) {
      InputSet& set = recording_devices[d].sets[s];
      set.bar = -1;
      set.headers = static_cast<RecordInputHeader*>(HeapAllocZero(0, sizeof(RecordInputHeader) * InputHeaderCount));
      const char* failure = nullptr;
      if (!set.headers) failure = "Error 2 Allocating Record Buffers";
      else if (!(set.buffer = static_cast<uint8_t*>(HeapAllocZero(0, barBytes))))
        failure = "Error 3 Allocating Record Buffers";
      if (failure) {
        StopRecording();
        ShowAppMessage(MainWindow, failure, ProductName, MessageOk | MessageIconExclamation);
        return false;
      }
    }
  }
  // One scratch bar is enough for all devices, since their bars are converted one after the other.
  if (!recording_scratch) recording_scratch = static_cast<uint8_t*>(HeapAllocZero(0, barBytes));
  if (!recording_scratch) {
    StopRecording();
    ShowAppMessage(MainWindow, "Error 3 Allocating Record Buffers", ProductName, MessageOk | MessageIconExclamation);
    return false;
  }
  // Set only when every buffer exists, because StepOnce and RecordStepIfRunning take it as leave
  // to use the sets.
  recording_allocated = true;
  recording_current = 0;
  recording_syncStartRow = PlayStartRow.load();
  // A synced take begins at the first row of the range that playback has just laid out.
  if (CurrentRecordActivity() == RecordSynced)
    for (TakeSlot& slot : TakeSlots)
      for (int side = 0; side < 2; ++side)
        if (slot.file[side] != InvalidFileHandle) slot.startRow[side] = recording_syncStartRow;
  const RecordActivity activity = CurrentRecordActivity();
  // The second set stays idle where only one bar is wanted: in level detection, and in a synced
  // range of a single row. With start and end row both 4, no count-in and no loop, 4 < 4 fails and
  // only set 0 is queued.
  const bool second = activity != RecordDetecting &&
                      (activity == RecordMonitoring || activity != RecordSynced ||
                       PlayStartRow.load() < PlayEndRow.load() + AudioIntro || LoopButtonState);
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d)) continue;
    InputSet* sets = recording_devices[d].sets;
    sets[0].bar = recording_syncStartRow;
    if (!QueueInputSet(0, d)) return false;
    if (second) {
      sets[1].bar = static_cast<int16_t>(recording_syncStartRow + 1);
      if (!QueueInputSet(1, d)) return false;
    }
  }
  return true;
}

// Waits for the step while the inputs finish what they have: polls every interval ms, at most
// limit ms; the waits end quietly when the input delivers nothing.
void PollSteps(uint32_t interval, uint32_t limit, void (*sleep)(uint32_t)) {
  for (uint32_t waited = 0; waited <= limit; waited += interval) {
    if (RecordStepIfRunning()) return;
    sleep(interval);
  }
}

void RecordSleep(uint32_t ms) { YieldRecording(ms); }

}  // namespace

// ---- Kernels -------------------------------------------------------------------------------------

InputSetLayout ComputeInputSetLayout(int bits, int64_t framesPerBar) {
  InputSetLayout l{};
  // Input is always captured in stereo, so a frame has two samples of bits / 8 bytes: 4 bytes at
  // 16 bits, 6 at 24.
  l.bytesPerFrame = bits / 4;
  l.barBytes = framesPerBar * l.bytesPerFrame;
  // Each header gets a whole number of frames, so no frame is split between two headers. The
  // remainder goes to the last one, and the sizes add up to barBytes exactly. With 10 frames of 4
  // bytes and 4 headers, the sizes would be 8, 8, 8 and 16.
  const int64_t perHeader = (l.bytesPerFrame * framesPerBar / InputHeaderCount) / l.bytesPerFrame;
  l.headerBytes = static_cast<uint32_t>(l.bytesPerFrame * perHeader);
  l.lastHeaderBytes = static_cast<uint32_t>(l.barBytes - static_cast<int64_t>(InputHeaderCount - 1) * l.headerBytes);
  return l;
}

// Brings every format to one scale, so thresholds and meters need not know the bit depth. The
// 24-bit and 32-bit integer formats keep their top two bytes. Float input is not limited to 16
// bits: 1.0 becomes 32768.
int32_t SampleOnSixteenBitScale(const uint8_t* frame, int channel, int bits, bool isFloat) {
  switch (bits) {
    case 8:
      // 8-bit WAV samples are unsigned with silence at 128: 128 gives 0, 0 gives -32768 and 255
      // gives 32512.
      return (static_cast<int32_t>(frame[channel]) - 128) * 256;
    case 24: {
      const uint8_t* p = frame + channel * 3;
      return static_cast<int16_t>(static_cast<uint16_t>(p[1] | (p[2] << 8)));
    }
    case 32: {
      const uint8_t* p = frame + channel * 4;
      if (isFloat) {
        float f;
        std::memcpy(&f, p, 4);
        const float scaled = f * 32768.0f;
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // caught as well and becomes 0. Converting a float outside the integer range is undefined,
        // so both ends are handled before the cast.
        if (!(scaled > -2147483648.0f)) return scaled != scaled ? 0 : INT32_MIN;
        if (scaled >= 2147483520.0f) return INT32_MAX;
        return static_cast<int32_t>(scaled);
      }
      return static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
    }
    default: {
      const uint8_t* p = frame + channel * 2;
      return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
  }
}

// Finds the highest value of each channel with its sign, so a channel that stays below zero gives
// a negative peak. Incomplete frames at the end are ignored, and without a single frame both
// results are 0.
void MeasurePeaks(const uint8_t* frames, uint32_t bytes, int bits, bool isFloat, int32_t* left, int32_t* right) {
  const uint32_t frameBytes = static_cast<uint32_t>(bits / 4);
  int32_t l = INT32_MIN, r = INT32_MIN;
  for (uint32_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
    const int32_t a = SampleOnSixteenBitScale(frames + at, 0, bits, isFloat);
    const int32_t b = SampleOnSixteenBitScale(frames + at, 1, bits, isFloat);
    if (a > l) l = a;
    if (b > r) r = b;
  }
  *left = l == INT32_MIN ? 0 : l;
  *right = r == INT32_MIN ? 0 : r;
}

// Turns interleaved stereo into what the take files hold and updates bytes to match. Stereo stays
// as it is, separate mono inputs keep their size, and the mono modes halve it: 176400 bytes at 16
// bits become 88200.
void ConvertRecordedFrames(uint8_t* buffer, uint32_t* bytes, int bits, bool isFloat, int mode, bool monoInputs,
                           uint8_t* scratch) {
  const uint32_t sampleBytes = static_cast<uint32_t>(bits / 8);
  const uint32_t frameBytes = sampleBytes * 2;
  const uint32_t frames = *bytes / frameBytes;
  if (monoInputs) {
    // Splitting the channels in place would overwrite right samples not yet read, so it works from
    // a copy: L0 R0 L1 R1 becomes L0 L1 R0 R1. Scratch must hold all the frames.
    std::memcpy(scratch, buffer, static_cast<size_t>(frames) * frameBytes);
    for (uint32_t f = 0; f < frames; ++f) {
      std::memcpy(buffer + f * sampleBytes, scratch + f * frameBytes, sampleBytes);
      std::memcpy(buffer + (frames + f) * sampleBytes, scratch + f * frameBytes + sampleBytes, sampleBytes);
    }
    *bytes = frames * frameBytes;
    return;
  }
  if (mode == InputModeStereo) return;
  // No copy is needed here: output frame f starts at half the offset of input frame f, so writing
  // never gets ahead of reading. In the first frame both start at the same byte, so each branch
  // reads its samples before it stores the result.
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* in = buffer + f * frameBytes;
    uint8_t* out = buffer + f * sampleBytes;
    if (mode == InputModeMonoL) {
      std::memmove(out, in, sampleBytes);
    } else if (mode == InputModeMonoR) {
      std::memmove(out, in + sampleBytes, sampleBytes);
    } else if (bits == 8) {
      // A mode other than stereo, left or right mixes both channels to their average. The unsigned
      // 8-bit samples can be averaged directly, since both have the same zero point: 100 and 103
      // give 101.
      out[0] = static_cast<uint8_t>((in[0] + in[1]) / 2);
    } else if (bits == 16) {
      const int32_t a = static_cast<int16_t>(static_cast<uint16_t>(in[0] | (in[1] << 8)));
      const int32_t b = static_cast<int16_t>(static_cast<uint16_t>(in[2] | (in[3] << 8)));
      const int16_t v = static_cast<int16_t>((a + b) / 2);
      std::memcpy(out, &v, 2);
    } else if (bits == 24) {
      auto read24 = [](const uint8_t* p) {
        // Shifting the 24 bits to the top and back down copies the sign bit into the upper byte,
        // so FF FF FF reads as -1 and not as 16777215.
        return static_cast<int32_t>(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
      };
      const int32_t v = (read24(in) + read24(in + 3)) / 2;
      out[0] = static_cast<uint8_t>(v);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v >> 16);
    } else if (isFloat) {
      float a, b;
      std::memcpy(&a, in, 4);
      std::memcpy(&b, in + 4, 4);
      const float v = (a + b) * 0.5f;
      std::memcpy(out, &v, 4);
    } else {
      int32_t a, b;
      std::memcpy(&a, in, 4);
      std::memcpy(&b, in + 4, 4);
      // The sum of two 32-bit samples can exceed 32 bits, so it is formed in 64 bits; the average
      // fits again.
      const int32_t v = static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
      std::memcpy(out, &v, 4);
    }
  }
  *bytes = frames * sampleBytes;
}

// ---- State ---------------------------------------------------------------------------------------

RecordActivity CurrentRecordActivity() { return static_cast<RecordActivity>(recording_activity.load()); }
bool AutoCueWaiting() { return recording_autoCueWaiting; }

bool IsSyncedRecordingArmed() { return RecordingArmed.load() != 0 && SongSyncOption.load() != 0; }

// A null pointer brings back the platform's own inputs, as a null clock does for the engine's
// time.
void SetRecordInputPlatform(const RecordInputPlatform* platform) { recording_platform = platform; }
void SetRecordClock(uint32_t (*clock)()) { recording_clock = clock; }

// ---- The step ------------------------------------------------------------------------------------

int RecordStep() {
  // The caller that finds a step running gets 0, "not finished", and PollSteps simply tries again.
  if (recording_stepBusy.exchange(true)) return 0;
  const int result = StepOnce();
  recording_stepBusy = false;
  // Comes after the busy flag is lowered, because reporting a failure stops the take and that
  // needs steps of its own.
  ReportWriteFailure();
  return result;
}

int RecordStepIfRunning() {
  if (!recording_allocated) return 1;
  return RecordStep();
}

// ---- Opening and closing the inputs ---------------------------------------------------------------

int OpenRecordInputs() {
  ClosePreviewOutput(0);
  if (recording_allocated) {
    // Sets of an earlier opening go first; they are laid out again for this one.
    StopRecordInputs();
    FreeInputBuffers();
  }
  WaitForAsioSwitches();
  int ok = RecordInputs().open(static_cast<int16_t>(RecordSampleBits())) ? 1 : 0;
  if (ok && !AllocateInputBuffers()) {
    StopRecordInputs();
    CloseRecordInputs();
    FreeInputBuffers();
    ok = 0;
  }
  // Armed only for a recording: monitoring and the level detection leave playback alone.
  const RecordActivity a = CurrentRecordActivity();
  RecordingArmed = static_cast<int16_t>(ok && (a == RecordFree || a == RecordWaiting || a == RecordSynced));
  // Ends the hold that WaitForAsioSwitches began. Until here the ASIO side was kept out of sets
  // that were still being laid out.
  RecordSetupInProgress = 0;
  return ok;
}

// Ends the flow of input but leaves the buffers and what they hold, so that StopRecording can
// still write the last, partly filled bars.
void StopRecordInputs() {
  WaitForAsioSwitches();
  // Cleared before the headers come back, so KeepsRecording answers no and a free recording does
  // not queue its sets again.
  RecordInputsRunning = 0;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d)) continue;
    if (IsAsioInput(d)) {
      for (InputSet& set : recording_devices[d].sets) {
        if (!set.headers) continue;
        // No buffer switch will fill these headers any more, so they are declared done with the
        // bytes they have; otherwise StepOnce would wait for the end of the bar in vain.
        for (int h = 0; h < InputHeaderCount; ++h) set.headers[h].done.store(1);
      }
    } else {
      RecordInputs().stop(d);
    }
  }
  RecordSetupInProgress = 0;
}

void CloseRecordInputs() {
  for (int d = 0; d < DeviceSlotCount; ++d)
    if (DeviceRecords(d) && IsAsioInput(d)) StopAsioInputChannels(d);
  RecordInputs().close();
  RecordingArmed = 0;
  RepaintRecordingWindow();
}

// Unwritten audio is lost here, so a recording must have been drained before. Headers still queued
// are taken back from the input first, because it would otherwise keep pointers into freed memory.
void FreeInputBuffers() {
  WaitForAsioSwitches();
  for (int d = 0; d < DeviceSlotCount; ++d) {
    RecordDevice& device = recording_devices[d];
    for (InputSet& set : device.sets) {
      if (set.headers && set.bar.load() >= 0)
        for (int h = 0; h < InputHeaderCount; ++h) ReleaseInputHeader(d, set.headers[h], false);
      set.bar = -1;
      HeapFreeNull(0, &set.headers);
      HeapFreeNull(0, &set.buffer);
    }
  }
  HeapFreeNull(0, &recording_scratch);
  recording_allocated = false;
  RecordSetupInProgress = 0;
}

// The order matters: the inputs stop, then StopRecording drains and frees the sets, and only then
// are the devices closed whose headers had to be taken back.
void ShutRecordInputs() {
  StopRecordInputs();
  RecordInputsRunning = 0;
  StopRecording();
  CloseRecordInputs();
}

bool StartMonitoring() {
  if (!RecordingWindowOpen || RecordingWindowClosing) return false;
  // Set ahead of the opening, which reads the activity to queue both sets and to leave playback
  // unarmed.
  recording_activity = RecordMonitoring;
  if (!OpenRecordInputs()) {
    recording_activity = RecordIdle;
    return false;
  }
  RecordInputsRunning = 1;
  RecordInputs().start();
  return true;
}

void EndMonitoring() {
  if (CurrentRecordActivity() != RecordMonitoring) return;
  StopRecordInputs();
  StopRecording();
  CloseRecordInputs();
  recording_activity = RecordIdle;
}

// Records one bar with the sounds of the program stopped and derives each device's threshold from
// its peak. It blocks until the bar is complete or the wait runs out, after about ten seconds.
void DetectBackgroundLevel() {
  SetRecordingTitle("Detecting background level...", false);
  recording_activity = RecordDetecting;
  StopPreview();
  if (!OpenRecordInputs()) {
    recording_activity = RecordIdle;
    return;
  }
  RecordInputsRunning = 1;
  RecordInputs().start();
  PollSteps(10, 9999, RecordSleep);
  const int bits = RecordSampleBits();
  const bool isFloat = IsFloatRecording();
  for (int d = 0; d < DeviceSlotCount; ++d) {
    BackgroundThreshold[d] = 0;
    // The bar is always in set 0, as detection queues no second set. A device that records nothing
    // keeps a threshold of 0.
    if (!DeviceRecords(d) || !DeviceRecordsAnything(d) || !recording_devices[d].sets[0].buffer) continue;
    InputSet& set = recording_devices[d].sets[0];
    const uint32_t bytes = GatherBar(set);
    int32_t left = 0, right = 0;
    const uint32_t skip = (bytes / 8) & ~static_cast<uint32_t>(recording_layout.bytesPerFrame - 1);
    MeasurePeaks(set.buffer + skip, bytes - skip, bits, isFloat, &left, &right);
    bool useLeft = false, useRight = false;
    InputChannelsUsed(d, &useLeft, &useRight);
    const int32_t level = useLeft && useRight ? (left > right ? left : right) : useLeft ? left : right;
    // Twice the peak leaves room above the noise: a background peaking at 120 gives 240, and
    // AutoCue triggers from 241 on.
    BackgroundThreshold[d] = 2 * level;
  }
  // Frees the buffers, so it must follow the measurement.
  ShutRecordInputs();
  recording_activity = RecordIdle;
}

// ---- Takes ---------------------------------------------------------------------------------------

namespace {

bool IsTakeName(const char* file, int d) {
  // Empty names are passed over so that an unused side does not match a track without a file.
  for (int side = 0; side < TakeSidesOfDevice(); ++side)
    if (TakeSlots[d].name[side][0] && SameTakeName(file, TakeSlots[d].name[side])) return true;
  return false;
}

// Tracks that play a take's file let go of it before it is written again.
void ReleaseTracksOfTakes() {
  for (int d = 0; d < DeviceSlotCount; ++d) {
    for (int t = 0; TrackTable && t < SongHead.TrackCount; ++t) {
      if (!IsTakeName(Track(t).FileName, d)) continue;
      CloseTrackStream(static_cast<int16_t>(t));
      DropTrackFromCache(static_cast<int16_t>(t));
      if (WaveEditorTrack == t) CloseWaveEditor();
      RepaintTrackOfTake(t);
    }
    // Only forgets the handles and closes nothing, so takes of an earlier recording must be closed
    // by now.
    TakeSlots[d].file[0] = TakeSlots[d].file[1] = InvalidFileHandle;
  }
}

// Test runs log each take: its frames, the time it ran and the input overruns meanwhile.
void LogTakes() {
  if (!TestFolder[0]) return;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    const TakeSlot& slot = TakeSlots[d];
    for (int side = 0; side < 2; ++side) {
      if (slot.file[side] == InvalidFileHandle) continue;
      const int frameBytes = (!MonoInputs && InputModeTable[d][0] == InputModeStereo ? 2 : 1) * RecordSampleBits() / 8;
      char line[TakeNameSize + 96];
      std::snprintf(line, sizeof line, "take frames %u ms %u overruns %d %s", slot.data[side].bytes / frameBytes,
                    RecordNow() - recording_takeStartMs, recording_overruns, slot.name[side]);
      AppendTestLog("recording.log", line);
    }
  }
}

// Writes the kept bars at the head of the new take. Each round picks the smallest stamp over all
// devices, so the bars come out in the order they were recorded. The stamp is then cleared, which
// empties the slot and lets the loop end.
void SaveRewindBuffers() {
  for (;;) {
    int bestDevice = -1, best = -1;
    for (int d = 0; d < DeviceSlotCount; ++d) {
      const RecordDevice& device = recording_devices[d];
      for (int i = 0; i < device.rewindCount; ++i) {
        if (!device.rewindStamp[i]) continue;
        if (bestDevice < 0 || device.rewindStamp[i] < recording_devices[bestDevice].rewindStamp[best]) {
          bestDevice = d;
          best = i;
        }
      }
    }
    if (bestDevice < 0) return;
    RecordDevice& device = recording_devices[bestDevice];
    if (DeviceRecordsAnything(bestDevice)) {
      SetRecordingTitle("Saving audio buffer to", true);
      ConvertAndWrite(bestDevice, device.rewind[best], device.rewindBytes[best]);
    }
    device.rewindStamp[best] = 0;
    YieldRecording(1);
  }
}

}  // namespace

int32_t RecordInputOverruns() { return recording_overruns; }

// Prepares the takes and starts the inputs, or playback for a synced recording. False means
// nothing is recording and the files made so far are closed again.
bool StartRecording() {
  recording_starting = true;
  recording_overruns = 0;
  recording_takeStartMs = RecordNow();
  ReleaseTracksOfTakes();
  DrawDiskUsage(-1);
  const bool synced = SongSyncOption.load() != 0;
  recording_stopOnSilence = AutoCueOption != 0;
  recording_autoCueWaiting = AutoCueOption != 0;
  recording_activity = synced ? RecordSynced : AutoCueOption ? RecordWaiting : RecordFree;
  recording_syncStartRow = PlayStartRow.load();
  auto fail = [] {
    // The names stay fresh, since these files hold no finished take.
    CloseOpenTakes(false);
    recording_activity = RecordIdle;
    recording_starting = false;
    return false;
  };
  if (!AutoCueOption) {
    // Without AutoCue the files must exist before the first bar arrives, because WriteTakeBar then
    // creates none. A failure to open one ends the start.
    for (int d = 0; d < DeviceSlotCount; ++d)
      if (DeviceRecords(d) && !CreateTakeFiles(d)) return fail();
    for (int d = 0; d < DeviceSlotCount; ++d)
      if (DeviceRecords(d) && DeviceRecordsAnything(d)) {
        ReadFreeDiskSpace(TakeSlots[d].name[0]);
        break;
      }
    SetRecordingTitle("Recording", true);
    // Done before the inputs open, so that the kept bars come ahead of the first new one in the
    // file.
    SaveRewindBuffers();
  } else {
    SetRecordingTitle("Waiting to record", true);
  }
  if (!synced) {
    if (!OpenRecordInputs()) return fail();
    RecordInputsRunning = 1;
    // Lowered before the inputs start, so steps can collect from the first header on. The start
    // time is taken again here, as saving the rewind bars may have taken a while.
    recording_starting = false;
    recording_takeStartMs = RecordNow();
    RecordInputs().start();
    return true;
  }
  StopAllPreviews();
  RecordingArmed = 1;
  CountInBars = AudioIntro;
  recording_starting = false;
  StartPlay(0);
  // Playback that did not start leaves the recording without a clock, so the arming is undone and
  // the start counts as failed.
  if (!IsPlaying.load()) {
    RecordingArmed = 0;
    return fail();
  }
  UpdateMainTitle(-1);
  return true;
}

// Finishes a recording, or for monitoring and level detection merely frees the buffers. The inputs
// should have stopped, so that the last bars come back. Those activities keep their state, and
// their callers set it to idle.
void StopRecording() {
  const RecordActivity activity = CurrentRecordActivity();
  const bool recorded = activity == RecordFree || activity == RecordWaiting || activity == RecordSynced;
  if (recorded) {
    // Drains the remaining bars into the files before these are closed; it gives up after about
    // ten seconds if the input delivers nothing.
    PollSteps(100, 10000, RecordSleep);
    LogTakes();
    CloseTakeFiles();
    DrawDiskUsage(-1);
  }
  FreeInputBuffers();
  RefreshTakeNames(AllTakeDevices);
  // The files are complete only now, so tracks that play one of them read its format and length
  // again.
  if (recorded) {
    for (int d = 0; d < DeviceSlotCount; ++d) {
      for (int t = 0; TrackTable && t < SongHead.TrackCount; ++t) {
        if (!IsTakeName(Track(t).FileName, d)) continue;
        ProbeTrackSample(&Track(t), static_cast<int16_t>(t), 0, nullptr);
        UpdateTrackLength(static_cast<int16_t>(t));
      }
    }
    recording_activity = RecordIdle;
  }
  recording_autoCueWaiting = false;
}

// Stops whatever recording is in progress and returns to monitoring. While monitoring already runs
// it only repaints, and with nothing active and no synced playback it does nothing.
void StopRecordingTake() {
  if (!RecordingWindowOpen) return;
  const RecordActivity activity = CurrentRecordActivity();
  if (activity == RecordMonitoring) {
    RepaintRecordingWindow();
    return;
  }
  const bool syncedPlaying = SongSyncOption.load() && IsPlaying.load();
  if (activity == RecordIdle && !syncedPlaying) return;
  // Worked out before the stop, which closes the takes and ends the waiting. "Cancelled" means
  // that AutoCue was still waiting and no take had begun.
  const bool cancelled = recording_autoCueWaiting && !AnyTakeOpen();
  if (syncedPlaying) {
    StopPlay(1);  // ends the recording and starts monitoring again
  } else {
    StopRecordInputs();
    StopRecording();
    CloseRecordInputs();
    recording_activity = RecordIdle;
    StartMonitoring();
  }
  SetRecordingTitle(cancelled ? "Cancelled" : "Finished", true);
}

void FinishSyncedRecording() {
  StopRecording();
  CloseRecordInputs();
  // StartMonitoring returns early when the recording window is closed or closing; the activity is
  // then already idle.
  recording_activity = RecordIdle;
  StartMonitoring();
}

// Overwrites the ring pointers, so an earlier ring must have been freed with FreeRewindBuffers. A
// count of 0 or less means no ring and succeeds.
bool AllocateRewindBuffers() {
  RewindRingFull = 0;
  if (RewindBufferCount <= 0) return true;
  const int64_t barBytes = ComputeInputSetLayout(RecordSampleBits(), RecordFramesPerBar()).barBytes;
  for (int d = 0; d < DeviceSlotCount; ++d) {
    if (!DeviceRecords(d)) continue;
    RecordDevice& device = recording_devices[d];
    const size_t count = static_cast<size_t>(RewindBufferCount);
    device.rewind = static_cast<uint8_t**>(HeapAllocZero(0, sizeof(uint8_t*) * count));
    device.rewindStamp = static_cast<uint32_t*>(HeapAllocZero(0, sizeof(uint32_t) * count));
    device.rewindBytes = static_cast<uint32_t*>(HeapAllocZero(0, sizeof(uint32_t) * count));
    bool ok = device.rewind && device.rewindStamp && device.rewindBytes;
    for (size_t i = 0; ok && i < count; ++i) ok = (device.rewind[i] = static_cast<uint8_t*>(HeapAllocZero(0, static_cast<size_t>(barBytes)))) != nullptr;
    // Recorded even after a failed allocation, because FreeRewindBuffers goes by this count to
    // release the slots that were made; the rest are still null from the zeroed array.
    device.rewindCount = static_cast<int16_t>(count);
    device.rewindBarBytes = static_cast<uint32_t>(barBytes);
    if (!ok) {
      StopRecording();
      FreeRewindBuffers();
      ShowAppMessage(MainWindow, "Error 1 Allocating Record Buffers", ProductName, MessageOk | MessageIconExclamation);
      return false;
    }
  }
  return true;
}

void FreeRewindBuffers() {
  for (RecordDevice& device : recording_devices) {
    for (int i = 0; device.rewind && i < device.rewindCount; ++i) HeapFreeNull(0, &device.rewind[i]);
    HeapFreeNull(0, &device.rewind);
    HeapFreeNull(0, &device.rewindStamp);
    HeapFreeNull(0, &device.rewindBytes);
    device.rewindCount = 0;
    device.rewindBarBytes = 0;
  }
  RewindRingFull = 0;
}

// Keeps ASIO buffer switches out of the input sets and waits for those already inside, for up to
// 2000 polls. The flag remains raised on return.
void BeginInputSetChange() {
  // The flag goes up first: a switch raises its count before it reads the flag, so once the
  // count has been seen at 0 no switch is inside the sets. The count is read afresh each time.
  RecordSetupInProgress.store(1);
  for (int i = 0; i < 2000 && AsioSwitchCount.load() != 0; ++i) YieldRecording(1);
}

// Copies a driver's bytes into the queued headers and returns how many found room; this is less
// than count when no free header is left, and 0 while the sets are being changed.
uint32_t FillAsioInputHeader(int device, const uint8_t* bytes, uint32_t count) {
  if (RecordSetupInProgress.load() || device < 0 || device >= DeviceSlotCount) return 0;
  uint32_t taken = 0;
  while (count) {
    RecordInputHeader* target = nullptr;
    for (InputSet& set : recording_devices[device].sets) {
      if (!set.headers || set.bar.load() < 0) continue;
      for (int h = 0; h < InputHeaderCount; ++h) {
        RecordInputHeader& header = set.headers[h];
        if (!header.queuedAt || header.done.load()) continue;
        // The header queued longest is filled first. All headers of a set are stamped alike, and
        // the strict comparison keeps the earlier one on a tie, so a bar is filled from front to
        // back.
        if (!target || header.queuedAt < target->queuedAt) target = &header;
      }
    }
    if (!target) return taken;
    const uint32_t have = target->recorded.load();
    // A block may cross a header boundary: with 300 bytes of room and 512 to store, 300 go here
    // and the loop puts 212 into the next header.
    const uint32_t n = count < target->length - have ? count : target->length - have;
    std::memcpy(target->data + have, bytes, n);
    target->recorded.store(have + n);
    // Raised after recorded is stored, so a step that sees the header done also sees its full byte
    // count.
    if (have + n >= target->length) target->done.store(1);
    bytes += n;
    count -= n;
    taken += n;
  }
  return taken;
}
