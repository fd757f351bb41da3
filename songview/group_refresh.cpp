// The repaint and re-preparation of a group of tracks after a change that affects all of them
// (a mode toggle, a section's settings, an owner's audibility).
#include "app/note_preview.h"
#include "song/song_model.h"
#include "engine/bar_engine.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_host.h"
#include "sequencer/note_window.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_rows.h"

namespace {

// The tracks a group refresh covers: -2 and -1 every used track, -3 every track, else every
// enabled track that shares the track's owner.
bool InGroup(int group, int16_t owner, int u) {
  if (group == -3) return true;
  if (!IsTrackUsed(u)) return false;
  if (group == -2 || group == -1) return true;
  return Track(u).Enabled && FindOwnerTrack(static_cast<int16_t>(u)) == owner;
}

}  // namespace

void RefreshTrackGroup(int t) {
  if (AuditionState != 0 || !TrackTable) return;
  if (t >= SongHead.TrackCount || t < -3) return;
  const int16_t owner = t >= 0 ? FindOwnerTrack(static_cast<int16_t>(t)) : -1;
  const int count = SongHead.TrackCount < MaxTrackCount ? SongHead.TrackCount : MaxTrackCount;
  {
    MainSurface s;
    if (s) {
      FramelessRefresh = 1;
      for (int u = 0; u < count; ++u)
        if (InGroup(t, owner, u) && IsTrackRowVisible(u)) DrawTrackRow(*s, u, 1);
      FramelessRefresh = 0;
      DrawBarSelection(*s, 0);
    }
  }
  LockWorkerThread(FileThread);
  if (owner < 0) {
    ReprepareAllAhead(1);
  } else {
    LockWorkerThread(MixerThread);
    for (int u = 0; u < count; ++u)
      if (InGroup(t, owner, u)) RefreshTrackAfterEdit(static_cast<int16_t>(u));
    UnlockWorkerThread(MixerThread);
  }
  UnlockWorkerThread(FileThread);
  ApplyPluginAutomationNow(-1, 1);
  RelayoutMixerWindows();
  RefreshNoteWindow();
}
