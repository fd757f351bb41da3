// A track's own colour: the default by kind, the undoable change and the repaints that follow it.
#include "songview/track_colour_chooser.h"

#include <cstdio>

#include "base/message_dialog.h"
#include "mixer/mixer_windows.h"
#include "sequencer/track_windows.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/song_overview.h"
#include "songview/song_view.h"
#include "ui/draw_surface.h"

// Gives a track a colour of its own or takes it back to its default by kind. ChooseTrackColour
// seeds a colour, gets an answer from the dialog or the test hook, and hands it to
// ApplyTrackColourChoice, which alone writes the track record. OwnColour says whether Colour
// counts; while it is 0 the default applies.
ColourValue TrackCustomColours[16];

namespace {

constexpr int16_t kTrackColourAction = 236;
TrackColourAnswerHook g_trackColourHook = nullptr;

}  // namespace

void SetTrackColourAnswerHook(TrackColourAnswerHook hook) { g_trackColourHook = hook; }

ColourValue TrackDefaultColour(int t) {
  if (!TrackTable || t < 0 || t >= SongHead.TrackCount) return Rgb(0, 0, 0);
  const TrackRecord& r = Track(t);
  if (IsNoteTrack(t)) return Rgb(112, 112, 192);
  switch (r.Kind) {
    case 4: return SystemColour(SysColourGreyText);
    case 3: return Rgb(0, 172, 0);
    case 6: return Rgb(255, 0, 0);
    default: return Rgb(0, 0, 0);
  }
}

void TrackColourTitle(int t, char* out, int size) {
  const bool section = TrackTable && t >= 0 && t < SongHead.TrackCount && Track(t).Kind == 4;
  std::snprintf(out, size, section ? "Track %d Section Colour" : "Track %d Colour", t + 1);
}

// Picking the default colour counts as a reset, so a track never stores its own default as an own
// colour. A cancel offers the same reset, but only where an own colour exists. Resetting a track
// without one returns 0 before any undo step is opened.
int ApplyTrackColourChoice(int t, bool picked, ColourValue colour) {
  if (!TrackTable || t < 0 || t >= SongHead.TrackCount) return 0;
  TrackRecord& r = Track(t);
  const ColourValue def = TrackDefaultColour(t);
  bool reset = picked && (colour & 0xFFFFFF) == (def & 0xFFFFFF);
  if (!picked) {
    if (!r.OwnColour) return 0;
    char title[48];
    std::snprintf(title, sizeof title, "Track %d Colour", t + 1);
    if (ShowAppMessage(nullptr, "Restore default colour?", title, MessageYesNo | MessageIconQuestion) != AnswerYes)
      return 0;
    reset = true;
  }
  if (reset && !r.OwnColour) return 0;
  // The undo step has to open before the record is written and is committed once the repaints are
  // done.
  BeginUndoableChange(static_cast<int16_t>(t), kTrackColourAction);
  if (reset) {
    r.OwnColour = 0;
  } else {
    r.OwnColour = 1;
    r.Colour = static_cast<int32_t>(colour & 0xFFFFFF);
  }
  CloseTrackWindows(t);
  DrawTrackRow(nullptr, t, 1);
  RefreshMixerTrack(static_cast<int16_t>(t));
  MarkSongModified();
  PaintOverviewNow(false);
  CommitUndoableChange(static_cast<int16_t>(t));
  return 1;
}

void ChooseTrackColour(int t) {
  if (!TrackTable || t < 0 || t >= SongHead.TrackCount) return;
  const TrackRecord& r = Track(t);
  // The first custom slot is refreshed for each track, so its default is on offer in the dialog
  // and picking it resets the track.
  TrackCustomColours[0] = TrackDefaultColour(t);
  ColourValue colour = r.OwnColour ? static_cast<ColourValue>(r.Colour) & 0xFFFFFF : TrackCustomColours[0];
  bool picked;
  if (g_trackColourHook) picked = g_trackColourHook(t, &colour) == 1;
  else picked = RunTrackColourDialog(t, &colour);
  ApplyTrackColourChoice(t, picked, colour);
}
