/*
 * Checks a typed value against the range for its kind and stores it in the song.
 * CheckAndCommitValue reads the text in ValueEdit both as a real and as a whole number, deals with
 * song tempo, wave editor cells, grid cells and play length on separate paths, and puts the rest
 * to CheckValueRange. A refusal shows its message and returns 0 with nothing stored; 1 means
 * stored or nothing to do. Most track fields are written between Lock and Unlock, while a song
 * tempo goes through CommitTempo, which halts sound before a changed tempo enters the grid.
 */
#include "ui/range_checks.h"

#include <cstdio>
#include <cstring>

#include "browser/track_length.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "samples/wave_editor.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "songview/button_commands.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_texts.h"
#include "songview/arrangement_layout.h"
#include "ui/value_edit.h"

namespace {

// One inclusive range with its refusal text. The lower bound is a double so that it can be
// compared with either reading of the typed text.
struct Row {
  double low;
  long high;
  bool lowOnReal;  // the lower bound is tested on r (else on n)
  const char* message;
};

// With lowOnReal, a pitch of -12.3 fails a lower bound of -12 even if its whole reading is -12.
// The upper bound is tested on n.
bool Fails(const Row& row, double r, long n) {
  const bool low = row.lowOnReal ? r < row.low : n < static_cast<long>(row.low);
  return low || n > row.high;
}

// Returns 0 so that a check can refuse and leave in one statement. A long message is cut to fit,
// and a null buffer or a size of 0 just skips the text.
int Refuse(const char* message, char* out, int size) {
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", message);
  return 0;
}

}  // namespace

int CheckValueRange(const RangeCheckFacts& f, double r, long n, char* out, int size) {
  // Emptied first, so a value that passes leaves an empty message and not an earlier one.
  if (out && size > 0) out[0] = 0;
  const bool effect = f.trackKind == 3;
  auto test = [&](const Row& row) { return Fails(row, r, n) ? Refuse(row.message, out, size) : 1; };
  switch (f.kind) {
    case 2: return test({1, 999, false, "Valid range for Length is 1 to 999"});
    case 3:
      if (f.mixMode == 3) return test({0, 127, false, "Valid range for Release is 0 to 127"});
      if (f.mixMode == 2) return test({-127, 127, false, "Valid range for Track Treble is -127 to 127"});
      return test({-127, 127, false, "Valid range for Track Stereo is -127 to 127"});
    case 4:
      // Comes before the mix modes because an effect track with code 125 keeps its repeat count
      // here whatever the mode. CheckAndCommitValue stores in the same order, and the two must
      // stay in step.
      if (effect && f.effectCode == 125) return test({1, 8, false, "Valid range for Delay Repeat is 1 to 8"});
      if (f.mixMode == 2) return test({-127, 127, false, "Valid range for Track Bass is -127 to 127"});
      if (f.mixMode == 3) return test({0, 127, false, "Valid range for Attack is 0 to 127"});
      if (f.mixMode == 1) return test({-64, 63, false, "Valid range for Velocity is -64 to +63"});
      if (effect) return test({1, 127, false, "Valid range for Effect Level is 1 to 127"});
      return test({0, 127, false, "Valid range for Level is 0 to 127"});
    case 7:
    case 14:
      // Both tempos are read as real numbers; 480.01 lets a typed 480 through after rounding.
      if ((f.kind == 7 && r == 0) || (f.kind == 14 && n == 0)) return 1;
      // A zero has already passed above because it clears a tempo instead of setting one:
      // CommitTempo and case 14 both store it as 0.
      if (r < 30 || r > 480.01) return Refuse("Valid range for BPM is 30 to 480", out, size);
      return 1;
    case 23:
      if (effect && f.effectCode == 19)
        return test({-12, 12, true, "Valid range for Harmoniser Pitch is -12 to +12 semitones"});
      if (effect && f.effectCode == 125)
        return test({-12, 12, true, "Valid range for Delay Pitch is -12 to +12 semitones"});
      if (effect && f.effectCode == 127)
        return test({1, 48, true, "Valid range for Pitch Shift Range is 1 to 48 semitones"});
      if (effect && f.effectCode == 8)
        return test({1, 48, true, "Valid range for Modulator Pitch Range is 1 to 48 semitones"});
      if (f.trackKind == 0) return test({-48, 48, true, "Valid range for Sample Pitch is -48 to +48 semitones"});
      return test({-48, 48, true, "Valid range for Midi Pitch is -48 to +48 semitones"});
    case 39:
      if (f.trackKind > 2 && f.effectCode == 13) return test({1, 50, false, "Valid range for Flanger Delay is 1 to 50"});
      if (f.trackKind > 2 && f.effectCode == 21) return test({1, 9999, false, "Valid range for Delay is 1 to 9999ms"});
      if (f.trackKind > 1 && (f.effectCode == 20 || f.effectCode == 125 || f.effectCode == 14 || f.effectCode == 122)) {
        // Codes 14 and 122 are tested twice, so 1200 is refused with the 999 message and 300 with
        // the 250 one. Codes 20 and 125 need only this first test.
        if (!test({1, 999, false, "Valid range for Delay is 1 to 999ms"})) return 0;
        if (f.effectCode == 14 || f.effectCode == 122) return test({1, 250, false, "Valid range for Delay is 1 to 250ms"});
      }
      // Tracks other than kind 3 may hold a negative delay, whereas the effect delays above start
      // at 1.
      if (!effect) return test({-999, 999, false, "Valid range for Delay is -999 to 999 ms"});
      return 1;
    default: return 1;
  }
}

// ---- Storing the value ------------------------------------------------------------------------------

namespace {

// Tests the table before the count, and has to pass before Track(t) is used.
bool Valid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

// Each Lock needs its Unlock on every path out, so refusals return before the lock is taken.
void Lock(int t) { LockMixerForTrack(static_cast<int16_t>(t)); }
void Unlock(int t) { UnlockMixerForTrack(static_cast<int16_t>(t)); }

// A sample, MIDI or instrument track hears its changed setting when the song is not playing.
void CommonTail(int t) {
  // Valid stands first because Track(t) indexes the table. Callers run this after Unlock.
  if (Valid(t) && Track(t).Kind <= 2 && !IsPlaying) RequestTrackSoundRefresh(static_cast<int16_t>(t));
}

// Cuts toward zero after a small push away from it, so that binary rounding does not lose a step:
// 22.9999 becomes 23 and -22.9999 becomes -23 with a nudge of 0.01.
int Truncate(double v, double nudge) { return static_cast<int>(v >= 0 ? v + nudge : v - nudge); }

// The tempo of the edited bar.
int CommitTempo(double r) {
  PendingTempo = 0;
  const int bar = GetEditBar();
  // A tempo for a bar past the grid grows the grid; only a failed growth stores nothing.
  if (bar < 0 || (bar >= SongHead.BarCount && !ResizeBarGrid(bar + 1, true)) || !BarGrid) return 1;
  // Tempos are kept in hundredths, so 120.5 becomes 12050. The added 0.01 stops a product just
  // under a whole number from losing a hundredth.
  const int now = r == 0 ? 0 : static_cast<int>(r * 100 + 0.01);
  // Read as unsigned because tempos above 327.67 overflow the signed cell: 480 is 48000, held as
  // -17536, and only this cast gives 48000 back for the comparison.
  const int old = static_cast<uint16_t>(GridRow(bar)[GridTempoCell]);
  bool wasPlaying = false, recordingPlayback = false;
  if (now != old) {
    StopAllPreviews();
    if (!NoteRecordingActive) {
      // Noted before StopPlay so that the restart further down knows whether the song was running.
      // When note recording was active it stays false and playback is not restarted.
      wasPlaying = IsPlaying != 0;
      RenderMode = 1;
      StopPlay(0);
    } else {
      recordingPlayback = true;
      StopNoteRecordingMode();
    }
  }
  GridRow(bar)[GridTempoCell] = static_cast<int16_t>(now);
  // A bar with the same tempo as the one before it keeps no entry of its own. Bar 0 has no
  // predecessor and keeps its value.
  if (bar > 0 && GetTempoAtBar(bar - 1) == now) GridRow(bar)[GridTempoCell] = 0;
  MainSurface s;
  if (IsPlaying && SelectionFirstBar >= 0 && !SongHead.FixedTempoFlag) {
    for (int b = SelectionFirstBar + 1; b <= SelectionLastBar && b < SongHead.BarCount; ++b) {
      GridRow(b)[GridTempoCell] = 0;
      if (s) DrawBarHeaderCell(*s, b, 0);
    }
  }
  if (s) {
    if (bar == CurrentBar) DrawPlayPositionMarker(*s, bar);
    else DrawBarHeaderCell(*s, bar, 0);
  }
  RefreshOverviewAndNavigators();
  // The first bar's tempo is also the song's, but clearing that cell leaves SongTempo as it was.
  if (bar == 0 && now != 0) SongSettings.SongTempo = static_cast<uint16_t>(now);
  GetMinimumTempo();
  // An unchanged tempo needs no stream shift, undo step or modified mark. RenderMode returns to 0
  // on this exit as on the last one.
  if (now == old) {
    RenderMode = 0;
    return 1;
  }
  ShiftTrackStreams(0, 0);
  RefreshAllTrackSounds();
  UpdatePositionTime();
  UpdateSongLength();
  WriteSongDefaults(0);
  CloseRecordingWindow();
  (void)recordingPlayback;
  // Restarts only after streams, sounds and song length have been brought up to the new tempo.
  if (wasPlaying) {
    UpdateMainTitle(-1);
    StartPlay(0);
  }
  UpdateInputTarget(1);
  RenderMode = 0;
  CommitUndoableChange(UndoSongLevelRow);
  MarkSongModified();
  return 1;
}

}  // namespace

int CheckAndCommitValue() {
  const int t = ValueEdit.track;
  const int kind = ValueEdit.kind;
  PressedTrack = static_cast<int16_t>(t);
  // Unchanged text stores nothing, except for kind 14, where confirming the same tempo by a second
  // press on the cell clears it further down.
  if (std::strcmp(ValueEdit.text, ValueEdit.start) == 0 && kind != 14) return 1;
  const double r = EditTextAsReal(ValueEdit.text);
  const long n = EditTextAsNumber(ValueEdit.text);
  // Handled before the track is validated because the song tempo belongs to a bar, not to a track.
  if (kind == 7) {
    char message[200];
    RangeCheckFacts f;
    f.kind = 7;
    if (!CheckValueRange(f, r, n, message, sizeof message)) {
      ShowValueRangeMessage(message);
      return 0;
    }
    return CommitTempo(r);
  }
  if (kind == 71 || kind == 75) {
    // The wave editor's start and length cells, in its time unit, with its own checks.
    SetMarkerFromValue(r, kind);
    return 1;
  }
  if (!Valid(t)) return 1;
  TrackRecord& rec = Track(t);
  const int16_t t16 = static_cast<int16_t>(t);
  RangeCheckFacts f;
  f.kind = kind;
  f.trackKind = rec.Kind;
  f.effectCode = rec.SubKind;
  f.mixMode = MixColumnMode;
  char message[300];
  if (kind == 0) {
    if (ValueEdit.effectCell) {
      // Out-of-range levels are clamped, not refused, and passed on one higher: 0 goes in as 1,
      // and 200 becomes 127 and goes in as 128.
      const int level = static_cast<int>(n < 0 ? 0 : n > 127 ? 127 : n);
      SetEffectGridValue(t16, level + 1, ValueEdit.bar, true);
      InvalidateEffectCache(t16, 0, 1);
    } else if (BarGrid && ValueEdit.bar >= 0 && ValueEdit.bar < SongHead.BarCount) {
      GridRow(ValueEdit.bar)[t] = static_cast<int16_t>(n);
      ApplyTrackChange(t16);
    }
    CommitUndoableChange(t16);
    return 1;
  }
  // Shared by the near-zero shortcut and by case 23, so both take the same steps. The sound
  // refresh in CommonTail waits until the mixer is unlocked.
  auto storePitch = [&](int pitch) {
    Lock(t);
    rec.Pitch = static_cast<int16_t>(pitch);
    SelectTrack(t16);
    EndRecordingOnTrackChange(t16);
    UpdateTrackLength(t16);
    RedrawNoteKeyArea(t16);
    Unlock(t);
    CommonTail(t);
    return 1;
  };
  // A pitch below a tenth of a semitone is no pitch: stored without a check.
  if (kind == 23 && rec.Kind != 3 && static_cast<int>(r * 10) == 0) return storePitch(0);
  if (kind == 6) {
    // Kind 6 is a play length in bars, passed on in hundredths: 2 bars become 200. The range test
    // applies to the BPM that results, not to the number typed.
    const int p = static_cast<int>(r * 100 + 0.01);
    const double tempo = TrackTempoRatio(t, p);
    if (tempo < 0.1) {
      Lock(t);
      // Both storing branches take the lock that the shared code below releases. The refusing
      // branch returns without having taken it.
      rec.SampleTempo = 0;
    } else if (tempo < 30 || tempo > 480.01) {
      std::snprintf(message, sizeof message,
                    "The track BPM setting based on the number of bars you specified as the play length is "
                    "%0.2f\r\n\r\nThis value should be between 30 and 480 bpm.",
                    tempo);
      ShowValueRangeMessage(message);
      return 0;
    } else {
      Lock(t);
      // Rounds to the nearest hundredth. The step through int matters because 48000 is beyond
      // int16_t, and converting such a double directly would be undefined.
      rec.SampleTempo = static_cast<int16_t>(static_cast<int>(tempo * 100 + 0.5));
    }
    SelectTrack(t16);
    EndRecordingOnTrackChange(t16);
    UpdateTrackLength(t16);
    Unlock(t);
    return 1;
  }
  if (!CheckValueRange(f, r, n, message, sizeof message)) {
    ShowValueRangeMessage(message);
    return 0;
  }
  switch (kind) {
    case 2:
      Lock(t);
      // The length is stored with 32 added, so the range 1 to 999 becomes 33 to 1031.
      rec.Steps = static_cast<uint16_t>(n + 32);
      SelectTrack(t16);
      if (rec.Kind <= 2 || rec.Kind == 6) {
        EndRecordingOnTrackChange(t16);
        RelayTrackSoundCellsTo(t, static_cast<int>(n), 1);
        RelayTrackSoundCells(t);
      }
      Unlock(t);
      return 1;
    case 3:
      Lock(t);
      // A negative treble is kept as its two's complement byte: -127 is stored as 129, and a
      // reader has to cast it back to int8_t. Bass is stored the same way.
      if (MixColumnMode == 2) rec.Treble = static_cast<uint8_t>(static_cast<int8_t>(n));
      else if (MixColumnMode == 3) rec.Release = static_cast<uint8_t>(n);
      else rec.Pan = static_cast<int8_t>(n);
      SelectTrack(t16);
      EndRecordingOnTrackChange(t16);
      SendTrackPan(t);
      Unlock(t);
      CommonTail(t);
      return 1;
    case 4:
      if (rec.Kind == 3 && rec.SubKind == 125) {
        rec.EffectSetting = static_cast<int16_t>(n);
        SelectTrack(t16);
        return 1;
      }
      Lock(t);
      if (MixColumnMode == 1) {
        // Shifts -64..63 to 0..127, so a typed 0 is stored as 64.
        rec.Velocity = static_cast<uint8_t>(n + 64);
        SelectTrack(t16);
      } else if (MixColumnMode == 2) {
        rec.Bass = static_cast<uint8_t>(static_cast<int8_t>(n));
        SelectTrack(t16);
      } else if (MixColumnMode == 3) {
        rec.Attack = static_cast<uint8_t>(n);
        SelectTrack(t16);
      } else {
        rec.Volume = static_cast<uint8_t>(n);
        SelectTrackAndReload(t16, 2);
      }
      if (IsNoteTrack(t)) EndRecordingOnTrackChange(t16);
      // Only these two modes send the volume; the other modes changed a different field.
      if (MixColumnMode == 0 || MixColumnMode == 4) SendTrackVolume(t);
      Unlock(t);
      CommonTail(t);
      if (MixColumnMode == 1) RedrawNoteWindowTrack(t16);
      return 1;
    case 14: {
      if (n == 0) {
        Lock(t);
        rec.SampleTempo = 0;
        SelectTrack(t16);
        EndRecordingOnTrackChange(t16);
        UpdateTrackLength(t16);
        Unlock(t);
        // Clearing the track's tempo also passes 0 for its sound file, unlike the second-press
        // clearing below, which skips this call.
        SaveFileTempo(rec.FileName, 0);
        return 1;
      }
      Lock(t);
      int tempo = static_cast<int>(r * 100 + 0.01);
      bool cleared = false;
      // Confirming the tempo the edit began with, by a second press on the cell, switches it off:
      // 12000 against 12000 stores 0.
      if (tempo == EditStartTrackTempo && SecondPressOnEditedCell) {
        tempo = 0;
        cleared = true;
      }
      rec.SampleTempo = static_cast<int16_t>(tempo);
      SelectTrack(t16);
      EndRecordingOnTrackChange(t16);
      UpdateTrackLength(t16);
      // Sounds with a length of 1000 or less pass 0 for the file, even though the track itself
      // keeps the tempo.
      if (!cleared) SaveFileTempo(rec.FileName, rec.SoundLength <= 1000 ? 0 : tempo);
      Unlock(t);
      return 1;
    }
    // Effect tracks keep whole semitones and the others tenths: 2.5 is stored as 2 on kind 3 and
    // as 25 elsewhere.
    case 23: return storePitch(rec.Kind == 3 ? Truncate(r, 0.01) : Truncate(r * 10, 0.01));
    case 39:
      Lock(t);
      rec.TimingOffset = static_cast<int16_t>(n);
      SelectTrack(t16);
      EndRecordingOnTrackChange(t16);
      Unlock(t);
      return 1;
    default: return 1;
  }
}
