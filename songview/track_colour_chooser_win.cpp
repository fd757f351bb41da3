// The track chooser's system colour dialog: titled with the track and placed at its row by the
// colour dialogs' shared hook.
#include <windows.h>

#include <cstdio>

#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "songview/track_colour_chooser.h"
#include "ui/colour_dialog_win.h"
#include "ui/element_colour_chooser.h"

namespace {

void PlaceTrackColourDialog(int track, char* title, int size, int* x, int* y) {
  TrackColourTitle(track, title, size);
  *x = 150;
  *y = GridTop + CountShownTracks(track, FirstVisibleTrack) * SongSettings.RowHeight;
}

}  // namespace

bool RunTrackColourDialog(int track, ColourValue* colour) {
  SetTrackColourPlacement(PlaceTrackColourDialog);
  ChooserTarget = static_cast<int16_t>(track);
  const bool picked = RunColourDialog(static_cast<HWND>(MainWindow), colour, TrackCustomColours, false);
  ChooserTarget = 0;
  return picked;
}
