// The note settings page as drawn, listed and dragged: a list line per note (by position and
// pitch), beat class or pitch with its values in tab-separated columns, a header box with Copy,
// Paste and the toolbox button over the column headings, and one fader row per value.
#include "mixer/note_settings_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "base/message_dialog.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "mixer/drum_key_names.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "mixer/track_page_view.h"
#include "samples/sample_cache.h"
#include "sequencer/note_lists.h"
#include "plugins/plugin_tracks.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"

// Turns the stored values of the shown track into list lines, a title and fader rows, and turns
// mouse input back into values. List, fader and text take their number from FaderValueOf, so they
// agree on what a length shows. DragNoteSettings opens an undo step on a press and writes during
// the drag, and NoteSettingsButtonUp commits it, so each fader press needs its release. The two
// share PressedButton for the header buttons and the slot's DragItem for the held row. Pixel
// positions in the drawing and hit-testing code are separate constants that must change together.
const char* const NoteSettingsPageNames[3] = {"Beat Settings", "Pitch Settings", "Note Settings"};

// Stored values in row order, not fader values. They count only while NoteCopyValid is set, and a
// page change clears that.
int NoteCopyBuffer[7] = {};
bool NoteCopyValid = false;

namespace {

constexpr int kHeaderHeight = 170, kFirstRowTop = 180;

const char* const kStraightClasses[6] = {"beat 1",         "beat 3",          "beats 2 + 4",
                                         "offbeat 1/8ths", "offbeat 1/16ths", "offbeat 1/32nds"};
const char* const kTripletClasses[6] = {"beat 1",         "beat 2",          "beat 3",
                                        "offbeat 1/6ths", "offbeat 1/12ths", "offbeat 1/24ths"};

bool ListedTrackUsed(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

int PatternStepsPerBar(const TrackRecord& r) { return r.Steps >= 1 && r.Steps <= 32 ? r.Steps : 32; }

// A one-pitch track whose lengths the fader gives in parts of a bar (not the fine length).
bool WholeLengths(const TrackRecord& r) { return r.OnePitch != 0; }

// "%d:%d:%d" of a note's position: bar, beat and step from 1, a leading blank for bars 1 to 9.
void FormatPosition(const TrackRecord& r, int time, char* out, size_t size) {
  // Positions count 32 to a bar, or 24 on triplet tracks. A straight time of 45 is bar 2 with 13
  // left over, which is beat 2, step 6, shown as " 2:2:6".
  const int perBar = r.Triplet ? 24 : 32, perBeat = perBar / 4;
  const int bar = time / perBar + 1, within = time % perBar;
  std::snprintf(out, size, "%s%d:%d:%d", bar < 10 ? " " : "", bar, within / perBeat + 1, within % perBeat + 1);
}

// The value a row of the current page shows (the fader's value), with the over mark of a
// one-pitch length longer than the fader reaches.
int FaderValueOf(int track, int page, int item, int row, bool* over) {
  if (over) *over = false;
  // Only a note's length needs converting for the fader; beat and pitch values are shown as
  // stored, and over stays false for them.
  if (page == 0) return GetNoteSettingValue(track, item, row, over);
  int v = 0;
  ReadNoteSetting(track, page, item, row, &v);
  return v;
}

// One value as a list column (with its leading tab).
void AppendColumn(std::string& line, int track, int page, int item, int row) {
  // Starting from a bare tab keeps the columns aligned: a row the track does not have and a value
  // of 0 both leave an empty column.
  char text[24] = "\t";
  if (row < NoteSettingsRowCount(track)) {
    bool over = false;
    const int v = FaderValueOf(track, page, item, row, &over);
    const TrackRecord& r = Track(track);
    if (v == 0) {
    } else if (row == 1 && page != 0) {
      std::snprintf(text, sizeof text, "\t%d%%", v * 100 / 127);
    } else if (row == 1 && WholeLengths(r)) {
      std::snprintf(text, sizeof text, over ? "\t%d%%\t++" : "\t%d%%", v * 100 / 128);
    } else if (row == 1) {
      // The fine length is shown as 64ths of a step missing from the next whole step: half a step
      // over gives v = 64 and "-32". An exact length has v = 0 and stays blank.
      std::snprintf(text, sizeof text, "\t-%02d", 64 - v / 2);
    } else if (v < 0 || row == 4 || row == 6) {
      // The width of 3 includes the minus sign, so -5 gives "-05", as wide as the "+05" below.
      // Rows 4 and 6 have no sign and show "005".
      std::snprintf(text, sizeof text, "\t%03d", v);
    } else {
      std::snprintf(text, sizeof text, "\t+%02d", v);
    }
  }
  line += text;
}

void AppendValues(std::string& line, int track, int page, int item) {
  for (int row = 0; row < NoteSettingRows; ++row) AppendColumn(line, track, page, item, row);
}

// Scans the whole note list for each pitch asked about; a null list simply has no notes.
bool PitchHasNotes(int track, int pitch) {
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  for (int i = 0; notes && i < Track(track).NoteCount; ++i)
    if (notes[i].key == pitch) return true;
  return false;
}

// Any value of the page's items set.
bool PageHasValues(int track, int page) {
  const int items = page == 0 ? Track(track).NoteCount : page == 1 ? NoteBeatClassCount : NotePitchCount;
  for (int item = 0; item < items; ++item)
    for (int row = 0; row < NoteSettingRows; ++row) {
      int v = 0;
      // A note's length is left out, since it is normally set and would make almost any track with
      // notes count as adjusted.
      if (ReadNoteSetting(track, page, item, row, &v) && v != 0 && !(page == 0 && row == 1)) return true;
    }
  return false;
}

int PressedButton = 0;  // 13 Copy, 14 Paste, 15 toolbox while pressed

void DrawHeader(DrawSurface& s, int element, int width) {
  // Copy and Paste shift right with the knob width while the toolbox button stays put;
  // DragNoteSettings tests the same places.
  const int K = MixerKnobWidth(NoteSettingsSlot);
  FillElementRect(s, 0, 0, width, kHeaderHeight, element);
  DrawBevelEdge(s, UiRect{0, 0, width, kHeaderHeight}, 1, 2, element);
  DrawTextButton(s, UiRect{K + 220, 150, K + 252, 166}, PressedButton == 13, 0, "Copy", 0, element);
  // With nothing copied yet Paste is drawn held down, and DragNoteSettings ignores presses on it.
  DrawTextButton(s, UiRect{K + 256, 150, K + 288, 166}, PressedButton == 14 || !NoteCopyValid, 0, "Paste", 0,
                 element);
  DrawTextButton(s, UiRect{107, 150, 134, 166}, PressedButton == 15, 0, "...", 0, element);
  static const struct {
    // A heading appears only when the track has more rows than this number. With 3 rows the first
    // three headings show, and with 6 all but "Slide".
    int left, right, rows;
    const char* text;
  } headings[] = {{99, 124, 0, "Offset"}, {130, 156, 0, "Length"}, {170, 186, 0, "Vel."},  {191, 214, 3, "Stereo"},
                  {227, 241, 4, "Att."},  {246, 269, 5, "Detune"}, {282, 298, 6, "Slide"}};
  const int rows = NoteSettingsRowCount(NoteSettingsTrack);
  for (const auto& h : headings)
    if (rows > h.rows)
      s.Text(h.text, UiRect{h.left, 4, h.right + 12, 18}, TextLeft | TextSingleLine, UiFont::Small,
             GetTextColour(element));
}

// Without the label only the part from the reset box rightwards is redrawn, which is enough when
// just the value has changed.
void DrawRow(DrawSurface& s, int row, bool withLabel) {
  const int element = MixerSlotElement(NoteSettingsSlot);
  const int K = MixerKnobWidth(NoteSettingsSlot);
  const int top = NoteSettingsRowTop(row);
  const int track = NoteSettingsTrack, page = NoteSettingsPage;
  const int item = CurrentNoteSettingItem(track, page);
  const int valueX = PageFaderX + PageFaderLength + 8 + K;
  if (withLabel) {
    FillElementRect(s, 0, top, valueX + 40, top + 24, element);
    char label[32];
    NoteSettingsRowLabel(track, page, row, label, sizeof label);
    s.Text(label, UiRect{6, top, PageResetX - 2, top + 22}, TextLeft | TextVCentre | TextSingleLine, UiFont::Small,
           GetTextColour(element));
  }
  FillElementRect(s, PageResetX, top + 2, valueX + 40, top + 22, element);
  const int v = item >= 0 ? FaderValueOf(track, page, item, row, nullptr) : 0;
  // The reset box is ticked while the value is 0, so it shows the state as well as setting it.
  DrawCheckBox(s, PageResetX - 1, top + 5, v == 0 ? 1 : 0, element);
  const bool signedRow = IsSignedNoteSetting(row);
  // The signed fader spans -64..64 so that 0 sits in its exact middle, although written values
  // stop at 63.
  DrawSlider(s, signedRow ? std::clamp(v, -64, 64) : std::clamp(v, 0, 127), PageFaderX, top + 8, 0, signedRow ? -64 : 0,
             signedRow ? 64 : 127, PageFaderLength, element, -1, item >= 0 ? 0 : -1, 0);
  char text[16];
  NoteSettingsValueText(track, page, row, text, sizeof text);
  s.Text(text, UiRect{valueX, top + 2, valueX + 40, top + 22}, TextLeft | TextVCentre | TextSingleLine, UiFont::Small,
         GetTextColour(element));
}

}  // namespace

// Rows drop off only at the end, so one count describes which are present: MIDI and plugin
// instrument tracks keep offset, length and velocity, and one-pitch tracks lose just the slide. An
// unused track has none, which also stops drawing and dragging.
int NoteSettingsRowCount(int track) {
  if (!ListedTrackUsed(track)) return 0;
  const TrackRecord& r = Track(track);
  if (IsMidiTrack(track) || IsSampleSetMidiTrack(static_cast<int16_t>(track)) ||
      IsPluginInstrumentTrack(static_cast<int16_t>(track)))
    return 3;
  return r.OnePitch ? 6 : 7;
}

// The combo box lists beats, pitches, notes, while the pages are numbered notes 0, beats 1,
// pitches 2. This function and the next are inverses: page 2 is entry 1, and entry 1 is page 2.
int NoteSettingsComboEntry(int page) { return page == 0 ? 2 : page - 1; }
int NoteSettingsPageOfEntry(int entry) { return entry == 2 ? 0 : entry + 1; }

const char* BeatClassName(int track, int beatClass) {
  const bool triplet = ListedTrackUsed(track) && Track(track).Triplet;
  // Clamping keeps an odd class number inside the six names.
  const int c = beatClass < 0 ? 0 : beatClass > 5 ? 5 : beatClass;
  return (triplet ? kTripletClasses : kStraightClasses)[c];
}

// Builds one line per item and stores the item's own index with it, since neither sorted notes nor
// skipped pitches leave the line number equal to the item. An unused track gives an empty list.
std::vector<NoteSettingsLine> NoteSettingsListLines(int track, int page) {
  std::vector<NoteSettingsLine> lines;
  if (!ListedTrackUsed(track)) return lines;
  const TrackRecord& r = Track(track);
  if (page == 1) {
    for (int c = 0; c < NoteBeatClassCount; ++c) {
      NoteSettingsLine line{BeatClassName(track, c), c};
      AppendValues(line.text, track, page, c);
      lines.push_back(line);
    }
    return lines;
  }
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  const int count = notes ? r.NoteCount : 0;
  if (page == 2) {
    // Runs from the highest pitch down, as on a keyboard stood upright, and passes over pitches
    // without notes.
    for (int p = NotePitchCount - 1; p >= 0; --p) {
      if (!PitchHasNotes(track, p)) continue;
      char name[16];
      FormatNoteName(p, name, sizeof name, 2);
      NoteSettingsLine line{std::string(" ") + name + "\t", p};
      AppendValues(line.text, track, page, p);
      lines.push_back(line);
    }
    return lines;
  }
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  // Sorts indices, not notes, so the track's order is untouched. Earlier positions come first,
  // then higher keys. Two notes equal in both end up side by side, which the duplicate test below
  // relies on.
  std::stable_sort(order.begin(), order.end(), [notes](int a, int b) {
    if (notes[a].time != notes[b].time) return notes[a].time < notes[b].time;
    return notes[a].key > notes[b].key;
  });
  for (size_t k = 0; k < order.size(); ++k) {
    const NoteEvent& n = notes[order[k]];
    // The position is written only on the first line of a chord; one-pitch tracks have no name
    // column and repeat it on each line.
    const bool firstOfPosition = k == 0 || notes[order[k - 1]].time != n.time;
    const bool repeated = k > 0 && !firstOfPosition && notes[order[k - 1]].key == n.key;
    std::string text;
    if (firstOfPosition || r.OnePitch) {
      char position[24];
      FormatPosition(r, n.time, position, sizeof position);
      text = position;
    } else {
      text = " ";
    }
    if (!r.OnePitch) {
      char name[16];
      FormatNoteName(n.key, name, sizeof name, 2);
      text += "\t";
      text += name;
    }
    // Marks a note with the same position and key as the line before. The text is never empty
    // here, as it begins with a position or a blank.
    if (repeated) text[0] = '?';
    AppendValues(text, track, 0, order[k]);
    lines.push_back(NoteSettingsLine{text, order[k]});
  }
  return lines;
}

// An item without a line gives 0, the first line, and so does an empty list; the result alone does
// not prove a match.
int NoteSettingsSelectedLine(const std::vector<NoteSettingsLine>& lines, int track, int page) {
  const int item = CurrentNoteSettingItem(track, page);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].item == item) return static_cast<int>(i);
  return 0;
}

namespace {

// The name of a key in a title: the note window's key name when it shows the track with named
// keys, else the pitch's name.
void TitleKeyName(int track, int key, char* name, int size) {
  // The key names belong to the track shown in the note window, so another track falls back to
  // plain pitch names, as does a key whose name is empty.
  if (track == NoteWindowTrack && NoteWindowKeyNames && key >= 0 && key < DrumKeyCount && DrumKeyNames[key][0])
    std::snprintf(name, static_cast<size_t>(size), "%s", DrumKeyNames[key]);
  else
    FormatNoteName(key, name, size, 2);
}

}  // namespace

void BuildNoteSettingsTitle(char* out, int size) {
  // The size is tested before the terminator is written, so a zero-length buffer is left alone.
  if (size <= 0) return;
  out[0] = 0;
  const int track = NoteSettingsTrack;
  if (!ListedTrackUsed(track)) return;
  const TrackRecord& r = Track(track);
  if (NoteSettingsPage == 1) {
    std::snprintf(out, static_cast<size_t>(size), "Track %d Beats - %s", track + 1,
                  BeatClassName(track, SelectedBeatClass));
    return;
  }
  char name[DrumKeyNameSize + 8] = "";
  if (NoteSettingsPage == 2) {
    // With no pitch selected the name stays empty and the title ends after the dash.
    if (SelectedPitch >= 0) TitleKeyName(track, SelectedPitch, name, sizeof name);
    std::snprintf(out, static_cast<size_t>(size), "Track %d Pitches - %s", track + 1, name);
    return;
  }
  const int item = CurrentNoteSettingItem(track, 0);
  // A track without a selected note still gets a title, just without a position.
  if (item < 0) {
    std::snprintf(out, static_cast<size_t>(size), "Track %d Notes", track + 1);
    return;
  }
  const NoteEvent& n = BlocksOfTrack(track).Notes[item];
  // The same split as in FormatPosition, but without the leading blank that aligns the list.
  const int perBar = r.Triplet ? 24 : 32, perBeat = perBar / 4;
  const int bar = n.time / perBar + 1, within = n.time % perBar;
  if (r.OnePitch) {
    std::snprintf(out, static_cast<size_t>(size), "Track %d Notes - %d:%d:%d", track + 1, bar, within / perBeat + 1,
                  within % perBeat + 1);
  } else {
    TitleKeyName(track, n.key, name, sizeof name);
    std::snprintf(out, static_cast<size_t>(size), "Track %d Notes - %d:%d:%d - %s", track + 1, bar,
                  within / perBeat + 1, within % perBeat + 1, name);
  }
}

// Only row 1 changes its wording: beats and pitches adjust lengths, notes on ordinary tracks have
// a fine length, and one-pitch tracks name the part of a bar that the full fader stands for.
void NoteSettingsRowLabel(int track, int page, int row, char* out, int size) {
  out[0] = 0;
  if (row < 0 || row >= NoteSettingRows) return;
  if (row == 1 && page != 0) {
    std::snprintf(out, static_cast<size_t>(size), "%s Adjust", NoteSettingNames[1]);
  } else if (row == 1 && ListedTrackUsed(track)) {
    const TrackRecord& r = Track(track);
    if (!r.OnePitch) std::snprintf(out, static_cast<size_t>(size), "Fine Length Adj.");
    else if (r.Steps == 1) std::snprintf(out, static_cast<size_t>(size), "Length (1 bar)");
    else std::snprintf(out, static_cast<size_t>(size), "Length (1/%d bar)", PatternStepsPerBar(r));
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%s", NoteSettingNames[row]);
  }
}

// Leaves the text empty for a missing item and for 0. A one-pitch length beyond the fader's reach
// shows "++" in place of the number, while the list shows both.
void NoteSettingsValueText(int track, int page, int row, char* out, int size) {
  out[0] = 0;
  const int item = CurrentNoteSettingItem(track, page);
  if (item < 0) return;
  bool over = false;
  const int v = FaderValueOf(track, page, item, row, &over);
  const TrackRecord& r = Track(track);
  if (v == 0) return;
  if (row == 1 && (page != 0 || WholeLengths(r)))
    std::snprintf(out, static_cast<size_t>(size), over ? "++" : "%d%%", v * 100 / 128);
  else if (row == 1)
    std::snprintf(out, static_cast<size_t>(size), "-%02d", 64 - v / 2);
  else if (v < 0 || row == 4 || row == 6)
    std::snprintf(out, static_cast<size_t>(size), "%03d", v);
  else
    std::snprintf(out, static_cast<size_t>(size), "+%02d", v);
}

namespace {

struct NoteLengthChoice {
  // In 1/1920 of a bar, so "1/4" is 480.
  int length;
  const char* name;
};
// Whole bars, then the triplet lengths (positions 5 to 8), then the straight ones (9 to 13).
const NoteLengthChoice kNoteLengths[14] = {
    {30720, "16 bars"}, {15360, "8 bars"}, {7680, "4 bars"}, {3840, "2 bars"}, {1920, "1 bar"},
    {640, "1/3"},       {320, "1/6"},      {160, "1/12"},    {80, "1/24"},     {960, "1/2"},
    {480, "1/4"},       {240, "1/8"},      {120, "1/16"},    {60, "1/32"}};

// The table position of a choice: straight tracks pass over the four triplet lengths.
int NoteLengthPosition(int track, int choice) {
  // The count depends on the track, so a choice valid on a straight track can be refused on a
  // triplet one.
  if (choice < 0 || choice >= TriggerNoteLengthChoiceCount(track)) return -1;
  // The first five entries are shared. On a straight track choice 5 becomes position 9, "1/2"; on
  // a triplet track it stays at 5, "1/3".
  return choice > 4 && !Track(track).Triplet ? choice + 4 : choice;
}

}  // namespace

// When this row shows it pushes the faders down by 26 pixels, so the window size, the row tops and
// the hit test each depend on this answer.
bool NoteSettingsShowsLengthRow() {
  return NoteSettingsPage == 0 && ListedTrackUsed(NoteSettingsTrack) && IsSimpleTriggerTrack(NoteSettingsTrack);
}

// Five whole-bar lengths plus four triplet or five straight ones.
int TriggerNoteLengthChoiceCount(int track) {
  if (!ListedTrackUsed(track)) return 0;
  return Track(track).Triplet ? 9 : 10;
}

const char* NoteLengthChoiceName(int track, int choice) {
  const int p = NoteLengthPosition(track, choice);
  return p < 0 ? "" : kNoteLengths[p].name;
}

int NoteLengthChoiceValue(int track, int choice) {
  const int p = NoteLengthPosition(track, choice);
  return p < 0 ? 0 : kNoteLengths[p].length;
}

int NoteLengthChoiceOfNote(int track, int note) {
  if (!ListedTrackUsed(track) || note < 0 || note >= Track(track).NoteCount) return -1;
  const NoteEvent& n = BlocksOfTrack(track).Notes[note];
  // The smallest step is 60 on straight tracks and 80 on triplet ones. Rounding up undoes a fine
  // adjustment: a length of 100 counts as 120, "1/16", or as 160, "1/12". A rounded length that is
  // not in the table, such as 180, gives -1.
  const int step = 1920 / (Track(track).Triplet ? 24 : 32);
  int length = n.length ? n.length : n.triggerLength;
  length = (length + step - 1) / step * step;
  for (int choice = 0; choice < TriggerNoteLengthChoiceCount(track); ++choice)
    if (NoteLengthChoiceValue(track, choice) == length) return choice;
  return -1;
}

bool ChooseNoteLength(int choice) {
  const int16_t track = NoteSettingsTrack;
  const int note = CurrentNoteSettingItem(track, 0);
  const int length = NoteLengthChoiceValue(track, choice);
  // An invalid choice or an unused track has already turned into length 0, so this one test
  // refuses them too.
  if (!NoteSettingsShowsLengthRow() || note < 0 || length <= 0) return false;
  NoteEvent& n = BlocksOfTrack(track).Notes[note];
  // Choosing the length the note already has leaves no undo step and does not mark the song
  // modified.
  if (n.length == length && n.triggerLength == length) return false;
  // The undo step opens before the first write so that it can hold the old length. The mixer lock
  // covers only the note field and is released before the item length is set, and the redraws come
  // last, once the change is complete.
  BeginUndoableChange(track, 102);
  LockMixerForTrack(track);
  n.length = static_cast<int16_t>(length);
  UnlockMixerForTrack(track);
  SetTrackItemLength(track, note, static_cast<int16_t>(length));
  CommitUndoableChange(track);
  MarkSongModified();
  RedrawNoteWindowTrack(track);
  ReprepareTrackAhead(track);
  RedrawMixerSlot(NoteSettingsSlot);
  return true;
}

MixerClientSize NoteSettingsClientSize() {
  const int K = MixerKnobWidth(NoteSettingsSlot);
  // 24 pixels per fader row, plus the length row when it shows; the size therefore changes with
  // the track and the page.
  return {300 + 4 + K, 24 * NoteSettingsRowCount(NoteSettingsTrack) + 174 + (NoteSettingsShowsLengthRow() ? 26 : 0)};
}

int NoteSettingsRowTop(int row) { return kFirstRowTop + 24 * row + (NoteSettingsShowsLengthRow() ? 26 : 0); }

void PaintNoteSettingsPage(DrawSurface& s, int only) {
  // Nothing is drawn while CommitRunning is set, which NoteSettingsButtonUp does around its
  // commit.
  if (!TrackTable || !ListedTrackUsed(NoteSettingsTrack) || CommitRunning) return;
  const int rows = NoteSettingsRowCount(NoteSettingsTrack);
  // A row number of 0 or more redraws just that fader without its label; a negative one paints the
  // whole page.
  if (only >= 0) {
    if (only < rows) DrawRow(s, only, false);
    return;
  }
  const int element = MixerSlotElement(NoteSettingsSlot);
  const MixerClientSize size = NoteSettingsClientSize();
  DrawHeader(s, element, size.width);
  FillElementRect(s, 0, kHeaderHeight, size.width, size.height, element);
  if (NoteSettingsShowsLengthRow())
    s.Text("Note Length", UiRect{6, kFirstRowTop, 126, kFirstRowTop + 22}, TextLeft | TextVCentre | TextSingleLine,
           UiFont::Small, GetTextColour(element));
  for (int row = 0; row < rows; ++row) {
    // Gives the engine a turn between rows, so a full repaint does not hold it up for the whole
    // page.
    s.YieldToEngine();
    DrawRow(s, row, true);
  }
}

// Mode 0 is the press and mode 1 the drag that follows. Returns the fader row that was handled, or
// -1 when there is none, which includes a press on a header button.
int DragNoteSettings(int x, int y, int mode) {
  const int track = NoteSettingsTrack;
  if (!TrackTable || !ListedTrackUsed(track)) return -1;
  MixerSlotState& st = MixerSlots[NoteSettingsSlot];
  const int K = MixerKnobWidth(NoteSettingsSlot);
  // Header buttons are only marked as pressed here; their work happens in NoteSettingsButtonUp.
  if (mode == 0 && y >= 150 && y <= 168) {
    int code = 0;
    if (x >= K + 220 && x <= K + 252) code = 13;
    else if (x >= K + 256 && x <= K + 288 && NoteCopyValid) code = 14;
    else if (x >= 106 && x <= 134) code = 15;
    if (code) {
      PressedButton = code;
      PressedHeaderButton = static_cast<int16_t>(code);
      RedrawMixerSlot(NoteSettingsSlot);
      return -1;
    }
  }
  const bool reset = x >= PageResetX && x <= PageResetX + 12;
  // A drag passing over the reset box must not reset the value; only a press there does.
  if (mode == 1 && reset) return -1;
  x -= 40;
  // Moves y to the fader rows' own origin; 194 instead of 168 allows for the 26 pixels of the
  // length row.
  y -= (NoteSettingsShowsLengthRow() ? 194 : 168) + 4;
  // A press beside the fader is ignored, but a drag may leave it sideways and is held to its ends
  // by the clamp below.
  if (!reset && mode == 0 && (x < 80 || x > K / 2 + 227)) return -1;
  // The clamped span is 127 wide, so the position passed on further down runs from 0 to 127.
  x = std::clamp(x, K / 2 + 90, K / 2 + 217);
  int row = st.DragItem;
  // A drag keeps the row where it began even when the pointer strays over another. Otherwise the
  // row comes from y, and the first 4 of each 24 pixels are a gap belonging to no row.
  if (mode != 1 || row < 0) {
    if (y < 0 || y % 24 < 4) return -1;
    row = y / 24;
  }
  if (row < 0 || row >= NoteSettingsRowCount(track)) return -1;
  if (CurrentNoteSettingItem(track, NoteSettingsPage) < 0) return -1;
  // Only the press begins an undo step, after all the checks have passed, so the whole drag
  // becomes a single step. The stored row tells NoteSettingsButtonUp that there is something to
  // commit.
  if (mode == 0) {
    BeginUndoableChange(static_cast<int16_t>(track), 202);
    st.DragItem = static_cast<int16_t>(row);
  }
  // The writer takes no lock itself, so the mixer is held off here for just the one write.
  LockMixerForTrack(static_cast<int16_t>(track));
  WriteNoteSettingFromFader(track, row, x - K / 2 - 90, mode == 0, reset);
  UnlockMixerForTrack(static_cast<int16_t>(track));
  return row;
}

void NoteSettingsButtonUp() {
  const int16_t track = NoteSettingsTrack;
  MixerSlotState& st = MixerSlots[NoteSettingsSlot];
  const int code = PressedButton;
  // Cleared before the track is checked, so a button cannot stay pressed when the track has gone
  // meanwhile.
  PressedButton = 0;
  PressedHeaderButton = 0;
  if (!ListedTrackUsed(track)) return;
  const int page = NoteSettingsPage;
  const int item = CurrentNoteSettingItem(track, page);
  if (code == 13 && item >= 0) {
    // Copies all seven stored values, including those of rows that this track does not show.
    for (int row = 0; row < NoteSettingRows; ++row) ReadNoteSetting(track, page, item, row, &NoteCopyBuffer[row]);
    NoteCopyValid = true;
  } else if (code == 14 && item >= 0 && NoteCopyValid) {
    BeginUndoableChange(track, 202);
    LockMixerForTrack(-1);
    for (int row = 0; row < NoteSettingRows; ++row) WriteNoteSetting(track, page, item, row, NoteCopyBuffer[row]);
    UnlockMixerForTrack(-1);
    RedrawNoteWindowTrack(track);
    SelectTrack(track);
  } else if (code == 15) {
    OpenNoteSettingsToolboxOfPage();
  }
  // Set only by a press that reached a fader, so releases elsewhere commit nothing.
  if (st.DragItem >= 0) {
    st.DragItem = -1;
    // Keeps the page from being painted until the commit and the preparation of the track ahead
    // are done; it must be cleared again afterwards or the page would stay blank.
    CommitRunning = 1;
    RedrawNoteWindowTrack(track);
    CommitUndoableChange(track);
    MarkSongModified();
    ReprepareTrackAhead(track);
    CommitRunning = 0;
  }
}

// A negative page keeps the current one and only shows it again, while the page already showing is
// left alone. A real change resets the beat and pitch selection but keeps the selected note.
void SetNoteSettingsPage(int page) {
  if (page >= 0) {
    if (page == NoteSettingsPage || page > 2) return;
    NoteSettingsPage = static_cast<int16_t>(page);
    SelectedBeatClass = 0;
    SelectedPitch = -1;
    // The copied values came from another kind of item, so they cannot be pasted on the new page.
    NoteCopyValid = false;
  }
  ShowNoteSettingsPageInWindow();
}

// Only answers whether the page may be shown, telling the user why not; it does not switch. The
// beats page is allowed without notes, as its six classes exist on any used track.
bool ChooseNoteSettingsPage(int page) {
  const int track = NoteSettingsTrack;
  if (!ListedTrackUsed(track)) return false;
  if ((page == 0 || page == 2) && Track(track).NoteCount <= 0) {
    char text[160];
    std::snprintf(text, sizeof text, "You should add some notes to Track %d before adjusting the %s settings.",
                  track + 1, page == 0 ? "note" : "pitch");
    ShowAppMessage(MixerWindowHandle(NoteSettingsSlot), text, "Note Settings", 0x40);
    return false;
  }
  return true;
}

// Prefers a page that already has values. A request for beats without any goes to pitches, then
// notes; one for pitches tries beats, then notes. A track with nothing set opens on beats
// whichever page was asked for, and an unused track gets its request back unchanged.
int NoteSettingsOpeningPage(int track, int page) {
  if (!ListedTrackUsed(track)) return page;
  const bool notes = PageHasValues(track, 0), beats = PageHasValues(track, 1), pitches = PageHasValues(track, 2);
  if (page == 1 && !beats) return pitches ? 2 : notes ? 0 : 1;
  if (page == 2 && !pitches) return beats ? 1 : notes ? 0 : 1;
  return notes ? page : 1;
}
