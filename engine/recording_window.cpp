// The recording window's Windows-free half: its caption texts, the disk-usage count, the rules
// between the Song Sync, AutoCue and Rewind options, and its sizes. The window procedure, the
// painting and the controls are recording_window_win.cpp.
#include "engine/recording_window.h"

#include <cstdio>
#include <cstring>

#include "app/transport.h"
#include "base/file_io.h"
#include "browser/file_browser.h"
#include "engine/worker_threads.h"
#include "samples/track_settings.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "base/preferences.h"
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"

// Holds the state behind the recording window and applies the rules between its options. Callers
// change an option through the Choose and Toggle functions, which wrap the change in a begin/end
// pair, swap the rewind buffers inside it and then repaint. The record button moves between
// monitoring and a take, and a finished take can be placed in the song as a new track. Captions,
// disk usage and meter levels are computed here and then handed to separate calls that show them.
char RecordingTitle[RecordingTitleSize];
bool RecordingWindowOpen = false;
bool RecordingWindowClosing = false;
int16_t InputMeterValues[4][2];
const int RewindChoiceSeconds[RewindChoiceCount] = {0, 2, 10, 30};
std::atomic<int8_t> AsioInputMonitor[4][2];
std::atomic<int8_t> AsioInputEffect[4][2];

namespace {

// Bytes counted since the last reset or free-space reading; DiskUsageThousandths sets them against
// window_freeKilobytes.
int64_t window_bytesWritten = 0;
int64_t window_freeKilobytes = 0;

namespace {
// A take name copied whole into a buffer of the same size, always terminated.
void CopyBoundedName(char (&out)[TakeNameSize], const char* name) {
  // Stopping at TakeNameSize - 1 keeps out[n] inside the buffer even when the source has no
  // terminator within that length.
  const size_t n = strnlen(name, TakeNameSize - 1);
  std::memcpy(out, name, n);
  out[n] = '\0';
}
}  // namespace

// The file-name part of a take, tidied; while AutoCue waits, the name the next take will get.
void TakeLabel(int device, int side, char* out, size_t size) {
  const TakeSlot& slot = TakeSlots[device];
  char name[TakeNameSize];
  CopyBoundedName(name, slot.name[side]);
  // A side marked fresh shows its name as it stands. If NextTakeName fails, the present name stays
  // in place.
  if (AutoCueWaiting() && !slot.fresh[side]) {
    char next[TakeNameSize];
    if (NextTakeName(slot.name[side], next, sizeof next)) CopyBoundedName(name, next);
  }
  const char* separator = LastPathSeparator(name);
  char file[TakeNameSize];
  std::snprintf(file, sizeof file, "%s", separator ? separator + 1 : name);
  TidyFileNameCase(file);
  std::snprintf(out, size, "%s", file);
}

void AppendTitleText(char* out, size_t size, const char* text) {
  const size_t used = std::strlen(out);
  // Text that doesn't fit is cut off. The check also keeps size - used above one, so there is room
  // for a character and the terminator.
  if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text);
}

void RebuildRewindRing() {
  FreeRewindBuffers();
  AllocateRewindBuffers();
}

// Option changes touch the input sets: they wait for the ASIO buffer switch first.
void BeginOptionChange() { BeginInputSetChange(); }

// Pairs with BeginOptionChange; every path that begins a change must reach this, or the setup flag
// isn't cleared here.
void EndOptionChange() { RecordSetupInProgress = 0; }

}  // namespace

// A non-empty state replaces the rate and bit depth, but the take names still follow when
// withNames is set. The size must be at least 1, since the first byte is written unconditionally.
void BuildRecordingTitle(const char* state, bool withNames, char* out, size_t size) {
  out[0] = 0;
  if (state && state[0]) {
    std::snprintf(out, size, "%s", state);
  } else {
    const uint32_t rate = GetRecordRate();
    // 88200 needs its own case because the whole-number division below would show 88 kHz. 96000
    // gives "96 kHz", and 44100 falls through to "44100 Hz".
    if (rate == 88200) std::snprintf(out, size, "Audio Recording - 88.2 kHz");
    else if (rate >= 48000) std::snprintf(out, size, "Audio Recording - %ld kHz", static_cast<long>(rate / 1000));
    else std::snprintf(out, size, "Audio Recording - %ld Hz", static_cast<long>(rate));
    char bits[16];
    std::snprintf(bits, sizeof bits, " %d bit", RecordBits);
    AppendTitleText(out, size, bits);
  }
  if (!withNames) return;
  const int devices = RecordDeviceCount();
  int shown = 0;
  for (int d = 0; d < devices; ++d) {
    for (int side = 0; side < TakeSidesOfDevice(); ++side) {
      if (!DeviceWritesSide(d, side)) continue;
      char label[TakeNameSize];
      TakeLabel(d, side, label, sizeof label);
      // Empty labels are skipped before shown is counted, so no plus sign appears without a name
      // on both sides.
      if (!label[0]) continue;
      AppendTitleText(out, size, shown ? "  +  " : devices > 1 || MonoInputs ? "  " : " ");
      AppendTitleText(out, size, label);
      ++shown;
    }
  }
}

void SetRecordingTitle(const char* state, bool withNames) {
  BuildRecordingTitle(state, withNames, RecordingTitle, sizeof RecordingTitle);
  ShowRecordingTitle();
}

void DrawDiskUsage(int64_t bytes) {
  // A negative count is a reset request, while zero only repaints.
  if (bytes < 0) window_bytesWritten = 0;
  else window_bytesWritten += bytes;
  RepaintDiskUsage();
}

void ReadFreeDiskSpace(const char* path) {
  window_freeKilobytes = FreeKilobytesAt(path);
  window_bytesWritten = 0;
}

int DiskUsageThousandths() {
  if (window_freeKilobytes <= 0) return window_bytesWritten > 0 ? 1000 : 0;
  // Bytes divided by kilobytes gives thousandths directly: 500,000,000 bytes against 2,000,000
  // free kilobytes is 250. With no free space known, the result is full as soon as anything is
  // written.
  const int64_t share = window_bytesWritten / window_freeKilobytes;
  return share > 1000 ? 1000 : static_cast<int>(share);
}

// Converts a time to whole bars, rounded down but kept within 1 to 1000. 10 seconds at 48000 with
// 96000 frames per bar gives 5; 2 seconds with 200000 frames per bar gives 0, raised to 1. Zero
// means no rewind.
int16_t RewindCountForSeconds(int seconds, uint32_t rate, int64_t framesPerBar) {
  if (seconds <= 0 || framesPerBar <= 0) return 0;
  const int64_t count = static_cast<int64_t>(seconds) * rate / framesPerBar;
  return static_cast<int16_t>(count < 1 ? 1 : count > 1000 ? 1000 : count);
}

void ChooseRewindSeconds(int seconds) {
  BeginOptionChange();
  FreeRewindBuffers();
  RewindBufferCount = RewindCountForSeconds(seconds, GetRecordRate(), RecordFramesPerBar());
  bool refresh = false;
  // Rewind excludes both other options, whereas Song Sync and AutoCue each clear only Rewind and
  // may be on together.
  if (RewindBufferCount) {
    AutoCueOption = 0;
    if (SongSyncOption.load()) {
      SongSyncOption = 0;
      refresh = true;
    }
  }
  AllocateRewindBuffers();
  EndOptionChange();
  RepaintRecordingWindow();
  // Monitoring restarts only after the option change has ended, and only if Song Sync was switched
  // off here.
  if (refresh) RefreshRecordingWindow();
}

void ToggleSongSync() {
  BeginOptionChange();
  SongSyncOption = SongSyncOption.load() ? 0 : 1;
  if (SongSyncOption.load()) {
    FreeRewindBuffers();
    RewindBufferCount = 0;
    AllocateRewindBuffers();
  }
  EndOptionChange();
  RepaintRecordingWindow();
  RefreshRecordingWindow();
}

void ToggleAutoCue() {
  BeginOptionChange();
  AutoCueOption = AutoCueOption ? 0 : 1;
  // Switching AutoCue off doesn't bring back an earlier rewind length; the count stays 0 until one
  // is chosen again.
  if (AutoCueOption) {
    FreeRewindBuffers();
    RewindBufferCount = 0;
    AllocateRewindBuffers();
  }
  EndOptionChange();
  RepaintRecordingWindow();
}

void RefreshRecordingWindow() {
  // Only monitoring starts again; a take that runs is left alone.
  if (!RecordingWindowOpen || CurrentRecordActivity() != RecordMonitoring) return;
  if (SongSyncOption.load()) RebuildRewindRing();
  EndMonitoring();
  StartMonitoring();
}

int GetInputMonitorMode(int device, int channel) {
  if (device < 0 || device >= 4 || channel < 0 || channel > 1) return 0;
  // With stereo inputs both channels share the setting stored at side 0, so asking for channel 1
  // also reads side 0.
  return AsioInputMonitor[device][MonoInputs ? channel : 0].load();
}

int GetInputEffectMode(int device, int channel) {
  if (device < 0 || device >= 4 || channel < 0 || channel > 1) return 0;
  return AsioInputEffect[device][MonoInputs ? channel : 0].load();
}

void ToggleInputMonitor(int device, int side) {
  if (device < 0 || device >= 4 || side < 0 || side > 1) return;
  AsioInputMonitor[device][side].store(AsioInputMonitor[device][side].load() ? 0 : 1);
}

void AdvanceInputEffect(int device, int side) {
  if (device < 0 || device >= 4 || side < 0 || side > 1) return;
  // Cycles 0, 1, 2 and back to 0, which InputEffectCaption shows as Src, FX, Mix.
  AsioInputEffect[device][side].store(static_cast<int8_t>((AsioInputEffect[device][side].load() + 1) % 3));
}

const char* InputEffectCaption(int mode) { return mode == 1 ? "FX" : mode == 2 ? "Mix" : "Src"; }

int RecordingRowCount() { return RecordDeviceCount() * (MonoInputs ? 2 : 1); }
int RecordingClientWidth(int labelWidth) { return labelWidth + 360; }
int RecordingClientHeight() { return RecordingRowCount() * RecordingRowHeight + 73; }

void DrawInputMeter(int device, int left, int right) {
  if (device < 0 || device >= 4) return;
  auto fall = [](int16_t was, int now) {
    // The meters fall by at most 4 pixels per update.
    return static_cast<int16_t>(now < was - 4 ? was - 4 : now);
  };
  InputMeterValues[device][0] = fall(InputMeterValues[device][0], left);
  InputMeterValues[device][1] = fall(InputMeterValues[device][1], right);
  PaintInputMeter(device);
}

void PressRecordButton() {
  ClearBrowserSelection();
  const RecordActivity activity = CurrentRecordActivity();
  const bool recording = activity == RecordFree || activity == RecordWaiting || activity == RecordSynced ||
                         activity == RecordDetecting;
  // With Song Sync, a playing song with recording armed also counts as a take, so the press stops
  // it whatever the activity says.
  if (recording || (SongSyncOption.load() && IsPlaying.load() && RecordingArmed.load())) {
    StopRecordingTake();
    return;
  }
  EndMonitoring();
  if (SongSyncOption.load() && IsPlaying.load()) StopPlay(0);
  // Without AutoCue the names advance before the start, so the take gets a new one. With it, the
  // background level is measured instead.
  if (!AutoCueOption) {
    for (int d = 0; d < RecordDeviceCount(); ++d) AdvanceTakeName(d);
  } else {
    DetectBackgroundLevel();
  }
  // Monitoring was ended above, so a failed start must bring it back and restore the plain title.
  if (!StartRecording()) {
    StartMonitoring();
    SetRecordingTitle(nullptr, false);
  }
  RepaintRecordingWindow();
}

// Returns the new track, or -1 when the side has no name, its file is missing, it is still marked
// fresh, or no track can be had. These checks all come before the undo step opens, so a refusal
// leaves none half done.
int AddTakeToSong(int device, int side) {
  const TakeSlot& slot = TakeSlots[device];
  if (!slot.name[side][0] || !FileExists(slot.name[side]) || slot.fresh[side]) return -1;
  UpdateLastUsedTrack();
  // Leaves one track free after the last used: with 5 the highest, the take goes to 7. When tracks
  // 0 and 1 are both unused and the highest is 0, it goes to track 0.
  int track = SongHead.HighestUsedTrack + 2;
  if (!IsTrackUsed(0) && !IsTrackUsed(1) && SongHead.HighestUsedTrack == 0) track = 0;
  if (track > MaxTrackCount - 1) return -1;
  if (!GrowTrackTable(track, false)) return -1;
  // A negative start row means none was noted, so the take goes to the current bar.
  const int row = slot.startRow[side] >= 0 ? slot.startRow[side] : CurrentBar;
  // A file placed from the recording window: action 152 plus placing mode 2.
  BeginUndoableChange(static_cast<int16_t>(track), 154);
  TrackRecord& rec = Track(track);
  rec.Kind = 0;
  rec.MultisampleSet = 0;
  rec.Steps = 33;
  // SetTrackSample is given only the track number, so the path must be in NewSamplePath before the
  // call.
  std::snprintf(NewSamplePath, sizeof NewSamplePath, "%s", slot.name[side]);
  SetTrackSample(static_cast<int16_t>(track));
  HoldTrackFromMixer(static_cast<int16_t>(track));
  PlaceSound(row, track);
  ReleaseTrackToMixer(static_cast<int16_t>(track));
  CommitUndoableChange(static_cast<int16_t>(track));
  UpdateLastUsedTrack();
  MarkSongModified();
  RepaintTrackOfTake(track);
  return track;
}
