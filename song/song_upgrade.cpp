/*
 * Converts the records, notes and grid cells of a song saved in an older format, in place, to the
 * meaning the current code gives them. UpgradeLoadedRecords handles fields that can be settled
 * right after the notes; ApplyLateUpgrades does the rest once the grid is there too, and sends
 * songs below version 300 through UpgradeV2TrackRecords. Steps are chosen by comparing the version
 * number, so an old song passes through many in turn. Later steps read fields that earlier ones
 * wrote, which makes their order matter, and a second run would scale or swap values again.
 */
#include "song/song_upgrade.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/track_length.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "midi/midi_instruments.h"
#include "mixer/track_labels.h"
#include "samples/effect_curves.h"
#include "samples/sample_convert.h"
#include "samples/sample_stream.h"
#include "sequencer/note_window.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kSample = 0, kMidi = 1, kInstrument = 2, kEffect = 3, kSection = 4, kOldPattern = 6;

bool UsedOfKind(int t, int kind) { return IsTrackUsed(t) && Track(t).Kind == kind; }

bool OwnerIsMidi(int t) { return IsMidiTrack(FindOwnerTrack(static_cast<int16_t>(t))); }

bool HasStepGrid(const TrackRecord& r) { return r.Steps < 33; }

// Calls f on every note of a track.
template <typename F>
void ForEachNote(int t, F f) {
  NoteEvent* notes = BlocksOfTrack(t).Notes;
  if (!notes) return;
  for (int i = 0; i < Track(t).NoteCount; ++i) f(notes[i]);
}

// Copies text into a fixed field, cut to fit and always terminated.
void SetText(char* field, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

// ---- Record upgrades, after the notes -------------------------------------------------------

void UpgradeRecord(int t, int version) {
  TrackRecord& r = Track(t);
  if (version < 302) r.LengthInBars = r.OldLengthInBars;
  if (version < 304) {
    r.PluginStateLength = static_cast<uint16_t>(static_cast<int16_t>(r.OldPluginBlockLength));
    if (r.Kind == kInstrument) r.MidiChannel = 0;
  }
  if (version < 308) {
    // The code is read before SubKind changes: 2 and 11 both become 2, and the mode, 0 or 1, keeps
    // them apart. The version-311 step later copies the mode to TrackParameter.
    int code = r.SubKind;
    if (r.Kind == kEffect && !OwnerIsMidi(t)) {
      if (code == 2 || code == 11) {
        r.OldFilterMode = code == 11 ? 1 : 0;
        r.SubKind = 2;
        SetText(r.FileName, sizeof r.FileName, "Filter");
      } else if (code == 8) {
        r.Pitch = 24;
      } else if (code == 127) {
        r.Pitch = 12;
      }
    }
    if (r.Kind == kInstrument) r.Velocity = r.Volume;
  }
  if (version < 309) {
    // Must stay above the version-305 step, which clears a SubKind of 255; here the cast turns 255
    // into -1.
    if (r.Kind == kInstrument) r.PluginProgram = static_cast<int8_t>(r.SubKind);
    if (r.Kind == kEffect) {
      std::memset(r.Name, 0, sizeof r.Name);
      // Effects kept their name in FileName. The copy follows the version-308 step, so a "Filter"
      // written there reaches Name before FileName is emptied.
      std::memcpy(r.Name, r.FileName, 127);
      r.Name[127] = 0;
      std::memset(r.FileName, 0, sizeof r.FileName);
      r.PluginProgram = 0;
      if (r.RampSteps != 0) r.RampSteps = 96;
    }
  }
  if (version < 305 && r.Kind == kInstrument) {
    if (HasExtension(r.FileName, "qxp")) r.FileName[std::strlen(r.FileName) - 1] = 's';
    if (r.SubKind == 255) r.SubKind = 0;
  }
}

// ---- Songs older than version 300 -----------------------------------------------------------

// The column of a track in every bar of the file.
template <typename F>
void RewriteColumn(int t, int bars, F f) {
  // Bars are visited in rising order, so f may carry state from one bar to the next. The file's
  // bar count and the grid's both limit the walk.
  for (int b = 0; b < bars && b < SongHead.BarCount; ++b) GridRow(b)[t] = f(b, GridRow(b)[t]);
}

// Frames of a track's sample file, or 0 when it cannot be opened (quietly: the probe after the
// load reports a missing file and asks for it).
int64_t SampleFileFrames(int t) {
  char path[sizeof Track(t).FileName];
  std::memcpy(path, Track(t).FileName, sizeof path);
  path[sizeof path - 1] = 0;
  if (!path[0]) return 0;
  char songPath[sizeof OpenSongTable[0].songPath] = "";
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    std::memcpy(songPath, OpenSongTable[CurrentSongIndex].songPath, sizeof songPath);
    songPath[sizeof songPath - 1] = 0;
  }
  const int16_t errorMode = SampleErrorMode;
  SampleErrorMode = -1;
  TrackStream stream;
  int opened = OpenSampleFile(path, &stream, 0, 0, songPath, static_cast<int16_t>(t), 0, 0, 0, 0,
                              0, 0, 1);
  SampleErrorMode = errorMode;
  if (opened != 1) return 0;
  int32_t bytesPerFrame = StreamBytesPerFrame(&stream);
  // A frame size of 0 gives no frames instead of a division by zero, and a partial frame at the
  // end is dropped: 1003 bytes at 4 per frame make 250.
  int64_t frames = bytesPerFrame > 0 ? stream.DataSize / bytesPerFrame : 0;
  CloseStream(&stream);
  return frames;
}

void UpgradeOldSampleTrack(int t) {
  TrackRecord& r = Track(t);
  r.SampleTempo = static_cast<int16_t>(r.SampleTempo * 10);
  if (r.MultisampleSet) r.StepCut = 0;
  // A pan to either side lowers the volume: at a pan of 64 the divisor is 1.5, so 90 becomes 60.
  if (r.Pan != 0)
    r.Volume = static_cast<uint8_t>(r.Volume / (1.0 + std::abs(static_cast<int>(r.Pan)) / 128.0));
  // The loop length from the window; a window open to the end of the file takes the file's
  // length. The fields come from the file: the difference is taken wide and cut to the field.
  int64_t length = 0;
  if (r.WindowEnd != 0) {
    length = static_cast<int64_t>(r.WindowEnd) - r.LoopFrame;
  } else {
    int64_t frames = SampleFileFrames(t);
    if (frames > 0) length = frames - r.LoopFrame - r.WindowStart;
  }
  r.LoopLength = static_cast<int32_t>(length <= 0 ? 0 : length > INT32_MAX ? INT32_MAX : length);
  if (r.SliceLevel) {
    // SliceLevel is one-based and 0 means unsliced. A step size of 4 gives 8 steps a bar, or 6 in
    // triplets.
    int m = StepSizeForLevel(t, r.SliceLevel - 1);
    int steps = m > 0 ? (r.Triplet ? 24 : 32) / m : 0;
    // The sound length comes from the file: its slices are counted wide.
    int64_t sounds = (static_cast<int64_t>(r.SoundLength) + 99) / 100;
    if (r.Steps == 1 && steps > 0) r.Steps = static_cast<uint16_t>(steps);
    int64_t span = sounds * steps;
    ForEachNote(t, [span](NoteEvent& n) {
      // A key is lowered by 24 and then by one span, at most once each. With 2 sounds of 8 steps
      // the span is 16, and key 42 goes to 18 and then to 2.
      if (n.key >= 24) n.key = static_cast<int16_t>(n.key - 24);
      if (span > 0 && n.key >= span) n.key = static_cast<int16_t>(n.key - span);
    });
  }
}

void UpgradeOldPatternTrack(int t, int bars) {
  TrackRecord& r = Track(t);
  int code = r.SubKind;
  // These two codes stay patterns, so the effect steps of UpgradeV2TrackRecords pass them by.
  if (code == 7 || code == 126) {
    UpdateSequenceLength(static_cast<int16_t>(t));
    return;
  }
  r.Kind = kEffect;
  ApplyEffectTypeDefaults(static_cast<int16_t>(t), code, -1);
  r.PatternSource = 1;
  r.PatternPositionMode = 1;
  // The flag lasts from bar to bar, so a run of ones turns into a value at its start and 127 after
  // its end: 0 1 1 1 0 0 becomes 0 192 0 0 127 0. A run that reaches the last bar gets no 127.
  bool open = false;
  RewriteColumn(t, bars, [&open](int, int16_t cell) -> int16_t {
    if (cell == 1 && !open) {
      open = true;
      return 192;
    }
    if (cell == 0 && open) {
      open = false;
      return 127;
    }
    return 0;
  });
}

void NameMidiEffectTrack(int t) {
  TrackRecord& r = Track(t);
  int code = r.SubKind;
  char name[sizeof r.Name];
  std::snprintf(name, sizeof name, "Controller %d", code);
  int instrument = FindDefaultMidiInstrument();
  const char* controller = instrument >= 0 ? MidiInstrumentControllerName(instrument, code) : nullptr;
  if (controller && controller[0]) std::snprintf(name, sizeof name, "%s", controller);
  if (code == 125) SetText(name, sizeof name, "Delay");
  if (code == 127) SetText(name, sizeof name, "Pitch Bend");
  if (code == 123) SetText(name, sizeof name, "Shuffle");
  if (code == 122) SetText(name, sizeof name, "Delay Shift");
  SetText(r.Name, sizeof r.Name, name);
}

void UpgradeOldEffectTrack(int t, int bars, int version) {
  TrackRecord& r = Track(t);
  int owner = FindOwnerTrack(static_cast<int16_t>(t));
  int code = r.SubKind;
  // Track parameters of these songs live in the old filter-mode byte until it moves.
  if (code == 18) {
    r.SubKind = 20;
    r.OldFilterMode = 1;
  } else if (code == 16) {
    // Must be read before OldFilterMode is set to 1 below. Only the part above 129 is scaled: with
    // 0.625 a cell of 145 becomes 129 + 10 = 139, and cells up to 128 stay.
    double scale = r.OldFilterMode == 2 ? 1.0 : r.OldFilterMode == 1 ? 0.625 : 0.3125;
    RewriteColumn(t, bars, [scale](int, int16_t cell) -> int16_t {
      if (cell <= 128) return cell;
      return static_cast<int16_t>(129 + static_cast<int>((cell - 129) * scale));
    });
    r.SubKind = 21;
    r.OldFilterMode = 1;
  } else if (code == 10) {
    r.OldFilterMode = 0;
  } else if (code == 127 && version <= 213 && owner >= 0) {
    r.TimeStretch = Track(owner).TimeStretch;
  }
  for (const EffectKind& kind : EffectKindTable)
    if (kind.code == r.SubKind) SetText(r.Name, sizeof r.Name, kind.name);
}

void RenameNoteSettingsTrack(int t) {
  // Six codes fold into code 121, with the parameter telling them apart: code 3 becomes parameter
  // 6. The parameter waits in OldFilterMode for the version-311 step.
  static const struct {
    int code;
    int parameter;
  } kMoves[] = {{1, 4}, {3, 6}, {120, 5}, {123, 0}, {124, 1}, {126, 2}};
  TrackRecord& r = Track(t);
  for (const auto& m : kMoves) {
    if (r.SubKind != m.code) continue;
    SetText(r.Name, sizeof r.Name, "Note Settings");
    r.SubKind = 121;
    r.OldFilterMode = static_cast<uint8_t>(m.parameter);
    return;
  }
}

}  // namespace

void UpgradeV2TrackRecords(int trackCount, int barCount, int version) {
  for (int t = 0; t < trackCount && t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    TrackRecord& r = Track(t);
    // Kept because Steps is set to 33 before the step for code 125 needs the old number; 40 steps
    // give an EffectSetting of 8.
    int oldSteps = r.Steps;
    bool madeEffect = false;
    if (r.Kind == kSample) UpgradeOldSampleTrack(t);
    if (r.Kind == kMidi) {
      r.Pitch = static_cast<int16_t>(r.Pitch * 10);
      if (r.MidiChannel == 9) r.MultisampleSet = 1;
      RefreshTrackMidiSounds(static_cast<int16_t>(t));
      r.Velocity = r.Volume;
      r.Volume = 100;
    }
    if (r.Kind == kEffect) {
      r.PatternSource = TrackContentBars(static_cast<int16_t>(t)) != 0 ? 2 : 0;
      r.Steps = 33;
      madeEffect = true;
    }
    // Comes after the effect block above, which would replace the PatternSource set here, and
    // before the effect steps below, which a converted track still has to pass.
    if (r.Kind == kOldPattern) UpgradeOldPatternTrack(t, barCount);
    if (r.Kind == kEffect && r.SubKind == 125) {
      r.EffectSetting = static_cast<int16_t>(oldSteps - 32);
      r.Steps = 33;
      r.EffectMode = static_cast<int8_t>(r.AutomationTarget);
      // Larger offsets stay in TimingOffset with mode 1; others move to Delay, and 250 takes their
      // place. The version-306 step multiplies Delay by 4 afterwards, so the 4 ends up as 16.
      if (r.TimingOffset > 32) {
        r.OldFilterMode = 1;
        r.Delay = 4;
      } else {
        r.OldFilterMode = 0;
        r.Delay = r.TimingOffset;
        r.TimingOffset = 250;
      }
    }
    if (madeEffect) r.Steps = 33;
    if (r.Kind == kEffect) {
      if (OwnerIsMidi(t))
        NameMidiEffectTrack(t);
      else
        UpgradeOldEffectTrack(t, barCount, version);
      RenameNoteSettingsTrack(t);
    }
  }
}

void UpgradeLoadedRecords(int version) {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t)) UpgradeRecord(t, version);
}

// The v2 upgrade in the middle reads what the first loop leaves, such as the halved Volume,
// WindowStart and TimingOffset, and the last loop reads the results of both.
bool ApplyLateUpgrades(int version, int trackCount, int bars) {
  const int tracks = trackCount < SongHead.TrackCount ? trackCount : SongHead.TrackCount;
  for (int t = 0; t < tracks; ++t) {
    TrackRecord& r = Track(t);
    if (version < 204 && r.Kind == kInstrument) {
      r.Kind = kEffect;
      r.PatternPositionMode = 1;
      int length = r.LengthInBars;
      int16_t* saved = static_cast<int16_t*>(
          HeapAllocZero(GeneralHeap, sizeof(int16_t) * static_cast<size_t>(bars > 0 ? bars : 1)));
      if (!saved) continue;
      // The column is rewritten from a copy because each start looks ahead for another within
      // length bars. With length 2, 1 0 0 0 becomes 256 0 127 0; in 1 0 1 0 0 the second start
      // comes in time, which gives 256 0 256 0 127.
      for (int b = 0; b < bars; ++b) saved[b] = GridRow(b)[t];
      for (int b = 0; b < bars; ++b) GridRow(b)[t] = saved[b] == 127 ? 127 : 0;
      for (int b = 0; b < bars; ++b) {
        if (saved[b] != 1) continue;
        GridRow(b)[t] = 256;
        bool restarts = false;
        for (int k = 1; k <= length && b + k < bars; ++k) restarts = restarts || saved[b + k] == 1;
        if (!restarts && length > 0 && b + length < bars) GridRow(b + length)[t] = 127;
      }
      HeapFreeNull(GeneralHeap, &saved);
    }
    if (version < 206 && (r.Kind == kSample || r.Kind == kMidi)) r.Volume /= 2;
    if (version < 316 && r.Kind == kSection) r.Enabled = 1;
    if (r.Kind == kSection && r.FileName[0] == 0) {
      r.Volume = 127;
      r.Pan = 0;
    }
    // Only paths with a drive letter or a leading backslash are looked up; one that isn't found
    // keeps its spelling.
    if (version < 210 && IsSoundTrack(t) && (r.FileName[1] == ':' || r.FileName[0] == '\\'))
      upgrade_platform::MatchNameCaseOnDisk(r.FileName, sizeof r.FileName);
    // Must precede the next step, which picks 24 or 32 by TripletDelay: an offset of 8 becomes 4,
    // or 3 in triplets.
    if (version < 211 && r.Kind == kEffect && r.SubKind == 125) r.TripletDelay = r.Triplet;
    if (version < 214 && r.Kind == kEffect && r.SubKind == 125 && r.StepCut % 2 == 0 &&
        r.TimingOffset > 0)
      r.TimingOffset = static_cast<int16_t>((r.TripletDelay ? 24 : 32) / r.TimingOffset);
    if (version < 220) {
      if (IsSoundTrack(t) && r.OldStartOffset > 0) {
        int tempo = r.SampleTempo ? r.SampleTempo : SongSettings.SongTempo;
        // The old offset counts sixteenths of a bar, so 4 starts the window a quarter of a bar in.
        r.WindowStart = static_cast<int32_t>(r.OldStartOffset * SamplesPerBarAtTempo(tempo) / 16);
        r.OldStartOffset = 0;
      }
      if (r.Kind == kEffect && (r.SubKind == 7 || r.SubKind == 8)) r.OldFilterMode = 1;
    }
  }
  if (version < 300) {
    for (int t = 0; t < tracks; ++t) {
      if (!UsedOfKind(t, kMidi) || FindDefaultMidiInstrument() >= 0) continue;
      ShowAppMessage(MainWindow,
                     "You should create and select a default midi instrument before loading v2 "
                     "songs containing midi tracks.",
                     "Midi Instrument Setup", MessageIconExclamation);
      return false;
    }
    UpgradeV2TrackRecords(trackCount, bars, version);
  }
  for (int t = 0; t < tracks; ++t) {
    TrackRecord& r = Track(t);
    bool used = IsTrackUsed(t);
    if (version < 306 && used) r.Delay = static_cast<int16_t>(r.Delay * 4);
    if (version < 307 && used && r.Kind <= kInstrument) {
      ForEachNote(t, [](NoteEvent& n) {
        // The fields change places: a length of 100 with velocity 4 becomes length 4 with velocity
        // 100, and detune and slide swap likewise. The steps below that use length and velocity
        // need the new order.
        int16_t length = n.length, detune = n.detune;
        n.length = n.velocity;
        n.velocity = static_cast<int8_t>(length & 0xFF);
        n.detune = n.slide;
        n.slide = static_cast<int8_t>(detune & 0xFF);
      });
    }
    if (version < 310 && used && r.SliceLevel && !r.OnePitch) r.KeyLayout = 2;
    if (version < 301) {
      if (r.Kind == kEffect && r.SubKind == 14) r.TimingOffset = 10;
      if (r.Kind == kEffect && r.SubKind == 122) r.TimingOffset = 50;
      if (r.Kind != kSection) {
        r.Colour = 0;
        r.OwnColour = 0;
      }
    }
    if (version < 311) {
      // The steps above that pick a mode write OldFilterMode, so the copy has to follow them.
      r.TrackParameter = r.OldFilterMode;
      if (r.Kind == kInstrument) {
        // The name of the folder the instrument's file lies in.
        char* last = LastPathSeparator(r.FileName);
        if (last) {
          // The walk goes back to the previous separator: C:\Synths\Lead\a.qxs gives Lead. A file
          // name without a folder leaves Name alone.
          const char* start = last;
          while (start > r.FileName && start[-1] != '\\' && start[-1] != '/') --start;
          char folder[sizeof r.Name] = {};
          size_t n = static_cast<size_t>(last - start);
          if (n > 0) {
            std::memcpy(folder, start, n < sizeof folder - 1 ? n : sizeof folder - 1);
            SetText(r.Name, sizeof r.Name, folder);
          }
        }
      }
      if (IsNoteTrack(t) && HasStepGrid(r) && r.OnePitch && r.StepCut == 0 && r.Steps > 0) {
        int steps = r.Steps;
        ForEachNote(t, [steps](NoteEvent& n) {
          if (n.length != 0) n.length = static_cast<int16_t>(n.length / steps);
        });
      }
    }
    if (version < 314 && used && r.Kind == kSample && HasStepGrid(r))
      ForEachNote(t, [](NoteEvent& n) { n.velocity = ScaleControllerLog(n.velocity); });
    if (version < 313 && used) {
      if (r.Kind == kSample) r.Velocity = 64;
      if (r.Kind == kInstrument) r.Velocity = r.Volume;
      if (r.Kind == kMidi) {
        r.Velocity = r.Volume;
        r.Volume = 100;
      }
    }
    // Rounds up, so 127 becomes 64, the value older songs get above.
    if (version == 313 && used && r.Kind == kSample)
      r.Velocity = static_cast<uint8_t>((r.Velocity + 1) / 2);
    // UpgradeOldPatternTrack writes the mode in the old numbering, so its 1 becomes 2 here.
    if (version < 318 && used && r.Kind == kEffect && r.PatternSource != 0)
      r.PatternPositionMode = static_cast<uint8_t>(r.PatternPositionMode + 1);
    if (version < 319 && used) {
      r.Reserved1308 = -1;
      r.MidiController = -1;
    }
    if (version < 320 && used) {
      if (r.Kind == kEffect) {
        r.OnePitch = r.PatternSource == 1 ? 1 : 0;
        if ((r.SubKind == 4 || r.SubKind == 127) && !OwnerIsMidi(t)) {
          int owner = FindOwnerTrack(static_cast<int16_t>(t));
          r.TrackParameter = static_cast<int16_t>(UsedOfKind(owner, kSample) ? 1 : 0);
          r.Delay = 128;
        }
      }
      if (r.Kind == kOldPattern) {
        r.Volume = 0;
        if (HasStepGrid(r) && !r.OnePitch) r.Steps = static_cast<uint16_t>(StepsPerBar(t));
      }
    }
    // Comes last because a step above copies an instrument's unconverted Volume into Velocity.
    if (version < 312 && used && (r.Kind == kSample || r.Kind == kInstrument))
      r.Volume = static_cast<uint8_t>(LevelToGain(static_cast<float>(r.Volume)));
  }
  // Done for every version: bar 0 has to name a tempo, since a 0 cell only means that the tempo
  // doesn't change.
  if (SongHead.BarCount > 0 && GridRow(0)[GridTempoCell] == 0)
    GridRow(0)[GridTempoCell] = static_cast<int16_t>(SongSettings.SongTempo);
  return true;
}
