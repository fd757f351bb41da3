// The song of real samples that the whole-song benchmarks render: `tracks` sample tracks over
// `bars` bars at 120 BPM, the even ones a one-bar loop of a chord, the odd ones a short hit on
// every eighth note, their WAV files written into a new temporary folder (returned).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "samples/sample_stream.h"
#include "samples/wav_writer.h"
#include "sequencer/note_lists.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

namespace bench_song {

constexpr int kRate = 44100;
constexpr int kBarFrames = kRate * 2;  // 120 BPM

inline int AnswerEveryMessage(const char*, const char*, unsigned) { return AnswerOk; }

// A 16-bit mono sample: a one-bar loop of a chord, or a short decaying hit.
inline void WriteSample(const std::string& path, bool loop, int seed) {
  const int frames = loop ? kBarFrames : kRate / 5;
  std::vector<int16_t> data(static_cast<size_t>(frames));
  uint32_t noise = 1234u + static_cast<uint32_t>(seed);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v;
    if (loop) {
      const double f = 110.0 * (1 + seed % 5);
      v = 0.3 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(2 * M_PI * f * 1.5 * t);
    } else {
      noise = noise * 1103515245u + 12345u;
      v = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * std::exp(-t * 20.0);
    }
    data[static_cast<size_t>(i)] = static_cast<int16_t>(v * 8000.0);
  }
  WavChunk d{}, r{};
  FileHandle f = CreateWavFile(path.c_str(), 2, &d, &r, kRate, 0, 0);
  WriteWavData(f, &d, data.data(), static_cast<uint32_t>(data.size() * 2));
  CloseWavFile(f, &d, &r, path.c_str());
}

inline std::string BuildSampleSong(int trackCount, int bars) {
  SetMessageAnswerHook(AnswerEveryMessage);
  SetProfileStore(MemoryProfileStore());
  if (!TrackTable) AllocateSongMemory();
  ResetSongToDefaults(1);
  SongSettings.SongTempo = 12000;
  SongSettings.MasterVolume = 255;
  ResizeBarGrid(bars + 2, false);
  GrowTrackTable(trackCount - 1, false);
  char folder[] = "/tmp/corvina-bench-song-XXXXXX";
  const std::string dir = mkdtemp(folder);
  for (int t = 0; t < trackCount; ++t) {
    const bool loop = t % 2 == 0;
    const std::string file = dir + "/sample" + std::to_string(t) + ".wav";
    WriteSample(file, loop, t);
    TrackRecord& r = Track(t);
    r.Kind = 0;
    r.Enabled = 1;
    std::snprintf(r.FileName, sizeof r.FileName, "%s", file.c_str());
    r.Velocity = 64;
    r.Volume = 90;
    r.LengthInBars = 1;
    r.NoteLengthInSteps = 1;
    int tempo = 0;
    r.LengthFactor = ProbeTrackSample(&r, static_cast<int16_t>(t), 0, &tempo);
    const double length = r.LengthFactor * 12000.0;
    r.SoundLength = length > 0.01 && length < 1.01 ? 1 : static_cast<int32_t>(std::floor(length + 0.5));
    if (loop) {
      r.Steps = 33;
    } else {
      // Hits on every eighth note.
      r.Steps = 16;
      r.OnePitch = 1;
      ReserveTrackNotes(t, 8);
      NoteEvent* notes = BlocksOfTrack(t).Notes;
      for (int i = 0; i < 8; ++i) {
        std::memset(&notes[i], 0, sizeof notes[i]);
        notes[i].time = static_cast<uint16_t>(i * 4);
        notes[i].key = 36;
        notes[i].playMark = -1;
        notes[i].playMark2 = -1;
      }
      r.NoteCount = 8;
    }
    for (int b = 0; b < bars; ++b) SetGridCell(b, t, 1);
  }
  UpdateLastUsedTrack();
  return dir;
}

}  // namespace bench_song
