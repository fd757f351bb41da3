// The file browser's rules for a selected file: its kind by extension, whether a track's browser
// takes it, the type filter of the list, and the delay before a selection is previewed.
#include "browser/browser_selection.h"

#include <cctype>
#include <cstring>

#include "base/file_io.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"

namespace {

bool HasAnyExtension(const char* path, const char* const* extensions) {
  if (!path) return false;
  for (const char* const* e = extensions; *e; ++e)
    if (HasExtension(path, *e)) return true;
  return false;
}

const char* const kBrowserSounds[] = {"wav", "mp3", "mdf", "qxx", "set", "kit", "qxs", nullptr};
const char* const kTrackSounds[] = {"wav", "mp3", "set", "mdf", "kit", "qxs", "qxx", nullptr};
const char* const kEffectFiles[] = {"qx3", "qx4", "qx5", "qx6", nullptr};
const char* const kToolAndEffectFiles[] = {"qx1", "qx2", "qx8", "qx3", "qx4", "qx5", "qx6", nullptr};
// What the list of a track's browser leaves out: songs, colour schemes and Track Tools for every
// track; sounds and the other chain's effects for an effect track; effects for the others.
const char* const kNoTrackFiles[] = {"mid", "seq", "qxc", "qx1", "qx2", "qx8", nullptr};
const char* const kNoEffectTrackFiles[] = {"mp3", "wav", "set", "mdf", "kit", "qxx", "qxs", nullptr};
const char* const kNoAudioEffectFiles[] = {"qx4", nullptr};
const char* const kNoMidiEffectFiles[] = {"qx3", "qx5", "qx6", nullptr};

}  // namespace

bool IsBrowserSoundFile(const char* path) { return HasAnyExtension(path, kBrowserSounds); }

bool PathHasThreeLetterExtension(const char* path) {
  if (!path) return false;
  const size_t n = std::strlen(path);
  if (n < 5 || path[n - 4] != '.') return false;
  for (size_t i = n - 3; i < n; ++i)
    if (!std::isalnum(static_cast<unsigned char>(path[i]))) return false;
  return true;
}

bool IsTrackOrEffectFile(const char* path) { return HasAnyExtension(path, kToolAndEffectFiles); }

bool TrackTakesBrowserFile(const char* path, bool effectTrack) {
  return HasAnyExtension(path, effectTrack ? kEffectFiles : kTrackSounds);
}

const char* BrowserTypeFilter(int kind) {
  switch (kind) {
    case 1: return "*.mp3;*.wav;*.set;*.mdf;*.mid;*.kit;*.seq;*.qxx;*.qxs;*.qxc;*.qx1;*.qx2;*.qx8";
    case 2: return "*.qx3;*.qx5;*.qx6";
    case 3: return "*.qx4";
    default:
      return "*.mp3;*.wav;*.set;*.mdf;*.mid;*.kit;*.seq;*.qxx;*.qxs;*.qxc;*.qx1;*.qx2;*.qx3;*.qx4;*.qx5;*.qx6;"
             "*.qx8";
  }
}

int BrowserFilterKindOfTrack(int track) {
  if (track < 0 || track >= SongHead.TrackCount || track >= MaxTrackCount) return 0;
  if (Track(track).Kind != 3) return 1;
  // An effect track below a MIDI track takes MIDI effects; every other one audio effects.
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(track));
  const bool midi = owner >= 0 && owner < SongHead.TrackCount && Track(owner).Kind == 1;
  return midi ? 3 : 2;
}

bool TypeFilterHidesFile(const char* name, int kind) {
  if (!name || kind < 1 || kind > 3) return false;
  if (HasAnyExtension(name, kNoTrackFiles)) return true;
  if (kind == 1) return HasAnyExtension(name, kEffectFiles);
  return HasAnyExtension(name, kNoEffectTrackFiles) ||
         HasAnyExtension(name, kind == 2 ? kNoAudioEffectFiles : kNoMidiEffectFiles);
}

uint32_t BrowserPreviewDelay(const char* path, const char* previous, uint32_t doubleClickTime, bool playing,
                             bool rightButton) {
  if (!path || playing || rightButton) return 0;
  const bool midi = HasExtension(path, "mid") != 0;
  if (!midi && !IsBrowserSoundFile(path)) return 0;
  const bool previousMidi = previous && previous[0] && HasExtension(previous, "mid");
  const bool kindChanged = previous && previous[0] && previousMidi != midi;
  return 20 + (kindChanged ? doubleClickTime / 2 : 0);
}
