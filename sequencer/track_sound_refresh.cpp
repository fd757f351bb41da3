// A track's sound heard again after one of its values changed while the song is stopped: the edit
// asks for it (RequestTrackSoundRefresh) when the musician is listening to sounds at that moment
// (live input from the keys, the mouse preview, a preview or audition under way, the beat
// tapper), and the main window's handler of TrackSoundRefreshMessage loads the remembered track's
// sound into the engine that plays it by its kind and plays key 36 once. The request only
// remembers the track and posts the message, so that a drag over many values reloads the sound
// once the edits have come to rest, on the interface thread's own time.
#include <cstdio>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "app/main_window.h"
#include "engine/preview_voices.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "plugins/plugin_host.h"
#include "plugins/preset_audition.h"
#include "samples/beat_tapper.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"

int16_t TrackSoundRefreshTrack = -1;

namespace {

bool RefreshableTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

// The musician is listening to sounds: the keys play a sound live, a click previews (the mouse
// preview), a preview or audition sounds, or the beat tapper plays the track.
bool ListeningToSounds() {
  const bool liveInput = MidiPlayThroughActive || InputTarget.keysPlaySound || IsPresetAuditionRunning();
  const bool previewMode = PreviewType == 2 || PreviewState.load() == 1;
  return liveInput || previewMode || BeatTapper.Active;
}

}  // namespace

void RequestTrackSoundRefresh(int16_t track) {
  if (IsPlaying.load() || !RefreshableTrack(track) || !ListeningToSounds()) return;
  TrackSoundRefreshTrack = track;
  PostToMainWindow(TrackSoundRefreshMessage);
}

void RefreshTrackSound() {
  const int16_t t = TrackSoundRefreshTrack;
  TrackSoundRefreshTrack = -1;
  if (IsPlaying.load() || !RefreshableTrack(t)) return;
  const TrackRecord& r = Track(t);
  char path[sizeof r.FileName + 1];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof r.FileName), r.FileName);
  bool ready = false;
  if (IsMidiTrack(t) || IsSampleSetMidiTrack(t)) {
    // A MIDI sound plays through the live play-through of the input target: the target copies
    // the changed record again.
    if (InputTarget.sourceTrack == t) UpdateInputTarget(1);
    ready = MidiPlayThroughActive && InputTarget.sourceTrack == t;
  } else if (IsInstrumentTrack(t)) {
    // The track's own instrument is heard as it stands: its preset file is not put into it again
    // (that would undo the changes made to it since, the one just made among them).
    ready = (IsPresetAuditionRunning() && PresetAuditionTrack.load() == t) || StartTrackInstrumentAudition(t, 0);
  } else if (r.Kind == 0 && path[0]) {
    // The preview takes the track's window, gains and tuning when it loads the sound, so a sound
    // already loaded for the track is loaded again with the changed values.
    ready = LoadPreviewSound(path, t, 0) == 1;
  }
  if (ready) PreviewDefaultNote(0, 0);
}
