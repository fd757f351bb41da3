// The import of a Standard MIDI File into new MIDI tracks: notes on the tracks' step grids with
// their lengths, programs and banks into the tracks' sounds, volume and pan that stay constant,
// and the file's tempo map into the song's tempo cells. Each drum sound of channel 10 becomes a
// drum track of its own, playing its General MIDI kit sound.
#include "midi/midi_file_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file_io.h"
#include "core/heaps.h"
#include "core/message_dialog.h"
#include "core/song_model.h"
#include "core/track_events.h"
#include "midi/midi_file.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "plugins/host_platform.h"
#include "sequencer/note_lists.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"

namespace {

constexpr const char* kTitle = "Midi File Import";

void Report(const char* text) { ShowAppMessage(MainWindow, text, kTitle, MessageOk | MessageIconExclamation); }

// One note of a file track and channel, on the sequencer's grid.
struct GridNote {
  int32_t bar, step, fine, row, velocity;
  int32_t onTick, length;  // length in 1/1920 bar
};

// The notes of one file track on one channel (one drum note when drum >= 0), with their lengths.
std::vector<GridNote> CollectNotes(const MidiFileImage& image, int ft, int channel, int drum, int keyOffset) {
  std::vector<GridNote> notes;
  int pending[128];
  std::fill(pending, pending + 128, -1);
  const MidiFileTrackData& t = image.tracks[ft];
  for (int i = 0; i < t.count; ++i) {
    ImportedEvent e{};
    if (!DecodeImportEvent(image, ft, i, &e) || e.channel != channel) continue;
    const bool on = e.status == 0x90 && e.data2 > 0;
    const bool off = e.status == 0x80 || (e.status == 0x90 && e.data2 == 0);
    if (drum >= 0 && e.data1 != drum) continue;
    if (on && e.bar >= MaxPlayedBars) continue;  // past the bars a song can play
    if (on) {
      GridNote n{e.bar, e.step, e.fine, drum >= 0 ? 36 : e.data1 - 24 - keyOffset, e.data2 - 64, e.tick, 0};
      pending[e.data1] = static_cast<int>(notes.size());
      notes.push_back(n);
    } else if (off && pending[e.data1] >= 0) {
      GridNote& n = notes[pending[e.data1]];
      n.length = static_cast<int32_t>((static_cast<int64_t>(e.tick) - n.onTick + 1) * 1920 / image.ticksPerBar);
      pending[e.data1] = -1;
    }
  }
  return notes;
}

// The first value of a controller on a channel of a file track, and whether it ever changed.
bool ConstantController(const MidiFileImage& image, int ft, int channel, int controller, int* value) {
  bool seen = false, constant = true;
  const MidiFileTrackData& t = image.tracks[ft];
  for (int i = 0; i < t.count; ++i) {
    const uint32_t m = t.events[i].message;
    if ((m & 0xF0) != 0xB0 || static_cast<int>(m & 0x0F) != channel) continue;
    if (static_cast<int>((m >> 8) & 0x7F) != controller) continue;
    const int v = static_cast<int>((m >> 16) & 0x7F);
    if (!seen) *value = v;
    else if (v != *value) constant = false;
    seen = true;
  }
  return seen && constant;
}

int FindFreeTrack(int from) {
  for (int t = from; t < MaxTrackCount; ++t) {
    if (t >= SongHead.TrackCount && !GrowTrackTable(t, false)) return -1;
    if (!IsTrackUsed(t)) return t;
  }
  return -1;
}

std::string GmSoundFile(int instrument, const char* relative) {
  char folder[260];
  if (!GetInstrumentFolder(instrument, folder)) return "";
  std::string path = std::string(folder) + relative + ".mdf";
  for (char& c : path)
    if (c == '\\' || c == '/') c = PathSeparator;
  return path;
}

}  // namespace

void SetImportedNoteLengths(int track) {
  TrackRecord& r = Track(track);
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  int longest = 0;
  for (int i = 0; notes && i < r.NoteCount; ++i) longest = std::max<int>(longest, notes[i].length);
  r.NoteLengthInSteps = 1;
  int code;
  if (longest == 0) {
    code = 1;
  } else if (longest > 1920) {
    r.NoteLengthInSteps = static_cast<uint8_t>(longest > 15360 ? 16 : longest > 7680 ? 8 : longest > 3840 ? 4 : 2);
    code = 1;
  } else if (r.Triplet) {
    code = longest > 80 ? (longest <= 160 ? 12 : longest <= 320 ? 6 : longest <= 640 ? 3 : 1) : 24;
  } else {
    code = longest > 60 ? (longest <= 120 ? 16 : longest <= 240 ? 8 : longest <= 480 ? 4 : longest <= 960 ? 2 : 1) : 32;
  }
  if (code > 16) code /= 2;
  r.Steps = static_cast<uint16_t>(code);
}

int ImportMidiImage(const MidiFileImage& image, int row, const char* name) {
  const int def = FindDefaultMidiInstrument();
  if (def < 0) {
    Report("You should select a default midi instrument before loading midi files.");
    return 0;
  }
  const int keyOffset = SongSettings.BaseNoteCode >= 1 && SongSettings.BaseNoteCode <= 11 ? SongSettings.BaseNoteCode : 0;
  bool songEmpty = true;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) songEmpty = false;
  int next = row < 0 ? 0 : row;
  int made = 0;
  int lastBar = 0;
  ImportSharedChannelFlag = 1;
  for (int channel = 0; channel < 16; ++channel) {
    for (int ft = 0; ft < image.trackCount; ++ft) {
      if (image.tracks[ft].channelNotes[channel] <= 0) continue;
      std::vector<int> drums;
      if (channel == 9) {
        bool used[128] = {};
        for (int i = 0; i < image.tracks[ft].count; ++i) {
          const uint32_t m = image.tracks[ft].events[i].message;
          if ((m & 0xFF) == 0x99 && ((m >> 16) & 0x7F)) used[(m >> 8) & 0x7F] = true;
        }
        for (int k = 0; k < 128; ++k)
          if (used[k]) drums.push_back(k);
      } else {
        drums.push_back(-1);
      }
      for (int drum : drums) {
        std::vector<GridNote> notes = CollectNotes(image, ft, channel, drum, keyOffset);
        if (notes.empty()) continue;
        // Rows outside the 73 of the grid: the whole track moves by octaves when that fits them all.
        int lo = notes[0].row, hi = notes[0].row;
        for (const GridNote& n : notes) lo = std::min(lo, n.row), hi = std::max(hi, n.row);
        int shift = 0;
        for (int s : {0, -12, 12, -24, 24, -36, 36, -48, 48}) {
          if (lo + s >= 0 && hi + s <= 72) {
            shift = s;
            break;
          }
        }
        const int t = FindFreeTrack(next);
        if (t < 0) {
          ImportSharedChannelFlag = 0;
          Report("Insufficient number of tracks.\r\n\r\nFile Import not completed.");
          return made;
        }
        next = t + 1;
        ResetTrackRecord(static_cast<int16_t>(t));
        TrackRecord& r = Track(t);
        r.Kind = 1;
        r.Enabled = 1;
        r.Volume = 127;
        r.Velocity = 64;
        r.MidiChannel = static_cast<int8_t>(channel);
        r.MidiProgram = image.firstProgram[channel] == 255 ? 0 : image.firstProgram[channel];
        r.MidiBank = -1;
        r.SubKind = 255;
        r.Triplet = image.tracks[ft].tripletVote > 0 ? 1 : 0;
        r.OnePitch = drum >= 0 ? 1 : 0;
        r.StepCut = 0;
        r.Pitch = static_cast<int16_t>(-shift * 10);
        int v = 0;
        if (ConstantController(image, ft, channel, 7, &v)) r.Volume = static_cast<uint8_t>(v);
        if (ConstantController(image, ft, channel, 10, &v)) r.Pan = static_cast<int8_t>(2 * v - 128);
        if (ConstantController(image, ft, channel, 0, &v)) r.MidiBank = static_cast<int16_t>(v);
        if (ConstantController(image, ft, channel, 32, &v)) r.SubKind = static_cast<uint8_t>(v);
        const int S = r.Triplet ? 24 : 32;
        int first = notes[0].bar, last = notes[0].bar;
        for (const GridNote& n : notes) first = std::min(first, n.bar), last = std::max(last, n.bar);
        const int count = static_cast<int>(std::min<size_t>(notes.size(), 15999));
        if (!ReserveTrackNotes(t, count)) continue;
        NoteEvent* list = BlocksOfTrack(t).Notes;
        int n = 0;
        for (int i = 0; i < count; ++i) {
          const GridNote& g = notes[i];
          const int rowShifted = g.row + shift;
          if (rowShifted < 0 || rowShifted > 72) continue;
          const int64_t time = static_cast<int64_t>(g.bar - first) * S + g.step;
          bool duplicate = false;
          for (int j = 0; j < n && !duplicate; ++j) duplicate = list[j].time == time && list[j].key == rowShifted;
          if (duplicate || time > 65535) continue;
          std::memset(&list[n], 0, sizeof list[n]);
          list[n].time = static_cast<uint16_t>(time);
          list[n].key = static_cast<int16_t>(rowShifted);
          list[n].fine = static_cast<int16_t>(g.fine);
          list[n].length = static_cast<int16_t>(std::min<int32_t>(g.length, 32767));
          list[n].velocity = static_cast<int16_t>(g.velocity);
          list[n].playMark = -1;
          list[n].playMark2 = -1;
          ++n;
        }
        r.NoteCount = static_cast<int16_t>(n);
        SortTrackEvents(t);
        SetImportedNoteLengths(t);
        r.LengthInBars = static_cast<int16_t>(last - first + 1);
        // The sound: its General MIDI file in the default instrument's folder.
        const std::string sound = drum >= 0
                                      ? (drum >= GmDrumFirstKey && drum < GmDrumFirstKey + GmDrumNameCount
                                             ? GmSoundFile(def, (std::string("Standard Kit\\") + GmDrumNames[drum - GmDrumFirstKey]).c_str())
                                             : "")
                                      : GmSoundFile(def, GmProgramNames[r.MidiProgram & 0x7F]);
        std::snprintf(r.FileName, sizeof r.FileName, "%s", sound.c_str());
        if (BarGrid && first < SongHead.BarCount) {
          if (SongHead.BarCount < first + r.LengthInBars + 1) ResizeBarGrid(first + r.LengthInBars + 1, false);
          for (int b = 0; b < r.LengthInBars && first + b < SongHead.BarCount; ++b)
            GridRow(first + b)[t] = static_cast<int16_t>(b + 1);
        }
        lastBar = std::max(lastBar, last + 1);
        UpdateLastUsedTrack();
        RefreshTrackMidiSounds(static_cast<int16_t>(t));
        if (r.MidiInstrument < 0) r.Enabled = FileExists(r.FileName) ? r.Enabled : 0;
        ++made;
      }
    }
  }
  ImportSharedChannelFlag = 0;
  if (!made) {
    Report("No midi data available for import");
    return 0;
  }
  // The tempo: the file's first tempo for an empty song, every change as a tempo cell.
  if (image.fileTempo && songEmpty) SongSettings.SongTempo = image.fileTempo;
  if (image.tempoChanges && BarGrid) {
    SongHead.FixedTempoFlag = 0;
    uint16_t previous = 0;
    for (int b = 0; b < MidiFileTempoMapBars && b < SongHead.BarCount; ++b) {
      const uint16_t tempo = image.tempoMap[b] ? image.tempoMap[b] : previous;
      if (tempo && tempo != previous) GridRow(b)[GridTempoCell] = static_cast<int16_t>(tempo);
      previous = tempo;
    }
  }
  (void)name;
  (void)lastBar;
  UpdateLastUsedTrack();
  UpdateSongLength();
  return made;
}

int ReadMidiFile(const char* path, MidiFileImage* image) {
  FileHandle f = OpenFileHandle(path, FileModeRead, 0);
  if (f == InvalidFileHandle) {
    Report("Error opening file");
    return 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const uint32_t n = ReadFileBytes(f, chunk, sizeof chunk);
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > MidiFileMaxBytes) break;
  }
  CloseFileHandle(f);
  const MidiFileStatus status = ParseMidiFileImage(bytes.data(), bytes.size(), image);
  if (status != MidiFileStatus::Ok) {
    Report(MidiFileStatusText(status));
    return 0;
  }
  return 1;
}

int ImportMidiFile(const char* path, int row) {
  auto* image = static_cast<MidiFileImage*>(HeapAllocZero(GeneralHeap, sizeof(MidiFileImage)));
  if (!image) return 0;
  int made = 0;
  if (FindDefaultMidiInstrument() < 0)
    Report("You should select a default midi instrument before loading midi files.");
  else if (ReadMidiFile(path, image))
    made = ImportMidiImage(*image, row, path);
  FreeMidiFileData(image);
  HeapFreeNull(GeneralHeap, &image);
  return made;
}
