// The note preview (a short note on the current track's sound when a key is clicked, a note is
// entered or a sound is chosen in the browser), the delayed browser preview, and the refresh that
// every edit of a track's settings ends with.
#include "app/note_preview.h"

#include <cstring>

#include "browser/autocue.h"
#include "browser/file_browser.h"
#include "app/main_timer.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_preview.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "plugins/plugin_host.h"
#include "plugins/preset_audition.h"
#include "samples/effect_chain.h"
#include "samples/sample_cache.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"

// Set by PreviewDefaultNote, not by PreviewNote itself; StopPreview and CheckPreviewTimeout act on
// a note only while it is set.
int16_t NotePreviewActive = 0;
// A TimerNow value in milliseconds; 0 means the note has no timeout.
uint32_t PreviewEndTime = 0;
int PreviewNoteSent = 0;
// Packed as status and channel, then note, then level, from the lowest byte up. StopPreview
// derives the note-off from it.
uint32_t LastPreviewNoteMessage = 0;
uint32_t HeldPreviewNotes[128] = {};
// Nonzero only inside CancelPreview, where it makes StopPreview leave the auto cue alone.
int16_t InternalPreviewStop = 0;
uint32_t DelayedPreviewTime = 0;
// Keeps a single DelayedPreviewMessage in flight: set when it is posted, cleared when
// RunDelayedPreview handles it.
int16_t DelayedPreviewPosted = 0;

namespace {

PreviewMidiSendFn g_send = nullptr;

void Send(int port, uint32_t message) { (g_send ? g_send : SendMidiShortMessage)(port, message); }

// The level a play-through target plays a preview at when no track is current.
constexpr uint8_t kDefaultPreviewLevel = 100;

// The signed difference survives the wrap of the 32-bit timer: now 0x10 against due 0xFFFFFFF0
// gives 32, so the time counts as reached. A plain comparison would say no. The two times must lie
// less than 2^31 ms apart.
bool TimeReached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

// The track notes are previewed on: a plug-in editor's own track while it takes the keys, else
// the note window's.
int16_t CurrentTrack() {
  if (InputTarget.mode == 3 && ValidTrack(InputTarget.track)) return InputTarget.track;
  return ValidTrack(NoteWindowTrack) ? NoteWindowTrack : -1;
}

// A track without an owner counts as its own owner, so callers can compare the result with the
// track itself.
int16_t OwnerOf(int16_t track) {
  const int16_t owner = FindOwnerTrack(track);
  return owner >= 0 ? owner : track;
}

}  // namespace

void SetPreviewMidiSend(PreviewMidiSendFn send) { g_send = send; }

// ---- The note and its length --------------------------------------------------------------------

int PreviewNoteNumber(int baseNote, int halfSpeed, int row, int keyboardOctave) {
  // Octave settings 0 to 4 shift by +24 down to -24; others, such as -1, shift nothing. At
  // halfSpeed 5 and row 36 the result is baseNote itself, and each step of halfSpeed below 5 adds
  // an octave.
  static const int shifts[5] = {24, 12, 0, -12, -24};
  const int shift = keyboardOctave >= 0 && keyboardOctave < 5 ? shifts[keyboardOctave] : 0;
  return baseNote + (5 - halfSpeed) * 12 + row + shift - 36;
}

// The length comes from one step of the track, or from the toolbox only when the track gives no
// usable step count. Toolbox values 1 to 4 mean 1, 2, 4 and 8 bars. Without a bar length or a
// playback rate it stays 2000 ms, and the result is never below 500: at two seconds per bar, a
// sixteenth step is 125 ms and is raised to 500.
uint32_t PreviewLengthMs(int16_t track, int column, int toolboxLength) {
  double bars = 0.0;
  if (ValidTrack(track) && Track(track).Steps >= 1 && Track(track).Steps <= 32) {
    bars = 1.0 / Track(track).Steps;
    // A simple-trigger track's note sounds its trigger length, the whole sound.
    const NoteEvent* notes = BlocksOfTrack(track).Notes;
    // Trigger lengths count 1920 to the bar, so 960 is half a bar. A column of -1 keeps the step
    // length.
    if (column >= 0 && notes && column < Track(track).NoteCount && IsSimpleTriggerTrack(track) &&
        notes[column].triggerLength > 0)
      bars = notes[column].triggerLength / 1920.0;
  } else if (toolboxLength >= 1 && toolboxLength <= 4) {
    bars = static_cast<double>(1 << (toolboxLength - 1));
  }
  uint32_t ms = 2000;
  const uint32_t rate = GetPlaybackRate();
  if (bars > 0.0 && rate) {
    const double frames = static_cast<double>(SamplesPerBarAtTempo(SongSettings.SongTempo)) * bars;
    ms = static_cast<uint32_t>(frames * 1000.0 / rate);
  }
  return ms < 500 ? 500 : ms;
}

// ---- Playing and stopping ---------------------------------------------------------------------------

void PreviewNote(int row, int velocity, int fromKeyboard, int column) {
  const int16_t track = CurrentTrack();
  // Velocity is taken relative to 64, so 100 becomes +36; zero or a negative value means no
  // offset.
  const int offset = velocity > 0 ? velocity - 64 : 0;
  const int level = ClampNoteVelocity(offset, track);
  const int octave = fromKeyboard && KeyboardWindowExists() && NoteInputGoesToKeyboard() ? KeyboardWindowOctave() : -1;
  static const int shifts[5] = {24, 12, 0, -12, -24};
  const int shift = octave >= 0 && octave < 5 ? shifts[octave] : 0;
  const int note = PreviewNoteNumber(SongSettings.BaseNoteCode, HalfSpeedPlayback, row, octave);
  // A note outside the MIDI range is dropped here, before it can sound, be recorded or change the
  // end time.
  if (note < 0 || note > 127) return;
  const uint32_t length = PreviewLengthMs(track, column, PreviewToolboxOpen() ? PreviewToolboxLength() : 0);
  const uint32_t now = TimerNow();

  if (NoteEditorPreviewVoiceMode()) {
    MarkPreviewVoiceStart(row, level);
    PreviewEndTime = now + length;
  } else if (TrackRecord* target = MidiPlayThroughActive ? PlayThroughTarget() : nullptr;
             target && target->MidiChannel >= 0) {
    // Without a fixed sound value the track's pitch is added in tenths of a semitone, the fraction
    // dropped: 25 adds 2. Kits map the row straight to a key, leaving out the base note and half
    // speed, so row 12 with no shift plays 36. Otherwise the fixed value is played whatever the
    // row.
    int played;
    if (target->MidiSoundValue < 0)
      played = note + target->Pitch / 10;
    else if (std::strstr(target->FileName, ".kit") || std::strstr(target->FileName, ".KIT"))
      played = row + shift + 24;
    else
      played = target->MidiSoundValue;
    played = played < 0 ? 0 : played > 127 ? 127 : played;
    if (track < 0) target->Volume = kDefaultPreviewLevel;
    // Channel 2, note 60 and level 100 give 0x643C92.
    LastPreviewNoteMessage = 0x90u + static_cast<uint32_t>(target->MidiChannel) +
                             static_cast<uint32_t>(played) * 256u + static_cast<uint32_t>(level) * 65536u;
    // An instrument that sounds its own keys (note echo "Off") is not sent the note again.
    if (!NoteRecorderSuppressesMidi() && !MidiNoEcho) {
      Send(target->MidiPort, LastPreviewNoteMessage);
      // Tells StopPreview to end the note with MIDI messages rather than by releasing preview
      // voices.
      PreviewNoteSent = 1;
      HeldPreviewNotes[played] = LastPreviewNoteMessage;
    }
    PreviewEndTime = now + length;
  } else if (IsPresetAuditionRunning()) {
    // A plug-in preset or a plug-in track's instrument: the preview instance plays the key.
    SetPresetAuditionKey(note, level);
    PreviewEndTime = now + length;
  } else if (PreviewOutputOpen.load()) {
    // Without a toolbox length the end time is left as it was. After PreviewDefaultNote that is 0,
    // so CheckPreviewTimeout does not cut the voice off.
    if (PreviewToolboxOpen() && PreviewToolboxLength() > 0) PreviewEndTime = now + length;
    StartPreviewVoice(row, level);
  }

  // PreviewDefaultNote sets NotePreviewActive before calling here, which keeps its notes out of
  // the recording.
  if (KeyboardWindowCapturesKeys() && !NotePreviewActive) {
    const bool kit = track >= 0 && (std::strstr(Track(track).FileName, ".kit") != nullptr);
    // For tracks other than kits the base note and half speed cancel out, leaving row + shift +
    // 24. The call below then records row + shift, and a result below zero is skipped.
    const int recorded = kit ? note : note - SongSettings.BaseNoteCode + 12 * HalfSpeedPlayback;
    if (recorded >= 24) RecordKeyboardNote(recorded - 24, level);
  }
}

// Only a preset audition reacts to the key going up, through level 0; the other routes end by
// timeout or StopPreview.
void ReleasePreviewNote(int row) {
  if (!IsPresetAuditionRunning()) return;
  SetPresetAuditionKey(PreviewNoteNumber(SongSettings.BaseNoteCode, HalfSpeedPlayback, row, -1), 0);
}

// The old preview must be cancelled before the flag is set, because StopPreview clears the flag
// and the end time. Toolbox octave 3 gives row 36, the same as the default; octave 5 gives row 12.
void PreviewDefaultNote(int fromKeyboard, int useToolboxOctave) {
  LockPreviewThreads(0);
  CancelPreview();
  NotePreviewActive = 1;
  PreviewEndTime = 0;
  const int row = useToolboxOctave && PreviewToolboxOpen() ? (6 - PreviewToolboxOctave()) * 12 : 36;
  PreviewNote(row, -1, fromKeyboard, -1);
  UnlockPreviewThreads(0);
}

// Also drops a pending delayed preview, so a browser sound chosen earlier does not start after the
// stop.
void StopPreview() {
  EndTrackAudition();
  if (!InternalPreviewStop) StopAutoCue();
  PreviewEndTime = 0;
  DelayedPreviewTime = 0;
  ClearCurrentPreviewVoice();
  if (MidiFilePreviewRunning()) {
    StopMidiFilePreview();
    return;
  }
  if (NotePreviewActive) {
    if (PreviewNoteSent) {
      // The note-off goes to every port in use: the target may have moved meanwhile.
      const uint32_t off = LastPreviewNoteMessage & 0xFFFFu;
      for (int port = 0; port < MidiOutPortCount; ++port)
        if (IsMidiOutPortInUse(port)) Send(port, off);
    } else {
      ResetPreviewNoteSlots();
      ReleasePreviewVoices();
    }
    PreviewNoteSent = 0;
    NotePreviewActive = 0;
    PreviewEndTime = 0;
  }
}

void CancelPreview() {
  InternalPreviewStop = 1;
  StopPreview();
  InternalPreviewStop = 0;
}

bool NotePreviewRunning() { return NotePreviewActive != 0; }

void CheckPreviewTimeout() {
  if (NotePreviewActive && PreviewEndTime && !PreviewToolboxPlaying() && TimeReached(TimerNow(), PreviewEndTime))
    StopPreview();
}

// Only posts a message once the delay is over; the preview itself runs in RunDelayedPreview. A
// held mouse button postpones it.
void CheckDelayedPreview() {
  if (!DelayedPreviewTime || DelayedPreviewPosted || PrimaryMouseButtonHeld()) return;
  if (!TimeReached(TimerNow(), DelayedPreviewTime)) return;
  DelayedPreviewPosted = 1;
  PostToMainWindow(DelayedPreviewMessage);
}

void RunDelayedPreview() {
  // Cleared before the checks, so that after an early return CheckDelayedPreview can post again.
  DelayedPreviewPosted = 0;
  // Checked again because StopPreview may have cleared the time, or the mouse button gone down,
  // since the message was posted.
  if (!DelayedPreviewTime || PrimaryMouseButtonHeld() || !TimeReached(TimerNow(), DelayedPreviewTime)) return;
  DelayedPreviewTime = 0;
  LockPreviewThreads(0);
  UpdateInputTarget(1);
  SelectBrowserSoundForTrack();
  if (PreviewSoundsOnSelection()) {
    if (BrowserSelectionIsMidiFile())
      PreviewBrowserMidiFile();
    else
      PreviewDefaultNote(0, 1);
  }
  YieldToAudioEngine();
  UnlockPreviewThreads(0);
}

// ---- The refresh after a track edit ------------------------------------------------------------------

void SelectTrack(int16_t track) { SelectTrackAndReload(track, 1); }

// Mode 1 drops the track's cached sound and rebuilds its effects, mode 2 only relevels the cache;
// both touch the cache for Kind 0 alone. Other modes still reset the effect states and prepare
// playback again.
void SelectTrackAndReload(int16_t track, int mode) {
  if (!ValidTrack(track)) return;
  const int16_t owner = OwnerOf(track);
  CommitUndoableChange(track);
  MarkSongModified();
  UpdateNoteWindowCaption(track);
  RestartPlaybackForDeviceRouting();
  const TrackRecord& r = Track(track);
  const bool section = r.Kind == 4;
  // A section track (Kind 4) affects more than itself, so its locks are taken with -1 instead of a
  // track number.
  const int16_t hold = section ? -1 : track;
  const bool sample = r.Kind == 0 && (mode == 1 || mode == 2);
  if (sample) {
    // The file thread lock is taken before the mixer lock and released after it; keep that order.
    // Releveling runs under the file lock alone, while dropping the cache waits for both.
    LockFileThreadForTrack(hold);
    if (mode == 2) {
      RelevelTrackCache(track);
      LockMixerForTrack(hold);
    } else {
      LockMixerForTrack(hold);
      DropTrackFromCache(track);
    }
  } else {
    LockMixerForTrack(hold);
  }
  ResetTrackEffectStates(track);
  if (mode == 1) RebuildTrackEffects(track, 0);
  bool refresh = r.Enabled && (section || TrackHasGridCells(track));
  if (refresh) {
    if (section) {
      ReprepareAllAhead(1);
      RebuildTrackEffects(-1, 0);
    } else if (ValidTrack(owner) && Track(owner).Enabled && (IsPlaying || EditorsPlayOnTheirOwn())) {
      ReprepareTrackAhead(owner);
    }
  }
  UnlockMixerForTrack(hold);
  if (sample) UnlockFileThreadForTrack(hold);
  // Runs after both locks are released.
  if (refresh) UpdateSongLength();
}

// The lighter refresh: it leaves the cache, the effect chain and the undo history alone. The last
// used track is updated even when the track number is invalid.
void ApplyTrackChange(int16_t track) {
  UpdateLastUsedTrack();
  if (!ValidTrack(track)) return;
  MarkSongModified();
  ResetTrackEffectStates(track);
  RestartPlaybackForDeviceRouting();
  if (Track(track).Enabled && (IsPlaying || EditorsPlayOnTheirOwn())) {
    const int16_t owner = OwnerOf(track);
    if (ValidTrack(owner) && Track(owner).Kind == 4) {
      ReprepareAllAhead(1);
    } else if (ValidTrack(owner)) {
      const bool sample = Track(owner).Kind == 0;
      // The mixer is locked around the new preparation only for an owner of Kind 0.
      if (sample) LockMixerForTrack(owner);
      ReprepareTrackAhead(owner);
      if (sample) UnlockMixerForTrack(owner);
    }
  }
  UpdateSongLength();
}

// Unlike SelectTrackAndReload it neither commits an undo step nor marks the song modified, and it
// takes no locks itself.
void RefreshTrackAfterEdit(int16_t track) {
  if (!ValidTrack(track)) return;
  const TrackRecord& r = Track(track);
  if (r.Kind <= 2) DropTrackFromCache(track);
  ResetTrackEffectStates(track);
  RebuildTrackEffects(track, 0);
  UpdateSongLength();
  DrawTrackRow(nullptr, track, 1);
  const int16_t owner = OwnerOf(track);
  if (ValidTrack(owner) && Track(owner).Kind == 4) {
    ReprepareAllAhead(1);
    RebuildTrackEffects(-1, 0);
  }
  // A disabled owner ends the refresh for its dependent track; the cache, effects, song length and
  // row are already up to date by then.
  if (owner != track && ValidTrack(owner) && !Track(owner).Enabled) return;
  if (IsPlaying && ValidTrack(owner)) {
    // Owners of Kind 0 and 2 have audio prepared ahead; for the others only the play markers are
    // updated.
    if (Track(owner).Kind == 0 || Track(owner).Kind == 2)
      ReprepareTrackAhead(owner);
    else
      UpdatePlayMarkers();
  }
}
