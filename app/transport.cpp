// The transport commands: start and stop of song playback under the worker-thread holds, the
// stop-and-reset before loads and device changes, the song cursor, follow-play scrolling and the
// main timer's display of the heard position.
#include "app/transport.h"

#include "browser/playlist.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "app/main_timer.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/service_hooks.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "engine/audio_recording.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "mixer/song_mixer.h"
#include "plugins/plugin_host.h"
#include "samples/effect_chain.h"
#include "samples/sample_stream.h"
#include "sequencer/note_window.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "samples/mp3_emulator.h"
#include "ui/drawing.h"
#include "ui/meters.h"
#include "ui/tooltip.h"

int16_t PlayRequestPending = 0;
// 1 while the "Cue on Song Start" message waits (the MIDI input handler reads it).
std::atomic<int16_t> CueWaiting{0};
// Set by the space-bar handler around its start of playback.
int16_t KeyboardStart = 0;

namespace {

// The services' hooks into the shell, in place before main in every program with the transport.
[[maybe_unused]] const bool kServiceHooksInstalled = (InstallServiceHooks(), true);

MouseButtonProbe g_mouseProbe = nullptr;


void ClearMeters() {
  const int16_t zeros[DeviceSlotCount] = {};
  DrawLevelMeters(nullptr, zeros, zeros, 1, 0, 0);
}

// The end of MIDI at a stop: queued note-offs go out at once, MIDI Stop on clock ports, All Notes
// Off on the channels that ask for it, and the ports close, so that nothing queued sounds later,
// clock and time code end, and the next start opens the ports of the instruments then in use.
void EndSongMidi() {
  StopMidiOutputs();
  CloseMidiOutputs(0);
}

void StartPlayBody(int showProgress) {
  // Outputs left open (by a preview or an earlier run) are ended first: opening them again is
  // what opens the ports of newly used instruments and starts each queue empty without a hung note.
  if (AreMidiOutputsOpen()) EndSongMidi();
  // With the MP3 emulator open the outputs run at 16 bits, one mix buffer a bar.
  StartMp3Emulation(1);
  OutputBits = PlaybackBits > 0 ? PlaybackBits : 16;
  FloatPlayback = PlaybackBits == 32 ? FPPlayback : 0;
  const int started = StartPlaybackEngine(showProgress);
  IsPlaying = static_cast<int16_t>(started ? 1 : 0);
  if (started) EnableSongThreads();
}

}  // namespace

void SetMouseButtonProbe(MouseButtonProbe probe) { g_mouseProbe = probe; }

bool PrimaryMouseButtonHeld() { return g_mouseProbe ? g_mouseProbe() : PrimaryMouseButtonDown(); }

// ---- Start and stop ---------------------------------------------------------------------------------

void StartPlay(int showProgress) {
  if (IsPlaying || EditorsPlayOnTheirOwn()) {
    PlayRequestPending = 0;
    return;
  }
  LockPreviewThreads(0);
  if (!RestartingPlayback && !RenderMode) StopAllPreviews();
  HoldEngine();
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  SetBreadcrumb(BreadcrumbUiThread, 0);
  struct Args {
    int showProgress;
  } args{showProgress};
  const int mixerDepth = WorkerThreads[MixerThread].lockDepth.load();
  const int fileDepth = WorkerThreads[FileThread].lockDepth.load();
  const bool failed = RunGuarded(
      "during Start Play", 'B', [](void* p) { StartPlayBody(static_cast<Args*>(p)->showProgress); }, &args, 0);
  if (failed) {
    IsPlaying = 0;
    AbandonFailedStart(mixerDepth, fileDepth);
  }

  RedrawPlayButton();
  PlayRequestPending = 0;
  SetFollowState(1);
  if (!RenderMode) {
    UpdateMainMenu();
    ApplyPluginAutomationNow(-1, 1);
    if (!RestartingPlayback) UpdateInputTarget(1);
  }
  ReleaseEngine();
  if (IsPlaying && RecordingArmed) StartInputDevices();
  if (!showProgress) UpdateMainTitle(-1);
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
  UnlockPreviewThreads(0);

  if (CueSongSetting && KeyboardStart && !RenderMode && PlaylistPlayAll != 1 && IsPlaying) {
    CueWaiting = 1;
    ClearMeters();
    const int answer = ShowAppMessage(MainWindow, "Press OK or start a midi input device to begin playback.",
                                      "Cue on Song Start", MessageOkCancel | MessageIconInformation);
    CueWaiting = 0;
    if (answer == AnswerCancel) {
      StopPlay(0);
      return;
    }
  }
  if (IsPlaying) {
    ResumeOutputDevices();
    ResyncMidiPortClocks();
  }
}

void StopPlay(int displayMode) {
  EndTrackAudition();
  if (EditorsPlayOnTheirOwn()) {
    StopNoteRecordingMode();
    return;
  }
  if (!IsPlaying) return;
  if (PlaylistPlayAll == 1) {
    PlaylistPlayAll = 0;
    RepaintPlaylistWindow();
  }
  LockFileThreadForTrack(-1);
  LockMixerForStop();
  LockPreviewThreads(0);
  if (!RestartingPlayback && !RenderMode) StopAllPreviews();
  HoldEngine();

  IsPlaying = 0;
  EndSongMixerRecording();
  RedrawPlayButton();
  StopMp3Emulation(1);
  ClearTrackLoadTimes();
  if (RecordingArmed) {
    StopRecordInputs();
    StopPlaybackEngine(0);
    FinishSyncedRecording();
  } else {
    StopPlaybackEngine(displayMode ? 2 : 0);
  }
  EndSongMidi();
  SilenceAllInstruments();
  if (!RenderMode) {
    DisableSongThreads();
    SetCurrentBeat(1);
    ClearMeters();
    ApplyPluginAutomationNow(-1, 1);
  }
  if (!RenderMode && !RestartingPlayback) {
    UpdateMainTitle(-1);
    UpdateInputTarget(1);
  }
  UpdatePlayPositionDisplay(1);
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
  ReleaseEngine();
  UnlockPreviewThreads(0);
}

void StopAndResetPlayback(int full) {
  StopPlay(1);
  ClosePreviewOutputIfIdle();
  HoldEngine();
  CloseAllSampleStreams();
  if (full) {
    RebuildTrackEffects(-1, 0);
    UpdateLastUsedTrack();
    ClearTrackLoadTimes();
    CloseRecordingWindow();
    HalfSpeedPlayback = 0;
    DrawOptionBar(nullptr, 2);
  }
  ReleaseEngine();
}

// ---- The song cursor -----------------------------------------------------------------------------------

void SetCurrentBar(int bar) {
  CurrentBar = static_cast<int16_t>(bar);
  CurrentBeat = 1;
  UpdatePositionTime();
}

void SetCurrentBeat(int beat) {
  CurrentBeat = static_cast<int16_t>(beat);
  UpdatePositionTime();
}

int GetCurrentBar() { return CurrentBar; }
int GetCurrentBeat() { return CurrentBeat; }

int PositionSecondsAt(int bar, int beat, int tempo) {
  if (tempo <= 0) return 0;
  return ((bar * 4 + beat) * 6000 - 6000) / tempo;
}

void UpdatePositionTime() {
  PositionSeconds = PositionSecondsAt(CurrentBar, CurrentBeat, SongSettings.SongTempo);
}

// ---- Follow-play -----------------------------------------------------------------------------------------

void FollowPlayTick() {
  if (!FollowPlay && AuditionState == 0 && !PrimaryMouseButtonHeld() &&
      static_cast<int32_t>(TimerNow() - LastScrollTime) > 20000)
    FollowPlay = 1;
  if (!FollowPlay || AuditionState != 0) return;
  const int visible = SongPanels.visibleBars > 0 ? SongPanels.visibleBars : 1;
  const int first = FirstVisibleBar;
  if (CurrentBar >= first && CurrentBar < first + visible) return;
  CloseToolTip();
  if (CurrentBar >= first + visible)
    FirstVisibleBar = static_cast<int16_t>(first + (visible > 1 ? visible - 1 : 1));
  else
    FirstVisibleBar = CurrentBar;
  ScrollToBar(FirstVisibleBar);
  RedrawGrid(0, nullptr);
  ShowBarInSequencerWindows(SelectionFirstBar, 0);
}

// ---- The display of the heard position -----------------------------------------------------------------

void DrawMetersAndPosition(const int16_t* left, const int16_t* right, int main, int, int) {
  DrawLevelMeters(nullptr, left, right, 0, 0, 0);
  if (main) UpdateMainTitle(-1);
}
