/*
 * Remembers a tempo for each sound file in a profile and relates a track's sound length to its
 * tempo, bars and steps. Saving and loading split the path in the same way, so a tempo is found
 * again under the same folder and file name. Length is derived from the track's length factor,
 * tempo and pitch; the bar count is taken from that length, and the tempo ratio is the same
 * relation solved for the tempo.
 */
#include "browser/track_length.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/file_io.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "samples/track_settings.h"

namespace {

const char kTempoFile[] = "tempo.ini";

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

// Splits a path into the profile section (its folder without the final backslash, a drive root
// keeping it) and key (the file name with its extension). False when there is no file name.
bool TempoEntry(const char* path, char* section, size_t sectionSize, char* key, size_t keySize) {
  if (!path || !path[0]) return false;
  const char* slash = LastPathSeparator(path);
  const char* name = slash ? slash + 1 : path;
  if (!name[0]) return false;
  std::snprintf(key, keySize, "%s", name);
  size_t folder = slash ? static_cast<size_t>(slash - path) : 0;
  // "C:\x.wav": the root keeps its backslash.
  if (folder == 2 && path[1] == ':') folder = 3;
  if (folder >= sectionSize) folder = sectionSize - 1;
  std::memcpy(section, path, folder);
  section[folder] = 0;
  return true;
}

}  // namespace

int LoadFileTempo(const char* path) {
  if (!path || HasExtension(path, "cda")) return 0;
  char section[300], key[300], value[32];
  if (!TempoEntry(path, section, sizeof section, key, sizeof key)) return 0;
  ReadProfileText(kTempoFile, section, key, "", value, sizeof value);
  // A missing entry reads as empty text, which atoi turns into 0.
  return std::atoi(value);
}

void SaveFileTempo(const char* path, int tempo) {
  if (!path || HasExtension(path, "cda")) return;
  // An unchanged tempo is not written again. A tempo of 0 for a file without an entry therefore
  // adds none.
  if (LoadFileTempo(path) == tempo) return;
  char section[300], key[300], value[32];
  if (!TempoEntry(path, section, sizeof section, key, sizeof key)) return;
  std::snprintf(value, sizeof value, "%d", tempo);
  WriteProfileText(kTempoFile, section, key, value);
}

int TrackSoundLength(int track) {
  if (!ValidTrack(track)) return 0;
  const TrackRecord& r = Track(track);
  uint16_t own = static_cast<uint16_t>(r.SampleTempo);
  double tempo = own ? own : SongSettings.SongTempo;
  double length = r.LengthFactor * tempo;
  // Pitch counts 120 to the octave: at 120 the sound plays twice as fast and lasts half as long. A
  // time-stretched track keeps its length at any pitch.
  if (!r.TimeStretch) length *= std::pow(2.0, -r.Pitch / 120.0);
  // A very short sound counts as 1, where plain rounding would turn 0.3 into 0.
  if (length > 0.01 && length < 1.01) return 1;
  return static_cast<int>(std::floor(length + 0.5));
}

void SetTrackBarsFromSound(int track) {
  if (!ValidTrack(track) || Track(track).Kind != 0) return;
  int length = TrackSoundLength(track);
  if (length < 1000) return;
  TrackRecord& r = Track(track);
  // Steps of 33 and up stand for whole bars, 33 being one. A length of 2500 gives 2 + 33 = 35,
  // three bars, and exactly 1000 stays at 33.
  int bars = (length - 1) / 1000 + 33;
  if (r.Steps == 33 && bars != r.Steps && bars <= 0xFFFF) r.Steps = static_cast<uint16_t>(bars);
  UpdateTrackLength(static_cast<int16_t>(track));
}

double TrackTempoRatio(int track, int value) {
  if (!ValidTrack(track)) return 0.0;
  const TrackRecord& r = Track(track);
  if (r.LengthFactor == 0.0f || value == 0) return 0.0;
  // With value 100, a LengthFactor of 0.1 and no pitch this gives 10 / 0.1 = 100, plus the small
  // rounding aid.
  double ratio = value / 10.0;
  if (!r.TimeStretch) ratio *= std::pow(2.0, r.Pitch / 120.0);
  return ratio / r.LengthFactor + 0.0005;
}

void RefreshAllTrackSounds() {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (Track(t).FileName[0]) UpdateTrackLength(static_cast<int16_t>(t));
}

int TrackNotesOffGrid(int track, int checkPitch) {
  if (!ValidTrack(track)) return 0;
  const TrackRecord& r = Track(track);
  // Tracks of whole bars (above 32) and tracks without steps have no grid to test.
  if (r.Steps > 32 || r.Steps == 0) return 0;
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  int count = notes ? r.NoteCount : 0;
  if (checkPitch)
    for (int i = 0; i < count; ++i)
      if (notes[i].key != 36) return 1;
  // With 32 steps to the bar and 16 on the track the grid is 2, so a note at time 5 is off it. The
  // floor of 1 keeps the remainder below from dividing by zero.
  int grid = StepsPerBar(track) / r.Steps;
  if (grid < 1) grid = 1;
  for (int i = 0; i < count; ++i)
    if (notes[i].time % grid != 0) return 1;
  return 0;
}

int StepSizeForLevel(int track, int level) {
  static const int kStraight[6] = {32, 16, 8, 4, 2, 1};
  static const int kTriplet[6] = {24, 8, 4, 2, 1, 1};
  if (level < 0 || level > 5) return 0;
  return StepsPerBar(track) == 24 ? kTriplet[level] : kStraight[level];
}
