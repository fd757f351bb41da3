// The three passes over the effect tracks that can act on a track: pass 0 the run below the
// track, pass 1 the run below the nearest section track above it (up to the track), pass 2 the run
// at the top of the song (up to the track). The song (-1) has pass 2 only, over the whole top run.
// Each run ends at a section track or at a note-taking track that is not a plug-in instrument
// track.
#pragma once

#include <algorithm>
#include <cstdint>

#include "song/song_model.h"
#include "samples/effect_curves.h"

// The nearest section track above a track, -1 none.
int16_t FindSectionTrackAbove(int16_t track);
// A track that ends an effect run.
bool EndsEffectRun(int track);

// Calls visit(t, pass) for the effect and cutoff tracks of each pass; visit returns false to
// stop.
template <typename Visit>
void ForEachEffectPassTrack(int16_t subject, bool skipSection, Visit visit) {
  int highest = std::min<int>(SongHead.HighestUsedTrack, SongHead.TrackCount - 1);
  auto run = [&](int below, int limit, int pass) {
    for (int t = below + 1; t <= limit && t <= highest; ++t) {
      if (EndsEffectRun(t)) return true;
      uint8_t kind = Track(t).Kind;
      if (kind != TrackKindEffect && kind != TrackKindCutoff) continue;
      if (!visit(t, pass)) return false;
    }
    return true;
  };
  if (subject >= 0) {
    if (!run(subject, highest, 0)) return;
    if (!skipSection) {
      int16_t section = FindSectionTrackAbove(subject);
      if (section >= 0 && !run(section, subject - 1, 1)) return;
    }
    run(-1, subject - 1, 2);
  } else {
    run(-1, highest, 2);
  }
}
