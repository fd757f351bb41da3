// Which items of the preview panel a browser selection makes available, case by case.
#include "browser/preview_panel.h"

#include "base/file_io.h"
#include "base/preferences.h"
#include "browser/file_browser.h"
#include "sequencer/multisample_editor.h"
#include "song/song_model.h"

namespace {

// The one choices flag fills items 0 to 2, so those three always switch together.
PreviewPanelState PanelOf(uint8_t choices, uint8_t single, uint8_t volume, uint8_t velocity, int16_t kind) {
  PreviewPanelState s;
  s.available[0] = s.available[1] = s.available[2] = choices;
  s.available[3] = single;
  s.available[4] = volume;
  s.available[5] = velocity;
  s.kind = kind;
  return s;
}

bool IsAudio(const char* path) { return HasExtension(path, "wav") || HasExtension(path, "mp3"); }

// The first matching case wins, so an open editor or a browser that owns a track decides before
// the extension is looked at.
PreviewPanelState PanelByCase(const PreviewPanelFacts& f) {
  const char* path = f.path ? f.path : "";
  const uint8_t ready = f.soundPreviewReady ? 1 : 0;
  // In the editor only item 3 can come on, and only for a wav or mp3 while no key is selected.
  if (f.multiSampleEditor) return !f.keySelected && IsAudio(path) ? PanelOf(0, ready, 0, 0, 0) : PanelOf(0, 0, 0, 0, 0);
  if (f.browserOwnsTrack) return f.trackHasSound ? PanelOf(0, 0, 0, 0, 0) : PanelOf(1, 0, 1, 1, 0);
  if (!path[0]) return PanelOf(1, 0, 1, 0, 0);
  if (IsAudio(path)) return PanelOf(1, ready, 1, 1, 0);
  if (HasExtension(path, "set")) return PanelOf(0, 0, 1, 1, 0);
  if (HasExtension(path, "kit")) return PanelOf(0, 0, 1, 1, 1);
  if (HasExtension(path, "mdf")) return PanelOf(1, 0, 1, 1, 1);
  if (HasExtension(path, "qxs") || HasExtension(path, "qxx")) return PanelOf(1, 0, 1, 1, 2);
  if (HasExtension(path, "mid")) return PanelOf(0, 0, 1, 0, 3);
  return PanelOf(1, 0, 1, 0, 0);
}

}  // namespace

PreviewPanelState PreviewPanelForSelection(const PreviewPanelFacts& facts) {
  // A wav that reaches the extension checks with its preview ready has all six items on and kind
  // 0; without keyboardVelocity item 5 is then cleared. Kinds 1 to 3 pass through unchanged.
  PreviewPanelState s = PanelByCase(facts);
  // Plain sounds play at the keyboard's velocity only with that option; otherwise at 64.
  if (s.kind == 0 && !facts.keyboardVelocity) {
    s.resetPlainVelocity = true;
    s.available[5] = 0;
  }
  return s;
}

PreviewPanelFacts BrowserPreviewPanelFacts(const char* path) {
  PreviewPanelFacts facts;
  const int16_t track = BrowserTargetTrack();
  facts.multiSampleEditor = MultiSampleEditorIsOpen();
  facts.keySelected = MultiSampleSelectedKey >= 0;
  // The next line relies on this test: Track(track) is read only once the table exists and the
  // index is within TrackCount.
  facts.browserOwnsTrack = TrackTable && track >= 0 && track < SongHead.TrackCount;
  facts.trackHasSound = facts.browserOwnsTrack && Track(track).FileName[0] != 0;
  facts.soundPreviewReady = true;
  facts.keyboardVelocity = KeyboardVelocity != 0;
  // Null becomes the empty path; otherwise the caller's string must outlive the facts.
  facts.path = path ? path : "";
  return facts;
}
