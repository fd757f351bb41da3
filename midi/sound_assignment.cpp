/*
 * Ties song tracks to MIDI sounds: it reads the sound files, matches them to instruments by
 * folder, and gives each record a port and a channel. RefreshTrackMidiSoundsNow drives the work
 * for one track or the whole song. For a plain MIDI track it first looks for a moved file, then
 * AssignMidiSoundToTrack parses it and calls AllocateMidiChannel if the old channel cannot stay.
 * If a file cannot be found, LocateMissingMidiSound picks a substitute from the default
 * instrument's list. SoundLoadQuestionState carries the user's answer across one song load, and
 * MultisampleTrack must name the track while its sample set loads.
 */
#include "midi/sound_assignment.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/app_state.h"
#include "browser/file_browser.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_state.h"
#include "samples/effect_chain.h"
#include "samples/sample_sets.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

// 0 outside a song load, where each missing sound asks anew. During a load: 1 means not asked yet,
// 2 means the user refused the default instrument, 3 means it stands in for the rest of the load.
uint8_t SoundLoadQuestionState = 0;
// Nonzero lets melodic tracks with the same sound share a channel too; AllocateMidiChannel
// otherwise grants that to song tracks only between drum sounds.
int16_t ImportSharedChannelFlag = 0;

namespace {

// True while a refresh stops and starts playback, so that a refresh reached from inside that
// restart cannot begin another one.
bool g_restartGuard = false;

bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

bool IsSep(char c) { return c == '\\' || c == '/'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// a starts with prefix, ignoring case and treating both separators alike.
bool StartsWithPath(const char* a, const char* prefix) {
  // An empty prefix matches every path, and a path shorter than the prefix fails at its
  // terminator.
  for (; *prefix; ++a, ++prefix) {
    if (!*a) return false;
    if (IsSep(*a) && IsSep(*prefix)) continue;
    if (Lower(*a) != Lower(*prefix)) return false;
  }
  return true;
}

std::string DataFolder() {
  char folder[260];
  GetDataFolder(folder);
  return folder;
}

// Plain MIDI tracks count, and so do sample-set tracks once a kit has mapped their keys to MIDI.
// Only these tracks occupy channels in the allocation.
bool IsMidiPlayingTrack(int t) {
  if (!ValidTrack(t)) return false;
  const TrackRecord& r = Track(t);
  return r.Kind == 1 || (r.Kind == 0 && r.MultisampleSet && r.KeysMappedToMidi);
}

// Folds every value outside 0 to 15 into -1, so callers test a single "no channel" value.
int ChannelOf(const TrackRecord& r) {
  const int c = r.MidiChannel;
  return c >= 0 && c < 16 ? c : -1;
}

// SubKind is an unsigned byte holding a signed bank LSB: a stored 255 reads back as -1, meaning no
// LSB was given.
int BankLsb(const TrackRecord& r) { return static_cast<int8_t>(r.SubKind); }

// The drum key is left out on purpose of the comparison's result: two tracks playing keys 36 and
// 38 of one kit count as the same sound and can share a channel.
bool SameSound(const TrackRecord& a, const TrackRecord& b) {
  return a.MidiBank == b.MidiBank && BankLsb(a) == BankLsb(b) && a.MidiProgram == b.MidiProgram;
}

// An instrument covers a run of ports: with deviceIndex 2 and one additional device, ports 2 and 3
// belong to it.
bool PortInRange(int port, int instrument) {
  if (!IsUsedMidiInstrument(instrument)) return false;
  const MidiInstrument& inst = MidiInstruments[instrument];
  return inst.deviceIndex >= 0 && port >= inst.deviceIndex &&
         port <= inst.deviceIndex + inst.additionalDevices;
}

bool ChannelAllows(int instrument, int channel, bool drum) {
  if (!IsUsedMidiInstrument(instrument) || channel < 0 || channel > 15) return false;
  const MidiInstrument& inst = MidiInstruments[instrument];
  return drum ? inst.drumChannels[channel] != 0 : inst.noteChannels[channel] != 0;
}

// The track has grid content in the bars that play (the selection, or every bar).
bool HasContentInPlayedBars(int t) {
  if (!BarGrid) return false;
  int first = 0, last = SongHead.BarCount - 1;
  // A selection narrows the range, and its end is clamped to the last bar so that no row beyond
  // the grid is read.
  if (SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar) {
    first = SelectionFirstBar;
    last = SelectionLastBar < last ? SelectionLastBar : last;
  }
  for (int row = first; row <= last; ++row)
    if (GridRow(row)[t] > 0) return true;
  return false;
}

// The size is that of TrackRecord::FileName, so every destination must be at least that large.
// Longer paths are cut, and source and destination must not overlap.
void CopyPath(char* field, const char* path) {
  std::snprintf(field, sizeof(TrackRecord::FileName), "%s", path);
}

void RepaintTrack(int track) {
  if (!SongLoadRunning && track >= 0) DrawTrackRow(nullptr, track, 0);
}

}  // namespace

// Reads "program,MSB,LSB,drum key", with blanks allowed around the numbers. For example
// "0,-1,-1,36" is key 36 of program 0 with no bank given. Text after the fourth number is ignored,
// and out is written only when the whole line is valid.
bool ParseMidiSoundLine(const char* line, MidiSoundValues* out) {
  if (!line || !out) return false;
  int v[4];
  const char* p = line;
  for (int i = 0; i < 4; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // end == p means no digits were found. The limit is checked before the narrowing to int, so a
    // huge number cannot wrap into a valid one.
    if (end == p || n < -1000 || n > 1000) return false;
    v[i] = static_cast<int>(n);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (i < 3) {
      if (*p != ',') return false;
      ++p;
    }
  }
  // The program is required, while the two bank bytes and the drum key may be -1 for "not given".
  // A drum key of -1 marks a melodic sound.
  if (v[0] < 0 || v[0] > 127) return false;
  if (v[1] < -1 || v[1] > 127 || v[2] < -1 || v[2] > 127) return false;
  if (v[3] < -1 || v[3] > 127) return false;
  out->program = v[0];
  out->bankMsb = v[1];
  out->bankLsb = v[2];
  out->drumKey = v[3];
  return true;
}

// Instruments own files by folder, and the lowest slot whose folder starts the path wins. Returns
// -1 if none does.
int FindSoundFileInstrument(const char* path) {
  if (!path || !path[0]) return -1;
  for (int i = 0; i < MidiInstrumentSlots; ++i) {
    char folder[260];
    if (!GetInstrumentFolder(i, folder)) continue;
    if (StartsWithPath(path, folder)) return i;
  }
  return -1;
}

// Each further device of an instrument adds 16 channels: port 3 on an instrument starting at port
// 2 gives 16. The result 0 also stands for an invalid track or a port outside its instrument.
int TrackChannelOffset(int track) {
  if (!ValidTrack(track)) return 0;
  const TrackRecord& r = Track(track);
  const int instrument = r.MidiInstrument;
  if (!PortInRange(r.MidiPort, instrument)) return 0;
  return 16 * (r.MidiPort - MidiInstruments[instrument].deviceIndex);
}

// Sets MidiPort and MidiChannel and returns 1, or returns 0 if nothing is free; MidiPort may have
// changed even then. A track of -2 takes the first usable channel without looking at the song, as
// does -1 while stopped. With -1 during playback only tracks that can be heard block a channel;
// with a real index every other MIDI track on the port does.
int AllocateMidiChannel(TrackRecord* record, int track) {
  if (!record) return 0;
  const int instrument = record->MidiInstrument;
  if (!IsUsedMidiInstrument(instrument)) return 0;
  const MidiInstrument& inst = MidiInstruments[instrument];
  const bool drum = record->MidiSoundValue >= 0;
  const bool isDefault = inst.defaultFlag != 0;
  const bool playing = IsPlaying.load() != 0;
  for (int k = 0; k <= inst.additionalDevices; ++k) {
    const int port = inst.deviceIndex + k;
    // Ports rise with k, so once one lies past the last output port, the later ones would too.
    if (port < 0) return 0;
    if (port >= MidiOutPortCount) return 0;
    record->MidiPort = static_cast<int16_t>(port);
    bool busy[16];
    int firstUsable = -1;
    for (int c = 0; c < 16; ++c) {
      bool usable = drum ? inst.drumChannels[c] != 0 : inst.noteChannels[c] != 0;
      // Index 9 is channel 10, the General MIDI percussion channel. Melodic sounds stay off it on
      // the default instrument even if its settings allow notes there.
      if (!drum && isDefault && c == 9) usable = false;
      // Channels the instrument does not allow for this kind of sound start out busy, so the final
      // search needs only one test.
      busy[c] = !usable;
      if (usable && firstUsable < 0) firstUsable = c;
    }
    if (firstUsable < 0) continue;
    if (track == -2 || (track == -1 && !playing)) {
      record->MidiChannel = static_cast<int8_t>(firstUsable);
      return 1;
    }
    if (TrackTable) {
      for (int t = 0; t < SongHead.TrackCount; ++t) {
        if (!IsMidiPlayingTrack(t)) continue;
        const TrackRecord& other = Track(t);
        // The record may be a copy rather than the table entry, so the index is compared as well;
        // otherwise a track could block its own channel.
        if (&other == record || t == track) continue;
        if (other.MidiPort != port || ChannelOf(other) < 0) continue;
        const bool otherDrum = other.MidiSoundValue >= 0;
        // Sharing is tried before blocking: a channel that already carries the same program and
        // bank can serve both tracks without a program change between them.
        if (((drum && otherDrum) || ImportSharedChannelFlag) && SameSound(*record, other)) {
          record->MidiChannel = other.MidiChannel;
          return 1;
        }
        // Reached with -1 only during playback. A melodic sound may join a track that already
        // plays it, and tracks that are silent or empty in the played bars do not block their
        // channel.
        if (track == -1) {
          if (!drum && !otherDrum && SameSound(*record, other)) {
            record->MidiChannel = other.MidiChannel;
            return 1;
          }
          if (!IsTrackAudibleInPlayback(static_cast<int16_t>(t)) || !HasContentInPlayedBars(t)) continue;
        }
        busy[ChannelOf(other)] = true;
      }
    }
    // The lowest free channel wins: with 0 and 1 busy and 2 allowed, 2 is taken. If all 16 are
    // busy, the next device of the instrument is tried.
    for (int c = 0; c < 16; ++c) {
      if (!busy[c]) {
        record->MidiChannel = static_cast<int8_t>(c);
        return 1;
      }
    }
  }
  return 0;
}

// Returns 0 if the file cannot be read or parsed, or if no instrument owns it. For a song track, 1
// means the sound was assigned, even if no channel was free. A track of -2 leaves the channel
// field alone.
int AssignMidiSoundToTrack(const char* path, TrackRecord* record, int track) {
  if (!record) return 0;
  const int oldPort = record->MidiPort;
  const int oldInstrument = record->MidiInstrument;
  const int oldChannel = ChannelOf(*record);
  // The old routing is judged before the fields below are reset, because it decides later whether
  // port and channel can stay.
  const bool reusable = oldPort >= 0 && oldInstrument >= 0 && oldChannel >= 0 &&
                        PortInRange(oldPort, oldInstrument);
  // Cleared up front so that a missing, unreadable or malformed file leaves no instrument or port
  // from the previous sound.
  record->MidiInstrument = -1;
  record->MidiPort = -1;
  if (!path || !path[0]) return 0;
  // The path may be the record's own field, which the missing-file search rewrites.
  char file[sizeof(TrackRecord::FileName)];
  CopyPath(file, path);
  FileHandle f = OpenFileHandle(file, FileModeRead, 0);
  if (f == InvalidFileHandle) return 0;
  char line[128] = {};
  const uint32_t got = ReadFileBytes(f, line, sizeof line - 1);
  CloseFileHandle(f);
  // The read leaves one byte spare, so the text is terminated before parsing even when the file
  // fills the buffer.
  line[got < sizeof line ? got : sizeof line - 1] = 0;
  MidiSoundValues values{};
  if (!ParseMidiSoundLine(line, &values)) return 0;
  record->MidiProgram = static_cast<int16_t>(values.program);
  record->MidiBank = static_cast<int16_t>(values.bankMsb);
  // Going through int8_t stores -1 as 255, which BankLsb turns back into -1.
  record->SubKind = static_cast<uint8_t>(static_cast<int8_t>(values.bankLsb));
  record->MidiSoundValue = static_cast<int16_t>(values.drumKey);

  int instrument = FindSoundFileInstrument(file);
  if (instrument < 0) {
    // The file opened but lies outside every instrument folder. The search is forced, since it
    // would otherwise return at once for an existing file. Program, bank and drum key must already
    // be in the record, because the default instrument's list is matched against them.
    CopyPath(record->FileName, file);
    FindTrackMidiSoundFile(record, 1);
    instrument = FindSoundFileInstrument(record->FileName);
    if (instrument < 0) return 0;
  }
  record->MidiInstrument = static_cast<int16_t>(instrument);
  const MidiInstrument& inst = MidiInstruments[instrument];
  const bool sameInstrument = instrument == oldInstrument;
  // Keeping the old port holds the track on the same device of a multi-device instrument. The test
  // for > 0 loses nothing: a reusable port 0 on the same instrument means deviceIndex is 0 as
  // well.
  record->MidiPort = static_cast<int16_t>(reusable && oldPort > 0 && sameInstrument ? oldPort : inst.deviceIndex);
  // A valid old channel stays when the instrument allows the sound's kind on it; otherwise the
  // track gets a channel of its own (or a shared one, by the allocation's rules).
  const bool drum = values.drumKey >= 0;
  const bool keep = reusable && ChannelAllows(instrument, oldChannel, drum);
  if (track != -2) {
    if (keep) {
      record->MidiChannel = static_cast<int8_t>(oldChannel);
    } else if (!AllocateMidiChannel(record, track)) {
      // A song track keeps its sound with channel -1, which ChannelOf reports as none. For track
      // -1 the lack of a channel is a failure.
      record->MidiChannel = -1;
      if (track == -1) return 0;
    }
  }
  if (track >= 0 && (record->MidiPort != oldPort || ChannelOf(*record) != oldChannel)) RepaintTrack(track);
  return 1;
}

// Finds the first instrument slot that covers the port and allows notes or drums on the channel;
// usedOnly limits this to instruments that some MIDI track plays. On entry *xgFlag asks for the XG
// instrument to be considered even if unused; on return it tells whether an XG effect block was
// found.
int FindInstrumentForChannel(int port, int channel, int* xgFlag, int usedOnly) {
  if (port < 0 || channel < 0 || channel > 15) return -1;
  auto usedBy = [](int instrument) {
    if (!TrackTable) return false;
    for (int t = 0; t < SongHead.TrackCount; ++t)
      if (IsMidiPlayingTrack(t) && Track(t).MidiInstrument == instrument) return true;
    return false;
  };
  int flag = xgFlag ? *xgFlag : 0;
  if (xgFlag) *xgFlag = 0;
  bool keep = false;
  // The exception holds only for the XG instrument's lowest enabled channel: if channels 2 to 15
  // are enabled, only a request for channel 2 sets keep.
  if (flag && XgInstrumentIndex >= 0) {
    const MidiInstrument& xg = MidiInstruments[XgInstrumentIndex];
    for (int c = 0; c < 16; ++c)
      if (xg.noteChannels[c] || xg.drumChannels[c]) {
        keep = c == channel;
        break;
      }
  }
  int result = -1;
  for (int i = 0; i < MidiInstrumentSlots && result < 0; ++i) {
    if (!IsUsedMidiInstrument(i) || !PortInRange(port, i)) continue;
    const bool used = usedBy(i) || (keep && i == XgInstrumentIndex);
    if (usedOnly && !used) continue;
    const MidiInstrument& inst = MidiInstruments[i];
    if (inst.noteChannels[channel] || inst.drumChannels[channel]) result = i;
  }
  if (keep && result >= 0 && result == XgInstrumentIndex && xgFlag && TrackTable) {
    for (int t = 0; t < SongHead.TrackCount; ++t) {
      // Only tracks ahead of the first note or section track are searched for an effect block.
      if (IsNoteTrack(t) || IsSectionTrack(t)) break;
      if (GetXgEffectBlock(static_cast<int16_t>(t)) >= 0) {
        *xgFlag = 1;
        break;
      }
    }
  }
  // An instrument admitted only through keep is not reported as used. The flag is already written
  // by then, so a caller can receive -1 and still have to read *xgFlag.
  if (usedOnly && result >= 0 && !usedBy(result)) return -1;
  return result;
}

// Rewrites record->FileName to a file that exists, trying the data folder, the default
// instrument's folder, then every instrument's folder. Failing that, it turns to the default
// instrument's sound list, asking the user first where needed. Without force, a file that exists
// is left alone.
void FindTrackMidiSoundFile(TrackRecord* record, int force) {
  if (!record) return;
  if (!force && FileExists(record->FileName)) return;
  char path[sizeof(TrackRecord::FileName)];
  CopyPath(path, record->FileName);
  // Trailing blanks are trimmed, but never below eight characters.
  size_t n = std::strlen(path);
  while (n > 8 && path[n - 1] == ' ') path[--n] = 0;
  // The part of the path below the data folder it was saved under.
  std::string relative;
  if (SongFolder.path[0] && StartsWithPath(path, SongFolder.path)) {
    relative = path + std::strlen(SongFolder.path);
  } else {
    std::string lower(path);
    for (char& c : lower) c = Lower(c);
    for (char& c : lower)
      if (c == '/') c = '\\';
    // The lowered copy has the same length, so the offset found in it fits the original path. In
    // "c:\old\midi\Piano\Grand.kit" the match is at 6, and skipping its 6 characters leaves
    // "Piano\Grand.kit".
    const size_t at = lower.find("\\midi\\");
    if (at == std::string::npos) {
      LocateMissingMidiSound(record, record->MultisampleSet);
      return;
    }
    relative = path + at + 6;
  }
  while (!relative.empty() && IsSep(relative[0])) relative.erase(0, 1);
  // Drops the first folder, which belonged to the old instrument, so the rest can be tried below
  // other instruments: "Piano\Grand.kit" becomes "\Grand.kit". A name without a folder leaves this
  // empty and skips those attempts.
  std::string sub;
  const size_t slash = relative.find_first_of("\\/");
  if (slash != std::string::npos) sub = relative.substr(slash);
  // The last character of the data folder decides the separator, so that folder must not be empty.
  // It must also end in a separator, as the relative part is appended without one.
  auto native = [](std::string p) {
    for (char& c : p)
      if (IsSep(c)) c = DataFolder().back() == '/' ? '/' : '\\';
    return p;
  };
  auto tryPath = [&](const std::string& candidate) {
    if (!FileExists(candidate.c_str())) return false;
    CopyPath(record->FileName, candidate.c_str());
    return true;
  };
  if (tryPath(DataFolder() + native(relative))) return;
  char folder[260];
  const int def = FindDefaultMidiInstrument();
  if (!sub.empty()) {
    // The default instrument goes first, so it wins when several instruments have a file of the
    // same name.
    if (def >= 0 && GetInstrumentFolder(def, folder) && tryPath(std::string(folder) + native(sub.substr(1)))) return;
    for (int i = 0; i < MidiInstrumentSlots; ++i)
      if (GetInstrumentFolder(i, folder) && tryPath(std::string(folder) + native(sub.substr(1)))) return;
  }
  // Without a default instrument there is no substitute to offer, and a disabled track is not
  // worth a question; the record stays as it is.
  if (def < 0 || !record->Enabled) return;
  switch (SoundLoadQuestionState) {
    case 2:
      record->Enabled = 0;
      return;
    case 3:
      LocateMissingMidiSound(record, record->MultisampleSet);
      return;
    case 1:
      // A General MIDI sound is replaced without asking, and this also counts as a yes for the
      // remaining tracks of the load.
      if (StartsWithPath(relative.c_str(), "General Midi\\")) {
        SoundLoadQuestionState = 3;
        LocateMissingMidiSound(record, record->MultisampleSet);
        return;
      }
      break;
    default:
      break;
  }
  // Cuts a three-letter extension and its dot from the name shown.
  std::string shown = relative.size() > 4 ? relative.substr(0, relative.size() - 4) : relative;
  char text[600];
  std::snprintf(text, sizeof text,
                SoundLoadQuestionState
                    ? "Could not locate midi sound file %s\r\n\r\nWould you like to use your default midi instrument to play any missing sounds?"
                    : "Could not locate midi sound file %s\r\n\r\nWould you like to use your default midi instrument to play this sound?",
                shown.c_str());
  const int answer = ShowAppMessage(MainWindow, text, "Midi Sound Files", MessageYesNo | MessageIconQuestion);
  // The answer is remembered only during a song load, where the question spoke of any missing
  // sounds. Otherwise it applies to this track alone. A no disables the track.
  if (answer == AnswerYes) {
    if (SoundLoadQuestionState) SoundLoadQuestionState = 3;
    LocateMissingMidiSound(record, record->MultisampleSet);
  } else {
    if (SoundLoadQuestionState) SoundLoadQuestionState = 2;
    record->Enabled = 0;
  }
}

// Scans the default instrument's .def list for the closest sound. An exact bank ranks 2, bank 0/0
// ranks 1 and any other bank ranks 0. Each accepted line is written to the record at once and
// later lines may replace it; if none fits, the record is unchanged.
void LocateMissingMidiSound(TrackRecord* record, int kit) {
  if (!record) return;
  const int def = FindDefaultMidiInstrument();
  if (def < 0) {
    ShowAppMessage(MainWindow,
                   "You should select a default midi instrument to locate the missing midi sounds in this file.",
                   "Midi Instruments", MessageOk | MessageIconStop);
    return;
  }
  const std::string list = DataFolder() + MidiInstruments[def].name + ".def";
  FILE* f = std::fopen(list.c_str(), "rb");
  if (!f) return;
  const int program = record->MidiProgram;
  // A bank that was not given is searched as 0, so such a sound matches a 0/0 line exactly.
  const int msb = record->MidiBank < 0 ? 0 : record->MidiBank;
  const int lsb = BankLsb(*record) < 0 ? 0 : BankLsb(*record);
  // 128 lies above every MIDI bank value, so the first usable line can always beat it.
  int bestMsb = 128, bestLsb = 128, rank = -1;
  char folder[260];
  GetInstrumentFolder(def, folder);
  char line[400];
  while (std::fgets(line, sizeof line, f)) {
    int p = 0, m = 0, l = 0, key = 0, used = 0;
    // sscanf does not count %n in its result. A nonzero used therefore proves that the comma after
    // the key was read, and it marks where the file name starts.
    if (std::sscanf(line, "%d,%d,%d,%d,%n", &p, &m, &l, &key, &used) != 4 || used <= 0) continue;
    std::string name = line + used;
    for (size_t i = 0; i < name.size(); ++i)
      if (static_cast<unsigned char>(name[i]) < 32) {
        name.resize(i);
        break;
      }
    // The list names files below the instrument folder with backslashes.
    for (char& c : name)
      if (IsSep(c)) c = folder[0] && folder[std::strlen(folder) - 1] == '/' ? '/' : '\\';
    const bool isKit = name.size() > 4 && (name.substr(name.size() - 4) == ".kit" || name.substr(name.size() - 4) == ".KIT");
    // A single sound needs the same drum key and program. A kit needs a .kit file with the same
    // program or program 0.
    if (!kit) {
      if (key != record->MidiSoundValue || isKit || p != program) continue;
    } else {
      if (!isKit || (p != program && p != 0)) continue;
    }
    int lineRank;
    if (m == msb && l == lsb) {
      lineRank = 2;
    } else if (m != 0 || l != 0) {
      if (rank > 0 || m > bestMsb || (kit && m >= 1 && m <= 126) || (m == bestMsb && l > bestLsb)) continue;
      lineRank = 0;
    } else {
      if (rank > 1) continue;
      lineRank = 1;
    }
    if (lineRank < rank) continue;
    rank = lineRank;
    if (kit) record->MultisampleSet = 1;
    CopyPath(record->FileName, (std::string(folder) + name).c_str());
    record->MidiInstrument = static_cast<int16_t>(def);
    bestMsb = m;
    bestLsb = l;
    if (rank == 2) break;
  }
  std::fclose(f);
}

// Returns 1 if an instrument folder holds the file. Otherwise it returns 0 and clears the browser
// selection, even when show is 0 and no message appears.
int CheckMidiSoundFilePath(const char* path, int show) {
  const std::string data = DataFolder();
  char text[600];
  text[0] = 0;
  if (!path || !StartsWithPath(path, data.c_str())) {
    std::string lower = data;
    for (char& c : lower) c = Lower(c);
    std::snprintf(text, sizeof text,
                  "This sound file is not in a valid instrument folder.\r\n\r\nAll midi sound files should be stored in %s\r\n",
                  lower.c_str());
  } else if (FindSoundFileInstrument(path) >= 0) {
    return 1;
  } else {
    // The prefix test passed, so the path is at least as long as the data folder. The first name
    // below it is shown: "Piano" for "Piano\Grand.kit".
    std::string first = path + data.size();
    const size_t end = first.find_first_of("\\/.");
    if (end != std::string::npos) first.resize(end);
    std::snprintf(text, sizeof text,
                  "This sound file is not in a valid instrument folder.\r\n\r\nPlease update any current '%s' instrument settings.",
                  first.c_str());
  }
  if (show) ShowAppMessage(MainWindow, text, "Midi Sound Files", MessageOk | MessageIconExclamation);
  ClearBrowserSelection();
  return 0;
}

void ReloadTrackSampleSet(int16_t track) {
  if (!ValidTrack(track)) return;
  TrackRecord& r = Track(track);
  if (!r.MultisampleSet || !r.FileName[0]) return;
  // LoadMultisample takes no track argument; the track is passed through this global, which is put
  // back afterwards so that the caller's current track survives.
  const int16_t previous = MultisampleTrack;
  MultisampleTrack = track;
  const bool kit = HasExtension(r.FileName, "kit") != 0;
  LoadMultisample(r.FileName, kit ? MultisampleModeKit : MultisampleModeSet, 1, 1);
  MultisampleTrack = previous;
}

void ReloadAllSampleSets() {
  if (!TrackTable) return;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t) && Track(t).MultisampleSet) ReloadTrackSampleSet(static_cast<int16_t>(t));
}

// A negative index refreshes all tracks, and only then are missing files searched for here and
// tracks with a failed sound disabled. Returns 0 if playback was restarted, which ends the loop at
// that track, and 1 otherwise.
int RefreshTrackMidiSoundsNow(int16_t which) {
  if (!TrackTable) return 1;
  const bool all = which < 0;
  // The song loader asks at most once per load whether the default instrument stands in.
  const bool loading = all && SongLoadRunning && SoundLoadQuestionState == 0;
  // Opens the question for this load. Since loading requires state 0, a nested call neither resets
  // an answer already given nor closes the outer load's state.
  if (loading) SoundLoadQuestionState = 1;
  const int first = all ? 0 : which;
  const int last = all ? SongHead.TrackCount - 1 : which;
  int result = 1;
  for (int t = first; t <= last && t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    TrackRecord& r = Track(t);
    if (r.Kind == 2) continue;
    bool gotInstrument = false;
    // A sample set's key flags come from its file alone: they are cleared before the file is
    // read again, also when the track names none, so that every load of a song leaves them alike.
    if (r.MultisampleSet) std::memset(r.KeySampleFlags, 0, sizeof r.KeySampleFlags);
    // A track that names no sound file has nothing to refresh (a MIDI track not given a sound
    // yet keeps what it has).
    if (!r.FileName[0]) continue;
    if (r.Kind == 1 && !r.MultisampleSet) {
      // Kept for comparison, because both the search and the assignment may rewrite FileName; a
      // changed name needs a repaint and rebuilt effects.
      char before[sizeof r.FileName];
      CopyPath(before, r.FileName);
      if (all) FindTrackMidiSoundFile(&r, 0);
      char path[sizeof r.FileName];
      CopyPath(path, r.FileName);
      const int ok = AssignMidiSoundToTrack(path, &r, t);
      if (!ok && all) r.Enabled = 0;
      gotInstrument = ok != 0;
      if (std::strcmp(before, r.FileName) != 0 && !SongLoadRunning) {
        RepaintTrack(t);
        RebuildTrackEffects(static_cast<int16_t>(t), 0);
      }
    } else if (r.MultisampleSet) {
      if (HasExtension(r.FileName, "kit") || HasExtension(r.FileName, "mdf")) {
        // Forced, so the kit's path is resolved again below the data and instrument folders even
        // if the stored file exists.
        if (all) FindTrackMidiSoundFile(&r, 1);
        const int16_t previous = MultisampleTrack;
        MultisampleTrack = static_cast<int16_t>(t);
        const int loaded = LoadMultisample(r.FileName, MultisampleModeKit, 0, 0);
        MultisampleTrack = previous;
        if (loaded) {
          // The load filled the key map read here. The first key whose sound can be assigned gives
          // the whole track its instrument, port and channel, so the loop stops there.
          for (int key = 0; key < KeyMapKeyCount; ++key) {
            MultisampleKey entry{};
            GetKeyMapEntry(key, &entry);
            entry.SampleFile[sizeof entry.SampleFile - 1] = 0;
            if (!entry.SampleFile[0]) continue;
            // Set before the assignment, so the track already counts as MIDI-playing when channels
            // are allocated.
            r.KeysMappedToMidi = 1;
            if (AssignMidiSoundToTrack(entry.SampleFile, &r, t)) {
              gotInstrument = true;
              break;
            }
          }
        } else {
          r.Enabled = 0;
        }
      } else if (HasExtension(r.FileName, "set")) {
        const int16_t previous = MultisampleTrack;
        MultisampleTrack = static_cast<int16_t>(t);
        const int loaded = LoadMultisample(r.FileName, MultisampleModeSet, 0, 0);
        MultisampleTrack = previous;
        if (loaded) {
          // A .set plays samples, so any instrument and key mapping left from an earlier kit is
          // removed. The flags then mark which keys have a sample file.
          r.MidiInstrument = -1;
          r.KeysMappedToMidi = 0;
          for (int key = 0; key < KeyMapKeyCount; ++key) {
            MultisampleKey entry{};
            GetKeyMapEntry(key, &entry);
            r.KeySampleFlags[key] = entry.SampleFile[0] ? 1 : 0;
          }
        } else {
          r.Enabled = 0;
        }
      }
    }
    // Only a newly assigned instrument with playThrough 0 needs the restart, and only during
    // playback.
    if (gotInstrument && IsPlaying.load() && !g_restartGuard && IsUsedMidiInstrument(r.MidiInstrument) &&
        MidiInstruments[r.MidiInstrument].playThrough == 0) {
      // The engine opened the ports at its start: restart it so that it sees the new channel.
      g_restartGuard = true;
      // RenderMode is 1 just for the stop and start, then returns to its former value.
      const int render = RenderMode;
      RenderMode = 1;
      StopPlay(1);
      StartPlay(0);
      RenderMode = render;
      g_restartGuard = false;
      result = 0;
      break;
    }
  }
  // Closes the question, so an answer given during this load does not decide for later missing
  // sounds.
  if (loading) SoundLoadQuestionState = 0;
  return result;
}

// For callers that do not need to know whether playback was restarted.
void RefreshTrackMidiSounds(int16_t track) { RefreshTrackMidiSoundsNow(track); }
