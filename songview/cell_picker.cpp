// The cell value pop-up's lists: which entries each kind offers, which one is selected, what a
// choice changes and when the pop-up closes. The lists of the MIDI channels, cutoff kinds, sustain
// modes, a dropped MIDI file's channels and a program-automation cell are here; the step, timing
// and play-mode lists are in timing_lists.cpp, the track-type and effect-setting lists in
// type_lists.cpp.
#include "songview/cell_picker.h"

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_import.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "mixer/mixer_windows.h"
#include "plugins/preset_files.h"
#include "samples/timestretch_window.h"
#include "samples/wave_editor.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/song_file.h"
#include "song/undo_history.h"
#include "songview/button_commands.h"
#include "songview/effect_settings.h"
#include "songview/grid_cells.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"
#include "songview/track_rows.h"
#include "ui/value_edit.h"

// Shared by opening, layout, selection, choice and closing. It holds one track and one set of
// values, so opening a list for another track replaces what the previous list worked on.
CellPopupStateRecord CellPopupState;
// Decides how the state above is read: which entries are built and which handler takes the choice.
// Closing sets it to 0, and the closing functions leave kinds up to 2 alone.
int16_t ValueListKind = 0;
// Per track, the column code of the cell marked for the pop-up, to be repainted when the list
// goes. A negative entry means nothing is pending; 0 can't serve for that because it is the grid
// cell's code.
int16_t TrackPopupCode[999];

namespace {

bool PickerTrackValid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount && t < MaxTrackCount; }

void RedrawPickerCell(int t, int code) {
  const TrackColumn* c = FindColumn(code);
  if (!c || !PickerTrackValid(t)) return;
  MainSurface s;
  if (s) DrawTrackCellGuarded(*s, t, *c, 0);
}

void RedrawPickerRowHeader(int t) {
  if (!PickerTrackValid(t)) return;
  MainSurface s;
  if (s) DrawTrackRow(*s, t, 0);
}

// The pop-up code each kind marks its track's cell with; -2 leaves it as the caller set it.
int PopupCodeForKind(int kind) {
  // A result of -1 clears the track's mark, so closing the list repaints nothing for it. Both the
  // MIDI channel and the effect setting lists answer 13.
  switch (kind) {
    case PickerStepSizes: return 2;
    case PickerMidiChannels: return 13;
    case PickerTimingLengths: return 39;
    case PickerTrackTypes: return -2;
    case PickerCutoffKinds: return 5;
    case PickerPlayModes: return 85;
    case PickerEffectSettings: return 13;
    case TrackPickerMidiFileChannels: return -1;
    case PickerSustainModes: return 46;
    case PickerAutomationValues: return 0;
    default: return -1;
  }
}

// The keep-open flag each kind opens with (kind 16 is given it by the MIDI-file import).
int KeepOpenForKind(int kind) {
  // This is only a request: OpenTrackCellPicker turns it into 0 for these kinds when nothing is
  // playing.
  switch (kind) {
    case PickerStepSizes:
    case PickerTimingLengths:
    case PickerEffectSettings:
    case PickerSustainModes:
    case PickerAutomationValues: return 1;
    default: return 0;
  }
}

// ---- Kind 7: MIDI channels --------------------------------------------------------------------

bool IsMidiChannelTrack(int t) { return Track(t).Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(t)); }

// Entry n of the channels a MIDI track's instrument plays its kind of sound on: the port position
// and channel (port position x 16 + channel), or -1 past the end.
int MidiChannelEntryValue(int t, int n) {
  // Walks the ports in order and the 16 channels within each, counting only channels flagged for
  // the track's kind of sound. With note channels 0 and 9 flagged and one additional device,
  // entries 0 to 3 give 0, 9, 16 and 25, and entry 4 gives -1, which ends the list.
  const TrackRecord& r = Track(t);
  const int instrument = r.MidiInstrument;
  if (instrument < 0 || instrument >= MidiInstrumentSlots) return -1;
  const MidiInstrument& inst = MidiInstruments[instrument];
  // A sound value of 0 or more picks the drum channel flags; a negative one picks the note channel
  // flags.
  const bool drum = r.MidiSoundValue >= 0;
  // The instrument's first port always counts; a negative number of additional devices adds
  // nothing.
  const int ports = 1 + (inst.additionalDevices > 0 ? inst.additionalDevices : 0);
  int seen = 0;
  for (int p = 0; p < ports; ++p)
    for (int c = 0; c < 16; ++c) {
      const bool plays = drum ? inst.drumChannels[c] != 0 : inst.noteChannels[c] != 0;
      if (!plays) continue;
      if (seen++ == n) return p * 16 + c;
    }
  return -1;
}

bool AddMidiChannelEntry(int t, int n, PickerEntry* e) {
  int value = -1;
  // Other tracks get the plain channels 0 to 15, with no port part in the value.
  if (!IsMidiChannelTrack(t)) value = n < 16 ? n : -1;
  else value = MidiChannelEntryValue(t, n);
  if (value < 0) return false;
  // The text counts from 1 across the ports, so channel 0 of the second port (value 16) reads
  // "Channel 17". The data keeps the zero-based value that ChooseMidiChannel takes apart again.
  std::snprintf(e->text, sizeof e->text, "Channel %d", value + 1);
  e->data = static_cast<int16_t>(value);
  return true;
}

// Packs the track's port and channel the way the entries are packed, so the current row can be
// found by value. With the instrument's first port at 2, a track on port 3 and channel 9 gives (3
// - 2) * 16 + 9 = 25.
int CurrentMidiChannelValue(int t) {
  const TrackRecord& r = Track(t);
  if (!IsMidiChannelTrack(t)) return r.MidiChannel;
  const int instrument = r.MidiInstrument;
  const int base = instrument >= 0 && instrument < MidiInstrumentSlots ? MidiInstruments[instrument].deviceIndex : 0;
  return (r.MidiPort - base) * 16 + r.MidiChannel;
}

void ChooseMidiChannel(int t, int value) {
  TrackRecord& r = Track(t);
  LockMixerForTrack(static_cast<int16_t>(t));
  // Undoes the packing: value 25 leaves channel 9 here, and for Kind 1 the 25 / 16 = 1 below is
  // added to the instrument's first port.
  r.MidiChannel = static_cast<int8_t>(value % 16);
  if (r.Kind == 1) {
    const int instrument = r.MidiInstrument;
    const int base = instrument >= 0 && instrument < MidiInstrumentSlots ? MidiInstruments[instrument].deviceIndex : 0;
    r.MidiPort = static_cast<int16_t>(base + value / 16);
  }
  UnlockMixerForTrack(static_cast<int16_t>(t));
  if (r.Kind == 1 || r.Kind == 2) {
    RedrawPickerCell(t, 13);
    if (r.Kind == 2) {
      MainSurface s;
      if (s) DrawTrackSequenceCell(*s, t);
    }
    RedrawPickerCell(t, 23);
    RedrawAutomationRows(nullptr, static_cast<int16_t>(t), 1);
  }
  SelectTrack(static_cast<int16_t>(t));
  EndRecordingOnTrackChange(static_cast<int16_t>(t));
  // This takes the pop-up down from inside the choice, which is why ChooseCellPickerValue looks at
  // the window again after calling a handler.
  CloseTrackPopups(-1);
  UpdateNoteWindowCaption(static_cast<int16_t>(t));
}

// ---- Kind 12: cutoff kinds --------------------------------------------------------------------

struct CutoffKind {
  const char* text;
  int16_t code;
};
// The order is the order of the rows, and ChooseCutoffKind uses the row number as index. The code
// is what goes into SubKind and what the current value is compared with when the list opens.
const CutoffKind kCutoffKinds[3] = {{"Level Cutoff", 7}, {"Note Cutoff", 126}, {"Always On", 0}};

// Receives a row number, not a cutoff code, because AddListEntry leaves the data of this kind at
// n. The row's text becomes the track's FileName, and the volume starts again from 0.
void ChooseCutoffKind(int t, int entry) {
  if (entry < 0 || entry >= 3) return;
  TrackRecord& r = Track(t);
  LockMixerForTrack(static_cast<int16_t>(t));
  std::snprintf(r.FileName, sizeof r.FileName, "%s", kCutoffKinds[entry].text);
  r.SubKind = static_cast<uint8_t>(kCutoffKinds[entry].code);
  r.Volume = 0;
  UnlockMixerForTrack(static_cast<int16_t>(t));
  MarkSongModified();
  RedrawPickerRowHeader(t);
}

// ---- Kind 17: sustain modes -------------------------------------------------------------------

void ChooseSustainMode(int t, int entry) {
  StopPreview();
  TrackRecord& r = Track(t);
  LockMixerForTrack(static_cast<int16_t>(t));
  // Two fields hold the three modes: row 0 stores StepCut 1 and GridValue 0, row 1 stores 0 and 0,
  // row 2 stores 0 and 1. SelectCurrentListEntry decodes the same pairs, so both places must
  // change together.
  r.StepCut = static_cast<uint8_t>(entry == 0 ? 1 : 0);
  r.GridValue = static_cast<int16_t>(entry == 2 ? 1 : 0);
  SelectTrack(static_cast<int16_t>(t));
  RedrawPickerCell(t, 46);
  UnlockMixerForTrack(static_cast<int16_t>(t));
  if (NoteWindowShows(static_cast<int16_t>(t), 0)) RefreshNoteWindow();
}

// ---- Kind 18: the values of a program-automation grid cell -------------------------------------

bool AddAutomationValueEntry(int t, int n, PickerEntry* e) {
  // A track in a group is offered the first three values at most.
  if (GetTrackGroupNumber(t) != 0 && n >= 3) return false;
  char text[260];
  if (!EffectSettingName(t, n, text, 1)) return false;
  std::snprintf(e->text, sizeof e->text, "%s", text);
  e->data = static_cast<int16_t>(n);
  return true;
}

// A cell of 0 holds no value of its own, so the search goes back from the pressed bar to the
// nearest filled one. With bars 0 to 3 holding 5, 0, 0, 0 and bar 3 pressed, the answer is 5 - 1 =
// 4. If no cell is filled, the target track's present program counts, or -1 without a target.
int CurrentAutomationValue(int t) {
  for (int b = CellPopupState.pressedBar; b >= 0; --b) {
    const int16_t cell = GetGridCell(b, t);
    if (cell != 0) return cell - 1;
  }
  const int16_t target = FindEffectTargetTrack(static_cast<int16_t>(t), 1);
  return target >= 0 ? static_cast<int>(Track(target).PluginProgram) : -1;
}

void ChooseAutomationValue(int t, int value) {
  const int b = CellPopupState.pressedBar;
  if (b < 0) return;
  // Stored one higher than the list value, because 0 in a grid cell means empty: value 0 is
  // written as 1.
  SetGridCell(b, t, static_cast<int16_t>(value + 1));
  ApplyTrackChange(static_cast<int16_t>(t));
  CommitUndoableChange(static_cast<int16_t>(t));
  MarkSongModified();
  DrawGridCell(b, t, nullptr);
}

// Needed where rows and values can differ, such as MIDI channels with gaps. The first match wins;
// -1 means no row carries the value.
int IndexOfData(const PickerLayout& layout, int value) {
  for (size_t i = 0; i < layout.entries.size(); ++i)
    if (layout.entries[i].data == value) return static_cast<int>(i);
  return -1;
}

}  // namespace

// ---- The lists ---------------------------------------------------------------------------------

bool AddListEntry(int n, PickerEntry* e) {
  // Builds entry n for the list now in force; false ends the filling, so a kind must answer false
  // once past its last entry.
  const int t = CellPopupState.popupTrack;
  e->text[0] = 0;
  // The default value is the row number. Kinds that write only their text, such as the cutoff
  // kinds and sustain modes, hand this number to their choice handler.
  e->data = static_cast<int16_t>(n);
  if (!PickerTrackValid(t) || n < 0 || n >= 32000) return false;
  switch (ValueListKind) {
    case PickerStepSizes: return AddStepSizeEntry(t, n, e);
    case PickerMidiChannels: return AddMidiChannelEntry(t, n, e);
    case PickerTimingLengths: return AddTimingEntry(t, n, e);
    case PickerTrackTypes: return AddTrackTypeEntry(t, n, e);
    case PickerCutoffKinds:
      if (n >= 3) return false;
      std::snprintf(e->text, sizeof e->text, "%s", kCutoffKinds[n].text);
      return true;
    case PickerPlayModes: return AddPlayModeEntry(t, n, e);
    case PickerEffectSettings: return AddEffectSettingEntry(t, n, e);
    case TrackPickerMidiFileChannels: return FormatImportEntry(n, e->text, sizeof e->text, 1);
    case PickerSustainModes: {
      if (n >= 3) return false;
      // The middle row's wording depends on the track, but its position and the mode it stores
      // stay the same.
      const char* middle = Track(t).OnePitch ? "Choked" : "Different Pitches";
      const char* const texts[3] = {"Off", middle, "Always On"};
      std::snprintf(e->text, sizeof e->text, "%s", texts[n]);
      return true;
    }
    case PickerAutomationValues: return AddAutomationValueEntry(t, n, e);
    default: return false;
  }
}

// Some kinds report their row directly; the others report a value that is looked up among the
// filled entries. The entries must therefore be complete before this runs.
int SelectCurrentListEntry(const PickerLayout& layout) {
  const int t = CellPopupState.popupTrack;
  int index = -1;
  if (PickerTrackValid(t)) {
    switch (ValueListKind) {
      case PickerStepSizes: index = CurrentStepSizeEntry(t); break;
      case PickerMidiChannels: index = IndexOfData(layout, CurrentMidiChannelValue(t)); break;
      case PickerTimingLengths: index = CurrentTimingEntry(t); break;
      case PickerCutoffKinds:
        for (int i = 0; i < 3; ++i)
          if (kCutoffKinds[i].code == CellPopupState.currentValue) index = i;
        break;
      case PickerPlayModes: index = CurrentPlayModeEntry(t); break;
      case PickerEffectSettings: index = IndexOfData(layout, CurrentEffectSettingValue(t)); break;
      case PickerSustainModes: {
        const TrackRecord& r = Track(t);
        // StepCut is tested first, so a track with it set shows "Off" whatever GridValue holds.
        index = r.StepCut ? 0 : r.GridValue != 0 ? 2 : 1;
        break;
      }
      case PickerAutomationValues: index = IndexOfData(layout, CurrentAutomationValue(t)); break;
      default: break;  // the track types and a MIDI file's channels start with nothing chosen
    }
  }
  // A row number worked out from the track may lie past the rows actually filled; it then counts
  // as no selection.
  if (index >= static_cast<int>(layout.entries.size())) index = -1;
  // Keeps the entry's data rather than its row, since ChooseCellPickerValue compares it with the
  // data of the next choice to tell whether anything changed. With -1, picking any listed value of
  // 0 or more counts as a change.
  CellPopupState.chosenValue = static_cast<int16_t>(index >= 0 ? layout.entries[static_cast<size_t>(index)].data : -1);
  return index;
}

// Works in a fixed order: mark the cell, build the caption and check box text, fill the entries,
// select, then size. Selection needs the filled entries, and the height needs both their count and
// the check box. An invalid track leaves an empty layout.
void LayoutTrackCellPicker(PickerLayout* layout) {
  CellPopupStateRecord& p = CellPopupState;
  const int t = p.popupTrack;
  const int kind = ValueListKind;
  *layout = PickerLayout{};
  p.checkBoxShown = 0;
  p.helpTopic = 179;
  if (!PickerTrackValid(t)) return;
  const int code = PopupCodeForKind(kind);
  if (code != -2) TrackPopupCode[t] = static_cast<int16_t>(code);
  const int number = t + 1;
  char* caption = layout->caption;
  const size_t cap = sizeof layout->caption;
  int help = 179;
  switch (kind) {
    case PickerStepSizes:
    case PickerTimingLengths:
    case PickerPlayModes:
      DescribeTimingPicker(kind, t, caption, &help, layout->checkBoxText, &layout->checkBoxChecked);
      break;
    case PickerEffectSettings: DescribeEffectSettingPicker(t, caption, &help); break;
    case PickerMidiChannels:
    case PickerTrackTypes:
    case PickerCutoffKinds:
    case TrackPickerMidiFileChannels:
    case PickerSustainModes: {
      // The plain captions: "Track %d" and what the list sets.
      struct Plain {
        int kind;
        const char* what;
        int help;
      };
      static const Plain kPlain[] = {{PickerMidiChannels, " Midi", 179}, {PickerTrackTypes, "", 27},
                                     {PickerCutoffKinds, " Cutoff", 69}, {TrackPickerMidiFileChannels, " Midi Import", 99},
                                     {PickerSustainModes, " Sustain", 42}};
      for (const Plain& c : kPlain)
        if (c.kind == kind) {
          std::snprintf(caption, cap, "Track %d%s", number, c.what);
          help = c.help;
        }
      break;
    }
    case PickerAutomationValues: {
      char text[260] = "";
      const int target = AutomationTargetText(t, text, Track(t).PluginItem, 2, -1);
      // The number shown is that of the track being automated, not of the track whose cell was
      // pressed. Without a target the caption stays empty.
      if (target >= 0) std::snprintf(caption, cap, "Track %d %s", target + 1, text);
      help = 88;
      break;
    }
    default: break;
  }
  p.helpTopic = static_cast<int16_t>(help);
  // An empty text from the description step means no check box, and PressCellPickerCheckBox then
  // ignores presses.
  p.checkBoxShown = layout->checkBoxText[0] ? 1 : 0;
  // Fill.
  p.listWidth = 153;
  PickerEntry e;
  for (int n = 0; n < 32000 && AddListEntry(n, &e); ++n) {
    // Skipping moves on to the next n without adding a row, so from here on row numbers and
    // setting numbers can differ; the entry's data keeps the setting number.
    if (e.text[0] == 0 && kind == PickerEffectSettings) continue;  // a nameless setting is left out
    layout->entries.push_back(e);
    if (kind == PickerEffectSettings) {
      const int w = CellPickerTextWidth(e.text) + 16;
      if (w > p.listWidth) p.listWidth = w;
    }
    // Counts the rows kept, not the settings tried, so nameless settings don't use up the three a
    // grouped track may show.
    if (kind == PickerEffectSettings && GetTrackGroupNumber(t) != 0 && layout->entries.size() >= 3) break;
  }
  layout->selected = SelectCurrentListEntry(*layout);
  // Size.
  constexpr int kItemHeight = 14;
  layout->width = kind == PickerEffectSettings || kind == PickerAutomationValues ? p.listWidth + 16 : 153;
  const int count = static_cast<int>(layout->entries.size());
  // Ten entries give 140. With a check box the list height becomes 156, a triplet track adds 14 to
  // the window only, and the final 32 makes 202.
  int height = kItemHeight * (count < 100 ? count : 100);
  if (p.checkBoxShown) {
    height += 16;
    p.listHeight = static_cast<int16_t>(height);
    if (Track(t).Triplet) height += kItemHeight;
  } else {
    p.listHeight = static_cast<int16_t>(height);
  }
  height += 32;
  // Without a check box, 31 entries still fit (434 + 32 = 466), while 32 would need 480 and are
  // held at 468. The list height in the shared state is not cut.
  if (height > 468) height = 468;
  layout->height = height;
}

// ---- Opening and closing -----------------------------------------------------------------------

bool OpenTrackValueList(int t, int kind, int code, int value) {
  if (!PickerTrackValid(t)) return false;
  // Must be set before opening, because the layout made there picks the selected cutoff row by
  // this value.
  CellPopupState.currentValue = static_cast<int16_t>(value);
  (void)code;
  OpenTrackCellPicker(kind, t, KeepOpenForKind(kind));
  return CellPopupState.pickerWindow != nullptr;
}

void OpenTrackCellPicker(int kind, int t, int keepOpen) {
  if (!PickerTrackValid(t)) return;
  CloseMixerWindow(4);
  CloseMixerWindow(6);
  // A window that is already up is reused for the new list, so CloseTrackCellPicker does not run
  // in between. The old list's marks are therefore repainted here, before the layout below marks
  // the new cell.
  const bool create = CellPopupState.pickerWindow == nullptr;
  if (!create) RedrawPendingTrackCells(-1);
  ValueListKind = static_cast<int16_t>(kind);
  CellPopupState.popupTrack = static_cast<int16_t>(t);
  // While stopped, a list closes after a mouse choice; during playback the caller's flag lets
  // several values be tried in a row. The MIDI file list follows the caller's flag in both cases.
  CellPopupState.keepOpen = static_cast<int16_t>(IsPlaying.load() || kind == TrackPickerMidiFileChannels ? keepOpen : 0);
  CellPopupState.keyNavigation = 0;
  if (create) CellPopupState.firstChoice = 0;
  PickerLayout layout;
  LayoutTrackCellPicker(&layout);
  ShowCellPickerWindow(layout, create, true);
  CellPopupState.rememberedX = CellPopupState.rememberedY = -1;
  // The layout has just set this mark; these column cells are drawn again now that it is in place.
  const int pending = TrackPopupCode[t];
  if (pending == 13 || pending == 2 || pending == 39 || pending == 5) RedrawPickerCell(t, pending);
}

// Rebuilds the entries in the open window, without creating one, and only if the pop-up belongs to
// this track.
void RefillCellPickerForTrack(int t) {
  if (!CellPopupState.pickerWindow || CellPopupState.popupTrack != t) return;
  PickerLayout layout;
  LayoutTrackCellPicker(&layout);
  ShowCellPickerWindow(layout, false, false);
}

void RedrawPendingTrackCells(int track) {
  if (!TrackTable) return;
  const int count = SongHead.TrackCount < 999 ? SongHead.TrackCount : 999;
  for (int t = 0; t < count; ++t) {
    if (track >= 0 && t != track) continue;
    const int code = TrackPopupCode[t];
    if (code < 0) continue;
    // Taken before the drawing, so that a mark is dealt with once. A negative track argument
    // handles the marks of all tracks.
    TrackPopupCode[t] = -1;
    switch (code) {
      case 13:
      case 2:
      case 39:
        RedrawPickerCell(t, code);
        break;
      case 5:
        RedrawPickerCell(t, 5);
        if (Track(t).Kind == 3 && !TrackDetailsHidden) RedrawPickerCell(t, 13);
        RedrawPickerRowHeader(t);
        break;
      case 85:
      case 36:
      case 46:
        RedrawPickerRowHeader(t);
        break;
      case 0:
        // Works only while the pressed bar is still known. CloseTrackCellPicker forgets the bar
        // first and therefore draws that cell itself.
        if (CellPopupState.pressedBar >= 0) DrawGridCell(CellPopupState.pressedBar, t, nullptr);
        break;
      default: RedrawPickerRowHeader(t); break;
    }
  }
  ClearHoverHighlight(0);
}

void CloseTrackCellPicker(int track) {
  CellPopupStateRecord& p = CellPopupState;
  if (!p.pickerWindow || ValueListKind <= 2) return;
  if (track >= 0 && track != p.popupTrack) return;
  // Copied because ValueListKind is reset before the last test on the kind below.
  const int kind = ValueListKind;
  DestroyCellPickerWindow();
  p.pickerWindow = nullptr;
  FreePresetFileList();
  if (kind == PickerAutomationValues) {
    // The position is copied, then the shared state is reset, and only then is the cell drawn, so
    // the drawing already finds no pressed cell and no open list.
    const int bar = p.pressedBar, t = p.pressedTrack;
    p.pressedBar = p.pressedTrack = -1;
    ValueListKind = 0;
    if (bar >= 0 && t >= 0) DrawGridCell(bar, t, nullptr);
  }
  if (kind == TrackPickerMidiFileChannels) FreeOfferedMidiFile();
  ValueListKind = 0;
  RedrawPendingTrackCells(p.popupTrack);
}

// Closes the time-stretch window along with the list. A track of -1 matches whichever track has
// the pop-up; another track's number leaves both open.
void CloseTrackPopups(int track) {
  if (!CellPopupState.pickerWindow || ValueListKind <= 2) return;
  if (track >= 0 && track != CellPopupState.popupTrack) return;
  CloseTimestretchWindow(track);
  CloseTrackCellPicker(track);
}

// ---- Choosing ----------------------------------------------------------------------------------

void NoteCellPickerKeyNavigation() { CellPopupState.keyNavigation = 1; }

// Applies the choice first and decides about closing afterwards. The MIDI channel, track type,
// cutoff and automation kinds run even for the value already chosen; the others act only on a
// change.
void ChooseCellPickerValue(int value, bool doubleClick) {
  CellPopupStateRecord& p = CellPopupState;
  const int t = p.popupTrack;
  const int kind = ValueListKind;
  if (!PickerTrackValid(t)) return;
  p.firstChoice = 1;
  // Read before it is overwritten: it decides whether the value changed, and ChoosePlayMode needs
  // the old mode as well.
  const int previous = p.chosenValue;
  p.chosenValue = static_cast<int16_t>(value);
  const bool changed = value != previous;
  switch (kind) {
    case PickerMidiChannels: ChooseMidiChannel(t, value); break;
    case PickerTrackTypes: ChooseTrackType(t, value); break;
    case PickerCutoffKinds: ChooseCutoffKind(t, value); break;
    case PickerAutomationValues: ChooseAutomationValue(t, value); break;
    case PickerStepSizes:
      if (changed) ChooseStepSize(t, value);
      break;
    case PickerTimingLengths:
      if (changed) ChooseTimingLength(t, value);
      break;
    case PickerPlayModes:
      if (changed) ChoosePlayMode(t, value, previous);
      break;
    case PickerEffectSettings:
      if (changed) ChooseEffectSetting(t, value);
      break;
    case TrackPickerMidiFileChannels:
      StopPreview();
      if (changed) ImportMidiChannelToTrack(value);
      break;
    case PickerSustainModes:
      if (changed) ChooseSustainMode(t, value);
      break;
    default: break;
  }
  if (!p.pickerWindow) return;  // the choice closed the pop-ups already
  // Good for one choice: moving through the list by key applies the value but leaves the list up,
  // and the next choice is judged normally.
  if (p.keyNavigation) {
    p.keyNavigation = 0;
    return;
  }
  // Stays open only for a single click on a new value with the keep-open flag set. Clicking the
  // same value again, or double-clicking, closes the list.
  if (!doubleClick && p.keepOpen && changed) return;
  CloseTrackPopups(-1);
}

void PressCellPickerCheckBox() {
  const int t = CellPopupState.popupTrack;
  if (!PickerTrackValid(t) || !CellPopupState.checkBoxShown) return;
  PressTimingCheckBox(ValueListKind, t);
  // The press may have closed the pop-up. If not, the list is laid out again, because entries,
  // selection and height can depend on what the box changed.
  if (!CellPopupState.pickerWindow) return;
  PickerLayout layout;
  LayoutTrackCellPicker(&layout);
  ShowCellPickerWindow(layout, false, false);
}
