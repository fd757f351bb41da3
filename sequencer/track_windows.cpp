// Closing the windows of a track, or of a run of tracks, before the track changes under them:
// the pattern editors, the plug-in editors, the note window, the mixer's pages of the track and
// the wave editor. One of them may have had the keys, so the input target is chosen again after.
#include "sequencer/track_windows.h"

#include "midi/midi_input.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "samples/wave_editor.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"

namespace {

// The tracks first..last (inclusive) whose windows close, but for one kept (-1: none kept).
struct TrackRun {
  int first, last, kept = -1;
  bool Holds(int t) const { return t >= first && t <= last && t != kept; }
  bool Everything() const { return first <= 0 && last >= AllTrackWindows && kept < 0; }
};

void ClosePluginEditorsIn(TrackRun run) {
  if (run.Everything()) {
    ClosePluginEditors(0x8000);
    return;
  }
  if (!PluginTable) return;
  // Closing an editor leaves the table as it is: one pass finds every open one.
  for (int p = 0; p < PluginCount; ++p) {
    const PluginInfo& info = PluginTable[p];
    for (int s = 0; info.Instances && s < PluginInstanceSlots; ++s) {
      const PluginInstance& in = info.Instances[s];
      if (in.EditorOpen && in.OwnerTrack >= 0 && run.Holds(in.OwnerTrack)) ClosePluginEditors(in.OwnerTrack);
    }
  }
}

void CloseWindowsOf(TrackRun run) {
  if (run.Everything()) {
    ClosePatternEditors(-1);
  } else {
    for (int slot = 0; slot < PatternEditorSlots; ++slot) {
      const int16_t t = PatternEditorTable.track[slot];
      if (PatternEditorTable.window[slot] && run.Holds(t)) ClosePatternEditors(t);
    }
  }
  ClosePluginEditorsIn(run);
  if (NoteWindowTrack >= 0 && run.Holds(NoteWindowTrack)) CloseNoteWindow();
  for (int slot = 0; slot < MixerSlotCount; ++slot) {
    const int16_t t = MixerWindowTrack(slot);
    if (t >= 0 && run.Holds(t)) CloseMixerWindow(slot);
  }
  if (run.Everything()) CloseWaveEditorOfTrack(-1);
  else if (WaveEditorTrack >= 0 && run.Holds(WaveEditorTrack)) CloseWaveEditorOfTrack(WaveEditorTrack);
  UpdateInputTarget(0);
}

}  // namespace

void CloseTrackWindows(int track) {
  if (track < 0 || track >= AllTrackWindows) CloseWindowsOf({0, AllTrackWindows});
  else CloseWindowsOf({track, track});
}

void CloseTrackWindowsFrom(int first) { CloseWindowsOf({first < 0 ? 0 : first, AllTrackWindows}); }

void CloseOtherTrackWindows(int track) { CloseWindowsOf({0, AllTrackWindows, track < 0 ? -1 : track}); }
