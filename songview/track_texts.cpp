/*
 * Turns a track's stored values into the short texts of its cells, and holds the arithmetic behind
 * tempo pitch and repeat counts. TrackValueText empties the caller's buffer, answers the
 * song-level cells for tracks -5 and -6, and otherwise hands the track to the helper for the
 * column code. A helper with nothing to show simply returns, so the emptied buffer is what leaves
 * a cell blank. The helpers format through Put, which takes the buffer to hold kOut bytes.
 * ClampTrackRepeat is the one function here that writes to a track record, and it does so under
 * the Mixer lock.
 */
#include "songview/track_texts.h"

#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/preferences.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "songview/button_commands.h"
#include "songview/effect_settings.h"
#include "songview/track_grouping.h"
#include "songview/song_view.h"
#include "ui/value_edit.h"
#include "songview/track_lists.h"

// Held in hundredths, like the tempo it stands in for: 12050 shows as 120.50.
uint16_t PendingTempo = 0;

namespace {

// Put bounds its writes by this size and not by the real buffer, so a shorter buffer passed to the
// text functions would be overrun.
constexpr size_t kOut = 144;  // callers' buffers hold a track name

bool Valid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

void Put(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, kOut, format, args);
  va_end(args);
}

// Zero gets no sign: 5 gives "+5", 0 gives "0" and -3 gives "-3".
void Signed(char* out, int v) { Put(out, v >= 1 ? "+%d" : "%d", v); }

bool Grouped(int t) { return GetTrackGroupNumber(t) != 0; }
bool PluginInstrument(int t) { return IsPluginInstrumentTrack(static_cast<int16_t>(t)); }
bool MidiSampleSet(int t) { return IsSampleSetMidiTrack(static_cast<int16_t>(t)); }
// A sample track that plays one file, not a multisample set.
bool SingleFileSample(int t) {
  const TrackRecord& r = Track(t);
  return r.Kind == 0 && r.FileName[0] && !r.MultisampleSet;
}

// Indexed by semitone from C. Each name is padded to three characters, so the text keeps its
// length when the key changes.
const char* const kSharpKeys[12] = {" C ", " C#", " D ", " D#", " E ", " F ",
                                    " F#", " G ", " G#", " A ", " A#", " B "};
const char* const kFlatKeys[12] = {" C ", " Db", " D ", " Eb", " E ", " F ",
                                   " Gb", " G ", " Ab", " A ", " Bb", " B "};

// Steps holds two scales: 1 to 32 divide a bar, and above 32 the excess counts upwards, so 16
// gives "1/16" and 36 gives "4". Kinds 0 to 2 with one step show their note length instead. Zero
// or negative steps leave the cell blank.
void LengthText(int t, char* out) {
  const TrackRecord& r = Track(t);
  const int steps = r.Steps;
  if (r.Kind == 3 && r.PatternSource != 1) return;
  if (r.Kind <= 2 && steps == 1) {
    int divisor = r.NoteLengthInSteps;
    if (divisor == 0) divisor = 1;
    if (divisor == 16 && !r.OnePitch) Put(out, "Off");
    else Put(out, "%d", divisor);
    return;
  }
  if (r.Kind == 6 && steps == 1 && r.PatternSource == 0) {
    Put(out, "1");
    return;
  }
  if (steps >= 1 && steps <= 32) Put(out, "1/%d", steps);
  else if (steps > 32) Put(out, "%u", static_cast<unsigned>(steps - 32));
}

// The column mode picks the field: treble in mode 2, release in mode 3, otherwise pan. Mode 1 has
// no second value. Kinds that lack the field return before it is read, which leaves the cell
// blank.
void MixSecondText(int t, char* out) {
  const TrackRecord& r = Track(t);
  const int m = MixColumnMode;
  if (r.Kind == 3) {
    if (r.SubKind == 125 && !Grouped(t) && !IsInstrumentTrack(FindOwnerTrack(static_cast<int16_t>(t))))
      Put(out, r.EffectMode ? "L<>R" : "---");
    return;
  }
  if (r.Kind == 4 && (TrackDetailsHidden || !r.FileName[0] || (m != 0 && m != 2))) return;
  if (m == 1 || r.Kind == 5 || r.Kind == 6 || PluginInstrument(t)) return;
  if (r.Kind == 1 && m >= 2) return;
  if (r.Kind == 2 && m > 2) return;
  const int v = m == 2 ? r.Treble : m == 3 ? r.Release : r.Pan;
  if (m != 3) Signed(out, v);
  else Put(out, "%d", v);
}

// Partner of MixSecondText with nearly the same exclusions, so both halves of the mix cell go
// blank together for most kinds. Mode 1 is the exception: it shows the velocity here, for plug-in
// instrument tracks too.
void MixFirstText(int t, char* out) {
  const TrackRecord& r = Track(t);
  const int m = MixColumnMode;
  if (r.Kind == 3) {
    if (r.SubKind == 125) {
      // The count is read as unsigned, the same way ClampTrackRepeat reads it, so both agree on
      // large values.
      Put(out, "x %u", static_cast<unsigned>(static_cast<uint16_t>(r.EffectSetting)));
      return;
    }
    if (Grouped(t) || (m != 0 && m != 4)) return;
    const int code = r.SubKind;
    if (code == 2 || code == 5 || code == 8 || code == 13) Put(out, "%u", r.Volume);
    return;
  }
  if (r.Kind == 6) {
    if (r.SubKind == 7 && (m == 0 || m == 4)) Put(out, "%u", r.Volume);
    return;
  }
  if (r.Kind == 4 && (TrackDetailsHidden || !r.FileName[0] || (m != 0 && m != 2))) return;
  if (r.Kind == 5 || (PluginInstrument(t) && m != 1)) return;
  if (r.Kind == 1 && m >= 2) return;
  if (r.Kind == 2 && m > 2) return;
  // Velocity is shown relative to 64: a stored 100 reads "+36" and 64 reads "0".
  const int v = m == 1 ? r.Velocity - 64 : m == 2 ? r.Bass : m == 3 ? r.Attack : r.Volume;
  if (m == 1 || m == 2) Signed(out, v);
  else Put(out, "%d", v);
}

// The order of the tests matters: unused rows, automation tracks and plug-in instrument tracks
// take their text from the record, and the label functions serve what remains. "++" stands for a
// missing name.
void NameText(int t, char* out) {
  const TrackRecord& r = Track(t);
  char label[TrackLabelSize] = "";
  // A row not in use shows only a name the user gave it.
  if (!IsTrackUsed(t)) {
    Put(out, "%s", r.Name);
    return;
  }
  const bool automation = r.Kind == 3 && r.SubKind == 98;
  if (automation) {
    Put(out, "%s", r.Name[0] ? r.Name : "++");
    return;
  }
  if (PluginInstrument(t)) {
    // Without an instrument track as its owner the row shows "++" even if it has a name.
    if (!IsInstrumentTrack(FindInstrumentOwner(static_cast<int16_t>(t)))) Put(out, "++");
    else Put(out, "%s", r.Name[0] ? r.Name : "++");
    return;
  }
  if (IsNoteTrack(t) && r.FileName[0]) GetTrackDisplayName(t, label, 0);
  else GetTrackStripLabel(t, label);
  Put(out, "%s", label);
}

// SoundLength counts thousandths of a bar. The decimals shrink as the number grows to keep the
// text short: 2500 gives "2.50", 12500 gives "12.5" and 100000 gives "100". A length of zero or
// less is shown as unknown.
void BarsText(int t, char* out) {
  if (!SingleFileSample(t)) return;
  const double bars = Track(t).SoundLength / 1000.0;
  if (bars >= 100) Put(out, "%.0f", bars);
  else if (bars >= 10) Put(out, "%.1f", bars);
  else if (bars > 0) Put(out, "%.2f", bars);
  else Put(out, "??");
}

// Channels are stored from 0 and shown from 1. With the details hidden, the cell stays blank
// except for effect tracks whose PatternSource is 0.
void ChannelText(int t, char* out) {
  const TrackRecord& r = Track(t);
  if (TrackDetailsHidden && !(r.Kind == 3 && r.PatternSource == 0)) return;
  if (PluginInstrument(t)) {
    if (IsInstrumentTrack(FindInstrumentOwner(static_cast<int16_t>(t)))) Put(out, "Channel %d", r.MidiChannel + 1);
    else Put(out, "VSTi Track??");
    return;
  }
  if (r.Kind == 1 || MidiSampleSet(t)) {
    // Ports continue the numbering in blocks of 16: channel 2 on port 1 shows as 2 + 16 + 1 = 19.
    // A negative port counts as port 0, while a negative channel means none is set.
    if (r.MidiChannel < 0) Put(out, "??");
    else Put(out, "Channel %d", r.MidiChannel + 16 * (r.MidiPort > 0 ? r.MidiPort : 0) + 1);
    return;
  }
  if (r.Kind == 2) {
    Put(out, "Channel %d", r.MidiChannel + 1);
    return;
  }
  if (r.Kind == 3) {
    if (GetXgEffectBlock(static_cast<int16_t>(t)) >= 0) {
      GetXgEffectTypeName(t, out, static_cast<int>(kOut));
      return;
    }
    if (Grouped(t) && r.SubKind != 125 && r.SubKind != 121) return;
    char name[260];
    if (!EffectSettingName(t, r.TrackParameter, name, 0) && r.SubKind == 98 && !name[0]) Put(out, "??");
    else Put(out, "%s", name);
  }
}

// Pitch is in tenths of a semitone for kinds 0 to 2 and a plain number for effects. Kind 0 shows
// one decimal, so 15 gives "+1.5"; kinds 1 and 2 show whole semitones cut toward zero, so 25 gives
// "+2".
void PitchText(int t, char* out) {
  const TrackRecord& r = Track(t);
  if (MidiSampleSet(t) || IsDrumInstrumentTrack(static_cast<int16_t>(t))) return;
  const int code = r.SubKind;
  if (r.Kind >= 3) {
    if (code != 8 && code != 19 && code != 125 && code != 127) return;
    if (Grouped(t) && code != 125) return;
  }
  int v = r.Pitch;
  if (r.Kind < 3 && PitchTextWithTempo) v += TempoPitchTenths(t);
  if (std::abs(v) < 1 && r.Kind >= 3) {
    Put(out, "0");
    return;
  }
  if (r.Kind == 1 || r.Kind == 2) {
    if (std::abs(v) < 1) Put(out, "0");
    else Signed(out, v / 10);
  } else if (r.Kind >= 3) {
    if (code == 127 || code == 8) Put(out, "+/-%d", v);
    else Signed(out, v);
  } else {
    const double semis = v / 10.0;
    if (std::fabs(semis) < 0.1) Put(out, "0");
    else Put(out, semis > 0 ? "+%.1f" : "%.1f", semis);
  }
}

// An effect track whose timing cell shows its delay or offset (grouped ones only code 125).
bool ShowsEffectTiming(int t) {
  const TrackRecord& r = Track(t);
  if (r.Kind != 3) return false;
  const int code = r.SubKind;
  static const int kTimed[] = {4, 13, 14, 18, 20, 21, 122, 127};
  bool timed = code == 125;
  // Code 125 has already passed by now, grouped or not; the codes in the table pass only when the
  // track is in no group.
  for (int c : kTimed) timed = timed || (c == code && !Grouped(t));
  return timed;
}

// Note tracks follow the column mode; effect tracks ignore it and show a delay or an offset
// depending on their code and setting.
void TimingText(int t, char* out) {
  const TrackRecord& r = Track(t);
  const int mode = TimingColumnMode;
  if (r.Kind <= 2) {
    const bool note = IsNoteTrack(t);
    if (mode == 0) Signed(out, r.TimingOffset);
    else if (mode == 1 && note) BarFractionText(t, out, r.Delay);
    else if (mode == 2 && note) BarFractionText(t, out, r.Intro);
    else if (mode == 3 && note && r.Steps < 33) NoteLengthText(t, r.Quantise, out, 1);
    return;
  }
  if (r.Kind != 3) return;
  const int code = r.SubKind;
  if (!ShowsEffectTiming(t)) return;
  // With setting 0, these two codes keep their time as a bar fraction in Delay. With any other
  // setting they fall through to the last branch and show TimingOffset as a number.
  if ((code == 125 || code == 21) && r.TrackParameter == 0) BarFractionText(t, out, r.Delay);
  else if (code == 4 || code == 127) {
    if (EffectTimingApplies(t, code)) BarFractionText(t, out, r.Delay);
  }
  else Put(out, "%d", static_cast<int>(r.TimingOffset));
}

}  // namespace

void TrackValueText(int code, int t, char* out) {
  // This must come first: the unknown codes, invalid tracks and blank cells below return without
  // writing.
  out[0] = 0;
  if (t == -5 || t == -6) {
    if (code == 7) {
      const int tempo = PendingTempo ? PendingTempo : GetTempoAtBar(GetEditBar());
      Put(out, "%.2f", tempo / 100.0);
    } else if (code == 9) {
      Put(out, "%u", static_cast<unsigned>(SongSettings.MasterVolume));
    } else if (code == 26) {
      // The second remainder brings negative codes into 0 to 11: -1 becomes 11, which is B.
      // Without it the table would be read out of bounds.
      const int key = ((SongSettings.BaseNoteCode % 12) + 12) % 12;
      if (SongSettings.KeyType == 1) Put(out, "%s", kSharpKeys[key]);
      else if (SongSettings.KeyType == 2) Put(out, "Off");
      else Put(out, "%s", kFlatKeys[key]);
    } else if (code == 62) {
      Put(out, "%u", static_cast<unsigned>(MainVolume));
    }
    return;
  }
  if (!Valid(t)) return;
  // Column 5 is let through because an unused row can still carry a name.
  if (!IsTrackUsed(t) && code != 5) return;
  const TrackRecord& r = Track(t);
  switch (code) {
    case 2: LengthText(t, out); break;
    case 3: MixSecondText(t, out); break;
    case 4: MixFirstText(t, out); break;
    case 5: NameText(t, out); break;
    case 6: BarsText(t, out); break;
    case 13: ChannelText(t, out); break;
    case 14:
      if (SingleFileSample(t)) {
        if (r.SampleTempo == 0) Put(out, "Off");
        else Put(out, "%.2f", r.SampleTempo / 100.0);
      }
      break;
    case 23: PitchText(t, out); break;
    case 39: TimingText(t, out); break;
    default: break;
  }
}

// Tries the coarsest unit first, so the fraction comes out reduced: of 128 ticks to the bar, 48
// fails at 128, 64 and 32 and gives "3/8". With triplet timing a bar has 96 ticks, and 64 gives
// "2/3". Testing a finer unit earlier would give unreduced fractions. An invalid track is accepted
// and uses the plain scale.
void BarFractionText(int t, char* out, int ticks) {
  const bool valid = Valid(t);
  const int code = valid ? Track(t).SubKind : 255;
  const bool effect = valid && Track(t).Kind == 3;
  if (ticks == 0) {
    // On codes 4 and 127 a zero delay stands for a whole bar and not for none.
    Put(out, effect && (code == 4 || code == 127) ? "1/1" : "Off");
    if (std::strcmp(out, "1/1") == 0) Put(out, "1 bar");
    return;
  }
  bool triplet = valid && Track(t).TripletDelay != 0;
  // These two cases count in 128ths even when the track has triplet timing.
  if ((effect && code == 4) || (valid && IsNoteTrack(t) && TimingColumnMode == 2)) triplet = false;
  if (!triplet) {
    if (ticks % 128 == 0) Put(out, "%d/1", ticks / 128);
    else if (ticks % 64 == 0) Put(out, "%d/2", ticks / 64);
    else if (ticks % 32 == 0) Put(out, "%d/4", ticks / 32);
    else if (ticks % 16 == 0) Put(out, "%d/8", ticks / 16);
    else if (ticks % 8 == 0) Put(out, "%d/16", ticks / 8);
    else if (ticks % 4 == 0) Put(out, "%d/32", ticks / 4);
    else if (ticks % 2 != 0) Put(out, "%d/128", ticks);
    else Put(out, "%d/64", ticks / 2);
  } else {
    if (ticks % 96 == 0) Put(out, "%d/1", ticks / 96);
    else if (ticks % 48 == 0) Put(out, "%d/2", ticks / 48);
    else if (ticks % 32 == 0) Put(out, "%d/3", ticks / 32);
    else if (ticks % 24 == 0) Put(out, "%d/4", ticks / 24);
    else if (ticks % 16 == 0) Put(out, "%d/6", ticks / 16);
    else if (ticks % 8 == 0) Put(out, "%d/12", ticks / 8);
    else if (ticks % 4 == 0) Put(out, "%d/24", ticks / 4);
    else if (ticks % 2 != 0) Put(out, "%d/96", ticks);
    else Put(out, "%d/48", ticks / 2);
  }
  if (std::strcmp(out, "1/1") == 0) Put(out, "1 bar");
}

void NoteLengthText(int t, int code, char* out, int withMark) {
  static const char* const kNoteLengths[8] = {"Off", "1/8", "1/12", "1/16", "1/24", "1/32", "1/64", "1/128"};
  // The length is built apart from out, because the last Put may add the mark in front and its
  // source must not overlap its target.
  char text[kOut];
  if (code == 0) std::snprintf(text, sizeof text, "Off");
  else if (IsNoteTrack(t) && code >= 1 && code <= 7) std::snprintf(text, sizeof text, "%s", kNoteLengths[code]);
  else BarFractionText(t, text, code);
  const bool mark = withMark && Valid(t) && Track(t).QuantiseStrength != 127;
  Put(out, "%s%s", mark ? "*" : "", text);
}

// Limits repeats times delay to one bar, or to 1000 when the track uses TimingOffset. A delay of
// 32 with 6 repeats makes 192, above 128, so the count drops to 4; with triplets the limit is 96
// and it drops to 3. A single delay beyond the limit would give 0, which the floor raises to 1.
// ChooseEffectSetting calls this with the Mixer lock already held, so the lock calls nest.
bool ClampTrackRepeat(int t) {
  if (!Valid(t) || Grouped(t)) return false;
  TrackRecord& r = Track(t);
  const int old = static_cast<uint16_t>(r.EffectSetting);
  int count = old;
  if (r.TrackParameter != 0) {
    const int offset = r.TimingOffset;
    if (offset > 0 && count * offset > 1000) count = 1000 / offset;
  } else {
    const int limit = r.TripletDelay ? 96 : 128;
    const int delay = r.Delay;
    if (delay > 0 && count * delay > limit) count = limit / delay;
  }
  if (count < 1) count = 1;
  // An unchanged count leaves before the lock and the modified mark, so repainting a valid track
  // does not make the song look edited.
  if (count == old) return false;
  // The engine reads the count as the effect's repeats: it changes between two of its passes.
  LockMixerForTrack(static_cast<int16_t>(t));
  r.EffectSetting = static_cast<int16_t>(count);
  UnlockMixerForTrack(static_cast<int16_t>(t));
  MarkSongModified();
  return true;
}

// ClampTrackRepeat does not look at the track's kind. This test keeps it from rewriting
// EffectSetting on tracks where no delay or offset is shown.
bool KeepTrackRepeatValid(int t) { return Valid(t) && ShowsEffectTiming(t) && ClampTrackRepeat(t); }

// An octave is 120 tenths of a semitone, so the base-2 logarithm of the tempo ratio is scaled by
// 120: double tempo gives 120, and 126 against 120 gives 8. A time-stretched track keeps its pitch
// and gives 0.
int TempoPitchTenths(int t) {
  if (!Valid(t)) return 0;
  const TrackRecord& r = Track(t);
  // The zero tests also protect the formula below from a division by zero and from the logarithm
  // of zero.
  if (r.SampleTempo <= 0 || r.TimeStretch != 0 || SongSettings.SongTempo == 0) return 0;
  return static_cast<int>(120.0 * std::log2(static_cast<double>(SongSettings.SongTempo) / r.SampleTempo));
}

bool AcceptsLiveAutomation(int16_t t) {
  return Valid(t) && Track(t).Kind == 3 && Track(t).SubKind == 6 && Track(t).PatternSource == 2;
}

// Unlike the texts above, this one honours the caller's buffer size.
void ContentLengthText(int bars, char* out, size_t size) {
  if (bars <= 0) std::snprintf(out, size, "None");
  else if (bars == 1) std::snprintf(out, size, "1 bar");
  else std::snprintf(out, size, "%d bars", bars);
}

// A mode out of range gives an empty string and not null, so the result can be used as text
// directly.
const char* TimingColumnLabel(int mode) {
  return mode >= 0 && mode < TimingColumnModeCount ? TimingColumnModeNames[mode] : "";
}
const char* MixColumnLabel(int mode) {
  return mode >= 0 && mode < MixColumnModeCount ? MixColumnModeNames[mode] : "";
}

// A length of 1 or less does not prove there is content, so notes or controls decide between 1 and
// 0. An empty one-bar track thus counts as 0.
int16_t TrackContentBars(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return 0;
  const TrackRecord& r = Track(track);
  if (r.LengthInBars > 1) return r.LengthInBars;
  return (r.NoteCount > 0 || r.ControlCount > 0) ? 1 : 0;
}
