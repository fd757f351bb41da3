// A fresh song in memory for tests of the song model and the code that reads it: settings come
// from the in-memory profile store, the engine holds are the model's defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/profile_store.h"
#include "engine/transport_timing.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "samples/sample_stream.h"
#include "sequencer/note_lists.h"

namespace corvina_test {

// The keyboard window's sound as the browser gives it while it serves the track named "Target"
// (wherever that track now is): that track and its sound file; false when there is none.
inline bool TargetTrackSound(char* path, int size, int16_t* track) {
  *track = -1;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t) && !std::strcmp(Track(t).Name, "Target")) *track = static_cast<int16_t>(t);
  if (*track < 0) return false;
  std::snprintf(path, static_cast<size_t>(size), "%s", Track(*track).FileName);
  return true;
}

class SongFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
    ResetModelLocks();
    std::memset(&HeldNote, 0, sizeof HeldNote);
    AllocateSongMemory();
    ResetSongToDefaults(1);
    // Songs made here name sample files that are not there: a track keeps what it was given
    // instead of being looked for and disabled. Tests of the sample probe put the real one back.
    SetSampleProbeHook(ProbeNothing);
    SetMultisampleLocateHook(FindEverySet);
  }

  void TearDown() override {
    SetSampleProbeHook(nullptr);
    SetMultisampleLocateHook(nullptr);
    FreeSongMemory();
    ResetModelLocks();
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
  }

  // Makes track t a used track of a kind, with a file name when one is given.
  static TrackRecord& MakeTrack(int t, int kind, const char* file = "") {
    GrowTrackTable(t, false);
    TrackRecord& r = Track(t);
    r.Kind = static_cast<uint8_t>(kind);
    std::strncpy(r.FileName, file, sizeof r.FileName - 1);
    r.Enabled = 1;
    return r;
  }

  // Puts notes (time, key) straight into a track's list, in the order given.
  static void SetNotes(int t, std::initializer_list<std::pair<int, int>> notes) {
    ASSERT_TRUE(ReserveTrackNotes(t, static_cast<int>(notes.size())));
    NoteEvent* list = BlocksOfTrack(t).Notes;
    int i = 0;
    for (auto [time, key] : notes) {
      std::memset(&list[i], 0, sizeof list[i]);
      list[i].time = static_cast<uint16_t>(time);
      list[i].key = static_cast<int16_t>(key);
      ++i;
    }
    Track(t).NoteCount = static_cast<int16_t>(i);
  }

  static NoteEvent* Notes(int t) { return BlocksOfTrack(t).Notes; }

  // Lays the play layout out as consecutive song bars playing the given rows from frame 0.
  static void LayOutRows(std::initializer_list<int> rows) {
    ClearPlayLayout();
    int bar = 0;
    int64_t start = 0;
    for (int row : rows) {
      PlayOrder[bar] = static_cast<int16_t>(row);
      BarStarts[bar] = start;
      start += SamplesPerBar(row);
      ++bar;
    }
    // The end entry: where the song ends, playing no row.
    BarStarts[bar] = start;
  }

  static float ProbeNothing(TrackRecord* record, int16_t, int, int* tempoOut) {
    if (tempoOut) *tempoOut = 0;
    return record->LengthFactor;
  }
  static int FindEverySet(char*, int16_t) { return 1; }
};

}  // namespace corvina_test
