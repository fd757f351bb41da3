/*
 * Runs the regular upkeep of the user-interface thread, tells whether that upkeep has stalled, and
 * composes the main window's title. TimerTick refuses to nest through TimerBusy, runs TickSteps
 * under an exception guard, and ends in EndTick, which stamps LastTimerTick. IsTimerStalled
 * compares that stamp with the clock. For the title, UpdateMainTitle gathers the song and
 * transport state into MainTitleFacts, BuildMainTitle turns it into text, and the caption is
 * written only when the text differs from LastMainTitle.
 */
#include "app/main_timer.h"

#include <cstdio>
#include <cstring>

#include "browser/autocue.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "song/song_file.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_preview.h"
#include "midi/midi_input.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_host.h"
#include "samples/beat_tapper.h"
#include "samples/wave_editor.h"
#include "sequencer/note_window.h"
#include "songview/song_view.h"
#include "ui/drawing.h"

// Transport and cursor state.
std::atomic<int16_t> IsPlaying{0};
int RenderMode = 0;
int RestartingPlayback = 0;
int16_t CurrentBar = 0;
int16_t CurrentBeat = 1;
int PositionSeconds = 0;
int FollowPlay = 1;
uint32_t LastScrollTime = 0;

std::atomic<int16_t> TimerBusy{0};
std::atomic<uint32_t> LastTimerTick{0};
uint32_t MidiInputRetryTime = 0;
char LastMainTitle[300] = "";

namespace {

TimerClockFn g_clock = nullptr;

// The signed difference keeps the test right when the 32-bit clock wraps: now 5 and due 0xFFFFFFFB
// differ by 10, so the time counts as reached. It holds while the two lie less than 2^31 ms apart.
bool TimeReached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

void TickSteps() {
  if (MidiInputRetryTime && TimeReached(TimerNow(), MidiInputRetryTime)) {
    // Cleared before the open, so that a new retry time set during it is not wiped.
    MidiInputRetryTime = 0;
    OpenMidiInput();
  }
  InputTargetTick();

  SetBreadcrumb(BreadcrumbUiThread, 5001);
  SongWindowTick();

  SetBreadcrumb(BreadcrumbUiThread, 5002);
  RunDeferredDeviceChange();
  SetUiPriorityForPlayback(1);
  if (EngineHoldCount.load() == 0) IdleOpenPlugins();

  SetBreadcrumb(BreadcrumbUiThread, 5003);
  CheckDelayedPreview();
  CheckPreviewTimeout();
  AutoCueTick();
  PluginAutomation(1);
  BeatTapperTick();
  AdvanceSelectionWhilePlaying();

  SetBreadcrumb(BreadcrumbUiThread, 5004);
  RecordStepIfRunning();

  SetBreadcrumb(BreadcrumbUiThread, 5005);
  if (IsPlaying || EditorsPlayOnTheirOwn() || IsPreviewOutputRunning()) {
    ReadOutputPosition(1);
    // The meters are redrawn only when the position display reports a change; the two columns of
    // MasterMeters are split into the separate arrays the drawing call takes.
    if (UpdatePlayPositionDisplay(0)) {
      int16_t left[DeviceSlotCount], right[DeviceSlotCount];
      for (int d = 0; d < DeviceSlotCount; ++d) {
        left[d] = MasterMeters.values[d][0];
        right[d] = MasterMeters.values[d][1];
      }
      DrawMetersAndPosition(left, right, 1, 0, 0);
    }
  }

  SetBreadcrumb(BreadcrumbUiThread, 5006);
  if (MidiFilePreviewRunning()) PreviewMidiTick();

  SetBreadcrumb(BreadcrumbUiThread, 5007);
  PollMixerInput();
  CommitPendingTrackChanges();
  if (IsPlaying) {
    if (RecordingArmed) RecordStepIfRunning();
    NoteSongEndWhilePlaying();
    FollowPlayTick();
  } else if (!IsAppMessageOpen()) {
    // With playback stopped, these two wait until no application message is open.
    RecordingUpkeep(0);
    WaveEditorPlayCursorTick();
  }
}

void EndTick() {
  TimerBusy = 0;
  SetBreadcrumb(BreadcrumbUiThread, 0);
  SetUiPriorityForPlayback(0);
  uint32_t now = TimerNow();
  // Zero is kept for "no tick yet", so a clock that reads exactly 0 is stored as 1.
  LastTimerTick.store(now ? now : 1);
}

}  // namespace

void SetTimerClock(TimerClockFn clock) { g_clock = clock; }

uint32_t TimerNow() { return g_clock ? g_clock() : PlatformTimerNow(); }

void TimerTick() {
  // A tick that arrives while another is still running, for instance from a nested message loop,
  // does nothing.
  if (TimerBusy) return;
  SetBreadcrumb(BreadcrumbUiThread, 5000);
  TimerBusy = 1;
  if (RunGuarded("during timer handler", 'J', [](void*) { TickSteps(); }, nullptr, 0)) {
    // After an exception the flag must still fall, or later ticks would return at the first test.
    TimerBusy = 0;
    return;
  }
  EndTick();
}

int IsTimerStalled() {
  uint32_t last = LastTimerTick.load();
  if (last == 0) return 0;
  // Long work on the user-interface thread is no stall. The stamp is dropped to 0, which reads as
  // "not stalled" until the next tick ends and sets it anew.
  if (TimerBusy || TrackRowDrawing || MainWindowPainting || UiPriorityLowered.load()) {
    LastTimerTick.store(0);
    return 0;
  }
  // The unsigned difference survives a clock wrap; 200 ms is four timer periods.
  return TimerNow() - last > 200 ? 1 : 0;
}

void SetFollowState(int flag) {
  FollowPlay = flag;
  LastScrollTime = TimerNow();
}

void BuildMainTitle(const MainTitleFacts& f, char* out, size_t size) {
  if (!out || size == 0) return;
  char name[260];
  GetFileNamePart(name, f.songPath ? f.songPath : "", 0, sizeof name);
  const char* path = f.songPath ? f.songPath : "";
  size_t n = std::strlen(path);
  // The length test comes first because the last four characters are indexed from the end. Setting
  // bit 0x20 makes the letters lower case, so ".TKL" and ".tkl" both match.
  bool mixFile = !f.untitled && n >= 4 && (path[n - 4] == '.') &&
                 (path[n - 3] | 0x20) == 't' && (path[n - 2] | 0x20) == 'k' && (path[n - 1] | 0x20) == 'l';
  // Only one mark is shown: an audition hides the mix mark, which in turn hides the half-speed
  // mark.
  const char* mark = f.auditioning ? " [preview]"
                     : mixFile     ? " [mix]"
                     : f.halfSpeed ? " [1/2 Speed Playback]"
                                   : "";
  int used = std::snprintf(out, size, "%s%s%s", (f.modified && !f.untitled) ? "* " : "", name, mark);
  // Stops on a full buffer, since size - used would wrap, and gives an auditioned song no
  // position.
  if (used < 0 || static_cast<size_t>(used) >= size || f.auditioning) return;
  if (f.positionMode == 2 || f.positionMode == 3) {
    // The minutes start over each hour: 3725 seconds leave 125 and read 02:05.
    int seconds = f.positionSeconds % 3600;
    if (seconds < 0) seconds = 0;
    used += std::snprintf(out + used, size - used, " - %02d:%02d", seconds / 60, seconds % 60);
  }
  if (used < 0 || static_cast<size_t>(used) >= size) return;
  if (f.positionMode == 1 || f.positionMode == 3)
    std::snprintf(out + used, size - used, " - %d:%d", f.bar + 1, f.beat);
}

void UpdateMainTitle(int songIndex) {
  if (StartupSongLoad || AuditionState) return;
  if (songIndex == -1) songIndex = CurrentSongIndex;
  if (!OpenSongTable || songIndex < 0 || songIndex >= OpenSongCount) return;
  const OpenSong& song = OpenSongTable[songIndex];
  char path[sizeof song.songPath + 1];
  // The stored path may fill its whole field without a terminator, hence the extra byte in the
  // copy.
  std::memcpy(path, song.songPath, sizeof song.songPath);
  path[sizeof song.songPath] = '\0';
  MainTitleFacts facts{path,           song.modified != 0, IsUntitledSong(path),
                       SongFileAudition != 0, HalfSpeedPlayback != 0, TitlePositionMode,
                       PositionSeconds, CurrentBar, CurrentBeat};
  char title[sizeof LastMainTitle];
  BuildMainTitle(facts, title, sizeof title);
  // Drawn before the comparison below, so the time display is refreshed even when the title stays
  // the same.
  DrawTimeDisplay(nullptr, 0);
  if (std::strcmp(title, LastMainTitle) == 0) return;
  std::snprintf(LastMainTitle, sizeof LastMainTitle, "%s", title);
  if (MainWindow) WriteWindowCaption(MainWindow, title);
}

void SetCaptionIfChanged(WindowHandle window, const char* text) {
  char current[257];
  ReadWindowCaption(window, current, sizeof current);
  if (std::strcmp(current, text) != 0) WriteWindowCaption(window, text);
}

void SetPaddedCaption(WindowHandle window, const char* text) {
  char padded[300];
  std::snprintf(padded, sizeof padded, " %s", text);
  SetCaptionIfChanged(window, padded);
}
