// MIDI input: the one input device, the routing of what it plays (notes to the one input target,
// controllers and pitch bend to the mixers' MIDI control and learn, Start and Stop to the
// transport), controller thinning, the learning of the keyboard's centre note, and the live
// play-through that makes a MIDI sound heard while it is played. Everything here runs on the
// user-interface thread: the device's messages arrive on the main window.
#include "midi/midi_input.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/main_timer.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/settings_file.h"
#include "engine/device_config.h"
#include "engine/worker_threads.h"
#include "midi/midi_device.h"
#include "midi/midi_fields.h"
#include "midi/midi_input_device.h"
#include "midi/midi_browser.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "midi/xg_effects.h"
#include "engine/preview_voices.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "samples/beat_tapper.h"
#include "samples/progress_dialog.h"
#include "samples/sample_convert.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_audition.h"
#include "sequencer/multisample_editor.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/notes_toolbox.h"
#include "song/grid_edit.h"
#include "song/song_model.h"

MidiInputStateRecord MidiInputState;
InputTargetRecord InputTarget = {-1, -1, nullptr, "", -1, -1, 0, 0, 0};
int16_t MidiPlayThroughActive = 0;
int16_t MidiNoEcho = 0;
uint32_t HeldPlayThroughNotes[128];
MidiInputKey MidiInputKeys[MidiInputKeyCount];
MidiThinningTables MidiThinning;
int16_t MidiLearnMode = 0;
int16_t MidiLearnDone = 0;
int16_t InputFollowsSelection = 0;

namespace {

TrackRecord g_playThrough;
NoteRecordingSink g_recordingSink = nullptr;
std::atomic<int> g_updating{0};
int g_targetLocked = 0;
// An update that could not have mutex 0, for the next tick of the main timer.
int g_retryPending = 0;
int g_retryForce = 0;
// The target's track went: the target is chosen again (its audition restarted) before the next
// note, or at the next tick.
int g_trackGone = 0;

bool InputTrackValid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

// The song's key offset: 12 - the base note when that is 1 to 11.
int SongKeyOffset() { return SongSettings.BaseNoteCode; }

const MidiInstrument* PlayThroughInstrument() {
  const int i = g_playThrough.MidiInstrument;
  return i >= 0 && i < MidiInstrumentSlots ? &MidiInstruments[i] : nullptr;
}

void SendPlayThrough(uint32_t message) {
  const int port = g_playThrough.MidiPort;
  if (port >= 0 && port < MidiOutPortCount) SendMidiShortNow(port, message);
}

}  // namespace

TrackRecord* PlayThroughTarget() { return MidiPlayThroughActive ? &g_playThrough : nullptr; }

void SetNoteRecordingSink(NoteRecordingSink sink) { g_recordingSink = sink; }

// ---- The device ----------------------------------------------------------------------------------

bool MidiInputChosen() { return MidiInputDevice >= 0 && MidiInputDevice != NoDeviceIndex; }

void OpenMidiInput() {
  if (!MidiKeyboardOn || !MidiInputChosen() || MidiInputState.open) return;
  char error[260] = {};
  uintptr_t handle = 0;
  const int result = MidiInDevices().open(MidiInputDevice, MainWindow, &handle, error, sizeof error);
  if (result == 0) {
    MidiInputState.handle = handle;
    MidiInputState.retryTime = 0;
    MidiInputRetryTime = 0;
    MidiInputState.open = 1;
    MidiInDevices().start(handle);
    return;
  }
  // A device another program holds is tried once more a second later.
  if (result == MidiInDeviceAllocated && !MidiInputState.retryTime) {
    MidiInputState.retryTime = TimerNow() + 1000;
    if (!MidiInputState.retryTime) MidiInputState.retryTime = 1;
    MidiInputRetryTime = MidiInputState.retryTime;
    return;
  }
  MidiInputState.retryTime = 0;
  MidiInputRetryTime = 0;
  ShowAppMessage(MainWindow, error[0] ? error : "The midi input device could not be opened.", "Midi input device",
                 MessageOk | MessageIconExclamation);
  MidiKeyboardOn = 0;
  WriteIniInt("MIDI", "Keyboard", 0, SettingsFilePath);
}

void CloseMidiInput() {
  if (!MidiInputState.open) return;
  const MidiInDeviceCalls& d = MidiInDevices();
  d.stop(MidiInputState.handle);
  d.reset(MidiInputState.handle);
  d.close(MidiInputState.handle);
  MidiInputState.open = 0;
  MidiInputState.handle = 0;
}

// ---- Thinning -----------------------------------------------------------------------------------

bool PassThinnedController(int channel, int controller, int value, uint32_t now) {
  const int threshold = ControllerDriftSetting;
  if (threshold <= 0 || channel < 0 || channel > 15 || controller < 0 || controller > 128) return true;
  uint8_t& last = MidiThinning.value[channel][controller];
  uint32_t& when = MidiThinning.time[channel][controller];
  // After a rest the first value is only the reference of what follows.
  if (now - when > 1000) {
    last = static_cast<uint8_t>(value);
    when = now;
    return false;
  }
  const int diff = value > last ? value - last : last - value;
  if (value == last) return false;
  if (diff <= threshold) {
    when = now;
    return false;
  }
  last = static_cast<uint8_t>(value);
  when = now;
  return true;
}

// ---- Messages ----------------------------------------------------------------------------------------

void HandleMidiInputMessage(uint32_t message) {
  const int status = message & 0xF0;
  const int channel = message & 0x0F;
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  const int full = message & 0xFF;

  // 1. What the monitor lists.
  if (status != 0xB0 && status != 0xE0) LogMidiMonitorMessage(message);

  // 2. Learning takes the next C.
  if (MidiLearnMode) {
    if (status == 0x90 && data2 > 0) {
      const int note = data1 - (MidiLearnMode == 1 ? SongKeyOffset() : 0);
      if (note % 12 == 0) {
        if (MidiLearnMode == 1) KeyboardOffsetSetting = static_cast<int16_t>(60 - note);
        else MixerBaseNote = static_cast<int16_t>(note);
        MidiLearnDone = 1;
      }
    }
    return;
  }

  // 3. Start and Stop drive the transport.
  if (full >= 0xF0) {
    if (!CueSongSetting) return;
    if (full == 0xFA && CueWaiting.load()) {
      PressCuePromptOk();
    } else if (full == 0xFC && IsPlaying.load()) {
      StopPlay(0);
      const int16_t cue = CueSongSetting;
      CueSongSetting = 0;  // the restart does not ask again
      StartPlay(0);
      CueSongSetting = cue;
    }
    return;
  }

  // 4. Controllers and pitch bend.
  if (status == 0xB0 || status == 0xE0) {
    const MidiInstrument* inst = MidiPlayThroughActive ? PlayThroughInstrument() : nullptr;
    if (inst && inst->controllerEcho == 1 && g_playThrough.MidiChannel >= 0) {
      SendPlayThrough((message & 0xFFFFF0u) | static_cast<uint32_t>(g_playThrough.MidiChannel & 0x0F));
      return;
    }
    const int controller = status == 0xE0 ? 128 : data1;
    const int value = data2;
    if (!PassThinnedController(channel, controller, value, MidiNow())) return;
    LogMidiMonitorMessage(message);
    if (MoveKeySelectedStrips(controller, value, false)) return;
    HandleMixerMidiController(channel, controller, value);
    return;
  }

  // 5. Notes.
  if (status != 0x90 && status != 0x80) return;
  const bool on = status == 0x90 && data2 > 0;
  const int velocity = KeyboardVelocity ? data2 : -1;
  if (HandleMixerStripKey(data1, on, false, 0)) return;
  if (HandleBeatTap(0, on ? 1 : 0, 0)) return;
  const int note = data1 + KeyboardOffsetSetting - SongKeyOffset() - 12;
  const MidiInstrument* inst = MidiPlayThroughActive ? PlayThroughInstrument() : nullptr;
  MidiNoEcho = inst && inst->noteEcho == 1 ? 1 : 0;
  DispatchNoteInput(note, on ? 1 : 0, velocity, 2);
  MidiNoEcho = 0;
}

// ---- Notes to the target -------------------------------------------------------------------------

namespace {

bool NoteWindowShowsTarget() { return NoteWindowTrack >= 0 && InputTarget.track == NoteWindowTrack; }

// The key row of a note for the note window's rows: -1 none, -2 dropped.
int NoteWindowRow(int note, int source) {
  const int rows = NoteView.keysShown;
  const int first = NoteView.lowestKey;
  int row = -1;
  if (rows == 73 || source == 6) {
    if (note >= 12 && note <= 84) row = note - 12;
  } else if (rows == 25) {
    if (note >= 36 && note <= 60) row = first + note - 36;
  } else if (note >= 48 && note <= 60) {
    row = first + note - 48;
  }
  if (row < 0) return -1;
  if (row < first || row >= first + rows) return InputTarget.mode == 0 ? -2 : -1;
  return row;
}

}  // namespace

void DispatchNoteInput(int note, int on, int velocity, int source) {
  if (on && NotePreviewRunning()) StopPreview();
  if (InputTarget.refocusPending) CheckInputTargetWindow(nullptr);
  if (g_trackGone) UpdateInputTarget(1);
  const int mode = InputTarget.mode;
  int row;
  if (mode == 0 || mode == 2 || (mode == 5 && NoteWindowShowsTarget())) {
    row = NoteWindowRow(note, source);
    if (row < 0) return;
  } else {
    row = note - 12;
    if (row < 0 || row > 73) return;
  }
  switch (mode) {
    case 0:
      if (g_recordingSink) g_recordingSink(row, on, velocity, source);
      return;
    case 1:
      if (on) MultiSampleEditorNoteInput(row, on);
      return;
    case 2:
      // Step entry beside the note window: the Notes Toolbox marks the keys played.
      if (NotesToolbox.active) NotesToolboxKey(row, on);
      return;
    default:
      break;
  }
  if (mode == 6) {
    static const int shifts[5] = {24, 12, 0, -12, -24};
    const int octave = KeyboardWindowOctave();
    row += octave >= 0 && octave < 5 ? shifts[octave] : 0;
    if (row < 0 || row > 73) return;
  }
  // A play-through note held on this row is released on every open port.
  if (row < MidiInputKeyCount && MidiInputKeys[row].lastNoteOn && !on) {
    const uint32_t off = MakeNoteOffMessage(MidiInputKeys[row].lastNoteOn);
    for (int port = 0; port < MidiOutPortCount; ++port)
      if (IsMidiOutPortInUse(port) || port == g_playThrough.MidiPort) SendMidiShortNow(port, off);
    const int key = (MidiInputKeys[row].lastNoteOn >> 8) & 0x7F;
    HeldPlayThroughNotes[key] = 0;
    MidiInputKeys[row].lastNoteOn = 0;
  }
  if (mode == 3 || mode == 5) {
    if (on) {
      PreviewNote(row, velocity, source == 6 ? 1 : 0, -1);
      if (MidiPlayThroughActive && PreviewNoteSent) {
        MidiInputKeys[row].lastNoteOn = LastPreviewNoteMessage;
        HeldPlayThroughNotes[(LastPreviewNoteMessage >> 8) & 0x7F] = LastPreviewNoteMessage;
      }
    } else if (!MidiPlayThroughActive) {
      StopPreview();
    }
  } else if ((mode == 4 || mode == 6) && InputTarget.keysPlaySound && on) {
    // The keyboard window's transpose has moved the row already.
    PreviewNote(row, velocity, mode == 6 ? 0 : source == 6 ? 1 : 0, -1);
  }
  if ((mode == 4 || mode == 6) && InputTarget.keysPlaySound && !on) ReleasePreviewNote(row);
  if (mode == 6 && !on) RecordKeyboardNoteOff(row);
  if (row < MidiInputKeyCount) MidiInputKeys[row].down = static_cast<uint8_t>(on ? 1 : 0);
  if (mode == 6) RedrawKeyboardWindow();
}

// ---- The target ----------------------------------------------------------------------------------

namespace {

// The sound kind of the keyboard window's file: 1 a MIDI sound file or a drum kit, 2 a plug-in
// preset file, 3 any other sound.
int KeyboardSoundKind(const char* path) {
  const size_t n = std::strlen(path);
  const char* ext = n >= 4 ? path + n - 4 : "";
  if (!strcasecmp(ext, ".mdf") || !strcasecmp(ext, ".kit")) return 1;
  if (!strcasecmp(ext, ".qxs")) return 2;
  return 3;
}

// The preview holds this track's own sound.
bool TrackSoundInPreview(int16_t track) { return track >= 0 && PreviewState.load() == 1 && PreviewTrack == track; }

bool TakesNotes(int t) { return InputTrackValid(t) && (IsNoteTrack(t) || IsMidiTrack(t) || IsInstrumentTrack(t)); }

// The MIDI play-through or the plug-in audition of the target's sound ends; a sample sound in the
// preview is stopped by the caller, which knows where it came from.
void EndAudition() {
  if (InputTarget.soundKind == 1) StopMidiPlayThrough();
  if (InputTarget.soundKind == 2) EndPresetAudition();
}

}  // namespace

WindowHandle FindActivePluginEditor(int16_t* track) {
  if (track) *track = -1;
  // While the song window or a mixer is in front, the selected instrument track plays its plug-in.
  WindowHandle active = ActiveTopWindow();
  if (active && (active == MainWindow || FindMixerSlot(active) >= 0)) {
    const int16_t selected = FirstSelectedTrack();
    if (InputTrackValid(selected) && IsInstrumentTrack(selected) && selected != NoteWindowTrack) {
      if (track) *track = selected;
      return active;
    }
  }
  if (!PluginTable) return nullptr;
  WindowHandle found = nullptr;
  int16_t foundTrack = -1;
  int open = 0;
  for (int p = 0; p < PluginCount; ++p) {
    const PluginInfo& info = PluginTable[p];
    if (!info.Instances) continue;
    for (int i = 0; i < PluginInstanceSlots; ++i) {
      const PluginInstance& inst = info.Instances[i];
      if (!inst.EditorOpen || !inst.EditorFrame || inst.OwnerTrack < 0 || !IsInstrumentTrack(inst.OwnerTrack)) continue;
      ++open;
      found = inst.EditorFrame;
      foundTrack = inst.OwnerTrack;
    }
  }
  if (open != 1) return nullptr;
  if (track) *track = foundTrack;
  return found;
}

InputTargetChoice ChooseInputTarget(const InputTargetFacts& f, WindowHandle mainWindow) {
  InputTargetChoice c{-1, -1, mainWindow, 0};
  const bool editor = f.editor && f.editorTrack >= 0;
  if (f.recording) {
    c = {0, f.noteWindowTrack, mainWindow, 0};
  } else if (f.multiSampleEditor) {
    c = {1, -1, mainWindow, 0};  // the keys select the editor's keys and play no sound themselves
  } else if (f.stepEntry && f.noteWindowTrack >= 0 && f.noteWindowTakesNotes) {
    c = {2, f.noteWindowTrack, mainWindow, 0};
  } else if (editor) {
    c = {3, f.editorTrack, f.editor, 0};
  } else if (f.noteWindowTrack >= 0 && f.noteWindowTakesNotes) {
    c = {5, f.noteWindowTrack, mainWindow, 0};
  } else if (f.keyboardSound) {
    c = {6, f.keyboardTrack, mainWindow, 1};
  } else if (f.followTrack >= 0) {
    c = {5, f.followTrack, mainWindow, 0};
  } else if (f.noteWindowTrack >= 0) {
    c = {5, f.noteWindowTrack, mainWindow, 0};
  } else if (f.mixerKeyTrack >= 0) {
    c = {3, f.mixerKeyTrack, mainWindow, 0};
  }
  // The Midi Browser's sound is heard on the keys, except where recording, the MultiSample Editor
  // or step entry take them.
  if (f.browserMidiSound && (c.mode < 0 || c.mode >= 3)) c = {4, c.track, mainWindow, 2};
  return c;
}

namespace {

// The instrument track of the one strip the key-controlled mixer's key input selects, -1 none.
int16_t MixerKeyInputTrack() {
  const int slot = FindKeyControlledMixer();
  if (slot < 0 || slot > 3 || MixerKeyMode == 0) return -1;
  int strip = -1, count = 0;
  for (int i = 0; i < MixerStripCacheSize; ++i)
    if (KeySelected[slot][i]) strip = i, ++count;
  if (count != 1) return -1;
  const int t = NthMixerTrack(slot, MixerSlots[slot].FirstVisible + strip);
  return InputTrackValid(t) && IsInstrumentTrack(t) ? static_cast<int16_t>(t) : -1;
}

InputTargetFacts GatherInputTargetFacts(char* keyboardPath, int size) {
  InputTargetFacts f{};
  f.recording = NoteRecordingActive != 0;
  f.noteWindowTrack = NoteWindowTrack;
  f.noteWindowTakesNotes = TakesNotes(NoteWindowTrack);
  f.multiSampleEditor = MultiSampleEditorIsOpen();
  f.stepEntry = NoteWindowTrack >= 0 && NoteView.mode == 0 && NotesToolbox.active;
  f.editor = FindActivePluginEditor(&f.editorTrack);
  f.keyboardTrack = -1;
  keyboardPath[0] = 0;
  f.keyboardSound = KeyboardWindowExists() && KeyboardWindowSound(keyboardPath, size, &f.keyboardTrack);
  const int16_t selected = InputFollowsSelection ? FirstSelectedTrack() : -1;
  f.followTrack = TakesNotes(selected) && Track(selected).FileName[0] ? selected : -1;
  f.mixerKeyTrack = MixerKeyInputTrack();
  f.browserMidiSound = MidiBrowserWindow() && KeyboardSoundKind(MidiBrowserSound.c_str()) == 1;
  return f;
}

}  // namespace

void LockInputTarget(int lock) { g_targetLocked = lock ? 1 : 0; }

void UpdateInputTarget(int force) {
  if (g_updating.exchange(1)) return;
  if (g_targetLocked || AppClosing.load()) {
    g_updating.store(0);
    return;
  }
  // The target is read by the "Mixer" thread: it changes under mutex 0, or not at all now (the
  // next change of focus or tick tries again).
  if (!WaitSharedMutex(0, 5000)) {
    g_retryForce = g_retryForce || force;
    g_retryPending = 1;
    g_updating.store(0);
    return;
  }
  g_retryPending = 0;
  g_retryForce = 0;
  if (g_trackGone) force = 1;
  g_trackGone = 0;
  char path[InputSoundPathSize] = "";
  const InputTargetFacts facts = GatherInputTargetFacts(path, sizeof path);
  const InputTargetChoice choice = ChooseInputTarget(facts, MainWindow);
  const int mode = choice.mode;
  const int16_t track = choice.track;
  const WindowHandle window = choice.window;
  int kind = -1;
  int16_t source = -1;
  if (choice.soundFrom == 1) {
    // The keyboard window plays its sound: a MIDI sound file or drum kit through play-through, a
    // plug-in preset through its audition, any other sound through the preview voices.
    source = InputTrackValid(track) ? track : -1;
    kind = source >= 0 && IsInstrumentTrack(source) ? 2 : KeyboardSoundKind(path);
  } else if (choice.soundFrom == 2) {
    std::snprintf(path, sizeof path, "%s", MidiBrowserSound.c_str());
    kind = 1;
  } else if (track >= 0 && InputTrackValid(track)) {
    const int16_t owner = track;
    const TrackRecord& r = Track(owner);
    std::snprintf(path, sizeof path, "%s", r.FileName);
    kind = IsMidiTrack(owner) || IsSampleSetMidiTrack(owner) ? 1 : IsInstrumentTrack(owner) ? 2 : 3;
    source = owner;
    if (!path[0]) kind = -1;
  } else {
    path[0] = 0;
  }
  // A plug-in instrument track that plays its own instrument restarts when that is not the one
  // being auditioned (another track of the same preset, or an audition that was ended).
  const bool songInstrument = InputTrackValid(source) && IsInstrumentTrack(source);
  const bool ownInstrument =
      kind == 2 && songInstrument && !IsPlaying.load() && (mode == 3 || mode == 5 || mode == 6);
  // A sample track given the keys (by the note window or the selection) has its sound loaded
  // into the preview while the song is stopped, so that its keys are heard.
  const bool trackSample = kind == 3 && mode == 5 && InputTrackValid(source) && Track(source).Kind == 0 && !IsPlaying.load();
  const bool same = !strcasecmp(path, InputTarget.soundPath) && kind == InputTarget.soundKind &&
                    !((kind == 2 || kind == 3) && source != InputTarget.sourceTrack) &&
                    !(ownInstrument && PreviewedPluginTrack() != source);
  const int oldMode = InputTarget.mode;
  const int16_t oldSource = InputTarget.sourceTrack;
  InputTarget.mode = static_cast<int16_t>(mode);
  InputTarget.track = track;
  InputTarget.window = window;
  InputTarget.pluginCapture = mode == 3 ? 1 : 0;
  InputTarget.sourceTrack = source;
  InputTarget.keysPlaySound = static_cast<int16_t>(mode == 6 || mode == 4 ? 1 : 0);
  if (!same || force) {
    // The engine is held only while a MIDI audition ends or starts: a start of playback with no
    // such sound is not delayed.
    const bool audition = InputTarget.soundKind == 1 || kind == 1;
    if (audition) HoldEngine();
    EndAudition();
    // A sample sound the keys had (the keyboard window's, or a track's) goes with them.
    if (InputTarget.soundKind == 3 && (oldMode == 6 || TrackSoundInPreview(oldSource))) {
      StopSoundPreview(0);
      ClosePreviewOutputIfIdle();
    }
    std::snprintf(InputTarget.soundPath, sizeof InputTarget.soundPath, "%s", path);
    InputTarget.soundKind = static_cast<int16_t>(kind);
    if (kind == 1) StartMidiPlayThrough();
    if (kind == 3 && (mode == 6 || trackSample)) LoadPreviewSound(path, source, 0);
    // A plug-in preset of the keyboard window is auditioned on the preview's own instance.
    if (kind == 2 && mode == 6 && !songInstrument) StartPresetAudition(path, -1, 0, 1);
    // A plug-in track's instrument (of an editor, the note window, the selection or the keyboard
    // window) plays as it stands, with the changes made to it since its preset was chosen: no
    // preset file is put into it. While the song plays it plays its own notes anyway.
    if (ownInstrument) StartTrackInstrumentAudition(source, 0);
    // A plug-in instrument plays its own notes while the song plays; other sounds play through
    // the preview.
    if (audition) ReleaseEngine();
  }
  ReleaseSharedMutex(0);
  g_updating.store(0);
  if (KeyboardWindowExists()) UpdateKeyboardWindowTitle(oldMode);
}

void InputTargetTick() {
  if (g_retryPending || g_trackGone) UpdateInputTarget(g_retryForce);
}

void MoveInputTargetTrack(int16_t from, int16_t to) {
  if (to < 0 || from == to) return;
  bool gone = false;
  for (int16_t* t : {&InputTarget.track, &InputTarget.sourceTrack}) {
    if (*t < 0) continue;
    const int16_t moved = TrackNumberAfterMove(*t, from, to);
    if (moved < 0) gone = true;
    else *t = moved;
  }
  if (!gone) return;
  // The sound's path and kind stay, for the next choice to end its audition.
  InputTarget.mode = -1;
  InputTarget.track = -1;
  InputTarget.sourceTrack = -1;
  InputTarget.pluginCapture = 0;
  InputTarget.keysPlaySound = 0;
  g_trackGone = 1;
}

bool InputTargetRetryPending() { return g_retryPending != 0 || g_trackGone != 0; }

void CheckInputTargetWindow(WindowHandle) {
  if (AppClosing.load() || g_updating.load()) return;
  if (InputTarget.pluginCapture) {
    WindowHandle active = ActiveTopWindow();
    if (active == MainWindow || active == InputTarget.window) return;
    InputTarget.pluginCapture = 0;
  }
  if (IsPlaying.load() && !NoteRecordingActive) return;
  InputTarget.refocusPending = 0;
  UpdateInputTarget(0);
}

void RetargetInputAfterFocus() {
  if (!InputTarget.refocusPending) return;
  InputTarget.refocusPending = 0;
  UpdateInputTarget(0);
}

// ---- Play-through --------------------------------------------------------------------------------

void ReleasePlayThroughNotes() {
  for (uint32_t& held : HeldPlayThroughNotes) {
    if (held) SendPlayThrough(MakeNoteOffMessage(held));
    held = 0;
  }
  for (MidiInputKey& k : MidiInputKeys) k.lastNoteOn = 0;
}

void StopMidiPlayThrough() {
  if (!MidiPlayThroughActive) return;
  CancelPreview();
  ReleasePlayThroughNotes();
  if (!IsPlaying.load()) CloseMidiOutputs(1);
  MidiPlayThroughActive = 0;
}

int StartMidiPlayThrough() {
  StopMidiPlayThrough();
  std::memset(&g_playThrough, 0, sizeof g_playThrough);
  g_playThrough.NoteLengthInSteps = 33;
  g_playThrough.MidiChannel = -1;
  g_playThrough.MidiInstrument = -1;
  g_playThrough.MidiPort = -1;
  g_playThrough.MidiProgram = -1;
  g_playThrough.MidiSoundValue = -1;
  g_playThrough.Volume = static_cast<uint8_t>(PreviewMidiVolume());
  const int16_t source = InputTarget.sourceTrack;
  const bool haveSource = InputTrackValid(source);
  if (haveSource) std::memcpy(&g_playThrough, &Track(source), sizeof g_playThrough);
  char path[InputSoundPathSize];
  std::snprintf(path, sizeof path, "%s", InputTarget.soundPath);
  auto fail = [] {
    InputTarget.soundPath[0] = 0;
    InputTarget.soundKind = -1;
    return 0;
  };
  if (!path[0] || !CheckMidiSoundFilePath(path, 0)) return fail();
  const int assigned = AssignMidiSoundToTrack(path, &g_playThrough, haveSource && IsPlaying.load() ? source : -1);
  const int port = g_playThrough.MidiPort;
  const int channel = g_playThrough.MidiChannel;
  const MidiInstrument* inst = PlayThroughInstrument();
  if (port < 0 || port >= MidiOutPortCount || !inst) return fail();
  if (!assigned || channel < 0) {
    bool drums = g_playThrough.MidiSoundValue >= 0;
    bool defined = false;
    for (int c = 0; c < 16; ++c) defined = defined || (drums ? inst->drumChannels[c] : inst->noteChannels[c]);
    char text[400];
    if (!defined) {
      std::snprintf(text, sizeof text,
                    "There are no midi %s channels defined for this instrument.\r\n\r\nTry checking your midi "
                    "instrument settings by selecting the option from the midi menu.",
                    drums ? "drum" : "note");
      ShowAppMessage(MainWindow, text, inst->name, MessageOk | MessageIconExclamation);
    } else if (IsPlaying.load()) {
      std::snprintf(text, sizeof text,
                    "There are no free midi %s channels currently available on this instrument.\r\n\r\nTry "
                    "stopping song playback or selecting a different part of your song if you want to "
                    "record or preview this sound.",
                    drums ? "drum" : "note");
      ShowAppMessage(MainWindow, text, inst->name, MessageOk | MessageIconExclamation);
    }
    return fail();
  }
  if (IsPlaying.load()) {
    if (!IsMidiOutPortInUse(port)) {
      MidiInstruments[g_playThrough.MidiInstrument].connectionType = 1;
      OpenMidiOutputs(static_cast<int16_t>(port), 1);
      MidiInstruments[g_playThrough.MidiInstrument].playThrough = 1;
    }
    if (haveSource) {
      MidiPlayThroughActive = 1;
      return 1;
    }
  } else {
    OpenMidiOutputs(static_cast<int16_t>(port), 0);
    SendXgPartAssignments();
  }
  const int program = g_playThrough.MidiProgram;
  if (program >= 0) {
    const int msb = midi_fields::BankMsb(g_playThrough), lsb = midi_fields::BankLsb(g_playThrough);
    if (msb >= 0) SendMidiShortNow(port, midi_fields::Pack(0xB0 + channel, 0, msb));
    if (lsb >= 0) SendMidiShortNow(port, midi_fields::Pack(0xB0 + channel, 32, lsb));
    SendMidiShortNow(port, midi_fields::Pack(0xC0 + channel, midi_fields::Program(g_playThrough), 0));
  }
  InitChannelEffects(port, channel, 0);
  SendMidiShortNow(port, midi_fields::Pack(0xB0 + channel, 7, haveSource ? GetTrackMidiVolume(source) : g_playThrough.Volume));
  if (haveSource) {
    int pan = 64 + GetTrackMidiPan(source);
    pan = pan < 0 ? 0 : pan > 127 ? 127 : pan;
    SendMidiShortNow(port, midi_fields::Pack(0xB0 + channel, 10, pan));
  }
  MidiPlayThroughActive = 1;
  return 1;
}

void RefreshPlayThroughTrack(int16_t track) {
  if (!MidiPlayThroughActive || track != InputTarget.sourceTrack || !InputTrackValid(track)) return;
  const int oldProgram = g_playThrough.MidiProgram;
  const int port = g_playThrough.MidiPort, channel = g_playThrough.MidiChannel, inst = g_playThrough.MidiInstrument;
  std::memcpy(&g_playThrough, &Track(track), sizeof g_playThrough);
  if (!IsPlaying.load()) {
    g_playThrough.MidiPort = static_cast<int16_t>(port);
    g_playThrough.MidiChannel = static_cast<int8_t>(channel);
    g_playThrough.MidiInstrument = static_cast<int16_t>(inst);
  }
  if (Track(track).MidiProgram != oldProgram) StartMidiPlayThrough();
}

// The note preview's sends on the ports: at once, beside the "Midi" thread's queued messages.
void SendMidiShortMessage(int port, uint32_t message) { SendMidiShortNow(port, message); }

bool IsMidiOutPortInUse(int port) {
  MidiOutPort* p = port >= 0 && port < MidiOutPortCount ? MidiPortRecord(port) : nullptr;
  return p && p->open;
}

// ---- Learning --------------------------------------------------------------------------------------

void LearnCentreNote(int mode) {
  MidiLearnMode = static_cast<int16_t>(mode == 1 ? 1 : 2);
  MidiLearnDone = 0;
  char text[200];
  if (mode == 1) {
    // The key's name as the song names it, without the padding of the key strip.
    char padded[16];
    FormatNoteName(36, padded, sizeof padded, 0);
    const char* name = padded;
    while (*name == ' ') ++name;
    char trimmed[16];
    std::snprintf(trimmed, sizeof trimmed, "%s", name);
    for (size_t n = std::strlen(trimmed); n > 0 && trimmed[n - 1] == ' '; --n) trimmed[n - 1] = 0;
    std::snprintf(text, sizeof text, "Please play the %s note you want to use as\r\nthe centre note on your midi keyboard",
                  trimmed);
  } else {
    std::snprintf(text, sizeof text, "Please play the C note you want to use as\r\nthe start note for your mixer input");
  }
  OpenProgressDialog(MainWindow, mode == 1 ? "Midi Keyboard Centre Note" : "Mixer Input Start Note");
  UpdateProgressDialog(0, -1, text, nullptr, 0);
  while (!MidiLearnDone && !ProgressDialogState.Cancel.load() && ProgressDialogState.Dialog) {
    PumpProgressMessages();
    WaitForInputMessages(50);
  }
  MidiLearnMode = 0;
  CloseProgressDialog();
}
