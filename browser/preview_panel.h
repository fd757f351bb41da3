// The preview panel under the track rows while the browser is docked: which of its items a
// selection makes available (items 0-2 and 3 the preview choices, item 4 the volume slider,
// item 5 the velocity slider) and which kind of preview velocity applies.
#pragma once

#include <cstdint>

struct PreviewPanelFacts {
  bool multiSampleEditor = false;  // the MultiSample Editor is shown
  bool keySelected = false;        // ... with one of its keys selected
  bool browserOwnsTrack = false;   // the browser chooses a track's sound
  bool trackHasSound = false;      // ... and that track has one already
  bool soundPreviewReady = false;  // both readiness flags of the sample preview are set
  bool keyboardVelocity = false;   // the keyboard-velocity option
  const char* path = "";           // the selected file, "" none
};

struct PreviewPanelState {
  uint8_t available[6] = {};
  // 0 other, 1 MIDI sound or drum kit, 2 plug-in preset, 3 MIDI file.
  int16_t kind = 0;
  // Set when the kind-0 velocity goes back to 64 (no keyboard velocity).
  bool resetPlainVelocity = false;
};

PreviewPanelState PreviewPanelForSelection(const PreviewPanelFacts& facts);

// The facts of the running browser for a selected path (the path is kept by pointer).
PreviewPanelFacts BrowserPreviewPanelFacts(const char* path);
