// The values of the note settings page and what its toolbox does to them. The values live in the
// track: seven i16 after each note's position and pitch, 7 x 6 signed bytes per beat class
// (column x 6 + beat) and 73 x 7 signed bytes per pitch (pitch x 7 + column).
#include "mixer/note_settings.h"

#include <cstdlib>

#include "app/note_preview.h"
#include "mixer/mixer_windows.h"
#include "sequencer/note_window.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"

// Reads, writes and transforms the seven performance values of a track's notes, beat classes or
// pitches. Both ways of changing a value, the toolbox and the faders, find the current item from
// the page and selection variables below and go through ReadNoteSetting and WriteNoteSetting,
// which pick the storage cell by page. ApplyNoteSettingsTool begins its own undo step and takes
// the mixer lock itself. WriteNoteSettingFromFader does neither, so its caller must do both. Note
// lengths count in 1/1920 of a bar throughout.
int16_t NoteSettingsTrack = -1;
int16_t SelectedNote = 0;
int16_t NoteSettingsPage = 0;
int16_t SelectedBeatClass = 0;
int16_t SelectedPitch = -1;

int16_t ToolboxScope = 0;
int16_t ToolboxColumn = 0;
int16_t ToolboxAction = 0;

const char NoteSettingNames[NoteSettingRows][20] = {"Offset", "Length", "Velocity", "Stereo",
                                                     "Attack", "Detune", "Slide"};
const char* const ToolboxActionNames[ToolboxActionCount] = {
    "Reset", "Random 0-100%", "Random 0-50%", "Random 0-25%", "Random 0-10%", "Random +/-1",
    "Increase", "Decrease"};

bool IsSignedNoteSetting(int row) { return row == 0 || row == 2 || row == 3 || row == 5; }

namespace {

bool UsedTrack(int track) { return track >= 0 && track < SongHead.TrackCount && IsTrackUsed(track); }

// The setting's cell of an item, null when the item does not exist.
int16_t* NoteCell(int track, int note, int row) {
  // The row is added to the address of fine, so the seven i16 fields must stay adjacent and in row
  // order in NoteEvent.
  if (note < 0 || note >= Track(track).NoteCount || !BlocksOfTrack(track).Notes) return nullptr;
  return &BlocksOfTrack(track).Notes[note].fine + row;
}

// The two tables run opposite ways: row 2 of beat class 3 is byte 2 x 6 + 3 = 15, while row 2 of
// pitch 3 is byte 3 x 7 + 2 = 23. The row is not checked here; both callers test it first.
uint8_t* ByteCell(int track, int page, int item, int row) {
  TrackRecord& r = Track(track);
  if (page == 1 && item >= 0 && item < NoteBeatClassCount) return &r.BeatSettings[0][0] + row * 6 + item;
  if (page == 2 && item >= 0 && item < NotePitchCount) return &r.PitchSettings[item][row];
  return nullptr;
}

}  // namespace

int NoteSettingItemCount(int track, int page) {
  if (!UsedTrack(track)) return 0;
  if (page == 1) return NoteBeatClassCount;
  if (page == 2) return NotePitchCount;
  return Track(track).NoteCount;
}

// The selection can outlive the notes it pointed at, so it is checked against the item count on
// each call instead of being trusted.
int CurrentNoteSettingItem(int track, int page) {
  const int item = page == 1 ? SelectedBeatClass : page == 2 ? SelectedPitch : SelectedNote;
  return item >= 0 && item < NoteSettingItemCount(track, page) ? item : -1;
}

bool ReadNoteSetting(int track, int page, int item, int row, int* value) {
  if (!UsedTrack(track) || row < 0 || row >= NoteSettingRows) return false;
  if (page == 0) {
    const int16_t* cell = NoteCell(track, item, row);
    if (!cell) return false;
    *value = *cell;
    return true;
  }
  // The bytes are held unsigned but carry signed values, so the cast below restores the sign: 0xF0
  // reads as -16.
  const uint8_t* cell = ByteCell(track, page, item, row);
  if (!cell) return false;
  *value = static_cast<int8_t>(*cell);
  return true;
}

// Narrows the value without clamping it, so callers must pass one already in range; 200 written to
// a beat or pitch cell would read back as -56.
bool WriteNoteSetting(int track, int page, int item, int row, int value) {
  if (!UsedTrack(track) || row < 0 || row >= NoteSettingRows) return false;
  if (page == 0) {
    int16_t* cell = NoteCell(track, item, row);
    if (!cell) return false;
    *cell = static_cast<int16_t>(value);
    return true;
  }
  uint8_t* cell = ByteCell(track, page, item, row);
  if (!cell) return false;
  *cell = static_cast<uint8_t>(static_cast<int8_t>(value));
  return true;
}

// ---- The toolbox's values ----------------------------------------------------------------------

int RandomBelow(int n) {
  // The mask leaves 15 bits, so the quotient stays below n: with n = 10 a draw of 32767 gives
  // 327670 / 32768 = 9. The 64-bit product keeps a large n from overflowing.
  if (n <= 0) return 0;
  const int r = static_cast<int>(static_cast<int64_t>(std::rand() & 0x7FFF) * n / 32768);
  return r >= n ? n - 1 : r;
}

namespace {

// Share of the full range in 128ths, indexed by action 1 to 4; entry 0 only fills the place of
// "Reset".
constexpr int kRandomParts[5] = {0, 128, 65, 33, 13};

}  // namespace

// Action 0, like an unknown one, matches no branch and leaves the result 0, which is the reset.
// The final clamp covers every action.
int NoteSettingValue(int value, int track, int action, int column) {
  const bool bipolar = IsSignedNoteSetting(column);
  // The formula's span is that of the fader (-64..64); what is written keeps to -64..63.
  const int min = bipolar ? -64 : 0;
  const int span = bipolar ? 64 : (column == 1 && track >= 0 ? SliderToNoteLength(track, 1, 127) : 127);
  const int max = bipolar ? NoteSettingSignedMax : span;
  int result = 0;
  if (action >= 1 && action <= 4) {
    // For a signed row and action 3, 33 x (64 + 64 + 2) / 128 gives r = 33, so the draw 0..32 less
    // 16 spreads over -16..16. Action 1 gives -65..64, which the clamp trims to -64..63.
    const int m = kRandomParts[action] * (span - min + 2);
    const int r = m / 128;
    result = RandomBelow(r) - (bipolar ? r / 2 : 0);
  } else if (action == 5) {
    result = value - 1 + RandomBelow(3);
  } else if (action == 6) {
    // On signed rows an increase moves away from zero and a decrease towards it: -10 becomes -11
    // or -9. Zero stays zero, having no direction.
    result = !bipolar ? value + 1 : value < 0 ? value - 1 : value > 0 ? value + 1 : 0;
  } else if (action == 7) {
    result = !bipolar ? value - 1 : value < 0 ? value + 1 : value > 0 ? value - 1 : 0;
  }
  return result < min ? min : result > max ? max : result;
}

void ApplyNoteSettingsTool(int track, int scope, int column, int action) {
  if (!UsedTrack(track)) return;
  const int page = NoteSettingsPage;
  const int current = CurrentNoteSettingItem(track, page);
  // Leaves before the undo step begins, so a missing current item does not produce an empty one.
  if (scope == 1 && current < 0) return;
  const int16_t t16 = static_cast<int16_t>(track);
  BeginUndoableChange(t16, 209);
  ModelLocks.lockMixer(t16);
  const int firstItem = scope == 1 ? current : 0;
  // A page without items gives -1 here and the loop does not run.
  const int lastItem = scope == 1 ? current : NoteSettingItemCount(track, page) - 1;
  const int firstRow = column > 0 ? column - 1 : 0;
  const int lastRow = column > 0 ? column - 1 : NoteSettingRows - 1;
  // The notes page keeps a note's length to the track's longest; the others to 0..127.
  const int limitTrack = page == 0 ? track : -1;
  // Each cell is read and computed separately, so a random action draws anew for each one. The
  // inner bound on NoteSettingRows also stops a column past the last setting.
  for (int item = firstItem; item <= lastItem; ++item)
    for (int row = firstRow; row <= lastRow && row < NoteSettingRows; ++row) {
      int value = 0;
      if (ReadNoteSetting(track, page, item, row, &value))
        WriteNoteSetting(track, page, item, row, NoteSettingValue(value, limitTrack, action, row));
    }
  SelectTrack(t16);
  ModelLocks.unlockMixer(t16);
  RedrawNoteWindowTrack(t16);
  RefreshMixerTrack(t16);
  MarkSongModified();
}

// ---- The page's faders ---------------------------------------------------------------------------

namespace {

// The fallback to 32 keeps the divisions of 1920 by this result away from zero.
int StepsPerBar(const TrackRecord& r) { return r.Steps >= 1 && r.Steps <= 32 ? r.Steps : 32; }

// A one-pitch track's length base: one bar when its lengths count in bars, else one step.
int OnePitchBase(const TrackRecord& r) {
  return r.Steps == 1 ? 1920 : 1920 / StepsPerBar(r);
}

// The fine length: whole steps of the note's length kept, the fader giving the part of a step.
int FineLength(int track, const NoteEvent& n, int position, bool press, bool reset) {
  const TrackRecord& r = Track(track);
  const int steps = StepsPerBar(r);
  const int unit = 1920 / steps;
  // A note without its own length takes its trigger length, then the track's default: a number of
  // bars when Steps is 1, else one step.
  int length = n.length != 0 ? n.length : n.triggerLength;
  if (length == 0) length = r.Steps == 1 ? 1920 * (r.NoteLengthInSteps ? r.NoteLengthInSteps : 1) : 1920 / steps;
  if (length == 0 || unit == 0) return -1;
  // Position 127 of a 120 unit step gives 119, so the fraction never fills the step.
  int fraction = reset ? 0 : unit * position / 128;
  // An exact multiple of the step would be counted one step shorter by the next call, so a press
  // at the left end leaves 1.
  if (press && !reset && fraction == 0) fraction = 1;
  // An exact multiple counts as the end of its last step, not the start of the next. With a unit
  // of 120, lengths 200 and 240 both keep one whole step and become 180 at position 64. A reset
  // rounds up instead, giving 240 for both.
  int whole = length / unit + (reset ? 1 : 0);
  if (length % unit == 0) --whole;
  return whole * unit + fraction;
}

}  // namespace

int GetNoteSettingValue(int track, int note, int row, bool* over) {
  if (over) *over = false;
  int value = 0;
  if (!ReadNoteSetting(track, 0, note, row, &value)) return 0;
  if (row != 1) return value;
  const TrackRecord& r = Track(track);
  // One-pitch lengths are scaled so that one base length reads 127; with 16 steps the base is 120
  // and a length of 60 shows 64. A tiny length shows 1, because 0 stands for no length.
  if (r.OnePitch && StepsPerBar(r) == r.Steps) {
    const int base = OnePitchBase(r);
    int length = value;
    if (length > base) {
      if (over) *over = true;
      length = base;
    }
    const int v = static_cast<int>(length * 127.0 / base + 0.5);
    return v == 0 && length != 0 ? 1 : v;
  }
  const int unit = 1920 / StepsPerBar(r);
  // The inverse of FineLength: with a unit of 120 a length of 180 shows 60 x 128 / 120 = 64, and
  // whole steps show 0.
  return unit > 0 ? (value % unit) * 128 / unit : 0;
}

bool WriteNoteSettingFromFader(int track, int row, int position, bool press, bool reset) {
  const int page = NoteSettingsPage;
  const int item = CurrentNoteSettingItem(track, page);
  if (item < 0 || row < 0 || row >= NoteSettingRows) return false;
  const int p = position < 0 ? 0 : position > 127 ? 127 : position;
  int value;
  // A reset stores 0 except for the fine length, which still goes through FineLength so that the
  // note keeps its whole steps.
  if (reset && !(page == 0 && row == 1 && !Track(track).OnePitch))
    value = 0;
  else if (IsSignedNoteSetting(row))
    value = p - 64;
  else if (page == 0 && row == 1 && !Track(track).OnePitch)
    value = FineLength(track, BlocksOfTrack(track).Notes[item], p, press, reset);
  else if (page == 0)
    value = SliderToNoteLength(track, row, p);
  else
    value = p;
  // Catches the -1 with which FineLength reports that it has no usable length.
  if (value < 0 && !IsSignedNoteSetting(row)) return false;
  return WriteNoteSetting(track, page, item, row, value);
}
