// Recording of plug-in automation from the editor: parameter changes the active editor's plug-in
// reports and the controller messages it sends back become values of its automation tracks.
#include "plugins/host_automation.h"

#include "app/note_preview.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "midi/midi_monitor.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "base/file_io.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "plugins/vst_loader.h"
#include "samples/effect_curves.h"
#include "sequencer/note_window.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

// What every automation track of a plug-in track is: an effect track of code 98 that automates
// an item of a plug-in (link kind 2).
bool IsPluginItemTrack(int t) {
  const TrackRecord& r = Track(t);
  return r.Kind == 3 && r.SubKind == 98 && r.AutomationTarget == 2;
}

// The tracks after a plug-in track that may be its automation tracks, in order: used, switched
// on and not plug-in instruments; the walk ends at the first other track.
template <class Visit>
int WalkAutomationTracks(int16_t track, Visit visit) {
  if (!IsTrackUsed(track)) return -1;
  const int last = SongHead.HighestUsedTrack < SongHead.TrackCount ? SongHead.HighestUsedTrack : SongHead.TrackCount - 1;
  for (int t = track + 1; t <= last; ++t) {
    if (!IsTrackUsed(t) || !Track(t).Enabled || IsPluginInstrumentTrack(static_cast<int16_t>(t))) continue;
    if (!IsPluginItemTrack(t)) break;
    if (visit(t)) return t;
  }
  return -1;
}

// The live instance of a plug-in track that follows recorded automation, else null.
PluginInstance* RecordingInstance(int16_t track) {
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in || in->AutomationMode != 1) return nullptr;
  return in;
}

}  // namespace

int FindPluginAutomationTrack(int16_t track, int kind, int32_t target) {
  return WalkAutomationTracks(track, [&](int t) {
    const TrackRecord& r = Track(t);
    return r.PatternPositionMode != 5 && r.PluginItem == kind && r.TrackParameter == target;
  });
}

void NotePreviewDuringEdit(PluginInstance* instance) {
  if (instance && instance->EditorChanged && NotePreviewRunning()) ResetPreviewNoteSlots();
}

void GetAutomationRange(int* firstBar, int* barCount) {
  int first = CurrentBar;
  int count = 1;
  const bool selection = SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar;
  if (selection && (SongMixerRecording || LoopButtonState ||
                    (!IsPlaying.load() && (CurrentBar < SelectionFirstBar || CurrentBar > SelectionLastBar)))) {
    first = SelectionFirstBar;
    count = CountSelectedBars();
  }
  if (count < 1) count = 1;
  if (firstBar) *firstBar = first;
  if (barCount) *barCount = count;
}

int RecordAutomationValue(int16_t track, int32_t target, float value, int mode, int controller) {
  if (target < 0) return -1;
  PluginInstance* in = RecordingInstance(track);
  if (!in) return -1;
  const int kind = controller == -1 ? 0 : 1;
  int t = FindPluginAutomationTrack(track, kind, target);
  if (mode == 2) return t;
  if (t < 0) {
    if (kind != 0 || !in->Effect || target >= in->Effect->numParams) return -1;
    if (in->VstVersion >= 2 && DispatchPlugin(in, effCanBeAutomated, target, 0, nullptr, 0.0f) == 0) return -1;
    t = InsertAutomationTrack(track, 0, 0, target, 0);
    if (t < 0) return -1;
  }
  const int16_t t16 = static_cast<int16_t>(t);
  // A track that is on but silenced by the track selection is brought back when that helps.
  if (Track(t).Enabled && !IsTrackAudibleInPlayback(t16)) {
    TrackSelectFlags[t] ^= 1;
    if (IsTrackAudibleInPlayback(t16)) RefreshTrackGroup(track);
    else TrackSelectFlags[t] ^= 1;
  }
  int first = 0, count = 1;
  GetAutomationRange(&first, &count);
  int code;
  if (kind == 1) {
    code = (controller < 0 ? 0 : controller > 127 ? 127 : controller) + 1;
  } else if (value == -1.0f) {
    // An unset value ends the automation there, when it holds a value.
    if (GetEffectGridValue(t16, first, first, false) <= 0) return t;
    code = -1;
  } else {
    // Plug-ins report 0 to 1; anything else is held at the range.
    const float v = !(value > 0.0f) ? 0.0f : value > 1.0f ? 1.0f : value;
    code = static_cast<int>(v * 127.0f) + 1;
  }
  SetEffectGridValue(t16, code, first, true);
  UpdateNoteBarLevelCell(t16, first);
  RefreshMixerTrack(t16);
  // The value continues over the rest of the range.
  for (int b = first + 1; b < first + count && b < SongHead.BarCount; ++b) {
    if (GetGridCell(b, t) == 0) continue;
    SetEffectGridValue(t16, 0, b, true);
    UpdateNoteBarLevelCell(t16, b);
  }
  return t;
}

int ForwardAutomationToLinkedTrack(int16_t track, int32_t parameter, float value) {
  if (!RecordingInstance(track)) return 0;
  const int t = WalkAutomationTracks(track, [&](int candidate) {
    return AcceptsLiveAutomation(static_cast<int16_t>(candidate)) && Track(candidate).TrackParameter == parameter;
  });
  if (t < 0) return 0;
  const float v = !(value > 0.0f) ? 0.0f : value > 1.0f ? 1.0f : value;
  RecordLiveStepValue(static_cast<int16_t>(t), static_cast<int>(v * 127.0f + 0.5f));
  return 1;
}

void RecordEditorParameter(PluginInstance* in, int32_t parameter, float value) {
  if (!in || !in->EditorChanged || RecordedParams[0] == -2) return;
  const int16_t owner = in->OwnerTrack;
  if (ForwardAutomationToLinkedTrack(owner, parameter, value)) return;
  for (int i = 0; i < RecordedParamSlots; ++i)
    if (RecordedParams[i] == parameter) {
      RecordAutomationValue(owner, parameter, value, 1, -1);
      RecordedValues[i] = value;
      return;
    }
  int entry = -1;
  for (int i = 0; i < RecordedParamSlots && entry < 0; ++i)
    if (RecordedParams[i] < 0) entry = i;
  if (entry < 0) {
    // A fifth parameter in one gesture: nothing more is recorded until the gesture ends.
    RecordedParams[0] = -2;
    return;
  }
  const int t = RecordAutomationValue(owner, parameter, value, 2, -1);
  RecordedTracks[entry] = t;
  if (t >= 0) {
    for (int j = entry - 1; j >= 0; --j)
      if (RecordedTracks[j] >= 0) {
        CommitUndoableChange(static_cast<int16_t>(RecordedTracks[j]));
        break;
      }
    BeginUndoableChange(static_cast<int16_t>(t), 208);
  }
  RecordedParams[entry] = parameter;
  RecordedValues[entry] = value;
}

void RecordControllerEvents(PluginInstance* in, const VstEvents* events) {
  if (!in || !events || !IsTrackUsed(in->OwnerTrack) || in->AutomationMode != 1) return;
  const int16_t owner = in->OwnerTrack;
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = EventAt(*events, i);
    if (!e || e->type != kVstMidiType) continue;
    const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(e);
    const uint8_t status = static_cast<uint8_t>(m->midiData[0]);
    const int data1 = m->midiData[1] & 0x7F;
    const int data2 = m->midiData[2] & 0x7F;
    LogMidiMonitorMessage(status | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16));
    int controller;
    if ((status & 0xF0) == 0xB0) controller = data1;
    else if ((status & 0xF0) == 0xE0) controller = 128;
    else continue;
    const int target = ControllerToTargetIndex(controller);
    if (target < 0) continue;
    const int t = RecordAutomationValue(owner, target, 0.0f, 0, data2);
    if (t < 0) continue;
    in->ControllerValues[status & 0x0F][target] = static_cast<int16_t>(data2);
    BeginUndoableChange(static_cast<int16_t>(t), 208);
  }
}
