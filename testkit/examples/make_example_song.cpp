// Makes "Example Song.trk": eight bars with a drum section of two sample tracks, whose samples
// "Kick.wav" and "Snare.wav" it writes beside the song (the kick on every beat, the snare on the
// second and fourth from the third bar on), the latency test's probe "bass.wav" and the metronome's click "Metronome.wav", a bass section with a MIDI track, a pad section whose
// sample "Pad.wav" (a quiet two-bar chord) runs over the bars from the second bar on, tempo and
// bookmarks. With --forty it makes "Forty Tracks.trk" instead: 40 tracks over 64 bars, four
// sections of nine MIDI tracks each, every track playing in the bars where (bar + track) % 5 is
// not 0. With --one-sound it makes a new song that holds one sample track, "Kick" (a sound of one
// bar), with nothing placed yet: the start of the song-editing test; --placed FIRST COUNT puts
// the sound into COUNT bars from FIRST and --tempo T (hundredths of a BPM) sets the song tempo,
// as that test's edits do. With --steps the kick is a step sequence of pitched notes instead (the
// start of the note window's test) and --notes T,T,... gives it notes of key 36 at those times;
// --pattern makes it a drum pattern of 16 steps instead (one pitch: the pattern editor's test).
//   make_example_song [--forty] PATH           writes the song (and the samples beside PATH)
//   make_example_song [--forty] --check PATH   exits 0 when they hold exactly what the maker makes
//   make_example_song --one-sound [--steps | --pattern] [--notes T,T,...] [--placed FIRST COUNT] [--tempo T] PATH
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "song/open_songs.h"
#include "base/profile_store.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "samples/sample_stream.h"
#include "sequencer/note_lists.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kBars = 8;
constexpr int kRate = 44100;

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A 16-bit mono WAV file around its sample data.
std::string WavFile(const std::string& data) {
  std::string wav = "RIFF";
  Put32(wav, static_cast<uint32_t>(36 + data.size()));
  wav += "WAVEfmt ";
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, 1);
  Put32(wav, kRate);
  Put32(wav, kRate * 2);
  Put16(wav, 2);
  Put16(wav, 16);
  wav += "data";
  Put32(wav, static_cast<uint32_t>(data.size()));
  return wav + data;
}

// A drum hit as a 16-bit mono WAV file: a falling sine (kick) or a noise burst (snare), each
// fading out.
std::string DrumSample(bool kick) {
  const int frames = kick ? kRate / 4 : kRate / 5;
  std::string data;
  uint32_t noise = 12345;
  double phase = 0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fade = std::exp(-t * (kick ? 14.0 : 22.0));
    double v;
    if (kick) {
      phase += 2 * 3.14159265358979 * (45.0 + 90.0 * std::exp(-t * 30.0)) / kRate;
      v = std::sin(phase);
    } else {
      noise = noise * 1103515245u + 12345u;
      v = static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
    }
    Put16(data, static_cast<uint16_t>(static_cast<int16_t>(v * fade * 24000.0)));
  }
  return WavFile(data);
}

// A quiet A major chord of two bars at 120 BPM (four seconds), faded in and out over 20 ms so
// that its bars join without a click.
std::string PadSample() {
  const int frames = kRate * 4;
  const double pi = 3.14159265358979;
  std::string data;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double edge = kRate / 50.0;
    const double fade = i < edge ? i / edge : frames - i < edge ? (frames - i) / edge : 1.0;
    const double v = std::sin(2 * pi * 110.0 * t) + 0.7 * std::sin(2 * pi * 138.59 * t) +
                     0.6 * std::sin(2 * pi * 164.81 * t);
    Put16(data, static_cast<uint16_t>(static_cast<int16_t>(v * fade * 1400.0)));
  }
  return WavFile(data);
}

// The metronome's click "Metronome.wav": 40 ms of a 1.5 kHz tone with a sharp start, falling
// away fast, so that each beat is heard (and found) at its first sample.
std::string ClickSample() {
  const int frames = kRate / 25;
  const double pi = 3.14159265358979;
  std::string data;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fade = std::exp(-t * 90.0) * (frames - i < 88 ? (frames - i) / 88.0 : 1.0);
    Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::sin(2 * pi * 1500.0 * t + pi / 2) * fade * 26000.0)));
  }
  return WavFile(data);
}

// The latency test's probe "bass.wav": a plucked low E (82.4 Hz) of 300 ms with a sharp start,
// so that a late or broken start is heard as a click.
std::string BassSample() {
  const int frames = kRate * 3 / 10;
  const double pi = 3.14159265358979;
  std::string data;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fade = std::exp(-t * 9.0) * (frames - i < 441 ? (frames - i) / 441.0 : 1.0);
    const double v = std::sin(2 * pi * 82.41 * t) + 0.35 * std::sin(2 * pi * 164.82 * t);
    Put16(data, static_cast<uint16_t>(static_cast<int16_t>(v * fade * 16000.0)));
  }
  return WavFile(data);
}

// What loading the song learns from a track's sample, stored in the song as it is.
void DescribeSample(TrackRecord& r, const std::string& wav, int songTempo = 12000) {
  TrackStream stream{};
  stream.Format.FormatTag = 1;
  stream.Format.Channels = 1;
  stream.Format.SampleRate = kRate;
  stream.Format.BlockAlign = 2;
  stream.Format.BitsPerSample = 16;
  stream.ReadLength = static_cast<int32_t>(wav.size() - 44);
  r.SampleRate = kRate;
  r.BitsPerSample = 16;
  r.Stereo = 0;
  r.LengthFactor = SampleLengthFactor(&stream);
  // The length shown for the sound, as loading stores it (at the song's tempo).
  const double length = r.LengthFactor * static_cast<double>(songTempo);
  r.SoundLength = length > 0.01 && length < 1.01 ? 1 : static_cast<int32_t>(std::floor(length + 0.5));
}

TrackRecord& NewTrack(int t, int kind, const char* name, const char* file) {
  GrowTrackTable(t + 1, false);
  TrackRecord& r = Track(t);
  r.Kind = static_cast<uint8_t>(kind);
  r.Enabled = 1;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  std::snprintf(r.FileName, sizeof r.FileName, "%s", file);
  r.Volume = 100;
  r.Velocity = 64;
  return r;
}

void AddNotes(int t, std::initializer_list<std::pair<int, int>> notes) {
  ReserveTrackNotes(t, static_cast<int>(notes.size()));
  NoteEvent* list = BlocksOfTrack(t).Notes;
  int i = 0;
  for (auto [time, key] : notes) {
    NoteEvent& n = list[i++];
    std::memset(&n, 0, sizeof n);
    n.time = static_cast<uint16_t>(time);
    n.key = static_cast<int16_t>(key);
    n.playMark = -1;
    n.playMark2 = -1;
  }
  Track(t).NoteCount = static_cast<int16_t>(i);
}

void Bookmark(int bar, const char* text) {
  for (int i = 0; text[i] && i < GridBookmarkLength; ++i)
    GridRow(bar)[GridBookmarkCell + i] = text[i];
}

void BuildSong() {
  ResizeBarGrid(kBars + 1, false);
  SongSettings.SongTempo = 12000;
  SongSettings.AudioOutputCount = 1;
  GridRow(0)[GridTempoCell] = 12000;

  TrackRecord& drums = NewTrack(0, 4, "Drums", "Drums");
  drums.Volume = 127;
  // Sixteen-step drum patterns of one pitch; each bar starts the pattern again. Note times count
  // the 32 steps of a bar whatever the grid, so step k of the sixteen is time 2k.
  TrackRecord& kick = NewTrack(1, 0, "Kick", "Kick.wav");
  kick.Steps = 16;
  DescribeSample(kick, DrumSample(true));
  AddNotes(1, {{0, 36}, {8, 36}, {16, 36}, {24, 36}});
  TrackRecord& snare = NewTrack(2, 0, "Snare", "Snare.wav");
  snare.Steps = 16;
  DescribeSample(snare, DrumSample(false));
  AddNotes(2, {{8, 36}, {24, 36}});
  NewTrack(3, 4, "Bass", "Bass").Volume = 127;
  // A two-bar bass line on 32 steps per bar, keys counted from the lowest row.
  TrackRecord& bass = NewTrack(4, 1, "Bass Line", "");
  bass.Steps = 32;
  bass.OnePitch = 0;
  bass.LengthInBars = 2;
  bass.NoteLengthInSteps = 4;
  AddNotes(4, {{0, 24}, {8, 24}, {16, 31}, {24, 29}, {32, 27}, {40, 27}, {48, 26}, {56, 22}});
  NewTrack(5, 4, "Pad", "Pad").Volume = 127;
  // A sound of two bars (length code 32 + 2), its first and second bar in turn.
  TrackRecord& pad = NewTrack(6, 0, "Pad", "Pad.wav");
  pad.Steps = 34;
  DescribeSample(pad, PadSample());
  for (int b = 0; b < kBars; ++b) {
    GridRow(b)[6] = b >= 1 ? static_cast<int16_t>(1 + (b - 1) % 2) : 0;
    GridRow(b)[1] = 1;
    GridRow(b)[2] = b >= 2 ? 1 : 0;
    GridRow(b)[4] = b >= 4 ? static_cast<int16_t>(1 + (b % 2)) : 0;
  }
  Bookmark(0, "Intro");
  Bookmark(4, "Groove");
  UpdateLastUsedTrack();
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);
}

// A new song as the program makes one, with a kick sound on its first track.
void BuildOneSound(int first, int count, int tempo, bool steps, bool pattern, const char* notes) {
  TrackRecord& kick = NewTrack(0, 0, "Kick", "Kick.wav");
  kick.Steps = 33;  // a plain sound of one bar
  DescribeSample(kick, DrumSample(true), tempo > 0 ? tempo : SongSettings.SongTempo);
  if (steps) {
    // Notes of 1/16 bar on any key, each playing the sound at its pitch.
    kick.Steps = 16;
    kick.OnePitch = pattern ? 1 : 0;  // a drum pattern: every note plays the sound as it is
    kick.NoteLengthInSteps = 1;
    int n = 0;
    for (const char* p = notes; p && *p; ++n) {
      ReserveTrackNotes(0, n + 1);
      NoteEvent& e = BlocksOfTrack(0).Notes[n];
      std::memset(&e, 0, sizeof e);
      e.time = static_cast<uint16_t>(std::atoi(p));
      e.key = 36;
      e.playMark = e.playMark2 = -1;
      p = std::strchr(p, ',');
      if (p) ++p;
    }
    kick.NoteCount = static_cast<int16_t>(n);
    // The pattern editor keeps the content length (one bar once a step is set) as it edits.
    if (pattern) kick.ContentLength = static_cast<int16_t>(n > 0 ? 1 : 0);
  }
  for (int b = first; b < first + count; ++b) {
    if (b + 2 >= SongHead.BarCount) ResizeBarGrid(b + 3, false);
    GridRow(b)[0] = 1;
  }
  if (tempo > 0) {
    SongSettings.SongTempo = static_cast<uint16_t>(tempo);
    GridRow(0)[GridTempoCell] = static_cast<int16_t>(tempo);
  }
  UpdateLastUsedTrack();
}

constexpr int kFortyTracks = 40;
constexpr int kFortyBars = 64;

void BuildFortyTracks() {
  ResizeBarGrid(kFortyBars + 1, false);
  SongSettings.SongTempo = 12000;
  SongSettings.AudioOutputCount = 1;
  GridRow(0)[GridTempoCell] = 12000;
  for (int t = 0; t < kFortyTracks; ++t) {
    char name[32];
    if (t % 10 == 0) {
      std::snprintf(name, sizeof name, "Section %d", t / 10 + 1);
      NewTrack(t, 4, name, name).Volume = 127;
      continue;
    }
    std::snprintf(name, sizeof name, "Track %d", t + 1);
    TrackRecord& r = NewTrack(t, 1, name, "");
    r.Steps = 16;
    r.NoteLengthInSteps = 2;
    r.MidiChannel = static_cast<int8_t>(t % 16);
    AddNotes(t, {{0, 24 + t % 12}, {8, 24 + t % 12}, {16, 31}, {24, 28}});
    for (int b = 0; b < kFortyBars; ++b)
      if ((b + t) % 5 != 0) GridRow(b)[t] = 1;
  }
  Bookmark(0, "Start");
  Bookmark(32, "Middle");
  UpdateLastUsedTrack();
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);
}

bool Append(void* context, const void* bytes, uint32_t count) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), count);
  return true;
}

std::string ReadFile(const char* path) {
  std::string bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

}  // namespace

// --cells TRACK BARS PATH: prints the grid cells of a track in the first bars of a song file, one
// line, so that a test reads what a saved song holds.
int PrintTrackCells(int argc, char** argv) {
  if (argc != 5) return 2;
  const int track = std::atoi(argv[2]), bars = std::atoi(argv[3]);
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  // Only the grid is read: the tracks' sample files are neither looked for nor asked after.
  SetSampleProbeHook([](TrackRecord* record, int16_t, int, int* tempo) -> float {
    if (tempo) *tempo = 0;
    return static_cast<float>(record->LengthFactor);
  });
  if (!LoadSongFile(argv[4], 0, 0, 0) || track < 0 || track >= SongHead.TrackCount) {
    std::fprintf(stderr, "make_example_song: %s has no track %d\n", argv[4], track);
    return 1;
  }
  for (int b = 0; b < bars; ++b) std::printf("%s%d", b ? " " : "", b < SongHead.BarCount ? GridRow(b)[track] : 0);
  std::printf("\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--cells") == 0) return PrintTrackCells(argc, argv);
  const bool forty = argc >= 2 && std::strcmp(argv[1], "--forty") == 0;
  if (forty) {
    --argc;
    ++argv;
  }
  const bool oneSound = argc >= 2 && std::strcmp(argv[1], "--one-sound") == 0;
  int placedFirst = 0, placedCount = 0, tempo = 0;
  bool steps = false, pattern = false;
  const char* notes = nullptr;
  if (oneSound) {
    --argc;
    ++argv;
    while (argc >= 3 && argv[1][0] == '-' && argv[1][1] == '-') {
      if (std::strcmp(argv[1], "--placed") == 0 && argc >= 5) {
        placedFirst = std::atoi(argv[2]);
        placedCount = std::atoi(argv[3]);
        argc -= 3;
        argv += 3;
      } else if (std::strcmp(argv[1], "--steps") == 0 || std::strcmp(argv[1], "--pattern") == 0) {
        pattern = pattern || std::strcmp(argv[1], "--pattern") == 0;
        steps = true;
        --argc;
        ++argv;
      } else if (std::strcmp(argv[1], "--notes") == 0 && argc >= 4) {
        notes = argv[2];
        argc -= 2;
        argv += 2;
      } else if (std::strcmp(argv[1], "--tempo") == 0 && argc >= 4) {
        tempo = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
      } else {
        break;
      }
    }
    if (placedFirst < 0 || placedCount < 0 || placedFirst + placedCount > 999 || tempo < 0 || tempo > 48000) {
      std::fprintf(stderr, "make_example_song: bars or tempo out of range\n");
      return 2;
    }
  }
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_example_song [--forty | --one-sound [--steps] [--notes T,T,...] [--placed FIRST COUNT] [--tempo T]] [--check] PATH\n"
                 "       make_example_song --cells TRACK BARS PATH\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  OpenSong song = {};
  std::snprintf(song.songPath, sizeof song.songPath, "%s", path);
  OpenSongTable = &song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  if (forty) BuildFortyTracks();
  else if (oneSound) BuildOneSound(placedFirst, placedCount, tempo, steps, pattern, notes);
  else BuildSong();
  UpdateSongLength();
  std::string folder(path);
  const size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
  const std::string samples[5][2] = {{folder + "Kick.wav", DrumSample(true)},
                                     {folder + "Snare.wav", DrumSample(false)},
                                     {folder + "Pad.wav", PadSample()},
                                     {folder + "bass.wav", BassSample()},
                                     {folder + "Metronome.wav", ClickSample()}};
  if (check) {
    std::string made;
    SongSink sink = {Append, &made, false};
    WriteSongImage(&sink);
    bool same = made == ReadFile(path);
    if (!forty)
      for (const auto& sample : samples) same = same && ReadFile(sample[0].c_str()) == sample[1];
    if (same) return 0;
    std::fprintf(stderr, "%s or its samples are not what the maker makes now; run scripts/make-examples\n",
                 path);
    return 1;
  }
  if (!SaveSongFile(path, SaveModeSilent)) {
    std::fprintf(stderr, "could not write %s\n", path);
    return 1;
  }
  for (const auto& sample : samples) {
    if (forty) break;
    FILE* f = std::fopen(sample[0].c_str(), "wb");
    const bool written = f && std::fwrite(sample[1].data(), 1, sample[1].size(), f) == sample[1].size();
    if (f) std::fclose(f);
    if (!written) {
      std::fprintf(stderr, "could not write %s\n", sample[0].c_str());
      return 1;
    }
  }
  return 0;
}
