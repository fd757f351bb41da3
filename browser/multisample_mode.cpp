/*
 * Turns the browser's selections and double-clicks into samples of the MultiSample Editor's keys,
 * and takes the program out of that mode. The selected key decides what a selection does: without
 * a valid one the sound is auditioned, otherwise it is assigned to the key. Both file handlers
 * ignore anything but WAV and MP3.
 */
#include "browser/multisample_mode.h"

#include <cstdio>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "browser/file_browser.h"
#include "browser/file_browser_hook.h"
#include "browser/file_dialog.h"
#include "engine/preview_voices.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "samples/sample_sets.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/multisample_editor.h"
#include "songview/button_commands.h"

namespace {

constexpr uint32_t kMultiSampleStage = 6012;
constexpr uint32_t kLeftEditorStage = 3124;

bool IsKeySound(const char* path) { return path && (HasExtension(path, "wav") || HasExtension(path, "mp3")); }

}  // namespace

int BrowserMultiSampleSelection(const char* path, uint32_t now, uint32_t doubleClickTime) {
  SetBreadcrumb(BreadcrumbUiThread, kMultiSampleStage);
  if (!IsKeySound(path)) return 0;
  const int key = MultiSampleSelectedKey;
  if (key < 0 || key >= KeyMapKeyCount) {
    // Read before the path is overwritten below, as the delay depends on the previous file.
    const bool afterWav = HasExtension(LastPreviewedPath, "wav") != 0;
    LockPreviewThreads(0);
    LoadPreviewSound(path, -2, 0);
    UnlockPreviewThreads(0);
    // With a double-click time of 500 ms the preview is due at now + 20 after a WAV file,
    // otherwise at now + 270.
    if (!IsPlaying.load()) DelayedPreviewTime = now + 20 + (afterWav ? 0 : doubleClickTime / 2);
    std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", path);
    return 0;
  }
  if (SamePathIgnoringCase(path, MultiSampleEditorKeys[key].SampleFile)) return 0;
  SetMultiSampleKey(path, key, 0);
  SelectKeySample(key);
  if (BrowserAutoPreview) PreviewMultiSampleKey();
  return 1;
}

void BrowserMultiSampleFileOk(const char* path) {
  if (IsKeySound(path)) SetMultiSampleKey(path, -1, 0);
}

int LeaveMultiSampleEditor(int askSave) {
  if (!MultiSampleEditorIsOpen()) return 1;
  StopPreview();
  // Cancelling has to come before any of the mode's state is given up.
  if (askSave && !ConfirmSaveMultiSampleSet(1)) return 0;
  MultiSampleModified = 0;
  MultiSampleSelectedKey = -1;
  SetMultiSampleEditorOpen(false);
  CloseBrowserPanes();
  CloseWaveEditor();
  ClearMultiSampleTrackMark();
  UpdateInputTarget(0);
  if (KeyboardShown) SetBreadcrumb(BreadcrumbUiThread, kLeftEditorStage);
  OpenKeyboardWindow(KeyboardShown);
  return 1;
}
