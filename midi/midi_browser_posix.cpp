// The Midi Browser natively: there is no window, so opening only takes the track's sound.
#include "midi/midi_browser.h"

#include "song/song_model.h"

void* MidiBrowserWindow() { return nullptr; }
bool IsMidiBrowserTrack(int16_t) { return false; }
void CloseMidiBrowser() {}
void OpenMidiBrowser(int16_t track) {
  if (track >= 0 && track < SongHead.TrackCount && IsTrackUsed(track)) TakeBrowserSelection(Track(track).FileName);
  MidiBrowserTrack = track;
}
void SelectMidiBrowserSound(const char* path) { TakeBrowserSelection(path); }
