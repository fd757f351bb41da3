/*
 * Fills one shared table of key names for one track at a time, so each build replaces the names of
 * the track before. The track's kind and settings pick the source: the plug-in, the kit's key map
 * or the sound file. The table is wiped first, so an unused track leaves it blank.
 */
#include "mixer/drum_key_names.h"

#include <cstring>

#include "base/file_io.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "plugins/plugin_tracks.h"
#include "samples/track_settings.h"
#include "sequencer/note_window.h"
#include "songview/track_grouping.h"

char DrumKeyNames[DrumKeyCount][DrumKeyNameSize];

namespace {

// Only `text` is folded, and only A to Z, so `tail` must be given in lower case.
bool EndsWithNoCase(const char* text, const char* tail) {
  size_t n = std::strlen(text), m = std::strlen(tail);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i) {
    char a = text[n - m + i], b = tail[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The file field of a record, terminated even when it fills the field.
void CopyField(char* out, size_t outSize, const char* field, size_t fieldSize) {
  size_t n = strnlen(field, fieldSize);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, field, n);
  out[n] = 0;
}

void FillFromKeyMap() {
  for (int key = 0; key < DrumKeyCount; ++key) {
    MultisampleKey entry;
    GetKeyMapEntry(key, &entry);
    char name[260];
    if (strnlen(entry.Label, sizeof entry.Label) > 0) {
      CopyField(name, sizeof name, entry.Label, sizeof entry.Label);
    } else {
      char path[sizeof entry.SampleFile + 1];
      CopyField(path, sizeof path, entry.SampleFile, sizeof entry.SampleFile);
      // A key with neither label nor sample keeps the blank name from the wipe.
      if (!path[0]) continue;
      GetFileNamePart(name, path, 0, sizeof name);
    }
    // Cuts at 20 characters; a shorter name still ends at its own earlier terminator.
    name[DrumKeyNameSize - 1] = 0;
    TidyFileNameCase(name);
    std::memcpy(DrumKeyNames[key], name, DrumKeyNameSize);
  }
}

}  // namespace

int BuildDrumKeyNames(int16_t track) {
  std::memset(DrumKeyNames, 0, sizeof DrumKeyNames);
  if (!IsTrackUsed(track)) return 0;
  // The owner replaces the track before its record is read, so the kind tests below see the
  // owner's.
  if (Track(track).Kind == 6) {
    track = FindOwnerTrack(track);
    if (!IsTrackUsed(track)) return 0;
  }
  TrackRecord& r = Track(track);
  if (r.Kind == 2) return GetPluginKeyName(2, track) ? 1 : 0;
  if (r.Kind != 0) return 0;
  if (r.MultisampleSet || r.SliceLevel) {
    if (!BuildKitKeyMap(track)) return 0;
    FillFromKeyMap();
    // Counts as named even when every key came out blank.
    return 1;
  }
  char file[sizeof r.FileName + 1];
  CopyField(file, sizeof file, r.FileName, sizeof r.FileName);
  if (EndsWithNoCase(file, ".mdf")) return LoadSoundFileDrumNames(2, file) ? 1 : 0;
  return 0;
}
