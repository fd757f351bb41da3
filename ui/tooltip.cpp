// The hover tooltip's state and its texts. The window itself (class "QXSTATUS") is made on the
// platform side; what it says, when it opens and when it closes is decided here.
#include "ui/tooltip.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/edit_menu.h"
#include "app/menu_bar.h"
#include "app/recent_files.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "midi/midi_instruments.h"
#include "midi/midi_fields.h"
#include "midi/midi_output.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window_panel.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "browser/file_browser.h"
#include "browser/track_tools.h"
#include "songview/song_view.h"
#include "songview/song_overview.h"
#include "songview/track_meters.h"
#include "ui/toolbar.h"
#include "ui/value_edit.h"

// Holds the one tooltip record and turns a hover point into text. ArmToolTip stores owner, kind,
// point and time; BuildToolTipText, called again and again, waits out the delay, has
// ToolTipTextOfKind fill ToolTip.text and then asks ShowToolTipPopup for the window.
// DismissToolTip and CloseToolTip take the popup down and disarm the record. The public text
// builders empty the caller's buffer first and leave it empty when they have nothing to say, and
// an empty text keeps the popup from opening.
ToolTipStateRecord ToolTip;

namespace {

void Say(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Cuts a text that is too long at size - 1 characters and still ends it with a zero. Names from
// the song go in through "%s", so a percent sign in a name is printed and not read as a format.
void Say(char* out, int size, const char* format, ...) {
  if (!out || size <= 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, static_cast<size_t>(size), format, args);
  va_end(args);
}

// The table test comes first, so a null table makes every index invalid and callers may use
// Track(t) after a true result.
bool ValidTrack(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

// An automation track: an effect track of code 98; its kind is the automation target.
int AutomationKindOf(int t) {
  // 0 stands both for an invalid track and for a track that is no automation, so callers can
  // compare the result without a check of their own.
  if (!ValidTrack(t)) return 0;
  const TrackRecord& r = Track(t);
  return r.Kind == 3 && r.SubKind == 98 ? r.AutomationTarget : 0;
}

// The caller must pass a track in use. Targets 3 and 2 are answered first because their texts show
// no level.
void BarLevelText(int t, int bar, char* out, int size) {
  const TrackRecord& r = Track(t);
  char label[160] = "";
  GetTrackStripLabel(t, label);
  if (r.SubKind == 98 && r.AutomationTarget == 3) {
    char name[160] = "";
    GetProgramNameAtBar(static_cast<int16_t>(t), bar, name);
    Say(out, size, "%s", name);
    return;
  }
  if (r.SubKind == 98 && r.AutomationTarget == 2) {
    Say(out, size, "%s", label);
    return;
  }
  if (bar < 0 || bar >= SongHead.BarCount) return;
  // Grid values count from 129: 129 reads as level 0 and 229 as level 100, while 128 gives -1 and
  // so "Off". Bars are stored from 0 and shown from 1.
  const int level = GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false) - 129;
  if (level < 0) Say(out, size, "Bar %d %s level = Off", bar + 1, label);
  else Say(out, size, "Bar %d %s level = %d", bar + 1, label, level);
}

// Drops a final dot and three letters.
void CutExtension(char* text) {
  const size_t n = std::strlen(text);
  // "kick.wav" has 8 characters with the dot at index 4 and becomes "kick". "loop.aiff" stays
  // whole because its dot is not fourth from the end, and a bare ".wav" stays because n must
  // exceed 4.
  if (n > 4 && text[n - 4] == '.') text[n - 4] = 0;
}

// The tests run from the most specific down: unused row, MIDI sound, audio file, section, then the
// general "Track Name". An audio track with a MIDI instrument is therefore described by its
// instrument and not by its file.
void SoundText(int t, int tipsOn, char* out, int size) {
  if (!ValidTrack(t) || !IsTrackUsed(t)) {
    // A row not in use, up to two rows past the last used track.
    int last = -1;
    // Without any used track last stays -1, so rows 0 and 1 still offer "New Sound".
    for (int i = 0; TrackTable && i < SongHead.TrackCount; ++i)
      if (IsTrackUsed(i)) last = i;
    if (t >= 0 && t <= last + 2 && tipsOn) Say(out, size, "New Sound");
    return;
  }
  const TrackRecord& r = Track(t);
  const int instrument = r.MidiInstrument;
  // Kind 1 counts as MIDI in any case, the other kinds only with an instrument set; 2 and 4 are
  // left out because they have texts of their own or none. The slot range is checked separately
  // before the name is looked up.
  const bool midiSound = r.Kind == 1 || (instrument >= 0 && r.Kind != 2 && r.Kind != 4);
  if (midiSound && instrument >= 0 && instrument < MidiInstrumentSlots) {
    const char* name = MidiInstrumentName(instrument);
    // Programs are stored from 0 and shown from 1.
    const int program = r.MidiProgram + 1;
    const int msb = r.MidiBank, lsb = midi_fields::BankLsb(r);
    // One set half is enough to show the bank, and the unset half is printed as 0: MSB -1 with LSB
    // 3 reads "Bank 0,3".
    const bool bank = msb >= 0 || lsb >= 0;
    const int note = r.MidiSoundValue;
    const int m = msb < 0 ? 0 : msb, l = lsb < 0 ? 0 : lsb;
    // A negative value means no note, and the text then leaves that part out.
    if (note >= 0) {
      if (bank) Say(out, size, "%s     Program %d      Bank %d,%d     Note %d", name, program, m, l, note);
      else Say(out, size, "%s     Program %d     Note %d", name, program, note);
    } else if (bank) {
      Say(out, size, "%s     Program %d      Bank %d,%d", name, program, m, l);
    } else {
      Say(out, size, "%s     Program %d", name, program);
    }
    return;
  }
  if (r.Kind == 0) {
    char shown[ToolTipTextSize];
    GetFolderDisplayName(r.FileName, shown, sizeof shown);
    CutExtension(shown);
    Say(out, size, "%s", shown);
    return;
  }
  if (r.Kind == 4) {
    // The MIDI instrument that every track of the section shares.
    const int group = GetSectionGroup(t);
    // -2 means no member seen yet, -1 that the members differ or have no instrument. Members with
    // 3 and 3 leave 3; members with 3 and 5 leave -1, and no later member can change that.
    int shared = -2;
    for (int i = 0; i < SongHead.TrackCount; ++i) {
      // A group of 0 or less skips every track, so shared stays -2 and the text falls back to
      // "Audio Section".
      if (i == t || !IsTrackUsed(i) || GetTrackGroupNumber(i) != group || group <= 0) continue;
      const int m = Track(i).MidiInstrument;
      shared = shared == -2 ? m : (shared == m ? shared : -1);
    }
    const char* suffix = tipsOn ? " Name" : "";
    if (shared >= 0 && shared < MidiInstrumentSlots)
      Say(out, size, "%s Section%s", MidiInstrumentName(shared), suffix);
    else
      Say(out, size, "Audio Section%s", suffix);
    return;
  }
  const int automation = AutomationKindOf(t);
  if (tipsOn && (IsPluginInstrumentTrack(static_cast<int16_t>(t)) || automation == 1 || automation == 2))
    Say(out, size, "Track Name");
}

void TempoText(char* out, int size) {
  if (SongHead.FixedTempoFlag) {
    Say(out, size, "Song BPM");
    return;
  }
  int bar = CurrentBar;
  // While stopped, the first selected bar takes the place of the current one; during playback the
  // selection is ignored.
  if (!IsPlaying && SelectionFirstBar >= 0) bar = SelectionFirstBar;
  Say(out, size, "Bar %d BPM", bar + 1);
}

void BookmarkText(int bar, char* out, int size) {
  if (!BarGrid || bar < 0 || bar >= SongHead.BarCount) return;
  // One more than the label length, so that a label filling all its cells still has room for the
  // closing zero.
  char name[GridBookmarkLength + 1];
  int n = 0;
  for (; n < GridBookmarkLength; ++n) {
    // The label lies in the grid row one character per cell and ends at the first zero cell, or at
    // the full length.
    const int16_t c = GridRow(bar)[GridBookmarkCell + n];
    if (!c) break;
    name[n] = static_cast<char>(c);
  }
  name[n] = 0;
  // Tempo is kept in hundredths: 12050 shows as "120.50 bpm". The unsigned cast keeps values above
  // 32767 from turning negative, and 0 means the bar sets no tempo.
  const int tempo = static_cast<uint16_t>(GridRow(bar)[GridTempoCell]);
  if (tempo && !SongHead.FixedTempoFlag) Say(out, size, "%s %.2f bpm", name, tempo / 100.0);
  else Say(out, size, "%s", name);
}

void TrackKindButtonText(int t, char* out, int size) {
  if (!ValidTrack(t) || !IsTrackUsed(t)) {
    Say(out, size, "Set Track Type");
    return;
  }
  const TrackRecord& r = Track(t);
  const int automation = AutomationKindOf(t);
  // The order decides the text. A sample set comes before everything else, plug-in instruments and
  // automation targets 2 and 3 then leave the text empty, and a sample-set MIDI track is named
  // "Midi Browser" before the Kind 0 test could call it "Wave Editor".
  if (r.MultisampleSet && !r.KeysMappedToMidi) Say(out, size, "MultiSample Editor");
  else if (IsPluginInstrumentTrack(static_cast<int16_t>(t)) || automation == 2 || automation == 3) return;
  else if (r.Kind == 2) Say(out, size, "VSTi Settings");
  else if ((r.Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(t))) && r.MidiInstrument >= 0 &&
           r.MidiInstrument < MidiInstrumentSlots && MidiInstruments[r.MidiInstrument].name[0])
    Say(out, size, "Midi Browser");
  else if (r.Kind == 0) Say(out, size, "Wave Editor");
  else if (r.Kind == 3 && !IsBarGateEffectTrack(static_cast<int16_t>(t))) {
    char label[160] = "";
    GetTrackStripLabel(t, label);
    Say(out, size, "%s Bar Levels", label);
  } else if (r.Kind == 4) Say(out, size, "Section Colour");
}

void OutputText(int t, char* out, int size) {
  if (!ValidTrack(t)) return;
  const TrackRecord& r = Track(t);
  if (r.Kind != 3) return;
  const int d = r.OutputDevice;
  if (d == -1) Say(out, size, "XG Input");
  else if (d == 0) Say(out, size, "All Outputs");
  else if (d > OutputDeviceCount || d > DeviceSlotCount) Say(out, size, "Audio Output Device");
  else {
    // Device numbers start at 1, so device 1 reads DeviceOut[0]. That entry is itself an index
    // into outputNames and is checked against DeviceNameCount before use.
    const int name = AudioDevices.DeviceOut[d - 1];
    if (name >= 0 && name < DeviceNameCount) Say(out, size, "%s", AudioDevices.outputNames[name]);
    else Say(out, size, "Audio Output Device");
  }
}

// Texts that need the option, by code.
const char* PlainLabel(int code) {
  switch (code) {
    case 26: return "Key";
    case 29: return "Looped Playback On/Off";
    case 30: return "Metronome On/Off";
    case 34: return "Forward";
    case 35: return "Back";
    case 40: return "Mute Selected Tracks";
    case 41: return "Solo Selected Tracks";
    case 42: return "Bar:Beat / Minutes:Seconds";
    case 47: return "Resize Window";
    case 48: return "Track Mixer";
    case 51: return "Song Mixer";
    case 52: return "Track Files";
    case 58: return "Volume/Pan + Velocity + Bass/Treble + Attack/Release + Meters";
    case 61: return "Zoom";
    case 65: return "Audio Recording";
    case 66: return "Offset + Delay + Intro + Quantise";
    case 69: return "Keyboard";
    case 88: return "Zero End Points";
    case 91: return "Close Window";
    case 92: return "Midi Browser";
    case 93: return "Update Track BPM";
    case 94: return "Reset Selection";
    case 97: return "Zoom to Selection";
    case 98: return "MultiSample Editor";
    case 99: return "1/2 Speed Playback";
    case 102: return "Zoom to Start";
    case 103: return "Zoom to End";
    case 104: return "Play Selection";
    case 109: return "Save Selection";
    case 110: return "Beat Tapper";
    // Null tells the caller that the code has no text, and the buffer then stays empty.
    default: return nullptr;
  }
}

}  // namespace

// Works in two passes. The first switch holds the codes that can speak without the option and
// returns for each of them; the second is reached only with tipsOn. A new code belongs in the
// first switch only if its text must show with the option off.
void SongControlToolTip(int code, int track, int bar, int x, int tipsOn, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const bool used = ValidTrack(track) && IsTrackUsed(track);
  // Null for no track, an invalid one or one not in use; the cases below test r before they read
  // the track.
  const TrackRecord* r = used ? &Track(track) : nullptr;
  const int automation = AutomationKindOf(track);
  switch (code) {
    case 0:
      if (r && r->Kind == 3) BarLevelText(track, bar, out, size);
      return;
    case 5: SoundText(track, tipsOn, out, size); return;
    case 7: TempoText(out, size); return;
    // A pending volume of 0 or more takes precedence over the stored one. The value is halved for
    // display, so 200 reads "Main Volume = 100".
    case 9: Say(out, size, "Main Volume = %d", (PendingVolume >= 0 ? PendingVolume : SongSettings.MasterVolume) / 2); return;
    case 13:
      if (automation == 1) DescribeControllerTarget(static_cast<int16_t>(track), out);
      return;
    case 28: BookmarkText(bar, out, size); return;
    case 36:
      if (tipsOn) TrackKindButtonText(track, out, size);
      return;
    case 64:
      // Undo and redo always, the other buttons with the option.
      GetToolbarTip(x, out, size);
      // The tip is written first and emptied afterwards if it may not show. Only the first five
      // characters are compared, so whatever follows "Undo " or "Redo " does not matter.
      if (!tipsOn && std::strncmp(out, "Undo ", 5) != 0 && std::strncmp(out, "Redo ", 5) != 0) out[0] = 0;
      return;
    case 86: OutputText(track, out, size); return;
    default: break;
  }
  if (!tipsOn) return;
  switch (code) {
    case 12: Say(out, size, r && r->Kind == 4 ? "Section On/Off" : "Track On/Off"); return;
    case 32:
      // During playback with FollowPlay set the button gets no text.
      if (!IsPlaying) Say(out, size, "Play Song");
      else if (!FollowPlay) Say(out, size, "Update Grid Position");
      return;
    case 33: Say(out, size, IsPlaying ? "Stop Song" : "Unload Samples"); return;
    case 38:
      if (!r) return;
      // Kinds other than 2 and 3 always get "Timestretch". A Kind 3 track gets it only if its code
      // is neither 99 nor 21, it is in no group and it is no automation track.
      if (r->Kind == 2) Say(out, size, "Audio Stream");
      else if (r->Kind != 3 || (r->SubKind != 99 && r->SubKind != 21 && GetTrackGroupNumber(track) == 0 && automation == 0))
        Say(out, size, "Timestretch");
      return;
    case 45: Say(out, size, TrackDetailsHidden ? "Show Track Details" : "Hide Track Details"); return;
    case 46:
      if (!r || automation == 2 || automation == 3) return;
      if (r->Kind == 3) Say(out, size, "Auto Fader");
      else if (r->Kind == 6 && r->SubKind == 126) Say(out, size, "Fill Gaps");
      else if (IsNoteTrack(track) && r->Steps < 33) Say(out, size, r->OnePitch ? "Sustain On/Off" : "Mono / Polyphonic");
      return;
    // A negative waveStripTop silences the wave strip's codes 53, 55 and 96.
    case 53: if (PaneFacts.waveStripTop >= 0) Say(out, size, "Copy to new file"); return;
    case 55: if (PaneFacts.waveStripTop >= 0) Say(out, size, "Envelope Settings"); return;
    case 85:
      if (!r || automation == 2 || automation == 3 || (r->Kind == 3 && r->SubKind == 98 && automation == 4)) return;
      Say(out, size, "Play Mode");
      return;
    case 96: if (PaneFacts.waveStripTop >= 0) Say(out, size, "Input Gain Adjust"); return;
    case 111: GetTrackToolName(PaneFacts.trackToolIndex, out, size); return;
    default:
      if (const char* label = PlainLabel(code)) Say(out, size, "%s", label);
      return;
  }
}

void SongWindowToolTipText(int x, int y, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  int code = ControlAtPoint(x, y);
  // Later tests override earlier ones, so the number column wins over the bar header and both over
  // ControlAtPoint. SongControlToolTip has no text for codes 10 and 11, so these two areas show no
  // tooltip.
  if (HitTestBarHeader(x, y) != NoHit) code = 10;
  if (TrackAtNumberColumn(x, y) != NoHit) code = 11;
  const int track = TrackAtY(y, 0, PaneFacts.waveStripTop);
  int bar = BarAtX(x);
  // The strip of code 28 has its own mapping from point to bar, which replaces the result of
  // BarAtX.
  if (code == 28) bar = BarAtStripPoint(x, y);
  if (bar == NoHit) bar = -1;
  SongControlToolTip(code, track, bar, x, ToolTipsSetting, out, size);
}

// Matches the point against fixed pixel ranges, a separate set for each strip. A point between two
// buttons, or above or below the row, leaves the text empty.
void ButtonStripToolTip(int kind, int x, int y, int trackKind, int specialPage, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const char* text = nullptr;
  auto in = [x](int a, int b) { return x >= a && x <= b; };
  if (kind == 3) {
    static const char* const kCells[6] = {"Increase Levels", "Decrease Levels", "Line", "Reverse", "Flip", "Clear"};
    if (y >= 6 && y <= 24 && x >= 5 && x <= 233) {
      // Cells are 38 pixels wide from x = 5: x 42 gives cell 0 and x 43 cell 1. The last column
      // allowed above, x 233, gives 228 / 38 = 6, which is why the cell is checked again.
      const int cell = (x - 5) / 38;
      if (cell < 6) text = kCells[cell];
    }
  } else if (kind == 4) {
    if (y < 6 || y > 24) return;
    // The track kind moves the buttons: kinds up to 2 have the preview button at 32 to 57, while
    // from kind 3 on nearly the same place holds "Pattern Toolbox".
    if (trackKind != 3 && in(164, 189)) text = "Rotate Left";
    else if (trackKind != 3 && in(192, 217)) text = "Rotate Right";
    else if (in(4, 29)) text = "New Sequence";
    else if (trackKind <= 2 && in(32, 57))
      text = IsPlaying && AuditionState == 0 ? "Solo Sequence" : "Preview Sequence";
    else if (trackKind <= 2 && in(70, 95)) text = "Envelope Settings";
    else if (trackKind <= 2 && in(98, 123)) text = "Note Settings";
    else if (trackKind <= 2 && in(126, 151)) text = "Pattern Toolbox";
    else if (trackKind >= 3 && in(34, 59)) text = "Pattern Toolbox";
  } else if (kind == 5) {
    if (y < 4 || y > 24) return;
    // Where two ranges meet the point belongs to the first.
    static const struct {
      int from, to;
      const char* text;
    } kStrip[] = {{323, 354, "Back"},      {355, 386, "Forward"},  {154, 185, "Insert Bars"},
                  {186, 217, "Record Bars"}, {116, 141, "Bookmarks"}, {230, 249, "1 bar"},
                  {250, 269, "2 bars"},    {270, 289, "4 bars"},   {290, 309, "8 bars"}};
    // The entries share no point: x 354 is "Back" and x 355 "Forward". The test on text would keep
    // the earlier entry if ranges were ever made to overlap.
    for (const auto& b : kStrip)
      if (!text && in(b.from, b.to)) text = b.text;
  } else if (kind == 6) {
    if (y < 8 || y > 22 || specialPage) return;
    if (in(222, 252)) text = "Decrease Levels";
    else if (in(262, 292)) text = "Increase Levels";
  }
  if (text) Say(out, size, "%s", text);
}

// Some buttons change their wording with the window's state, so the caller must collect the facts
// afresh for each call. Controls 11, 17 and 18 have no text.
void NoteWindowToolTip(int control, const NoteWindowTipFacts& f, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const char* text = nullptr;
  switch (control) {
    case 0: if (!f.recording) text = "Loop Recording"; break;
    case 1: if (!f.recording) text = "Realtime Recording"; break;
    // Unlike the two recording buttons above, this one keeps its text while a recording that is
    // not in step mode runs.
    case 2: if (!f.recording || !f.stepRecording) text = "Step Recording"; break;
    case 3: text = "Recording Preview"; break;
    case 4: text = "Transpose Up"; break;
    case 5: text = "Transpose Down"; break;
    case 6: text = "New Sequence"; break;
    case 7: text = "Load Sequence"; break;
    case 8: text = "Save Sequence"; break;
    case 9: text = f.playingWithoutAudition ? "Solo Sequence" : "Preview Sequence"; break;
    case 10: text = "Export to Separate Tracks"; break;
    case 12: text = f.stepMode ? "1 Bar" : "1 Octave"; break;
    case 13: text = f.stepMode ? "2 Bars" : "2 Octaves"; break;
    case 14: text = f.stepMode ? "4 Bars" : "6 Octaves"; break;
    case 15: text = f.instrumentTrack ? "Realtime Preview" : "Envelope Settings"; break;
    case 16: text = "Note Settings"; break;
    case 19: text = f.timeSelection ? "Rotate Left" : "Move Left"; break;
    case 20: text = f.timeSelection ? "Rotate Right" : "Move Right"; break;
    case 21: text = "Notes Toolbox"; break;
    default: break;
  }
  if (text) Say(out, size, "%s", text);
}

void KeyboardButtonToolTip(int button, int inputMode, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const char* text = nullptr;
  if (inputMode == 0) {
    static const char* const kKeys[4] = {"Loop Recording", "Realtime Recording", "Step Recording", "Realtime Preview"};
    if (button >= 11 && button <= 14) text = kKeys[button - 11];
  } else if (inputMode == 1) {
    if (button == 6) text = "Update Notes";
    else if (button == 7) text = "Merge Notes";
  } else if (inputMode == 2) {
    // Indexed by the button number itself. The null entries at 0 and 8 keep the later texts in
    // place, and button 8 thus shows nothing.
    static const char* const kSet[10] = {nullptr,          "New File",         "Open File",      "Save File",
                                         "Remove Sample",  "Timestretch Sample", "Add Folder Note Names",
                                         "Add Folder Files", nullptr,          "Sample Level"};
    if (button >= 1 && button <= 9) text = kSet[button];
  }
  if (text) Say(out, size, "%s", text);
}

// A kind without a branch, such as 2, leaves the text empty. For the strips ToolTipTrackKind must
// already hold the armed window's track kind, since the point alone does not tell it.
void ToolTipTextOfKind(int kind, int x, int y, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  // The other kinds' owners word their own controls; their windows arm the tooltip with the
  // point and the strip builders above give the texts.
  if (kind == 0) SongWindowToolTipText(x, y, out, size);
  else if (kind == 1) NoteWindowToolTipText(x, y, out, size);
  else if (kind == 7) KeyboardWindowToolTipText(x, y, out, size);
  else if (kind >= 3 && kind <= 6) ButtonStripToolTip(kind, x, y, ToolTipTrackKind, 0, out, size);
  else if (kind == 8) OverviewSectionName(y, out, size);
  else if (kind == 9) GetBrowserButtonTip(out, size);
}

// ---- State ---------------------------------------------------------------------------------

int16_t ToolTipTrackKind = 0;

void ArmToolTip(WindowHandle owner, int kind, int x, int y) {
  // Windows can send mouse moves without any movement; starting the clock again for them would
  // keep the popup from ever opening. After a dismissal armTime is 0, so the same point can be
  // armed anew.
  if (x == ToolTip.x && y == ToolTip.y && kind == ToolTip.kind && ToolTip.armTime) return;
  // Kind 0, the song window, keeps its menu bar item and toolbar highlight; arming for another
  // kind means the pointer has left them.
  if (kind != 0) {
    ClearToolTipMenuHotItem();
    ClearHoverHighlight(0);
  }
  // An old popup has to go first, because BuildToolTipText does nothing while popup is set.
  if (ToolTip.popup) {
    DestroyToolTipPopup(ToolTip.popup);
    ToolTip.popup = nullptr;
  }
  ToolTip.armTime = ToolTipClock();
  // 0 is the mark for "not armed", so a clock reading of exactly 0 is moved to 1.
  if (!ToolTip.armTime) ToolTip.armTime = 1;
  ToolTip.kind = static_cast<int16_t>(kind);
  ToolTip.x = static_cast<int16_t>(x);
  ToolTip.y = static_cast<int16_t>(y);
  ToolTip.owner = ToolTip.mainOwner = owner;
}

// Kind, point and text keep their old values; with armTime at 0 nothing opens from them.
void DismissToolTip() {
  if (ToolTip.popup) {
    DestroyToolTipPopup(ToolTip.popup);
    ToolTip.popup = nullptr;
  }
  ToolTip.armTime = 0;
  ToolTip.owner = ToolTip.mainOwner = nullptr;
}

void CloseToolTip() {
  if (MenuBarHotItem >= 0) ClearToolTipMenuHotItem();
  DismissToolTip();
}

WindowHandle ToolTipOwner() { return ToolTip.owner; }
WindowHandle ToolTipWindow() { return ToolTip.popup; }

void BuildToolTipText() {
  if (!ToolTip.armTime || ToolTip.popup) return;
  const int kind = ToolTip.kind;
  if (kind == 2) return;
  // With the option off, kinds 0, 1, 8 and 9 still go on. For kind 0 the setting is passed down,
  // and SongControlToolTip then gives only the texts that always show.
  if (!ToolTipsSetting && kind != 0 && kind != 1 && kind != 8 && kind != 9) return;
  // An open value edit or context menu holds the popup back without disarming it, so it can still
  // open afterwards.
  if (ValueEdit.active || ContextMenuShown) return;
  // The unsigned difference stays right when the clock wraps: armed at 0xFFFFFF00 and read at
  // 0x300, it is 0x400, or 1024 ms.
  if (static_cast<uint32_t>(ToolTipClock() - ToolTip.armTime) < ToolTipDelayMs) return;
  ToolTipTextOfKind(kind, ToolTip.x, ToolTip.y, ToolTip.text, sizeof ToolTip.text);
  const size_t n = std::strlen(ToolTip.text);
  // The record stays armed on an empty text, so the next call builds the text again and can show
  // one that has become available.
  if (!n) return;
  if (ToolTip.text[n - 1] == ' ') ToolTip.text[n - 1] = 0;
  ShowToolTipPopup(ToolTip.owner);
}

ToolTipPlace PlaceToolTip(int screenX, int screenY, int width, int height, int boundRight, int boundBottom) {
  ToolTipPlace p{screenX + 8, screenY + 16};
  // With a right bound of 1024, a pointer at 1000 and a width of 100, left starts at 1008; 1108
  // exceeds 1010, so left becomes 910.
  if (p.left + width > boundRight - 14) p.left = boundRight - width - 14;
  if (p.top + height > boundBottom - 6) p.top = boundBottom - height - 6;
  return p;
}

int ToolTipTextWidth(const char* text, int (*measure)(const char* line, void* context), void* context) {
  if (!text) return 0;
  int widest = 0;
  char line[ToolTipTextSize];
  const char* p = text;
  while (true) {
    size_t n = 0;
    while (p[n] && static_cast<unsigned char>(p[n]) >= 32) ++n;
    // Only the first 255 bytes of a longer line are measured, but p still moves past the whole
    // line below.
    const size_t kept = n < sizeof line - 1 ? n : sizeof line - 1;
    std::memcpy(line, p, kept);
    line[kept] = 0;
    const int w = measure(line, context);
    if (w > widest) widest = w;
    if (!p[n]) break;
    // For "ab\r\ncd" n is 2 and p moves on by 4, to "cd". Counting CR and LF singly would only add
    // an empty line to measure.
    p += n + ((p[n] == '\r' && p[n + 1] == '\n') ? 2 : 1);
  }
  return widest;
}
