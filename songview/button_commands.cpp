/*
 * Carries out the buttons and value cells of the arrangement view, which are told apart by numeric
 * codes. GridButtonPress ends an open value edit, stores PressedTrack and then acts at once, opens
 * an edit or a list, or marks PressedControl so that the work waits for the release.
 * SongWindowControlAction fetches the released code, clears the press and runs the matching
 * action, often on PressedTrack. StepTrackValue is the single step shared by arrows and toggles,
 * while RemoteTransportCommand feeds keys into the same press and release path. The remaining
 * functions audition song files and switch time-stretching.
 */
#include "songview/button_commands.h"
#include "songview/navigators.h"
#include "songview/song_overview.h"
#include "songview/track_colour_chooser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "browser/browser_selection.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/track_length.h"
#include "app/main_timer.h"
#include "app/menu_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "song/song_load.h"
#include "base/preferences.h"
#include "base/settings_file.h"
#include "app/shortcuts.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/audio_recording.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_browser.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/timestretch_window.h"
#include "samples/beat_tapper.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"
#include "samples/track_sample_copy.h"
#include "samples/track_settings.h"
#include "samples/wave_editor.h"
#include "browser/track_tools.h"
#include "songview/hit_test.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/metronome.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_layout.h"
#include "songview/arrangement_refresh.h"
#include "songview/scroll_bars.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_scrolling.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "songview/track_texts.h"
#include "ui/option_bar.h"
#include "ui/toolbar.h"
#include "ui/value_edit.h"

// The arrow being held: 1 steps up, 0 steps down and -1 means none.
int16_t SpinDirection = -1;
uint16_t EditStartTrackTempo = 0;
int16_t PreviewReloadCounter = 0;
// Cleared by ValueEditStartText for the length of one TrackValueText call, so that the pitch text
// can be edited.
int16_t PitchTextWithTempo = 1;
int16_t PaneSplitDrag = 0;
int16_t KeyboardShown = 0;
int16_t BrowserListMode = 0;
// The list mode of a docked browser that serves no track. SyncBrowserListMode stores it and
// ReleaseTrackFiles puts it back when it starts the browser for general use.
int16_t GeneralBrowserListMode = 0;
int16_t BrowserWindowFlag = 0;

namespace {

// Checks the table and the range, after which Track(t) may be read. The row may still be unused,
// which Used rules out as well.
bool Valid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }
bool Used(int t) { return Valid(t) && IsTrackUsed(t); }

// The number a field holds, whether stored plainly or little-endian.
template <typename T>
T NumberOf(const LeValue<T>&);
// Neither overload has a body: StepWithin names them inside decltype alone, which does not
// evaluate its operand. The LeValue overload is the more specialised one and so yields the plain
// number type.
template <typename T>
T NumberOf(const T&);

// Moves a value by d within [low, high]; true when it changed.
template <typename F>
bool StepWithin(F& field, int d, int low, int high) {
  using V = decltype(NumberOf(field));
  // The arithmetic runs in int, so a narrow field cannot wrap before the clamp. A value at its
  // limit reports no change, but one outside the range is pulled in and counts as changed: 200
  // with a high limit of 127 becomes 127.
  const int old = static_cast<V>(field);
  const int now = std::clamp(old + d, low, high);
  if (now == old) return false;
  field = static_cast<V>(now);
  return true;
}

// A signed value kept in an unsigned byte (bass and treble).
bool StepSignedByte(uint8_t& field, int d) {
  // The byte is read as two's complement, so 0xFF is -1 and one step up gives 0.
  int8_t v = static_cast<int8_t>(field);
  if (!StepWithin(v, d, -127, 127)) return false;
  field = static_cast<uint8_t>(v);
  return true;
}

// A tempo in hundredths of a BPM moves by whole BPMs when it is a whole BPM, else by hundredths.
int StepTempo(int tempo, int d) {
  // 12000 steps up to 12100, while 12050 steps to 12051.
  const int step = tempo % 100 == 0 ? 100 * d : d;
  return std::clamp(tempo + step, MinSongTempo, MaxSongTempo);
}

// Larger steps for the timing values once a held button repeated ten times.
int TimingStep(int value, int d) { return SpinRepeatCount >= 10 && value % 10 == 0 ? 10 * d : d; }

// Without a surface from the caller the cell is drawn on the main one, and a code that has no
// column draws nothing.
void RedrawCell(DrawSurface* s, int t, int code) {
  const TrackColumn* c = FindColumn(code);
  if (!c) return;
  if (s) {
    DrawTrackCellGuarded(*s, t, *c, 0);
    return;
  }
  MainSurface m;
  if (m) DrawTrackCellGuarded(*m, t, *c, 0);
}

void RedrawOptionButton(int part) { DrawOptionBar(nullptr, part); }

}  // namespace

// ---- One step of a value -------------------------------------------------------------------------

int StepTrackValue(DrawSurface* s, int t, int up, int code) {
  // Returns 1 when the value changed and 0 at a limit or where the code does not apply. The
  // song-level codes and the wave markers come before the check for a used track, because they are
  // stepped with pseudo rows such as -5 and -6.
  const int d = up ? 1 : -1;
  bool changed = false;
  if (code == 7) {
    if (!TrackTable) return 0;
    // CurrentBar moves on during playback, so a bar is selected first and the tempo is read from
    // the selection.
    if (IsPlaying && SelectionFirstBar < 0 && !SongHead.FixedTempoFlag) SelectBars(CurrentBar, 1);
    // Zero means that no tempo spin is under way. The first step loads the current tempo, further
    // steps add to it, and ReleaseTempoSpin writes the sum to the grid and sets it back to zero.
    if (PendingTempo == 0) {
      const int first = SelectionFirstBar >= 0 ? SelectionFirstBar : CurrentBar;
      PendingTempo = SongHead.FixedTempoFlag ? SongSettings.SongTempo : GetTempoAtBar(first);
    }
    const int now = StepTempo(PendingTempo, d);
    changed = now != PendingTempo;
    PendingTempo = static_cast<uint16_t>(now);
    if (changed) MarkSongModified();
    return changed ? 1 : 0;
  }
  if (code == 26) {
    if (!TrackTable) return 0;
    // The inner sum brings a negative stored code into 0..11, and the step then wraps: 11 goes up
    // to 0, and 0 goes down to 11.
    const int key = ((SongSettings.BaseNoteCode % 12) + 12) % 12;
    SongSettings.BaseNoteCode = static_cast<int16_t>((key + d + 12) % 12);
    CloseKeyboardWindow(0);
    MarkSongModified();
    return 1;
  }
  if (code == 71 || code == 75 || code == 77) return NudgeWaveMarker(code, up);
  if (!Used(t)) return 0;
  TrackRecord& r = Track(t);
  switch (code) {
    case 2:
      // Counts below 33 are not stepped here; GridButtonPress offers those in a list.
      if (r.Steps >= 33) changed = StepWithin(r.Steps, d, 33, 1031);
      break;
    case 3:
      // The meaning of this column follows MixColumnMode, and mode 1 has nothing to step in it.
      // Pan is also sent on at once when it changes.
      if (MixColumnMode == 0) {
        changed = StepWithin(r.Pan, d, -127, 127);
        if (changed) SendTrackPan(t);
      } else if (MixColumnMode == 2) {
        changed = StepSignedByte(r.Treble, d);
      } else if (MixColumnMode == 3 || MixColumnMode == 4) {
        changed = StepWithin(r.Release, d, 0, 127);
      }
      break;
    case 4:
      // For this effect the column steps EffectSetting instead of a level. ClampTrackRepeat may
      // adjust the track further, so its result counts as a change even if the step itself hit a
      // limit.
      if (r.Kind == 3 && r.SubKind == 125) {
        changed = StepWithin(r.EffectSetting, d, 1, 0x7FFF);
        if (ClampTrackRepeat(t)) changed = true;
      } else if (MixColumnMode == 0 || MixColumnMode == 4) {
        changed = StepWithin(r.Volume, d, r.Kind == 3 ? 1 : 0, 127);
        if (changed) SendTrackVolume(t);
      } else if (MixColumnMode == 1) {
        changed = StepWithin(r.Velocity, d, 0, 127);
      } else if (MixColumnMode == 2) {
        changed = StepSignedByte(r.Bass, d);
      } else if (MixColumnMode == 3) {
        changed = StepWithin(r.Attack, d, 0, 127);
      }
      break;
    case 6: {
      // The length is stepped through the tempo: the sought length is turned into the tempo that
      // gives it, and UpdateTrackLength follows from that. The tempo is stored in hundredths and
      // rounded, so 99.996 becomes 10000. Results below 0.01 are dropped.
      const double tempo = TrackTempoRatio(t, r.SoundLength / 10 + 10 * d);
      if (tempo * 10 >= 0.1) {
        const int now = std::clamp(static_cast<int>(tempo * 100 + 0.5), 0, 0xFFFF);
        changed = now != static_cast<uint16_t>(r.SampleTempo);
        r.SampleTempo = static_cast<int16_t>(now);
        if (changed) UpdateTrackLength(static_cast<int16_t>(t));
      }
      break;
    }
    case 14: {
      // The field is a signed 16-bit number holding an unsigned tempo, so it is read through
      // uint16_t; 400.00 is stored as 40000 and would otherwise read as -25536. A tempo of 0 takes
      // the song's tempo as its first value without stepping it.
      const int old = static_cast<uint16_t>(r.SampleTempo);
      const int now = old == 0 ? SongSettings.SongTempo : StepTempo(old, d);
      changed = now != old;
      r.SampleTempo = static_cast<int16_t>(now);
      if (changed) UpdateTrackLength(static_cast<int16_t>(t));
      break;
    }
    case 23: {
      // Kinds 1 and 2 move by ten. Kind 0 does so just from a multiple of ten, so 20 goes to 30
      // but 25 goes to 26. From Kind 3 on the step is one, within 1..48 or -12..12 depending on
      // SubKind.
      int low = -480, high = 480;
      if (r.Kind >= 3) {
        if (r.SubKind == 8 || r.SubKind == 127) low = 1, high = 48;
        else low = -12, high = 12;
      }
      const bool tens = r.Kind == 1 || r.Kind == 2 || (r.Kind == 0 && r.Pitch % 10 == 0);
      changed = StepWithin(r.Pitch, tens ? 10 * d : d, low, high);
      break;
    }
    case 39:
      if (r.Kind <= 2) {
        if (TimingColumnMode == 0) changed = StepWithin(r.TimingOffset, TimingStep(r.TimingOffset, d), -999, 999);
      } else if (r.Kind == 3) {
        // The allowed range belongs to the effect, and a SubKind not listed here is left
        // unchanged.
        const int v = r.TimingOffset;
        switch (r.SubKind) {
          case 13:
          case 18: changed = StepWithin(r.TimingOffset, d, 1, 50); break;
          case 14:
          case 122: changed = StepWithin(r.TimingOffset, TimingStep(v, d), 1, 250); break;
          case 21: changed = StepWithin(r.TimingOffset, TimingStep(v, d), 1, 9999); break;
          case 20:
          case 125: changed = StepWithin(r.TimingOffset, TimingStep(v, d), 1, 999); break;
          default: break;
        }
      }
      break;
    case 46:
      if (r.Kind == 3) {
        // Code 46 is a toggle, so the direction plays no part and calling it twice restores the
        // zero or non-zero state.
        r.EffectMode = static_cast<int16_t>(r.EffectMode ? 0 : 96);
        changed = true;
      } else if (r.Kind == 6) {
        r.StepCut = static_cast<uint8_t>(r.StepCut ? 0 : 1);
        changed = true;
      } else if (IsNoteTrack(t) && r.Steps <= 32) {
        CloseMixerWindow(5);
        r.StepCut = static_cast<uint8_t>(r.StepCut ? 0 : 1);
        if (NoteWindowShows(static_cast<int16_t>(t), 0)) RefreshNoteWindow();
        changed = true;
      }
      break;
    default: break;
  }
  // The track codes end here: a changed value marks the song as modified and repaints its cell, an
  // unchanged one does neither.
  if (changed) {
    MarkSongModified();
    RedrawCell(s, t, code);
  }
  return changed ? 1 : 0;
}

// ---- Value edits ---------------------------------------------------------------------------------

void ValueEditStartText(int code, int t, char* out, int size) {
  // The result is terminated for every size above zero, and a text too long for the buffer is cut
  // to size - 1 characters.
  if (!out || size <= 0) return;
  out[0] = 0;
  char text[300];
  if (code == 23) {
    PitchTextWithTempo = 0;
    TrackValueText(code, t, text);
    PitchTextWithTempo = 1;
  } else {
    TrackValueText(code, t, text);
  }
  const char* from = text;
  if (Valid(t) && Track(t).Kind == 3) {
    // An effect level shown as "x 4" is edited as "4"; a pitch range shown as "+/-12" as "12".
    if (code == 4 && Track(t).SubKind == 125 && text[0] == 'x') from = text[1] ? text + 2 : text + 1;
    if (code == 23 && text[0] == '+' && text[1] && text[2] == '-') from = text + 3;
  }
  const size_t n = strnlen(from, static_cast<size_t>(size) - 1);
  std::memcpy(out, from, n);
  out[n] = 0;
}

namespace {

// The rectangle a value edit of a column covers on a track's row.
UiRect CellEditRect(int t, int code) {
  // An unknown column gives an empty rectangle.
  const TrackColumn* c = FindColumn(code);
  if (!c) return UiRect{0, 0, 0, 0};
  const int y = TrackRowTop(t);
  return UiRect{c->x + 1, y, c->x + c->width - 1, y + SongSettings.BarHeaderHeight};
}

void BeginTrackEdit(int t, int code) {
  char text[64];
  ValueEditStartText(code, t, text, sizeof text);
  BeginValueEdit(text, CellEditRect(t, code), code, t, MainWindow);
}

void BeginTempoEdit() {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", GetTempoAtBar(GetEditBar()) / 100.0);
  // The tempo cell shifts by six pixels for each unit of toolbar spread: a spread of 5 puts it at
  // 137.
  const int x = 107 + 6 * ToolbarSpread;
  BeginValueEdit(text, UiRect{x, HeaderStripTop, x + 46, HeaderStripTop + 15}, 7, -1, MainWindow);
}

void RedrawTrackHeader(int t) {
  MainSurface s;
  if (s) DrawTrackRow(*s, t, 0);
}

void RedrawHeld(int t, TrackColumn column, int arrow, int spread) {
  // Without a surface the held cell cannot be redrawn, but the arrow's step is still taken through
  // StepTrackValue.
  MainSurface s;
  if (s) RedrawHeldValueCell(*s, t, column, arrow, spread);
  else if (arrow != -1) StepTrackValue(nullptr, t, arrow == 1 ? 1 : 0, column.code);
}

void RedrawTransportButton(int code, int pressed) {
  MainSurface s;
  if (!s) return;
  switch (code) {
    case 32: DrawPlayButton(*s, pressed); break;
    case 33: DrawStopButton(*s, pressed); break;
    case 34: DrawForwardButton(*s, pressed); break;
    case 35: DrawRewindButton(*s, pressed); break;
    case 29: DrawLoopButton(*s); break;
    case 30: DrawMetronomeButton(*s); break;
    default: break;
  }
}

// The option-bar part each window button code draws.
int OptionPartOf(int code) {
  switch (code) {
    case 48: return 1;
    case 51: return 4;
    case 52: return 9;
    case 61: return 8;
    case 65: return 7;
    case 69: return 14;
    case 96:
    case 98: return 16;
    default: return 0;
  }
}

bool NoteTrackOrGate(int t) { return Used(t) && (IsNoteTrack(t) || Track(t).Kind == 6); }

}  // namespace

// ---- The press -------------------------------------------------------------------------------------

void GridButtonPress(int t, int code, int repeat) {
  (void)repeat;
  // If the open edit refuses to end, the press is dropped before anything is recorded.
  if (!EndValueEdit()) return;
  PressedTrack = static_cast<int16_t>(t);
  // Marking a press puts its code into PressedControl for the release. Codes that act at once or
  // open an edit leave it alone.
  auto mark = [&] { PressedControl = static_cast<int16_t>(code); };
  const bool used = Used(t);
  // This is null for an unused track, so a case must test used before it reads through the
  // pointer.
  const TrackRecord* r = used ? &Track(t) : nullptr;
  switch (code) {
    case 2:
      if (!used) break;
      // From 33 steps on the count is typed as a number; smaller counts are picked from a list.
      if (NoteTrackOrGate(t) && r->Steps >= 33) {
        BeginTrackEdit(t, 2);
      } else if ((r->Kind == 3 && r->PatternSource == 1) || NoteTrackOrGate(t)) {
        ClosePluginEditors(t);
        OpenTrackValueList(t, 6, 2, r->Steps);
      }
      break;
    case 3:
      if (!used) break;
      if (r->Kind == 3 && r->SubKind == 125) {
        // The Delay's second value: its repeats alternate between the sides ("L<>R") or not.
        LockMixerForTrack(static_cast<int16_t>(t));
        Track(t).EffectMode = static_cast<int16_t>(Track(t).EffectMode ? 0 : 1);
        UnlockMixerForTrack(static_cast<int16_t>(t));
        SelectTrack(static_cast<int16_t>(t));
        RedrawCell(nullptr, t, 3);
      } else {
        BeginTrackEdit(t, 3);
      }
      break;
    case 4:
    case 6:
    case 23:
      if (used) BeginTrackEdit(t, code);
      break;
    case 5:
    case 12:
    case 38:
    case 42:
    case 45: mark(); break;
    case 7: BeginTempoEdit(); break;
    case 13:
      if (!used) break;
      // The effect block test comes before the others, so such a track gets mixer window 4
      // whatever its SubKind. The same button closes the window again when it already shows this
      // track.
      if (r->Kind == 3 && GetXgEffectBlock(static_cast<int16_t>(t)) >= 0) {
        ClosePluginEditors(t);
        CloseTrackPopups(-1);
        if (IsMixerWindowOpen(4) && MixerWindowTrack(4) == t) CloseMixerWindow(4);
        else OpenMixerWindow(4, static_cast<int16_t>(t));
        RedrawCell(nullptr, t, 13);
      } else if (r->Kind == 1 || r->Kind == 2 || IsSampleSetMidiTrack(static_cast<int16_t>(t))) {
        ClosePluginEditors(t);
        OpenTrackValueList(t, 7, 13, r->MidiChannel);
      } else if (r->Kind == 3 && (GetTrackGroupNumber(t) == 0 || r->SubKind == 121 || r->SubKind == 125)) {
        switch (r->SubKind) {
          case 99:
            // The cell is drawn as open before the editor is toggled, and put back if no editor is
            // open afterwards. The engine is held while the toggle runs.
            TrackPopupCode[t] = 13;
            RedrawCell(nullptr, t, 13);
            HoldEngine();
            if (!ToggleTrackPluginEditor(static_cast<int16_t>(t))) {
              TrackPopupCode[t] = -1;
              RedrawCell(nullptr, t, 13);
            }
            ReleaseEngine();
            break;
          case 15: OpenMixerWindow(6, static_cast<int16_t>(t)); break;
          case 2:
          case 4:
          case 7:
          case 8:
          case 10:
          case 11:
          case 21:
          case 98:
          case 121:
          case 125:
          case 127: OpenTrackValueList(t, 15, 13, r->TrackParameter); break;
          default: break;
        }
      }
      break;
    case 14:
      if (!used) break;
      // Kept before the estimate below can replace a tempo of 0, so it is the value the track had
      // at the press.
      EditStartTrackTempo = static_cast<uint16_t>(r->SampleTempo);
      // A track without a tempo is given an estimated one first. If that still leaves 0, the edit
      // starts with an empty text instead of "0.00".
      if (r->SampleTempo == 0 && !r->MultisampleSet) {
        LockMixerForTrack(static_cast<int16_t>(t));
        EstimateTrackTempo(t, 0);
        UpdateTrackLength(static_cast<int16_t>(t));
        UnlockMixerForTrack(static_cast<int16_t>(t));
        SelectTrack(static_cast<int16_t>(t));
        EndRecordingOnTrackChange(static_cast<int16_t>(t));
      }
      if (Track(t).SampleTempo == 0) {
        BeginValueEdit("", CellEditRect(t, 14), 14, t, MainWindow);
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<uint16_t>(Track(t).SampleTempo) / 100.0);
        BeginValueEdit(text, CellEditRect(t, 14), 14, t, MainWindow);
      }
      break;
    case 20:
      // The press takes part in the spin right away on the song-level row -5; the grid is written
      // later, by ReleaseTempoSpin.
      RedrawHeld(-5, TrackColumn{7, 106, 48}, SpinDirection, 6);
      mark();
      break;
    case 25:
      // With this key type the base note cannot be stepped, and the press is not marked either.
      if (SongSettings.KeyType == 2) break;
      RedrawHeld(-5, TrackColumn{26, 167, 30}, SpinDirection, 7);
      mark();
      CloseKeyboardWindow(0);
      RefreshNoteWindow();
      break;
    case 29:
    case 30:
      mark();
      RedrawTransportButton(code, 1);
      break;
    case 32:
    case 33:
    case 34:
    case 35:
      CloseTrackPopups(-1);
      // Codes 32 to 35 become 1 to 4, which leaves 0 for no pressed transport button.
      PressedTransport = static_cast<int16_t>(code - 31);
      RedrawTransportButton(code, 1);
      mark();
      break;
    case 39:
      if (!used) break;
      // Settings with fixed choices open a list and the others are typed as a number. For SubKinds
      // 21 and 125 the choice depends on TrackParameter being 0.
      if ((r->Kind == 3 && (r->SubKind == 4 || r->SubKind == 127)) ||
          (r->Kind == 3 && (r->SubKind == 21 || r->SubKind == 125) && r->TrackParameter == 0) ||
          (IsNoteTrack(t) && TimingColumnMode != 0)) {
        ClosePluginEditors(t);
        OpenTrackValueList(t, 9, 39, 0);
      } else {
        BeginTrackEdit(t, 39);
      }
      break;
    case 46: {
      if (!used) break;
      const bool onePitchSample = r->Kind == 0 && r->OnePitch;
      // With OnePitch on a Kind 0 track, the release opens the list of play options. A StepCut of
      // 0 is left for that list, while any other value is first switched to 0 here.
      if (onePitchSample && !r->StepCut) {
        mark();
        break;
      }
      // The Mixer reads the play option through a whole mix, so it changes with the track held.
      LockMixerForTrack(static_cast<int16_t>(t));
      const bool changed = StepTrackValue(nullptr, t, 1, 46);
      if (changed) SelectTrack(static_cast<int16_t>(t));
      UnlockMixerForTrack(static_cast<int16_t>(t));
      if (changed) {
        // Switching a Kind 3 track changes more than its own button, so the note window and the
        // track's visible grid cells are repainted too.
        if (Track(t).Kind == 3) {
          RefreshNoteWindow();
          MainSurface s;
          if (s)
            for (int c = 0; c < VisibleBars; ++c) DrawGridCell(*s, FirstVisibleBar + c, t);
        }
      }
      if (onePitchSample) mark();
      break;
    }
    case 47:
      mark();
      // Stays set until the release of code 47 clears it.
      PaneSplitDrag = 1;
      break;
    case 48:
    case 51:
    case 52:
    case 61:
    case 65:
    case 69:
    case 96:
    case 98:
      mark();
      RedrawOptionButton(OptionPartOf(code));
      break;
    case 58:
    case 66: {
      mark();
      MainSurface s;
      if (s) DrawColumnHeaders(*s, code == 58 ? 2 : 1);
      break;
    }
    case 71:
    case 75: {
      char text[32] = "";
      WaveMarkerText(text, sizeof text, code == 71 ? 0 : 1);
      // The two wave fields move right by 14 pixels for each unit of header spread, so the edit
      // box is placed with the same shift.
      const TrackColumn& f = PaneFacts.waveFields[code == 71 ? 0 : 1];
      const int left = f.x + 14 * HeaderSpread, top = WaveEditorStripTop();
      BeginValueEdit(text, UiRect{left, top, left + f.width, top + 15}, code, -6, MainWindow);
      break;
    }
    case 72:
    case 76:
    case 78:
      // Codes 72, 76 and 78 are arrows; the column passed on carries the code of the value beside
      // them, 71, 75 or 77, which is what StepTrackValue understands. The row is -6, the wave
      // editor's strip.
      RedrawHeld(-6, TrackColumn{static_cast<uint16_t>(code == 72 ? 71 : code == 76 ? 75 : 77),
                                 static_cast<uint16_t>(code == 72 ? 202 : code == 76 ? 330 : 416), 72},
                 SpinDirection, 14);
      mark();
      break;
    case 77: NudgeWaveMarker(77, 1); break;
    case 85:
    case 86:
      mark();
      if (used) RedrawTrackHeader(t);
      break;
    case 87:
    case 88:
    case 93:
    case 94:
    case 97:
    case 102:
    case 103:
    case 104:
    case 109:
    case 110: mark(); break;
    case 91:
    case 92: {
      mark();
      MainSurface s;
      if (s) DrawLowerPaneTitle(*s);
      break;
    }
    case 111:
      mark();
      // The press just highlights the tool. The release runs whatever PaneFacts.trackToolIndex
      // holds by then.
      HighlightTrackTool(PaneFacts.trackToolIndex);
      break;
    default: break;
  }
}

// ---- The release -----------------------------------------------------------------------------------

namespace {

// The Sequence column's release.
void ReleaseSequenceCell(int t) {
  if (!Used(t)) return;
  const TrackRecord& r = Track(t);
  // The tests below go from the special cases to the general one, and each returns. A short
  // one-pitch track of at most one bar has no editor to open unless PButtonSetting is on, so its
  // release just commits the change.
  const bool onePitchShort = (IsNoteTrack(t) || r.Kind == 6) && r.OnePitch && r.Steps < 33;
  if (onePitchShort && r.LengthInBars <= 1 && !PButtonSetting) {
    StopPreview();
    CommitUndoableChange(static_cast<int16_t>(t));
    MarkSongModified();
    return;
  }
  if (r.Kind == 3 && r.PatternSource == 1 && r.LengthInBars <= 1 && !PButtonSetting) {
    SelectTrack(static_cast<int16_t>(t));
    return;
  }
  if ((r.Kind == 3 && r.PatternSource == 1) || (r.OnePitch && (IsNoteTrack(t) || r.Kind == 6))) {
    OpenPatternEditor(static_cast<int16_t>(t));
    return;
  }
  // A second click on the cell of the track already shown closes the note window instead of
  // opening it again.
  if (NoteWindowShows(static_cast<int16_t>(t), 0)) {
    CloseNoteWindow();
    UpdateInputTarget(0);
    return;
  }
  // A docked browser serving this same track is closed before the note window opens.
  if (BrowserDocked && BrowserTargetTrack() == t) CloseBrowserPanes();
  const int mode = r.Kind == 2 || r.Kind == 6 ? 0 : IsNoteTrack(t) ? (r.Kind == 1 ? 1 : 0) : 2;
  OpenNoteWindow(static_cast<int16_t>(t), mode);
}

// "Input Gain Adjust": the wave editor track's treatment steps none, "200%", "Auto", "Invert"
// and round again; the waveform is read again with it.
void ReleaseInputGain() {
  const int16_t t = WaveEditorTrack;
  if (t < 0 || !Used(t)) return;
  LockMixerForTrack(t);
  TrackRecord& r = Track(t);
  r.Treatment = static_cast<uint8_t>((r.Treatment + 1) % 4);
  UnlockMixerForTrack(t);
  // The option bar keeps its own copy of the treatment, which must be updated before its button is
  // redrawn.
  OptionBar.waveGainMode = r.Treatment;
  RedrawOptionButton(16);
  WaveView.zoomMode = 0;
  SetWaveEditorRange(1);
  SelectTrack(t);
  RedrawTrackHeader(t);
}

// The name cell's release: the name editor, or the browser for the track's sound.
void ReleaseNameCell(int t) {
  // An unused row passes as well if its Kind is at most 3, so the browser can be opened for an
  // empty track.
  if (!Used(t) && !(Valid(t) && Track(t).Kind <= 3)) return;
  // The keyboard window may refuse to close, and then nothing else happens.
  if (!CloseKeyboardWindow(1)) return;
  const TrackRecord& r = Track(t);
  if (r.Kind == 4 || (r.Kind == 2 && IsPluginTrack(static_cast<int16_t>(t), 0)) ||
      IsControllerAutomationTrack(static_cast<int16_t>(t)) || IsParameterAutomationTrack(static_cast<int16_t>(t))) {
    CloseTrackPopups(-1);
    OpenNameEditor(t, -1);
    return;
  }
  if (r.Kind == 6) {
    OpenTrackValueList(t, 12, 5, r.SubKind);
    return;
  }
  if (r.Kind > 3) return;
  CloseTrackPopups(-1);
  // For a track that does not own the browser yet, the browser is started or switched over to it.
  // If the track already owns it, the click puts the browser away or returns a docked one to
  // general use.
  if (BrowserOwningTrack() != t) {
    if (!FileBrowserDialog || !BrowserDocked) {
      // No docked browser runs to be switched to the track: it comes up for it (a floating one
      // docks again).
      BrowserWindowFlag = 1;
      StartBrowserForTrack(static_cast<int16_t>(t));
      return;
    }
    ShowFileBrowser(static_cast<int16_t>(t), 1);
    BrowserWindowFlag = 0;
  } else if (BrowserDocked) {
    if (!BrowserWindowFlag) ShowFileBrowser(-1, 1);
    else CloseBrowserPanes();
  } else {
    HideFileBrowser(0);
  }
}

void ReleaseOnOff(int t) {
  if (!Used(t)) return;
  // The lock covers the flip alone and is given back before the change is applied and the windows
  // are laid out again.
  LockMixerForTrack(static_cast<int16_t>(t));
  Track(t).Enabled = static_cast<uint8_t>(Track(t).Enabled ? 0 : 1);
  UnlockMixerForTrack(static_cast<int16_t>(t));
  ApplyTrackChange(static_cast<int16_t>(t));
  RelayoutMixerWindows();
  CommitUndoableChange(static_cast<int16_t>(t));
  RedrawTrackHeader(t);
}

// The tempo spin's release: the stepped tempo goes into the edited bar's tempo cell.
void ReleaseTempoSpin() {
  {
    // The braces end the life of this surface before playback is stopped and started below.
    MainSurface s;
    if (s) DrawSongInfoCells(*s);
  }
  const int b = GetEditBar();
  // Each way out of this function leaves PendingTempo at 0, since StepTrackValue would take any
  // other value for a spin still running and add to it.
  if (PendingTempo == 0 || !BarGrid || b < 0 || b >= SongHead.BarCount) {
    PendingTempo = 0;
    return;
  }
  const int tempo = PendingTempo;
  PendingTempo = 0;
  if (tempo == static_cast<uint16_t>(GetGridCell(b, GridTempoCell))) return;
  // Playback stops before the tempo in the grid changes and starts again after the song length was
  // updated. RenderMode is raised for the stop and goes back to 0 only after the restart.
  const bool wasPlaying = IsPlaying != 0;
  StopAllPreviews();
  if (NoteRecordingActive) StopNoteRecordingMode();
  else if (wasPlaying) {
    RenderMode = 1;
    StopPlay(0);
  }
  SetGridCell(b, GridTempoCell, static_cast<int16_t>(tempo));
  // A cell of 0 means that the bar has no tempo of its own. If bar 8 already runs at 12000 and bar
  // 9 is set to 12000, the cell of bar 9 is cleared again.
  if (b > 0 && GetTempoAtBar(b - 1) == tempo) SetGridCell(b, GridTempoCell, 0);
  // The first bar has none before it to take a tempo from, so the song's own tempo is kept equal
  // to it.
  if (b == 0) SongSettings.SongTempo = static_cast<uint16_t>(tempo);
  GetMinimumTempo();
  {
    MainSurface s;
    if (s) {
      if (b == CurrentBar) DrawPlayPositionMarker(*s, b);
      else DrawBarHeaderCell(*s, b, 0);
    }
  }
  if (SelectionFirstBar >= 0 && IsPlaying && !SongHead.FixedTempoFlag)
    for (int bar = SelectionFirstBar + 1; bar <= SelectionLastBar && bar < SongHead.BarCount; ++bar)
      SetGridCell(bar, GridTempoCell, 0);
  RefreshOverviewAndNavigators();
  UpdatePositionTime();
  RefreshAllTrackSounds();
  UpdateSongLength();
  WriteSongDefaults(0);
  if (wasPlaying) StartPlay(0);
  RenderMode = 0;
  UpdateInputTarget(1);
  // The tempo belongs to no track, so the undo step is filed under the song-level row.
  CommitUndoableChange(UndoSongLevelRow);
  MarkSongModified();
}

void ReleaseLoop() {
  LoopButtonState = static_cast<uint8_t>(LoopButtonState ? 0 : 1);
  RedrawTransportButton(29, 0);
  // During note recording just the button changes; the play range is left as it is.
  if (NoteRecordingActive) return;
  // Switching the loop off during playback drops the selected bars before the play range is
  // prepared again.
  if (!LoopButtonState && IsPlaying && SelectionFirstBar >= 0) SelectBars(-1, 0);
  if (IsPlaying) {
    PreparePlayRange(-1);
    ReprepareAllAhead(0);
  }
  ApplyPluginAutomationNow(-1, 1);
}

void ReleasePlay() {
  // When playback is about to start and an active bitmap exists, the button is not raised yet. If
  // StartPlay does not get playback going, the later test raises it.
  if (IsPlaying || !ControlBitmaps[CbPlayActive].handle) RedrawTransportButton(32, 0);
  if (IsPlaying) SetFollowState(1);
  StartPlay(1);
  // Shows the bar before the current one, or bar 0 at the start of the song.
  ShowBarInSequencerWindows(CurrentBar > 0 ? CurrentBar - 1 : 0, 1);
  if (!IsPlaying) RedrawTransportButton(32, 0);
  UpdateMainTitle(-1);
}

void ReleaseStop() {
  RedrawTransportButton(33, 0);
  // The first press ends playback and leaves the rest alone. A press while stopped closes the
  // sample streams and an idle preview output.
  if (IsPlaying) {
    StopPlay(1);
    return;
  }
  CloseAllSampleStreams();
  UpdateInputTarget(0);
  ClosePreviewOutputIfIdle();
}

// The track-kind button's release.
void ReleaseKindButton(int t) {
  if (!Valid(t)) return;
  const TrackRecord& r = Track(t);
  const bool used = IsTrackUsed(t);
  // A second click on a free row's button closes the track-type list the first one opened.
  if (!used && ValueListKind == 11 && TrackPopupCode[t] >= 0 && t != BrowserTargetTrack()) {
    CloseTrackPopups(-1);
    return;
  }
  if (used && (r.Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(t)))) {
    OpenMidiBrowser(static_cast<int16_t>(t));
  } else if (used && r.Kind == 2) {
    CloseTrackPopups(-1);
    // The button stays down only while what it opened is open.
    TrackPopupCode[t] = 36;
    HoldEngine();
    if (!ToggleTrackPluginEditor(static_cast<int16_t>(t))) TrackPopupCode[t] = -1;
    ReleaseEngine();
    RedrawTrackHeader(t);
    return;
  } else if (used && r.Kind <= 4) {
    CloseTrackPopups(t);
    // The wave editor needs a known length. When SoundLength is 0 or less, this click works out
    // the length and opens nothing.
    if (IsSoundTrack(t) && !r.MultisampleSet) {
      if (r.SoundLength > 0) OpenWaveEditor(static_cast<int16_t>(t));
      else UpdateTrackLength(static_cast<int16_t>(t));
    } else if (r.Kind == 4) {
      ChooseTrackColour(t);
    } else if (r.MultisampleSet) {
      OpenMultiSampleEditor(static_cast<int16_t>(t));
      return;
    } else if (r.Kind == 3) {
      if (NoteWindowShows(static_cast<int16_t>(t), 1)) CloseNoteWindow();
      else if (IsBarGateEffectTrack(static_cast<int16_t>(t)))
        ShowAppMessage(MainWindow, "Bar Levels are unavailable for Single Bar Edit effects sequences.", ProductName,
                       MessageIconExclamation);
      else OpenNoteWindow(static_cast<int16_t>(t), 3);
    }
  } else {
    // Reached for unused rows and for kinds above 4. The popup code is set before the list opens
    // and taken back if none came up, so that the button is not drawn as held down.
    ReleaseBrowserFromTrack(t);
    CloseTrackPopups(-1);
    TrackPopupCode[t] = 36;
    if (!OpenTrackValueList(t, 11, 36, -1)) TrackPopupCode[t] = -1;
  }
  RedrawTrackHeader(t);
}

// The routing badge's release: steps the output of an effect track.
void ReleaseRoutingBadge(int t) {
  if (!Used(t) || Track(t).Kind != 3) return;
  TrackRecord& r = Track(t);
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
  if (owner < 0 && r.AudioRouting == 0 && !IsStandaloneEffectTrack(static_cast<int16_t>(t))) {
    // With two output devices the badge steps 0, 1, 2 and back to 0. A track with an XG effect
    // block passes through -1 before 0.
    int next = r.OutputDevice + 1;
    if (next > OutputDeviceCount) next = GetXgEffectBlock(static_cast<int16_t>(t)) >= 0 ? -1 : 0;
    LockMixerForTrack(static_cast<int16_t>(t));
    r.OutputDevice = static_cast<int8_t>(next);
    UnlockMixerForTrack(static_cast<int16_t>(t));
    SelectTrack(static_cast<int16_t>(t));
  } else if (owner < 0 && IsStandaloneEffectTrack(static_cast<int16_t>(t))) {
    // The routing is 99 for none, n for ASIO output n and -n for ASIO input n. The search tries
    // higher outputs, then inputs, then returns to 99. With outputs 1 and 2 and input 1 present,
    // the steps after 2 are -1 and 99.
    const int current = r.AudioRouting == 99 ? 0 : r.AudioRouting;
    int next = 99;
    if (current >= 0) {
      for (int n = current + 1; n <= 4 && next == 99; ++n)
        if (IsAsioOutput(n - 1)) next = n;
    }
    if (next == 99) {
      for (int n = current < 0 ? -current + 1 : 1; n <= 4 && next == 99; ++n)
        if (IsAsioInput(n - 1)) next = -n;
    }
    if (next != r.AudioRouting) {
      // The plugin's block size is reset together with the routing, so the engine is held and the
      // track locked around both.
      HoldEngine();
      LockMixerForTrack(static_cast<int16_t>(t));
      r.AudioRouting = static_cast<int16_t>(next);
      ResetPluginBlockSize(static_cast<int16_t>(t));
      UnlockMixerForTrack(static_cast<int16_t>(t));
      ReleaseEngine();
      SelectTrack(static_cast<int16_t>(t));
    }
  } else if (owner >= 0 && IsInstrumentTrack(owner)) {
    const TrackRecord& o = Track(owner);
    // PluginOutputs counts the outputs beyond the first, and single outputs double the total: 3
    // with single outputs gives 8, so the badge runs from 0 to 8 before it wraps.
    const int outputs = (o.PluginOutputs + 1) * (o.SingleOutputs ? 2 : 1);
    int next = r.OutputDevice + 1;
    if (next > outputs) next = 0;
    LockMixerForTrack(static_cast<int16_t>(t));
    r.OutputDevice = static_cast<int8_t>(next);
    UnlockMixerForTrack(static_cast<int16_t>(t));
    UpdateNoteWindowCaption(static_cast<int16_t>(t));
    RelayoutMixerWindows();
    SelectTrack(static_cast<int16_t>(t));
  } else {
    OpenTrackValueList(t, 14, 86, r.OutputDevice);
  }
  MainSurface s;
  if (s) DrawTrackOutputBadge(*s, t);
  ScrollTrackIntoView(t);
}

void ReleaseHalfSpeed() {
  StopAllPreviews();
  const bool wasPlaying = IsPlaying != 0;
  // The mixer stays locked for all tracks from the change of speed until playback has stopped, so
  // no mix runs on across it.
  LockMixerForTrack(-1);
  HalfSpeedPlayback = static_cast<int16_t>(HalfSpeedPlayback ? 0 : 1);
  RedrawOptionButton(2);
  UpdateMainTitle(-1);
  if (NoteRecordingActive) StopNoteRecordingMode();
  else if (wasPlaying) StopPlay(0);
  UnlockMixerForTrack(-1);
  if (wasPlaying) StartPlay(0);
  UpdateInputTarget(0);
  RedrawOptionButton(2);
}

void ReleaseTrackFiles() {
  // A browser whose dialog has ended (another pane took its place) counts as not docked: it is
  // started again, or the button could never bring it back.
  if (!BrowserDocked || !FileBrowserDialog || OptionBar.multiSampleEditor) {
    if (CloseKeyboardWindow(1)) {
      // A floating browser is docked again for general use rather than ended and started anew.
      if (BrowserDocked || OptionBar.multiSampleEditor) HideFileBrowser(1);
      // Brings back the list mode last used without a track before the browser starts in general
      // use.
      BrowserListMode = GeneralBrowserListMode;
      BrowserWindowFlag = 1;
      StartBrowserForTrack(-1);
    }
    RedrawOptionButton(9);
    return;
  }
  CloseBrowserPanes();
  RedrawOptionButton(9);
}

void ReleaseCloseWindow() {
  {
    MainSurface s;
    if (s) DrawLowerPaneTitle(*s);
  }
  // One close button serves several panes, so the order decides: the multisample editor first,
  // then a docked browser, then the overview or the wave editor.
  if (OptionBar.multiSampleEditor) {
    CloseKeyboardWindow(1);
  } else if (BrowserDocked) {
    if (BrowserTargetTrack() >= 0 && BrowserWindowFlag) ShowFileBrowser(-1, 1);
    else CloseBrowserPanes();
  } else if (OpenLowerPane == PaneOverview) {
    CloseSongOverview();
  } else if (OpenLowerPane == PaneWaveEditor) {
    CloseWaveEditor();
  }
}

}  // namespace

// ---- The column modes of the header -------------------------------------------------------------------

namespace {

WindowHandle ColumnModeList(int code) { return code == 58 ? HeaderListA : HeaderListB; }

// The release of a mode button drops its list down, or puts it away when it is down.
void ReleaseColumnModeButton(int code) {
  WindowHandle list = ColumnModeList(code);
  // The current mode is passed along as the entry to select when the list drops down.
  ShowHeaderList(list, !HeaderListShown(list), code == 58 ? MixColumnMode : TimingColumnMode);
  MainSurface s;
  if (s) DrawColumnHeaders(*s, code == 58 ? 2 : 1);
}

}  // namespace

// Returns true just when a list was down and has now been put away.
bool HideShownColumnModeList(int code) {
  if (code != 58 && code != 66) return false;
  WindowHandle list = ColumnModeList(code);
  if (!HeaderListShown(list)) return false;
  ShowHeaderList(list, 0, -1);
  return true;
}

void ChooseColumnMode(int which, int mode) {
  const int count = which ? MixColumnModeCount : TimingColumnModeCount;
  // The clamped mode is what gets stored and written to the settings, so an index out of range
  // never reaches the column code.
  mode = std::clamp(mode, 0, count - 1);
  // The Mixer reads the mix column's mode (the meters open groups of their own).
  LockMixerForTrack(-1);
  if (which) MixColumnMode = static_cast<int16_t>(mode);
  else TimingColumnMode = static_cast<int16_t>(mode);
  UnlockMixerForTrack(-1);
  WriteIniInt("Audio", which ? "Leveltype" : "Delaytype", mode, SettingsFilePath);
  ShowHeaderList(ColumnModeList(which ? 58 : 66), 0, -1);
  MainSurface s;
  if (!s) return;
  DrawColumnHeaders(*s, which ? 2 : 1);
  RedrawTrackRowsFrom(*s, -1);
}

void SongWindowControlAction() {
  // The code is fetched first, then the press is cleared before the action runs. An action that
  // opens a window or presses again therefore finds no old press; PressedTrack keeps its value and
  // is copied for the cases below.
  const int code = BeginSongWindowRelease();
  PressedControl = -1;
  ResetSpinRepeat();
  const int t = PressedTrack;
  switch (code) {
    case 0:
    case 9:
    case 10:
    case 62:
    case 63:
    case 70: PointerControlRelease(code); break;
    case 1: {
      ReleaseSequenceCell(t);
      MainSurface s;  // the button raised again
      if (s && Used(t)) DrawTrackSequenceCell(*s, t);
      break;
    }
    case 5: ReleaseNameCell(t); break;
    case 12: ReleaseOnOff(t); break;
    case 20: ReleaseTempoSpin(); break;
    case 25: {
      MainSurface s;
      if (s) DrawSongInfoCells(*s);
      CommitUndoableChange(UndoSongLevelRow);
      WriteSongDefaults(0);
      break;
    }
    case 29: ReleaseLoop(); break;
    case 30:
      if (MetronomeOn) {
        MetronomeOn = 0;
      } else {
        // The button shows on only when there are clicks to hear.
        MetronomeOn = LoadMetronomeSounds(true) ? 1 : 0;
      }
      RedrawTransportButton(30, 0);
      break;
    case 32: ReleasePlay(); break;
    case 33: ReleaseStop(); break;
    case 34:
    case 35:
      // Cleared before the redraw, so the transport button no longer counts as pressed when it is
      // drawn.
      PressedTransport = 0;
      RedrawTransportButton(code, 0);
      if (code == 34) SelectNextBookmark();
      else SelectPreviousBookmark();
      break;
    case 36: ReleaseKindButton(t); break;
    case 38:
      if (Used(t) && (Track(t).Kind == 0 || Track(t).Kind == 3)) OpenTimestretchWindow(static_cast<int16_t>(t), 1);
      break;
    case 42:
      PlayPositionMode = static_cast<int16_t>(PlayPositionMode ? 0 : 1);
      WriteIniInt("Defaults", "PlayPos", PlayPositionMode, SettingsFilePath);
      UpdateMainTitle(-1);
      DrawTimeDisplay(nullptr, 1);
      break;
    case 45: ToggleTrackDetails(); break;
    case 46:
      // The second half of the press on this code: StepCut is already 0 here if the press switched
      // it off, and the list offers the play options from there.
      if (Used(t) && Track(t).Kind == 0 && Track(t).OnePitch) OpenTrackValueList(t, 17, 46, Track(t).StepCut);
      break;
    case 47: PaneSplitDrag = 0; break;
    case 48:
      OpenMixerWindow(0, static_cast<int16_t>(t));
      RedrawOptionButton(1);
      break;
    case 51:
      OpenMixerWindow(3, static_cast<int16_t>(t));
      RedrawOptionButton(4);
      break;
    case 52: ReleaseTrackFiles(); break;
    case 58:
    case 66: ReleaseColumnModeButton(code); break;
    case 53:
    case 54:
    case 55:
    case 56:
      // These four buttons have two meanings. With the overview open they open navigators 0 to 3
      // and use option parts 10 to 13, so 54 means navigator 1 and part 11. Otherwise the first
      // three choose the browser's list mode, and both the old and the new button are redrawn.
      if (OpenLowerPane == PaneOverview) {
        OpenNavigator(code - 53);
        RedrawOptionButton(code - 43);
      } else if (code <= 55) {
        const int old = BrowserListMode;
        BrowserListMode = static_cast<int16_t>(code - 53);
        SyncBrowserListMode();
        RedrawOptionButton(10 + old);
        RedrawOptionButton(10 + BrowserListMode);
      }
      break;
    case 61:
      ToggleSongOverview();
      RedrawOptionButton(8);
      break;
    case 65:
      // Without an input slot in use no window opens, but the button is still redrawn as released.
      if (InputSlotsInUse > 0) OpenRecordingWindow();
      RedrawOptionButton(7);
      break;
    case 69:
      KeyboardShown = static_cast<int16_t>(KeyboardShown ? 0 : 1);
      OpenKeyboardWindow(KeyboardShown);
      RedrawOptionButton(14);
      break;
    case 85:
      if (Used(t) && (Track(t).Kind <= 3 || Track(t).Kind == 6)) {
        ClosePluginEditors(t);
        OpenTrackValueList(t, 14, 85, 0);
        RedrawTrackHeader(t);
      }
      break;
    case 86: ReleaseRoutingBadge(t); break;
    case 91: ReleaseCloseWindow(); break;
    case 92: {
      OpenMidiBrowser(-1);
      MainSurface s;
      if (s) DrawLowerPaneTitle(*s);
      break;
    }
    case 98: OpenMultiSampleEditor(-1); break;
    case 99: ReleaseHalfSpeed(); break;
    case 72:
    case 76:
      RedrawWaveMarkers(0);
      ApplyWaveformSelection();
      break;
    case 78: RedrawWaveMarkers(0); break;
    case 87: ToggleWaveFieldMode(); break;
    case 88: SnapWaveMarker(); break;
    case 93: ToggleWaveTempoUpdate(); break;
    case 94:
      // Zoom mode 1 is given up before the selection is reset; the other zoom modes are kept.
      if (WaveView.zoomMode == 1) WaveView.zoomMode = 0;
      ResetWaveformSelection();
      RedrawWaveMarkers(0);
      break;
    case 97: ToggleWaveZoom(1); break;
    case 102: ToggleWaveZoom(2); break;
    case 103: ToggleWaveZoom(3); break;
    case 104: PlayWaveSelection(); break;
    case 109:
      RedrawWaveMarkers(0);
      CopyTrackSampleToNewFile();
      break;
    case 96: ReleaseInputGain(); break;
    case 110:
      if (IsPlaying) StopPlay(1);
      RedrawWaveMarkers(0);
      StartBeatTapper();
      break;
    case 111:
      HighlightTrackTool(-1);
      RunTrackTool(PaneFacts.trackToolIndex);
      break;
    default: break;
  }
  // Runs after every release, even for a code that had nothing to do, so that the menu matches the
  // new state.
  UpdateMainMenu();
}

// ---- Auditioning a song file ------------------------------------------------------------------------

int16_t SongFileAudition = 0;
// The song to go back to when the audition ends, or -1 for none.
int16_t AuditionReturnSong = -1;

void AuditionSongFile(const char* path) {
  const bool empty = !path || !path[0];
  if (empty) {
    // Ending is harmless when no audition runs, so EndSongFileAudition can be called at any time.
    if (!SongFileAudition) return;
    StopPlay(1);
    SongFileAudition = 0;
    // Both indexes are taken before the song is closed. Removing entry 2 moves a return song at 4
    // down to 3, while one at 1 keeps its index.
    const int old = CurrentSongIndex, back = AuditionReturnSong;
    AuditionReturnSong = -1;
    // The table closes up behind the audition song.
    CloseSong(back < 0 ? -1 : back > old ? back - 1 : back);
    UpdateMainTitle(-1);
    return;
  }
  StopPlay(1);
  if (!SongFileAudition) {
    // The first audition adds an entry to the song table and remembers where to return. Further
    // files reuse that entry by replacing its path, so the return song stays the one from before
    // the first audition.
    AuditionReturnSong = CurrentSongIndex;
    if (!AddOpenSong(path, 1)) {
      AuditionReturnSong = -1;
      return;
    }
  } else if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    std::snprintf(OpenSongTable[CurrentSongIndex].songPath, sizeof OpenSongTable[0].songPath, "%s", path);
  }
  // Set before the load, because a failed load ends the audition through the call with an empty
  // path, and that call does nothing while this flag is 0.
  SongFileAudition = 1;
  if (LoadSongFile(path, 0, 0, 0)) {
    StartPlay(0);
    UpdateMainTitle(-1);
  } else {
    AuditionSongFile("");
  }
}

void EndSongFileAudition() { AuditionSongFile(""); }

// ---- Function keys ----------------------------------------------------------------------------------

namespace {

int16_t RemoteKeyDown = 0;

}  // namespace

void RemoteTransportCommand(int command, int pressed, int option) {
  (void)option;
  // A release without a press before it is ignored, so SongWindowControlAction is not run for a
  // key whose press never arrived here.
  if (!pressed && !RemoteKeyDown) return;
  ClearDeferredPress();
  RemoteKeyDown = static_cast<int16_t>(pressed ? 1 : 0);
  int code = -1;
  switch (command) {
    case 3: code = 48; break;
    case 4: code = 51; break;
    case 11: code = 69; break;
    case 12: code = 52; break;
    case 8:
      // The overview and the recording window are refused during note recording and while mixer
      // window 3 is open; the latter also needs an input slot in use.
      if (!NoteRecordingActive && !IsMixerWindowOpen(3)) code = 61;
      break;
    case 9:
      if (!NoteRecordingActive && !IsMixerWindowOpen(3) && InputSlotsInUse > 0) code = 65;
      break;
    default: break;
  }
  if (code < 0) return;
  StopPreview();
  // A key press sets PressedControl just as a mouse press would, and the key's release then goes
  // through the ordinary release path.
  if (pressed) {
    PressedControl = static_cast<int16_t>(code);
    RedrawOptionButton(OptionPartOf(code));
  } else {
    SongWindowControlAction();
  }
}

void SyncBrowserListMode() {
  // A list mode chosen while the browser serves a track is not remembered for general use.
  if (BrowserDocked && BrowserTargetTrack() < 0) GeneralBrowserListMode = BrowserListMode;
}

void ToggleKeyboardForTrack(int t, int x, int y) {
  if (!Valid(t) || (Track(t).Kind == 2 && IsPluginTrack(static_cast<int16_t>(t), 0))) return;
  if (IsPlaying && Track(t).Kind == 2 && !KeyboardShown) StopPlay(1);
  // For the track the browser already serves, the keyboard is toggled, and hiding it is the end of
  // the work. In the other cases it is shown and the press goes on below.
  if (BrowserTargetTrack() == t) {
    const bool wasShown = KeyboardShown != 0;
    KeyboardShown = static_cast<int16_t>(KeyboardShown ? 0 : 1);
    OpenKeyboardWindow(KeyboardShown);
    if (wasShown) return;
  } else {
    KeyboardShown = 1;
    OpenKeyboardWindow(1);
  }
  // A press and a release at the given point are run one after the other, so the control under it
  // acts as if it had been clicked.
  SongWindowPress(x, y);
  SongWindowControlAction();
}

bool BrowserMousePreviewsSound() {
  return BrowserDocked && PreviewType == 2 && IsBrowserSoundFile(LastPreviewedPath);
}

namespace {

// The option bar's Timestretch option stretches the browser's previews to the song's tempo. A
// WAV or MP3 the browser previews is loaded again at once with the new option (or the time-stretch
// window's new settings), so that what is heard follows the change.
void ToggleBrowserPreviewTimestretch(int toggle) {
  // With toggle 0 the option stays as it is and the preview is just loaded again with the current
  // settings.
  if (toggle) FileWindowLoopSetting = static_cast<int16_t>(FileWindowLoopSetting ? 0 : 1);
  RedrawOptionButton(13);
  if (OptionBar.multiSampleEditor) return;
  const bool audio = HasExtension(LastPreviewedPath, "wav") || HasExtension(LastPreviewedPath, "mp3");
  // A reload makes sense just while a preview is active and belongs to the browser, whose preview
  // track is -2.
  if (!audio || PreviewState.load() != 1 || PreviewTrack != -2) return;
  // The preview threads are locked out while the sound is replaced, and the counter is raised for
  // the same stretch. The note is started again after the unlock.
  LockPreviewThreads(0);
  ++PreviewReloadCounter;
  LoadPreviewSound(LastPreviewedPath, -2, 0);
  --PreviewReloadCounter;
  UnlockPreviewThreads(0);
  if (BrowserMousePreviewsSound() && !KeyboardWindowExists()) PreviewDefaultNote(0, 0);
}

}  // namespace

void ToggleTimestretch(int t, int toggle) {
  // The preview comes as -1 or with the preview bit (PreviewTrackBit, 0x8000, as 16 bits).
  if (t < 0 || (t & 0x8000)) {
    ToggleBrowserPreviewTimestretch(toggle);
    return;
  }
  if (!Used(t)) return;
  TrackRecord& r = Track(t);
  if (toggle) r.TimeStretch = static_cast<int16_t>(r.TimeStretch ? 0 : 1);
  // A Kind 3 track needs no stream or length update, so selecting it again is enough.
  if (r.Kind == 3) {
    SelectTrack(static_cast<int16_t>(t));
    return;
  }
  // The stream is closed and the length worked out again under one lock, so that no mix runs
  // between the two with the old stretch setting.
  LockMixerForTrack(static_cast<int16_t>(t));
  CloseTrackStream(static_cast<int16_t>(t));
  SelectTrack(static_cast<int16_t>(t));
  if (!r.MultisampleSet) UpdateTrackLength(static_cast<int16_t>(t));
  UnlockMixerForTrack(static_cast<int16_t>(t));
  // Time-stretching bears on pitch, length and tempo together, so these cells are repainted along
  // with the button of code 38.
  for (int code : {23, 6, 14, 38}) RedrawCell(nullptr, t, code);
}
