// The import of a Standard MIDI File. The whole file becomes a block of new tracks framed by a
// section named after the file: per file track and channel a MIDI track with its notes on the
// step grid, programs and banks in its sound, and its controllers and pitch bend in effect tracks
// below it (volume and pan that stay constant go into the track itself); the file's tempo map
// becomes the song's tempo cells. Each drum sound of channel 10 becomes a drum track of its own,
// playing its General MIDI kit sound. One channel or drum sound can also be taken into an
// existing track through the track cell's pop-up list.
//
// The whole import is worked out before the song is touched, so that a file that cannot be
// imported (no notes, no room for its tracks) leaves the song as it was.
#include "midi/midi_file_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "midi/midi_file.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"

namespace {

constexpr const char* kTitle = "Midi File Import";
constexpr int kPitchBend = 128;       // the controller number pitch bend is counted under
constexpr int kMaxNotesPerTrack = 15999;
constexpr int kMidiFolderKind = 4;    // the remembered folder of MIDI files

void Report(const char* text, const char* title = kTitle) {
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconExclamation);
}

// One note of a file track and channel, on the sequencer's grid.
struct GridNote {
  int32_t bar, step, fine, row, velocity;
  int32_t onTick, length;  // length in 1/1920 bar
};

// One value of a controller: its place in 1/384 bar.
struct ControlValue {
  int32_t bar, tick384, value;
};

// A track the import will make (or fill): a note track, or a controller track of the note track
// planned before it.
struct PlannedTrack {
  bool controller = false;
  int channel = 0, fileTrack = 0, drum = -1;
  int first = 0, last = 0;  // file bars with content
  // Note tracks.
  std::vector<GridNote> notes;
  int shift = 0;  // rows moved by whole octaves to fit the grid
  int triplet = 0;
  int program = 0, bankMsb = -1, bankLsb = -1;
  int volume = 127, pan = 0;
  // Controller tracks.
  int number = 0;  // 0..127, kPitchBend
  int code = 0;    // the effect entry that plays it
  int target = -1;  // instrument tracks: the controller target of the plug-in
  bool asCells = false;  // values as grid cells (a controller that is never above 0)
  std::vector<ControlValue> values;
};

// The notes of one file track on one channel (one drum note when drum >= 0; on channel 10 with
// drum -1 every drum sound at its own row), with their lengths.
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
      const int row = drum >= 0 ? 36 : channel == 9 ? e.data1 - 24 : e.data1 - 24 - keyOffset;
      pending[e.data1] = static_cast<int>(notes.size());
      notes.push_back({e.bar, e.step, e.fine, row, e.data2 - 64, e.tick, 0});
    } else if (off && pending[e.data1] >= 0) {
      GridNote& n = notes[pending[e.data1]];
      n.length = static_cast<int32_t>((static_cast<int64_t>(e.tick) - n.onTick + 1) * 1920 / image.ticksPerBar);
      pending[e.data1] = -1;
    }
  }
  return notes;
}

// The effect entry of the default instrument that plays a controller: the entry whose value or
// on/off controller it is; pitch bend has its own entry. -1 when the instrument has none.
int EffectEntryFor(int instrument, int number) {
  if (number == kPitchBend) return MidiPitchBendEntry;
  if (instrument < 0) return -1;
  const MidiInstrument& m = MidiInstruments[instrument];
  for (int e = 0; e < MidiEffectEntryCount; ++e)
    if (m.effects[e].name[0] && (m.effects[e].valueController == number || m.effects[e].onOffController == number))
      return e;
  return -1;
}

// A volume or pan that stays constant goes into the note track itself: true when it was taken.
bool TakeConstantVolumeOrPan(int number, int value, PlannedTrack& owner) {
  if (number == 7) {
    owner.volume = value;
    return true;
  }
  if (number == 10) {
    owner.pan = 2 * value - 128;
    return true;
  }
  return false;
}

// The controllers of a file track's channel, in the order they first come; bank select goes into
// the note track's sound instead.
void PlanControllers(const MidiFileImage& image, int ft, int channel, int instrument, int mode, PlannedTrack& owner,
                     std::vector<PlannedTrack>& out) {
  std::vector<PlannedTrack> found;
  int index[kPitchBend + 1];
  std::fill(index, index + kPitchBend + 1, -1);
  const MidiFileTrackData& t = image.tracks[ft];
  for (int i = 0; i < t.count; ++i) {
    ImportedEvent e{};
    if (!DecodeImportEvent(image, ft, i, &e) || e.channel != channel) continue;
    int number, value;
    if (e.status == 0xB0) {
      number = e.data1;
      value = e.data2;
    } else if (e.status == 0xE0) {
      number = kPitchBend;
      value = e.data2;  // the upper seven bits
    } else {
      continue;
    }
    if (e.bar384 >= MaxPlayedBars) continue;
    if (number == 0 || number == 32) {
      int& bank = number == 0 ? owner.bankMsb : owner.bankLsb;
      if (bank < 0) bank = value;
      continue;
    }
    if (index[number] < 0) {
      index[number] = static_cast<int>(found.size());
      PlannedTrack c;
      c.controller = true;
      c.channel = channel;
      c.fileTrack = ft;
      c.number = number;
      c.first = c.last = e.bar384;
      found.push_back(c);
    }
    PlannedTrack& c = found[index[number]];
    c.values.push_back({e.bar384, e.tick384, value});
    c.first = std::min(c.first, e.bar384);
    c.last = std::max(c.last, e.bar384);
  }
  for (PlannedTrack& c : found) {
    // One value all along: volume and pan go into the note track; pitch bend at its centre and a
    // value that is the entry's default need no track.
    bool constant = true;
    for (const ControlValue& v : c.values) constant = constant && v.value == c.values[0].value;
    const int value = c.values[0].value;
    if (mode == ImportInstrumentTracks) {
      // A plug-in takes the controllers it has a target for, as automation of that target;
      // volume and pan that stay constant go into the track, a constant rest value nowhere.
      c.target = ControllerToTargetIndex(c.number);
      if (c.target < 0) continue;
      if (constant && (TakeConstantVolumeOrPan(c.number, value, owner) || value == NamedTargetController(c.target)))
        continue;
      c.asCells = FindFirstControllerValue(image, c.number, channel) == 1;
      out.push_back(std::move(c));
      continue;
    }
    c.code = EffectEntryFor(instrument, c.number);
    if (constant) {
      if (TakeConstantVolumeOrPan(c.number, value, owner)) continue;
      if (c.number == kPitchBend && value == 64) continue;
      if (c.code >= 0 && c.number != kPitchBend && MidiInstruments[instrument].effects[c.code].defaultLevel == value)
        continue;
    }
    // A controller the instrument has no effect for cannot be played.
    if (c.code < 0) continue;
    c.asCells = FindFirstControllerValue(image, c.number, channel) == 1;
    out.push_back(std::move(c));
  }
}

// The tracks that the file (or the asked part of it) gives. ownerOf[i] is the index of the note
// track a controller track belongs to.
std::vector<PlannedTrack> PlanImport(const MidiFileImage& image, int channel, int fileTrack, int drumNote, int mode,
                                     int keyOffset) {
  const int instrument = FindDefaultMidiInstrument();
  std::vector<PlannedTrack> plan;
  for (int ch = 0; ch < 16; ++ch) {
    if (channel >= 0 && ch != channel) continue;
    for (int ft = 0; ft < image.trackCount; ++ft) {
      if (fileTrack >= 0 && ft != fileTrack) continue;
      if (image.tracks[ft].channelNotes[ch] <= 0) continue;
      // The drum sounds of channel 10, each on a track of its own, unless one or all are asked.
      std::vector<int> drums;
      if (ch == 9 && mode == ImportNewTracks) {
        bool used[128] = {};
        for (int i = 0; i < image.tracks[ft].count; ++i) {
          const uint32_t m = image.tracks[ft].events[i].message;
          if ((m & 0xFF) == 0x99 && ((m >> 16) & 0x7F)) used[(m >> 8) & 0x7F] = true;
        }
        for (int k = 0; k < 128; ++k)
          if (used[k]) drums.push_back(k);
      } else {
        drums.push_back(ch == 9 ? drumNote : -1);
      }
      bool controllersPlanned = false;
      size_t channelOwner = 0;
      for (int drum : drums) {
        std::vector<GridNote> notes = CollectNotes(image, ft, ch, drum, keyOffset);
        if (notes.empty()) continue;
        // Rows outside the 73 of the grid: the whole track moves by octaves when that fits them
        // all; otherwise the notes outside are left out. Channel 10 keeps its rows.
        int shift = 0;
        if (ch != 9) {
          int lo = notes[0].row, hi = notes[0].row;
          for (const GridNote& n : notes) lo = std::min(lo, n.row), hi = std::max(hi, n.row);
          for (int s : {0, -12, 12, -24, 24, -36, 36, -48, 48}) {
            if (lo + s >= 0 && hi + s <= 72) {
              shift = s;
              break;
            }
          }
        }
        std::vector<GridNote> kept;
        for (GridNote n : notes) {
          n.row += shift;
          if (n.row >= 0 && n.row <= 72) kept.push_back(n);
        }
        // A track holds at most 15,999 imported notes: the rest go on to further tracks.
        for (size_t from = 0; from < kept.size(); from += kMaxNotesPerTrack) {
          PlannedTrack p;
          p.channel = ch;
          p.fileTrack = ft;
          p.drum = drum;
          p.shift = shift;
          p.triplet = image.tracks[ft].tripletVote > 0 ? 1 : 0;
          p.program = image.firstProgram[ch] == 255 ? 0 : image.firstProgram[ch];
          p.notes.assign(kept.begin() + static_cast<ptrdiff_t>(from),
                         kept.begin() + static_cast<ptrdiff_t>(std::min(kept.size(), from + kMaxNotesPerTrack)));
          p.first = p.last = p.notes[0].bar;
          for (const GridNote& n : p.notes) p.first = std::min(p.first, n.bar), p.last = std::max(p.last, n.bar);
          // Every track of the channel (each drum sound of the kit) selects the channel's bank.
          if (controllersPlanned) {
            p.bankMsb = plan[channelOwner].bankMsb;
            p.bankLsb = plan[channelOwner].bankLsb;
          }
          plan.push_back(std::move(p));
          // The channel's controllers follow its first track (in a track of their own each).
          if (!controllersPlanned && mode != ImportIntoRow) {
            controllersPlanned = true;
            const size_t owner = plan.size() - 1;
            channelOwner = owner;
            std::vector<PlannedTrack> controllers;
            PlanControllers(image, ft, ch, instrument, mode, plan[owner], controllers);
            for (PlannedTrack& c : controllers) plan.push_back(std::move(c));
          } else if (!controllersPlanned) {
            controllersPlanned = true;
            std::vector<PlannedTrack> ignored;  // controllers are not taken into an existing track
            channelOwner = plan.size() - 1;
            PlanControllers(image, ft, ch, instrument, mode, plan.back(), ignored);
          }
        }
      }
    }
  }
  return plan;
}

std::string GmSoundFile(int instrument, const char* relative) {
  char folder[260];
  if (!GetInstrumentFolder(instrument, folder)) return "";
  std::string path = std::string(folder) + relative + ".mdf";
  for (char& c : path)
    if (c == '\\' || c == '/') c = PathSeparator;
  return path;
}

// Fills track t with a planned note track; its sequence starts at the track's first bar with
// content. Returns the number of notes put in.
int FillNoteTrack(int t, const PlannedTrack& p, int mode) {
  TrackRecord& r = Track(t);
  r.Enabled = 1;
  r.OnePitch = p.drum >= 0 && mode == ImportNewTracks ? 1 : 0;
  r.StepCut = 0;
  r.Triplet = static_cast<uint8_t>(p.triplet);
  r.Steps = static_cast<uint16_t>(p.triplet ? 12 : 16);
  r.Pitch = static_cast<int16_t>(-p.shift * 10);
  const int S = r.Triplet ? 24 : 32;
  if (!ReserveTrackNotes(t, static_cast<int>(p.notes.size()))) return 0;
  NoteEvent* list = BlocksOfTrack(t).Notes;
  int n = 0;
  for (const GridNote& g : p.notes) {
    const int64_t time = static_cast<int64_t>(g.bar - p.first) * S + g.step;
    bool duplicate = false;
    for (int j = 0; j < n && !duplicate; ++j) duplicate = list[j].time == time && list[j].key == g.row;
    if (duplicate || time > 65535) continue;
    std::memset(&list[n], 0, sizeof list[n]);
    list[n].time = static_cast<uint16_t>(time);
    list[n].key = static_cast<int16_t>(g.row);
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
  r.LengthInBars = static_cast<int16_t>(p.last - p.first + 1);
  return n;
}

// Fills track t with a planned controller track (its step entries from the track's first bar).
void FillControllerTrack(int t, const PlannedTrack& p) {
  TrackRecord& r = Track(t);
  r.Kind = 3;
  r.SubKind = static_cast<uint8_t>(p.code);
  r.Enabled = 1;
  r.Steps = 33;
  r.PatternResolution = 384;
  r.MidiController = static_cast<int16_t>(p.number == kPitchBend ? 127 : p.number);
  const int instrument = FindDefaultMidiInstrument();
  if (p.number == kPitchBend)
    std::snprintf(r.Name, sizeof r.Name, "%s", "Pitch Bend");
  else if (instrument >= 0 && p.code >= 0)
    std::snprintf(r.Name, sizeof r.Name, "%.31s", MidiInstruments[instrument].effects[p.code].name);
  r.LengthInBars = static_cast<int16_t>(p.last - p.first + 1);
  if (p.asCells) return;
  // The values play as a step pattern from the bar where the track's cell starts it.
  r.PatternSource = 2;
  r.PatternPositionMode = 2;
  for (const ControlValue& v : p.values)
    SetStepEntry(t, (v.bar - p.first) * 384 + v.tick384, v.value, 0);
  // The finest grid its positions need: 384 steps a bar, 96 or 32.
  bool all4 = true, all12 = true;
  const ControlEvent* e = BlocksOfTrack(t).Controls;
  for (int i = 0; e && i < r.ControlCount; ++i) {
    all4 = all4 && e[i].position % 4 == 0;
    all12 = all12 && e[i].position % 12 == 0;
  }
  r.PatternResolution = static_cast<int16_t>(!all4 ? 384 : !all12 ? 96 : 32);
}

bool SongHasTracks() {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) return true;
  return false;
}

int KeyOffset() {
  return SongSettings.BaseNoteCode >= 1 && SongSettings.BaseNoteCode <= 11 ? SongSettings.BaseNoteCode : 0;
}

// The tracks below an instrument track that belong to it: its note tracks and automation tracks.
bool InInstrumentGroup(int t) {
  if (t < 0 || t >= SongHead.TrackCount || !IsTrackUsed(t)) return false;
  const TrackRecord& r = Track(t);
  return IsPluginInstrumentTrack(static_cast<int16_t>(t)) || (r.Kind == 3 && r.SubKind == EffectAutomation);
}

// What an import into the instrument replaces: its note tracks and its controller automation.
bool ReplacedByImport(int t) {
  return IsPluginInstrumentTrack(static_cast<int16_t>(t)) || IsControllerAutomationTrack(static_cast<int16_t>(t));
}

// Clears the note tracks and controller automation below the instrument track inst, moving the
// automation it keeps (parameters, presets, programs) up to follow it, and opens count empty rows
// after those: the first of them, or -1 when the song has no room (nothing changed then).
int PrepareInstrumentRows(int inst, int count) {
  int end = inst + 1;
  while (InInstrumentGroup(end)) ++end;
  std::vector<int> kept;
  int cleared = 0;
  for (int t = inst + 1; t < end; ++t) {
    if (ReplacedByImport(t))
      ++cleared;
    else
      kept.push_back(t);
  }
  const int first = inst + 1 + static_cast<int>(kept.size());
  const int need = count - cleared;
  if (need > 0 && !HasRoomForEmptyTracks(first + cleared, need)) return -1;
  ModelLocks.lockMixer(-1);
  int to = inst + 1;
  for (int t : kept) {
    if (t != to) MoveTrackRecord(static_cast<int16_t>(to), static_cast<int16_t>(t));
    ++to;
  }
  for (int t = to; t < end; ++t) ResetTrackRecord(static_cast<int16_t>(t));
  ModelLocks.unlockMixer(-1);
  UpdateLastUsedTrack();
  if (need > 0 && !InsertEmptyTracks(first + cleared, need)) return -1;
  return first;
}

// The program and bank selects the file gave a channel (-1 for a bank it did not select).
void SetFileProgramAndBanks(TrackRecord& r, const PlannedTrack& p) {
  r.MidiProgram = static_cast<int16_t>(p.program);
  r.MidiBank = static_cast<int16_t>(p.bankMsb);
  r.SubKind = static_cast<uint8_t>(p.bankLsb < 0 ? 255 : p.bankLsb);
}

// The General MIDI name of a program without its category, or the drum kit of channel 10.
void ProgramName(int channel, int program, char* out, size_t size) {
  if (channel == 9) {
    std::snprintf(out, size, "%s", "Standard Kit");
    return;
  }
  const char* full = GmProgramNames[program & 0x7F];
  const char* slash = LastPathSeparator(full);
  std::snprintf(out, size, "%s", slash ? slash + 1 : full);
}

// A planned note track as a note track of the instrument above it: its channel, the program the
// file gives it (by name) and its notes.
void FillInstrumentNoteTrack(int t, const PlannedTrack& p) {
  TrackRecord& r = Track(t);
  r.Kind = 2;
  r.PluginNoteTrack = 1;
  r.Volume = static_cast<uint8_t>(p.volume);
  r.Pan = static_cast<int8_t>(p.pan);
  r.Velocity = 64;
  r.MidiChannel = static_cast<int8_t>(p.channel);
  r.PluginProgram = static_cast<int16_t>(p.program);
  ProgramName(p.channel, p.program, r.Name, sizeof r.Name);
  FillNoteTrack(t, p, ImportInstrumentTracks);
}

// A planned controller track as controller automation of the instrument's target.
void FillInstrumentAutomationTrack(int t, const PlannedTrack& p) {
  FillControllerTrack(t, p);
  TrackRecord& r = Track(t);
  r.SubKind = EffectAutomation;
  r.AutomationTarget = 2;
  r.PluginItem = 1;
  r.TrackParameter = static_cast<int16_t>(p.target);
  r.MidiController = -1;
  std::memset(r.Name, 0, sizeof r.Name);
  GetControllerTargetName(p.target, r.Name, 1);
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

int FindFirstControllerValue(const MidiFileImage& image, int controller, int channel) {
  if (controller == kPitchBend) return 0;
  for (int ft = 0; ft < image.trackCount; ++ft) {
    const MidiFileTrackData& t = image.tracks[ft];
    for (int i = 0; i < t.count; ++i) {
      const uint32_t m = t.events[i].message;
      if ((m & 0xF0) == 0xB0 && static_cast<int>(m & 0x0F) == channel &&
          static_cast<int>((m >> 8) & 0x7F) == controller && ((m >> 16) & 0x7F) != 0)
        return 0;
    }
  }
  return 1;
}

int IsImportBarEmpty(int track, int bar) {
  if (track < 0 || track >= SongHead.TrackCount) return 1;
  const TrackRecord& r = Track(track);
  if (r.Kind == 3) {
    const ControlEvent* e = BlocksOfTrack(track).Controls;
    for (int i = 0; e && i < r.ControlCount; ++i)
      if (e[i].position >= bar * 384 && e[i].position < bar * 384 + 384 && e[i].value >= 0) return 0;
    return 1;
  }
  const int S = r.Triplet ? 24 : 32;
  const NoteEvent* n = BlocksOfTrack(track).Notes;
  for (int i = 0; n && i < r.NoteCount; ++i)
    if (n[i].time / S == bar) return 0;
  return 1;
}

int ImportMidiTracks(const MidiFileImage& image, int row, int channel, int fileTrack, int drumNote, int firstBar,
                     int mode, int* leadOut) {
  const int def = FindDefaultMidiInstrument();
  std::vector<PlannedTrack> plan = PlanImport(image, channel, fileTrack, drumNote, mode, KeyOffset());
  if (plan.empty()) return 0;
  if (firstBar < 0) firstBar = 0;

  if (mode == ImportIntoRow) {
    // Into an existing track: its notes give way to the asked part (the first planned track).
    if (row < 0 || row >= SongHead.TrackCount) return 0;
    const PlannedTrack& p = plan[0];
    ModelLocks.lockMixer(static_cast<int16_t>(row));
    ClearTrackNotes(static_cast<int16_t>(row));
    const int n = FillNoteTrack(row, p, mode);
    bool placed = false;
    for (int b = 0; b < SongHead.BarCount && !placed; ++b) placed = GridRow(b)[row] != 0;
    if (!placed && EnsureBarsForTrackSound(row, firstBar + p.first)) PlaceSound(firstBar + p.first, row);
    ModelLocks.unlockMixer(static_cast<int16_t>(row));
    return n > 0 ? 1 : 0;
  }

  // Leading bars that are empty in every imported track are left out: the first bar with content
  // lands on firstBar.
  int lead = plan[0].first;
  for (const PlannedTrack& p : plan) lead = std::min(lead, p.first);
  if (leadOut) *leadOut = lead;
  const int count = static_cast<int>(plan.size());
  if (mode == ImportInstrumentTracks) {
    // Into the instrument track at row: its old note tracks and controller automation give way.
    row = PrepareInstrumentRows(row, count);
    if (row < 0) {
      Report("Insufficient number of tracks.\r\n\r\nFile Import not completed.", "Import midi file");
      return -1;
    }
  } else if (!HasRoomForEmptyTracks(row, count) || !InsertEmptyTracks(row, count)) {
    Report("Insufficient number of tracks.\r\n\r\nFile Import not completed.", "Import midi file");
    return -1;
  }
  ModelLocks.lockMixer(-1);
  ImportSharedChannelFlag = 1;
  for (int i = 0; i < count; ++i) {
    const PlannedTrack& p = plan[i];
    const int t = row + i;
    ResetTrackRecord(static_cast<int16_t>(t));
    TrackRecord& r = Track(t);
    const int start = firstBar + p.first - lead;
    if (p.controller) {
      if (mode == ImportInstrumentTracks)
        FillInstrumentAutomationTrack(t, p);
      else
        FillControllerTrack(t, p);
      if (p.asCells) {
        for (const ControlValue& v : p.values) {
          const int bar = firstBar + v.bar - lead;
          if (bar < SongHead.BarCount || ResizeBarGrid(bar + 2, false))
            GridRow(bar)[t] = static_cast<int16_t>(v.value + EffectCellValueBase);
        }
      } else if (start < SongHead.BarCount || ResizeBarGrid(start + r.LengthInBars + 2, false)) {
        GridRow(start)[t] = static_cast<int16_t>(EffectCellValueBase + 127);
      }
      continue;
    }
    if (mode == ImportInstrumentTracks) {
      FillInstrumentNoteTrack(t, p);
      if (EnsureBarsForTrackSound(t, start)) PlaceSound(start, t);
      continue;
    }
    r.Kind = 1;
    r.Volume = static_cast<uint8_t>(p.volume);
    r.Pan = static_cast<int8_t>(p.pan);
    r.Velocity = 64;
    r.MidiChannel = static_cast<int8_t>(p.channel);
    SetFileProgramAndBanks(r, p);
    FillNoteTrack(t, p, mode);
    // The sound: its General MIDI file in the default instrument's folder.
    const std::string sound =
        p.drum >= 0 ? (p.drum >= GmDrumFirstKey && p.drum < GmDrumFirstKey + GmDrumNameCount
                           ? GmSoundFile(def, (std::string("Standard Kit\\") + GmDrumNames[p.drum - GmDrumFirstKey]).c_str())
                           : "")
                    : GmSoundFile(def, GmProgramNames[r.MidiProgram & 0x7F]);
    std::snprintf(r.FileName, sizeof r.FileName, "%s", sound.c_str());
    if (!FileExists(r.FileName)) {
      // A default instrument not laid out like "General Midi": its sound list names the sound
      // of the program, banks and drum key.
      r.MidiSoundValue = static_cast<int16_t>(p.drum >= 0 ? p.drum : -1);
      LocateMissingMidiSound(&r, 0);
    }
    if (EnsureBarsForTrackSound(t, start)) PlaceSound(start, t);
    // Notes of simple trigger tracks sound for their whole length.
    if (IsSimpleTriggerTrack(t)) {
      NoteEvent* n = BlocksOfTrack(t).Notes;
      for (int k = 0; n && k < r.NoteCount; ++k) n[k].triggerLength = 30720;
    }
  }
  UpdateLastUsedTrack();
  for (int i = 0; i < count; ++i) {
    const int t = row + i;
    if (plan[i].controller) continue;
    if (mode == ImportInstrumentTracks) {
      UpdateSequenceLength(static_cast<int16_t>(t));
      continue;
    }
    RefreshTrackMidiSounds(static_cast<int16_t>(t));
    TrackRecord& r = Track(t);
    // The sound file gave the program of its General MIDI sound and no bank: the file's own bank
    // selects and program (a kit's program among them) are what the track plays.
    SetFileProgramAndBanks(r, plan[i]);
    // The file's channel is the track's when the instrument plays that kind of sound on it: the
    // kit's drum sounds share channel 10 as the file has them.
    if (r.MidiInstrument >= 0 && r.MidiInstrument < MidiInstrumentSlots) {
      const MidiInstrument& m = MidiInstruments[r.MidiInstrument];
      const int c = plan[i].channel;
      if (c >= 0 && c < 16 && (r.MidiSoundValue >= 0 ? m.drumChannels[c] : m.noteChannels[c]) != 0)
        r.MidiChannel = static_cast<int8_t>(c);
    }
    if (r.MidiInstrument < 0) r.Enabled = FileExists(r.FileName) ? r.Enabled : 0;
    UpdateSequenceLength(static_cast<int16_t>(t));
  }
  ImportSharedChannelFlag = 0;
  MarkEffectCurvesDirty();
  ModelLocks.unlockMixer(-1);
  return count;
}

namespace {

// Makes two tracks the opening and closing section tracks of a block named name.
void FrameImportedBlock(const char* name, int first, int last) {
  for (int t : {first, last}) {
    ResetTrackRecord(static_cast<int16_t>(t));
    TrackRecord& r = Track(t);
    r.Kind = 4;
    r.Enabled = 1;
  }
  // The opening section track scales its tracks' volume: at full, they play as the file has it.
  Track(first).Volume = 127;
  std::snprintf(Track(first).FileName, sizeof Track(first).FileName, "%s", name ? name : "");
  UpdateLastUsedTrack();
}

// The song bar where the file's tempo of file bar b applies: every change of the map from the
// first imported bar on.
void WriteTempoCells(const MidiFileImage& image, int firstBar, int lead) {
  if (!image.tempoChanges || !BarGrid) return;
  SongHead.FixedTempoFlag = 0;
  uint16_t previous = 0;
  for (int b = 0; b < MidiFileTempoMapBars; ++b) {
    const uint16_t tempo = image.tempoMap[b] ? image.tempoMap[b] : previous;
    const int bar = firstBar + b - lead;
    if (bar >= 0 && bar < SongHead.BarCount && tempo && (tempo != previous || bar == firstBar))
      GridRow(bar)[GridTempoCell] = static_cast<int16_t>(tempo);
    previous = tempo;
  }
}

}  // namespace

int ImportMidiImage(const MidiFileImage& image, int row, const char* name) {
  if (row < 0) row = 0;
  // The block goes after the row, or onto it when the row follows the end of a section.
  if (row < SongHead.TrackCount && IsTrackUsed(row)) return 0;  // only empty rows take a file
  const bool afterSection = row == 0 || (IsSectionTrack(row - 1) && !Track(row - 1).FileName[0]);
  const int at = afterSection ? row : row + 1;
  if (FindDefaultMidiInstrument() < 0) {
    Report("You should select a default midi instrument before loading midi files.");
    return 0;
  }
  // Worked out first: a file without notes changes nothing.
  const size_t planned = PlanImport(image, -1, -1, -1, ImportNewTracks, KeyOffset()).size();
  if (planned == 0) {
    Report("No midi data available for import");
    return 0;
  }
  if (!HasRoomForEmptyTracks(at, static_cast<int>(planned) + 2)) {
    Report("Insufficient number of tracks.\r\n\r\nFile Import not completed.", "Import midi file");
    return 0;
  }
  const bool songEmpty = !SongHasTracks();
  RecordBarUndo(0, 0, 0, 18);
  const int firstBar = SelectionFirstBar >= 0 ? SelectionFirstBar : 0;
  // The opening section track, then the tracks, then the closing one.
  if (!InsertEmptyTracks(at, 1)) return 0;
  int lead = 0;
  const int made = ImportMidiTracks(image, at + 1, -1, -1, -1, firstBar, ImportNewTracks, &lead);
  if (made <= 0 || !InsertEmptyTracks(at + 1 + made, 1)) {
    // No room after all: the block's opening track goes again.
    ResetTrackRecord(static_cast<int16_t>(at));
    UpdateLastUsedTrack();
    return 0;
  }
  FrameImportedBlock(name, at, at + 1 + made);
  if (image.fileTempo && songEmpty) SongSettings.SongTempo = image.fileTempo;
  WriteTempoCells(image, firstBar, lead);
  UpdateLastUsedTrack();
  UpdateSongLength();
  MarkSongModified();
  RedrawTrackRowsFrom(nullptr, at);
  return made;
}

int ImportMidiImageIntoInstrument(const MidiFileImage& image, int row) {
  if (row < 0 || row >= SongHead.TrackCount || !IsTrackUsed(row) || Track(row).Kind != 2) return 0;
  if (IsPluginInstrumentTrack(static_cast<int16_t>(row))) row = FindInstrumentOwner(static_cast<int16_t>(row));
  if (row < 0) return 0;
  if (PlanImport(image, -1, -1, -1, ImportInstrumentTracks, KeyOffset()).empty()) {
    Report("No midi data available for import");
    return 0;
  }
  RecordBarUndo(0, 0, 0, 18);
  const int firstBar = SelectionFirstBar >= 0 ? SelectionFirstBar : 0;
  int lead = 0;
  const int made = ImportMidiTracks(image, row, -1, -1, -1, firstBar, ImportInstrumentTracks, &lead);
  if (made <= 0) return 0;
  WriteTempoCells(image, firstBar, lead);
  UpdateLastUsedTrack();
  UpdateSongLength();
  SendImportedProgramChanges(static_cast<int16_t>(row));
  MarkSongModified();
  RedrawTrackRowsFrom(nullptr, row);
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

namespace {

// The section's name: the file's name without its folder and extension.
std::string SectionName(const char* path) {
  std::string name = path ? path : "";
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

MidiFileImage* AllocImage() {
  return static_cast<MidiFileImage*>(HeapAllocZero(GeneralHeap, sizeof(MidiFileImage)));
}

void FreeImage(MidiFileImage** image) {
  if (!*image) return;
  FreeMidiFileData(*image);
  HeapFreeNull(GeneralHeap, image);
}

}  // namespace

int ImportMidiFile(const char* path, int row) {
  // Onto a used track only an instrument track takes the file (no default instrument needed).
  const bool instrument = row >= 0 && row < SongHead.TrackCount && IsTrackUsed(row);
  if (instrument && Track(row).Kind != 2) return 0;
  if (!instrument && FindDefaultMidiInstrument() < 0) {
    Report("You should select a default midi instrument before loading midi files.");
    return 0;
  }
  MidiFileImage* image = AllocImage();
  if (!image) return 0;
  int made = 0;
  if (ReadMidiFile(path, image)) {
    made = instrument ? ImportMidiImageIntoInstrument(*image, row) : ImportMidiImage(*image, row, SectionName(path).c_str());
    if (made > 0) RememberFolderForKind(kMidiFolderKind, path);
  }
  FreeImage(&image);
  return made;
}

// ---- The pop-up route ---------------------------------------------------------------------------

namespace {

struct Offer {
  MidiFileImage* image = nullptr;
  std::vector<MidiImportEntry> entries;
  int track = -1;
};
Offer g_offer;

}  // namespace

void FreeOfferedMidiFile() {
  FreeImage(&g_offer.image);
  g_offer.entries.clear();
  g_offer.track = -1;
}

int OfferedMidiEntryCount() { return static_cast<int>(g_offer.entries.size()); }
const MidiImportEntry* OfferedMidiEntry(int entry) {
  return entry >= 0 && entry < OfferedMidiEntryCount() ? &g_offer.entries[entry] : nullptr;
}
int OfferedMidiTrack() { return g_offer.track; }

int OfferMidiFileChannels(const char* path, int row, int kind, void* window) {
  (void)window;
  FreeOfferedMidiFile();
  if (row < 0 || row >= SongHead.TrackCount) return 0;
  MidiFileImage* image = AllocImage();
  if (!image) return 0;
  if (!ReadMidiFile(path, image)) {
    FreeImage(&image);
    return 0;
  }
  std::vector<MidiImportEntry> entries;
  if (kind != 3)
    for (int ft = 0; ft < image->trackCount; ++ft)
      for (int ch = 0; ch < 16; ++ch)
        if (ch != 9 && image->tracks[ft].channelNotes[ch] > 0)
          entries.push_back({static_cast<int16_t>(ft), static_cast<int16_t>(ch), -1});
  bool drums = false;
  for (int k = GmDrumFirstKey; k < GmDrumFirstKey + GmDrumNameCount; ++k) drums = drums || image->drumNotes[k];
  if (drums && kind != 3) entries.push_back({-1, 9, -1});
  if (drums && kind != 1)
    for (int k = GmDrumFirstKey; k < GmDrumFirstKey + GmDrumNameCount; ++k)
      if (image->drumNotes[k]) entries.push_back({-1, 9, static_cast<int16_t>(k)});
  if (entries.empty()) {
    FreeImage(&image);
    char text[64];
    std::snprintf(text, sizeof text, "No midi %s available for import", kind == 3 ? "drums" : "data");
    Report(text);
    return 0;
  }
  g_offer.image = image;
  g_offer.entries = std::move(entries);
  g_offer.track = row;
  OpenTrackCellPicker(TrackPickerMidiFileChannels, row, g_offer.entries.size() > 1 ? 1 : 0);
  return 1;
}

bool FormatImportEntry(int entry, char* text, size_t size, int withChannel) {
  const MidiImportEntry* e = OfferedMidiEntry(entry);
  if (!e || !text || !size) return false;
  char name[64];
  if (e->channel == 9) {
    std::snprintf(name, sizeof name, "%s", "Standard Kit");
  } else {
    const uint8_t program = g_offer.image ? g_offer.image->firstProgram[e->channel] : 255;
    if (program > 127) {
      std::snprintf(name, sizeof name, "%s", "<No Program>");
    } else {
      const char* full = GmProgramNames[program];
      const char* slash = LastPathSeparator(full);
      std::snprintf(name, sizeof name, "%.40s", slash ? slash + 1 : full);
    }
  }
  char drum[48] = "";
  if (e->drumNote >= GmDrumFirstKey && e->drumNote < GmDrumFirstKey + GmDrumNameCount)
    std::snprintf(drum, sizeof drum, " - %s", GmDrumNames[e->drumNote - GmDrumFirstKey]);
  if (withChannel)
    std::snprintf(text, size, "Ch %d : %s%s", e->channel + 1, name, drum);
  else
    std::snprintf(text, size, "%s%s", name, drum);
  return true;
}

int ImportMidiChannelToTrack(int entry) {
  const MidiImportEntry* e = OfferedMidiEntry(entry);
  const int row = g_offer.track;
  if (!e || !g_offer.image || row < 0 || row >= SongHead.TrackCount) return 0;
  const int16_t track = static_cast<int16_t>(row);
  BeginUndoableChange(track, 212);
  const int made = ImportMidiTracks(*g_offer.image, row, e->channel, e->fileTrack, e->drumNote, 0, ImportIntoRow);
  if (made <= 0) {
    DiscardPendingSnapshot();
    return 0;
  }
  ModelLocks.lockMixer(track);
  TrackRecord& r = Track(row);
  if (e->drumNote >= 0) {
    // One drum sound: a drum track, its note length as coarse as its notes allow.
    const int S = r.Triplet ? 24 : 32;
    int code = S / 4;
    const NoteEvent* n = BlocksOfTrack(row).Notes;
    auto offGrid = [&](int c) {
      for (int i = 0; n && i < r.NoteCount; ++i)
        if (n[i].time % (S / c) != 0) return true;
      return false;
    };
    while (code * 2 <= 23 && offGrid(code)) code *= 2;
    r.Steps = static_cast<uint16_t>(code);
    r.OnePitch = 1;
    r.NoteLengthInSteps = 1;
  }
  SortTrackEvents(row);
  ModelLocks.unlockMixer(track);
  UpdateSequenceLength(track);
  CommitUndoableChange(track);
  MarkSongModified();
  RedrawTrackRowsFrom(nullptr, row);
  return 1;
}
