// The autocue's timing and choices: when the main timer's tick posts the next step, which file
// the step takes, and what stopping the autocue commits. The toolbox window is autocue_win.cpp.
#include "browser/autocue.h"

#include "browser/browser_selection.h"
#include "browser/file_browser.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/main_timer.h"
#include "app/main_window.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "midi/midi_file_preview.h"
#include "plugins/plugin_host.h"
#include "song/song_model.h"
#include "song/undo_history.h"

WindowHandle PreviewToolboxWindow = nullptr;
int16_t AutoCueOn = 0;
int16_t ToolboxPressed = -1;
int16_t PreviewLength = 0;
int16_t PreviewNotePitch = 3;
int16_t AutoCueChangeFolders = 0;
uint32_t AutoCueLastStep = 0;
uint32_t AutoCueSelectTime = 0;
int16_t AutoCueStepped = 0;
int16_t AutoCueButtonLit = 0;

uint32_t AutoCueWaitMs(int previewLength, bool playing, bool soundLoaded, bool generalUse, uint32_t barMs,
                       int buffersPerBar, bool restartPending) {
  static const uint32_t kBars[] = {1, 2, 4, 8};
  uint32_t wait;
  if (previewLength >= 1 && previewLength <= 4)
    wait = kBars[previewLength - 1] * barMs;
  else if (playing)
    wait = 2 * barMs;
  else
    wait = soundLoaded ? 1000 : barMs;
  if (playing) {
    const uint32_t early = generalUse && soundLoaded
                               ? (restartPending ? barMs : barMs / static_cast<uint32_t>(buffersPerBar > 4 ? buffersPerBar : 4))
                               : barMs / 4;
    wait = wait > early ? wait - early : 0;
  }
  return wait;
}

bool AutoCueTakesFile(const char* path, bool generalUse, bool playing) {
  if (!path || !path[0]) return false;
  if (!generalUse) return true;
  if (HasExtension(path, "mid")) return !playing;
  return HasExtension(path, "wav") || HasExtension(path, "mp3") || HasExtension(path, "mdf") ||
         HasExtension(path, "qxx") || HasExtension(path, "qxs") || HasExtension(path, "set") ||
         HasExtension(path, "kit");
}

int PreviewToolboxNote(int index) { return index >= 0 && index < 7 ? 72 - 12 * index : 36; }

bool PreviewToolboxOpen() { return PreviewToolboxWindow != nullptr; }
// 0 "Auto" (no length of its own), 1 to 4: 1, 2, 4 or 8 bars.
int PreviewToolboxLength() { return PreviewToolboxWindow ? PreviewLength : 0; }
// The octave row of the toolbox's note (36 is row 3).
int PreviewToolboxOctave() { return PreviewNotePitch >= 0 && PreviewNotePitch < 7 ? PreviewNotePitch : 3; }
bool PreviewToolboxPlaying() { return PreviewToolboxWindow && AutoCueOn; }
bool AutoCueHoldsTrack() { return PreviewToolboxWindow && AutoCueOn && BrowserTargetTrack() >= 0; }

void StopAutoCue() {
  if (!PreviewToolboxWindow || !AutoCueOn) return;
  CancelAutoCueAudition();
  AutoCueOn = 0;
  const int16_t owner = BrowserTargetTrack();
  // The sounds tried on the track become one undo step back to the sound it had before.
  if (AutoCueStepped && owner >= 0) CommitUndoableChange(owner);
  AutoCueStepped = 0;
  RedrawAutoCueCheck();
}

void AutoCueTick() {
  if (!PreviewToolboxWindow || !AutoCueOn) return;
  const uint32_t now = TimerNow();
  const uint32_t rate = GetPlaybackRate();
  const uint32_t bar = rate ? static_cast<uint32_t>(1000.0 * static_cast<double>(SamplesPerBar(-1)) / rate + 0.01) : 2000;
  char selected[256];
  const bool hasFile = GetBrowserSelection(selected, sizeof selected) && PathHasThreeLetterExtension(selected);
  if (!hasFile || static_cast<int32_t>(now - AutoCueLastStep) <= 0) {
    AutoCueLastStep = now;
    return;
  }
  const bool playing = IsPlaying.load() != 0;
  const bool soundLoaded = PreviewState.load() == 1;
  const bool generalUse = BrowserTargetTrack() < 0;
  int length = PreviewLength;
  if (playing && length == 0 && SelectionFirstBar >= 0 && SelectionLastBar != SelectionFirstBar) {
    // Each file changes on the fourth beat of the last selected bar.
    if (GetCurrentBar() != SelectionLastBar || GetCurrentBeat() != 4) return;
    length = 1;
  }
  const int16_t start = PreviewStartState.load();
  uint32_t wait = AutoCueWaitMs(length, playing, soundLoaded, generalUse, bar, MixBuffersPerBar.load(),
                                start == PreviewStartRestart);
  // A sound that has ended moves the autocue on at once; one still waiting for its bar is not
  // moved on before it has sounded.
  if (soundLoaded && start == PreviewStartEnded) {
    wait = 0;
    PreviewStartState.store(PreviewStartEndTaken);
  }
  if (now - AutoCueLastStep <= wait) return;
  if ((soundLoaded || IsPresetAuditionRunning()) && start == PreviewStartWaiting) return;
  // A MIDI file preview is heard to its end.
  if (PreviewLength == 0 && MidiFilePreviewRunning()) return;
  CancelAutoCueAudition();
  PostToMainWindow(AutoCueStepMessage);
  AutoCueStepped = 1;
  AutoCueLastStep = now;
}
