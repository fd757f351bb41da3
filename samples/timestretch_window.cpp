// The time-stretch window's settings: the list positions stored in a track (or in the preview's
// own pair) and the new render that follows a change.
#include "samples/timestretch_window.h"

#include "song/song_model.h"
#include "song/undo_history.h"
#include "samples/timestretch.h"
#include "songview/button_commands.h"

const char* const TimestretchRhythmNames[TimestretchRhythmCount] = {"Tightest", "Tight", "Default", "Loose",
                                                                    "Loosest"};
const char* const TimestretchFadeNames[TimestretchFadeCount] = {"Shortest", "Short", "Default", "Long"};

namespace {

// The undo step name "Timestretch".
constexpr int16_t kTimestretchUndoAction = 38;

}  // namespace

int TimestretchWindowTrack = TimestretchNone;

int PrepareTimestretchOpen(int track, int toggleOnly) {
  const bool preview = track < 0 || (track & PreviewTrackBit);
  const int edited = preview ? TimestretchPreview : track;
  // A second open for the same track closes the window; for another track it moves.
  if (TimestretchWindowTrack != TimestretchNone) {
    const bool same = TimestretchWindowTrack == edited;
    CloseTimestretchWindow(-1);
    if (same) return TimestretchNone;
  }
  if (preview) {
    if (!toggleOnly) return edited;
    ToggleTimestretch(static_cast<int16_t>(PreviewTrackBit), 1);
    return TimestretchNone;
  }
  if (!TrackTable || track >= SongHead.TrackCount) return TimestretchNone;
  if (toggleOnly || !Track(track).TimeStretch) ToggleTimestretch(track, 1);
  return toggleOnly ? TimestretchNone : edited;
}

bool TimestretchCloseMatches(int track) {
  if (TimestretchWindowTrack == TimestretchNone) return false;
  if (track == -2) return TimestretchWindowTrack == TimestretchPreview;
  return track < 0 || track == TimestretchWindowTrack;
}

int16_t TimestretchStoredValue(int listPosition) {
  if (listPosition == 0) return 1;
  if (listPosition == 1) return 2;
  if (listPosition == 2) return 0;
  return static_cast<int16_t>(listPosition);
}

void ApplyTimestretchChoice(int track, int rhythmPosition, int fadePosition) {
  const int16_t rhythm = TimestretchStoredValue(rhythmPosition);
  const int16_t fade = TimestretchStoredValue(fadePosition);
  if (track < 0 || (track & PreviewTrackBit)) {
    PreviewRhythmSetting = rhythm;
    PreviewFadeSetting = fade;
    ToggleTimestretch(static_cast<int16_t>(PreviewTrackBit), 0);
    return;
  }
  if (!TrackTable || track >= SongHead.TrackCount) return;
  TrackRecord& r = Track(track);
  if (r.Rhythm == rhythm && r.FadeTime == fade) return;
  BeginUndoableChange(static_cast<int16_t>(track), kTimestretchUndoAction);
  r.Rhythm = rhythm;
  r.FadeTime = fade;
  // The non-toggling refresh renders the sound again and commits the undo step.
  ToggleTimestretch(track, 0);
}
