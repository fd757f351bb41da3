/*
 * Combines the effect and cutoff tracks that act on a track, or on the song, into one set of
 * values for a bar and 96th-step, and applies those values to notes and audio. The struct form of
 * GetEffectStateAtStep does the combining through ForEachEffectPassTrack; note settings, note
 * repeats and level/pan rendering read its result. A specific request is first checked against
 * EffectPresenceMap, so that map has to be rebuilt before effect edits show here.
 * ApplyTrackLevelAndPan renders stereo audio in 96th-bar pieces and leaves the last effect level
 * and pan in remembered slots, from which a later span can start. ResetNoteCursors clears the
 * song's slots together with the play marks of notes.
 */
#include "samples/effect_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "mixer/note_settings.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_runs.h"
#include "songview/track_grouping.h"

// When nonzero, cutoff-gate tracks with StepCut set are passed over in GetEffectStateAtStep.
int16_t SongCutoffOption = 0;
// Last effect level of the song per output device, indexed by device number minus 1; -1 means none
// yet, which GainsFor plays as 64.
int16_t SongEffectLevel[4] = {-1, -1, -1, -1};
int16_t SongEffectPan[4] = {-1, -1, -1, -1};

namespace {

// False for the song (-1) too, so functions guarded by this give their default answer for it.
bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount && track < MaxTrackCount; }

// Codes that count only in pass 0, the run directly below the track; the same effect further up is
// ignored.
bool IsHeavyCode(int code) {
  return code == 122 || code == 14 || code == 13 || code == 5 || code == 8 || code == 99 || code == 15;
}

// Codes a track does not take from the run at the top of the song. The five of SongCode are among
// them: there they act on the song itself, so they are not applied a second time to the tracks.
bool SkippedInTopPass(int code) {
  switch (code) {
    case 122: case 21: case 7: case 10: case 4: case 5: case 14: case 15: case 20: case 13: case 8:
    case 127: case 99: case 2: case 11:
      return true;
    default:
      return false;
  }
}

bool SongCode(int code) { return code == 7 || code == 10 || code == 4 || code == 20 || code == 21; }

}  // namespace

// Request -1 gathers all codes, otherwise a single one. Returns true when a contributing track
// reports a changing value, not when a value was found; callers use this to decide whether later
// steps need evaluating. Device 0 matches any device, and which >= 0 picks the nth matching effect
// track, counted from 0 after the filters.
bool GetEffectStateAtStep(int16_t track, int bar, int step, int request, EffectStepState* out,
                          int device, int which, int gateKey, bool skipSection) {
  EffectStepState local;
  EffectStepState& st = out ? *out : local;
  std::memset(st.Values, EffectStateNoValue, sizeof st.Values);
  st.Value = EffectStateNoValue;
  st.TrackOut = -1;
  st.NoteEntryCount = 0;
  std::fill(st.NoteSettings, st.NoteSettings + NoteSettingCount, static_cast<int16_t>(-1));
  if (track >= SongHead.TrackCount || request > 127 || request < -1) return false;
  bool song = track < 0;
  if (request >= 0) {
    const uint8_t* row = EffectPresenceMap.Rows[song ? PresenceSongRow : track];
    // A "Harmoniser" answers a "Delay" request too.
    if (!row[request] && !(request == EffectDelay && row[EffectHarmoniser])) return false;
  }

  // A step before the bar is read from the previous bar; in bar 0 it wraps within the bar, so step
  // -1 becomes step 95 of bar 0. Only one bar is added back, so steps below -96 are not covered.
  if (step < 0) {
    step += 96;
    if (bar > 0) --bar;
  }
  // Step 200 of bar 3 becomes step 8 of bar 5.
  if (step >= 96) {
    bar += step / 96;
    step %= 96;
  }

  float sums[128] = {};
  int counts[128] = {};
  bool volumeSeen = false;
  // Starts above the 0 to 127 range so that the first Volume cutoff replaces it.
  float minCutoff = 128;
  // A cutoff track with a value sets pendingCut; one with code 0 clears it and makes later cutoff
  // tracks count for nothing. The result therefore depends on the pass order, the run below the
  // track coming first.
  bool pendingCut = false, gateOpen = false;
  bool varies = false;
  int counted = 0;
  bool section = !song && Track(track).Kind == TrackKindSection;
  bool midi = !song && IsMidiTrack(track);
  bool instrument = !song && Track(track).Kind == 2;

  // Each return in this visitor is true: it means "go on to the next track", and the walk is not
  // stopped early.
  ForEachEffectPassTrack(track, skipSection, [&](int t, int pass) {
    const TrackRecord& r = Track(t);
    int16_t t16 = static_cast<int16_t>(t);
    bool cutoff = r.Kind == TrackKindCutoff;
    if (cutoff && (song || section)) return true;
    if (!IsTrackAudibleInPlayback(t16)) return true;
    int code = r.SubKind;
    if (cutoff && SongCutoffOption && code == EffectCutoffGate && r.StepCut) return true;
    int option = r.TrackParameter;
    // Automation aimed at target 4 stands in for a Volume or Stereo effect. Its TrackParameter has
    // already been used to choose between them, so the later tests of option for real Volume and
    // Stereo tracks must leave it out.
    bool automationMixer = !cutoff && code == EffectAutomation && r.AutomationTarget == 4;
    if (automationMixer) {
      if (option == 0)
        code = EffectVolume;
      else if (option == 1)
        code = EffectStereo;
      else
        return true;
    }
    // The sums and counts have 128 places; an effect whose name matched nothing can carry code
    // 255.
    if (code > 127) return true;
    if (!cutoff) {
      // Effect tracks in a track group take their code from the index of a MIDI effect entry, so
      // on a MIDI track a low number need not mean the built-in kind of that number.
      if (midi && code < 121) return true;
      if ((code == EffectReverse || code == EffectPitchShift) && option != 1) return true;
      if (code == EffectStereo && !automationMixer && option != 0) return true;
      if (IsHeavyCode(code) && pass != 0) return true;
      if (pass == 2 && (song ? !SongCode(code) : SkippedInTopPass(code))) return true;
    }
    int d = r.OutputDevice;
    // The device of an effect track matters only for the song, for Kind 2 tracks, and for delays,
    // harmonisers and gates in the top run. Device 0 on either side matches.
    bool deviceFilter = song || instrument ||
                        (pass == 2 && (code == EffectDelay || code == EffectHarmoniser || code == EffectCutoffGate));
    if (deviceFilter && !(d == 0 || device == 0 || d == device)) return true;
    bool answers;
    if (request < 0)
      answers = !cutoff || code == EffectVolume || code == 0;
    else
      answers = code == request || (code == EffectHarmoniser && request == EffectDelay) ||
                (cutoff && code == 0 && request == EffectCutoffGate);
    if (!answers) return true;
    // The counter moves on for each answering effect track, even one that has no value at this
    // step, so the numbering stays the same from step to step.
    if (which >= 0 && !cutoff && counted++ != which) return true;

    int vary = 0;
    float v = GetEffectValueAtStep(t16, bar, step, &vary, gateKey);
    if (vary) varies = true;
    // The first answering track is still reported in TrackOut, so a caller can learn which track
    // is in charge although it has no value here.
    if (v == EffectCurveNone) {
      if (st.TrackOut < 0) st.TrackOut = t16;
      return true;
    }
    if (cutoff) {
      if (gateOpen) return true;
      if (code == 0) {
        gateOpen = true;
        pendingCut = false;
      } else {
        pendingCut = true;
        if (code == EffectVolume) minCutoff = std::min<float>(minCutoff, r.Volume);
      }
      return true;
    }
    if (code == EffectDelay || code == EffectHarmoniser) {
      // Entries beyond the array are dropped, though their values still join the average below. A
      // harmoniser is stored as one repeat of length 1 locked to the bar.
      if (st.NoteEntryCount < MaxNoteEffectEntries) {
        NoteEffectEntry& e = st.NoteEntries[st.NoteEntryCount++];
        bool harm = code == EffectHarmoniser;
        e.Track = t16;
        e.Value = static_cast<int16_t>(v);
        e.Range = r.Pitch;
        e.Mode = static_cast<int16_t>(r.EffectMode & 0xff);
        e.Stretch = static_cast<int16_t>(r.TimeStretch & 0xff);
        e.Length = harm ? 1 : static_cast<int16_t>(r.Delay);
        e.TimeMs = harm ? 0 : static_cast<int16_t>(r.TimingOffset);
        e.Triplet = harm ? 0 : r.Triplet;
        e.Repeats = harm ? 1 : static_cast<int16_t>(r.EffectSetting);
        e.BarLocked = harm ? 1 : option == 0;
        e.Harmoniser = harm;
      }
    }
    // Brings a plain Volume of 0 to 127 onto the scale where 64 leaves the level unchanged: 100
    // becomes 50, and 127 is set to 64 because halving would give 63.5.
    if (code == EffectVolume && option == 0 && !automationMixer) v = v >= 127 ? 64 : v / 2;
    // Filter and Tone Control share TrackOut, the filter's track in the low byte and the tone
    // control's in the high byte. Filter track 5 with tone control track 9 gives 0x0905; starting
    // from -1, a half that is not set stays 0xff.
    if (code == EffectFilter)
      st.TrackOut = static_cast<int16_t>((st.TrackOut & 0xff00) | (t16 & 0xff));
    else if (code == EffectToneControl)
      st.TrackOut = static_cast<int16_t>((st.TrackOut & 0x00ff) | ((t16 & 0xff) << 8));
    else if (code == EffectNoteSettings) {
      if (option >= 0 && option < NoteSettingCount) st.NoteSettings[option] = static_cast<int16_t>(v);
    } else if (st.TrackOut < 0) {
      st.TrackOut = t16;
    }
    // Levels of 50 and then 32 give 50 * 32 / 64 = 25. The count stays at 1, so the division below
    // leaves the product alone.
    if (code == EffectVolume && volumeSeen) {
      // A further Volume scales the level in force; it is not one more value of the average.
      sums[code] = std::min(127.0f, sums[code] * v / 64);
    } else {
      if (code == EffectVolume) volumeSeen = true;
      sums[code] += v;
      ++counts[code];
    }
    return true;
  });

  // Values other than Volume are averaged over the tracks that gave one. A cut still pending sets
  // the gate to 0 and scales the level, taking 64 where no Volume track spoke: with a lowest
  // cutoff volume of 32 that is 64 * 32 / 127, stored as 16. The cap at 254 keeps 255 out of the
  // results.
  for (int c = 0; c < 128; ++c) {
    float value = counts[c] ? sums[c] / counts[c] : -1;
    if (pendingCut && c == EffectCutoffGate) value = 0;
    if (pendingCut && c == EffectVolume) value = (value < 0 ? 64 : value) * minCutoff / 127;
    st.Values[c] = value < 0 ? EffectStateNoValue : static_cast<uint8_t>(std::min(value, 254.0f));
  }
  if (request >= 0) st.Value = st.Values[request];
  return varies;
}

// For request -1 the out array needs room for 128 ints; for a single request only one int is
// written.
bool GetEffectStateAtStep(int16_t track, int bar, int step, int request, int* out, int* trackOut,
                          int device, int which, int gateKey, int skipSection) {
  EffectStepState st;
  bool varies = GetEffectStateAtStep(track, bar, step, request, &st, device, which, gateKey, skipSection != 0);
  if (out) {
    if (request < 0)
      for (int c = 0; c < 128; ++c) out[c] = st.Values[c];
    else
      *out = st.Value;
  }
  if (trackOut) *trackOut = st.TrackOut;
  return varies;
}

bool TrackHasEffects(int16_t track) {
  if (track >= SongHead.TrackCount || track >= MaxTrackCount) return false;
  return track < 0 ? EffectPresenceMap.SongAny != 0 : EffectPresenceMap.Any[track] != 0;
}

// Scales the step to 96ths, by 4 on a 24-step grid and by 3 otherwise. True for a gate value and
// also for a pending cut, which is reported as 0 rather than as no value.
bool FindNoteStateAtPosition(int16_t track, int bar, int step, int gateKey) {
  if (!ValidTrack(track)) return false;
  int steps = StepsPerBar(track);
  int step96 = step * (steps == 24 ? 4 : 3);
  EffectStepState st;
  GetEffectStateAtStep(track, bar, step96, EffectCutoffGate, &st, 0, -1, gateKey, false);
  return st.Value != EffectStateNoValue;
}

// Device numbers count from 1 here. The answer is 1 when only one device is in use, for the song,
// and when no section track stands at or above the track.
int GetSectionDeviceNumber(int16_t track, int bar) {
  if (OutputDeviceCount <= 1 || track >= SongHead.TrackCount) return 1;
  for (int t = 0; t <= track && t < SongHead.TrackCount; ++t)
    if (Track(t).Kind == TrackKindSection) return 1 + GetTrackOutputDevice(static_cast<int16_t>(t), bar);
  return 1;
}

// Ranks a step by its weight in the bar, 0 for the bar start to 5 for odd steps; the rank is the
// column in BeatSettings. The coarse divisions must be tested first, since step 16 also divides by
// 8 and 4. On a 32-step grid step 16 is class 1 and step 24 class 2; on the other grid step 8 is
// class 1 and step 16 class 2.
int GetStepClass(int16_t track, int step) {
  if (step < 0) step = -step;
  if (StepsPerBar(track) == 32) {
    if (step % 32 == 0) return 0;
    if (step % 16 == 0) return 1;
    if (step % 8 == 0) return 2;
  } else {
    if (step % 24 == 0) return 0;
    if (step % 16 == 0) return 2;
    if (step % 8 == 0) return 1;
  }
  if (step % 4 == 0) return 3;
  return step % 2 ? 5 : 4;
}

namespace {

// The setting number also indexes BeatSettings, PitchSettings and the NoteSettings of the effect
// state, so the order of these cases has to match all three.
int16_t* NoteSettingField(NoteEvent& n, int s) {
  switch (s) {
    case 0: return &n.fine;
    case 1: return &n.length;
    case 2: return &n.velocity;
    case 3: return &n.stereo;
    case 4: return &n.attack;
    case 5: return &n.detune;
    default: return &n.slide;
  }
}

// Adjustment tables of a track: per setting and step class, per key and setting.
int ClassAdjust(const TrackRecord& r, int setting, int stepClass) {
  // Six signed bytes per setting, one for each step class: setting 2 at class 3 is byte 15.
  const int8_t* table = reinterpret_cast<const int8_t*>(&r.BeatSettings[0][0]);
  return table[setting * 6 + stepClass];
}
int KeyAdjust(const TrackRecord& r, int key, int setting) {
  // Keys outside the table get no adjustment. Each key has seven signed bytes, so key 10 with
  // setting 2 is byte 72.
  if (key < 0 || key >= KeyRows) return 0;
  const int8_t* table = reinterpret_cast<const int8_t*>(&r.PitchSettings[0][0]);
  return table[key * 7 + setting];
}

}  // namespace

// Changes the caller's note in place by the track's step-class and key tables and, if asked, by
// its Note Settings effects. Settings 0, 2, 3 and 5 are offsets around zero and are added up;
// settings 1, 4 and 6 are amounts out of 127 and are multiplied.
void FindNoteSettingsAtPosition(int16_t track, int step, int bar, NoteEvent* note, int withEffects) {
  if (!ValidTrack(track) || !note) return;
  const TrackRecord& r = Track(track);
  bool effects = EffectPresenceMap.NoteSettings[track] != 0;
  if (!effects) {
    // Every note of every track asks this as it renders: the tables are or-ed whole, which the
    // compiler does many bytes at a time, rather than searched byte by byte.
    uint8_t any = 0;
    const uint8_t* a = &r.BeatSettings[0][0];
    const uint8_t* b = &r.PitchSettings[0][0];
    for (size_t i = 0; i < sizeof r.BeatSettings; ++i) any |= a[i];
    for (size_t i = 0; i < sizeof r.PitchSettings; ++i) any |= b[i];
    if (!any) return;
  }
  if (step < 0) {
    step += StepsPerBar(track);
    if (bar > 0) --bar;
  }
  // Which settings the track's notes use.
  bool used[NoteSettingCount] = {};
  // Decides later whether an amount scales the note's own value or replaces it. This reads through
  // all notes of the track on each call that gets past the early return above.
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  for (int i = 0; notes && i < r.NoteCount; ++i) {
    NoteEvent copy = notes[i];
    for (int s = 0; s < NoteSettingCount; ++s)
      if (*NoteSettingField(copy, s) != 0) used[s] = true;
  }
  int16_t effectValues[NoteSettingCount];
  std::fill(effectValues, effectValues + NoteSettingCount, static_cast<int16_t>(-1));
  if (withEffects && effects) {
    EffectStepState st;
    int steps = StepsPerBar(track);
    GetEffectStateAtStep(track, bar, step * 96 / std::max(1, steps), EffectNoteSettings, &st,
                         GetSectionDeviceNumber(track, bar), -1, -1, false);
    std::copy(st.NoteSettings, st.NoteSettings + NoteSettingCount, effectValues);
  }
  int stepClass = GetStepClass(track, step);
  // On a one-step track a note without a length takes its trigger length first, so that the
  // scaling below has something to work on.
  if (r.Steps == 1 && note->length == 0) note->length = note->triggerLength;
  int16_t storedLength = note->triggerLength;
  for (int s = 0; s < NoteSettingCount; ++s) {
    int16_t* field = NoteSettingField(*note, s);
    int classAdj = ClassAdjust(r, s, stepClass);
    int keyAdj = KeyAdjust(r, note->key, s);
    // Effect values are centred on 64. A velocity of 10 with effect value 80, key adjustment -4
    // and class adjustment 2 gives 10 + 16 - 4 + 2 = 24.
    if (s == 0 || s == 2 || s == 3 || s == 5) {
      int v = *field;
      if (effectValues[s] >= 0) v += effectValues[s] - 64;
      v += keyAdj + classAdj;
      *field = static_cast<int16_t>(std::clamp(v, -64, 64));
    } else {
      // Here -1 means "not set". Table entries of zero or less count as not set, while an effect
      // value of 0 does count. Parts of 100 and 64 combine to 50, and a stored value of 40 then
      // becomes 40 * 50 / 127 = 15.
      int result = -1;
      for (int part : {static_cast<int>(effectValues[s]), classAdj > 0 ? classAdj : -1,
                       keyAdj > 0 ? keyAdj : -1}) {
        if (part < 0) continue;
        result = result < 0 ? part : result * part / 127;
      }
      if (result < 0) continue;
      // If no note of the track uses this setting, scaling would leave it at zero, so the amount
      // itself becomes the value; for the length it is first converted by SliderToNoteLength.
      if (used[s])
        *field = static_cast<int16_t>(*field * result / 127);
      else
        *field = static_cast<int16_t>(s == 1 ? SliderToNoteLength(track, 1, result) : result);
    }
  }
  // Scaling can round a short length down to 0; a note that had a trigger length keeps at least 1.
  if (note->length == 0 && storedLength != 0 && r.Steps == 1) note->length = 1;
}

// Works on a copy, so the note itself is not altered, and leaves effect tracks out: only the two
// tables count. Velocity 0 gives 64, the neutral level also returned for bad input.
int GetTrackLevelAtPosition(int16_t track, int step, const NoteEvent* note) {
  if (!ValidTrack(track) || !IsNoteTrack(track) || !note) return 64;
  NoteEvent copy = *note;
  FindNoteSettingsAtPosition(track, step, 0, &copy, 0);
  return std::clamp(64 + copy.velocity, 1, 127);
}

// Fills one lane per delay or harmoniser entry and returns their repeats added up, at most 16. The
// entries are cleared before the track is checked, so a refused track leaves them empty, with -1
// in the track slots because 0 is a real track.
int CollectSoundingNotes(int16_t track, int step, int bar, NoteRepeatEntries* entries, int mode) {
  if (!entries) return 0;
  std::memset(entries, 0, sizeof *entries);
  for (int i = 0; i < MaxNoteEffectEntries; ++i) entries->tracks[i] = -1;
  if (!ValidTrack(track)) return 0;
  int steps = StepsPerBar(track);
  EffectStepState st;
  GetEffectStateAtStep(track, bar, step * 96 / std::max(1, steps), EffectDelay, &st, 0, -1, -1, false);
  // The "Delay" entries in force; only without one the "Harmoniser" entries.
  bool anyDelay = false;
  for (int i = 0; i < st.NoteEntryCount; ++i) anyDelay |= !st.NoteEntries[i].Harmoniser;
  int total = 0, lane = 0;
  uint32_t rate = GetPlaybackRate();
  int row = MapSongBar(bar);
  int64_t barFrames = SamplesPerBar(row < 0 ? 0 : row);
  for (int i = 0; i < st.NoteEntryCount && lane < MaxNoteEffectEntries; ++i) {
    const NoteEffectEntry& e = st.NoteEntries[i];
    if (anyDelay == static_cast<bool>(e.Harmoniser)) continue;
    entries->levels[lane] = e.Value == 127 ? 128 : e.Value;
    entries->counts[lane] = e.Repeats;
    entries->intervals[lane] = e.Range;
    entries->harmoniser[lane] = e.Harmoniser;
    entries->alternate[lane] = static_cast<uint8_t>(e.Mode);
    entries->stretch[lane] = static_cast<uint8_t>(e.Stretch);
    entries->tracks[lane] = e.Track;
    int grid = e.Triplet ? 24 : 32;
    // Mode 1 gives delays in frames. A bar-locked length counts 128ths of a bar, or 96ths for
    // triplets, so length 8 is a sixteenth of the bar; a timed delay of 250 ms at 44100 Hz is
    // 11025 frames.
    if (mode == 1) {
      entries->delays[lane] = e.BarLocked ? static_cast<int32_t>(barFrames * e.Length / (grid * 4))
                                          : static_cast<int32_t>(static_cast<int64_t>(rate) * e.TimeMs / 1000);
    } else {
      // Other modes give 1000 divided by the delay in quarter bars: length 8 on the 32 grid is
      // 0.25, giving 4000. The added 0.01 keeps a quotient just under a whole number from being
      // cut down to the one below.
      double beats = e.BarLocked ? static_cast<double>(e.Length) / grid
                                 : barFrames > 0 ? 4.0 * rate * e.TimeMs / (1000.0 * barFrames) : 0;
      entries->delays[lane] = beats > 0 ? static_cast<int32_t>(1000.0 / beats + 0.01) : 0;
    }
    total += std::max<int>(0, e.Repeats);
    ++lane;
  }
  return std::min(total, 16);
}

// Forgets the remembered levels and pans, so that the next span which relies on them starts from
// no effect value, and clears the play marks in the notes of used note tracks.
void ResetNoteCursors() {
  for (int d = 0; d < 4; ++d) SongEffectLevel[d] = SongEffectPan[d] = -1;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t) {
    TrackRecord& r = Track(t);
    r.EffectLevel = -1;
    r.EffectPan = -1;
    if (!IsTrackUsed(t) || !IsNoteTrack(t)) continue;
    NoteEvent* notes = BlocksOfTrack(t).Notes;
    for (int i = 0; notes && i < r.NoteCount; ++i) {
      notes[i].playMark = -1;
      notes[i].playMark2 = -1;
      notes[i].playFlag = 0;
    }
  }
}

// ---- Level and pan step by step -------------------------------------------------------------

namespace {

struct StereoGain {
  float left, right;
};

// Level 64, centre pan and gain 256 come to 128 * 128 * 256 / 4194304 = 1 exactly, which lets
// RenderPiece take its plain copy. A negative level counts as 64 and a negative pan as centre. The
// two sides keep a constant sum, so pan 0 doubles the left and silences the right.
StereoGain GainsFor(int level, int pan, int32_t gain) {
  double g = level < 0 ? 128 : 2.0 * level;
  double l, r;
  if (pan < 0 || pan == 64) {
    l = r = g * 128;
  } else if (pan < 65) {
    l = g * (128 - pan) * 2;
    r = g * 2 * pan;
  } else {
    l = g * (127 - pan) * 2;
    r = g * (2 * pan + 2);
  }
  const double scale = gain / 4194304.0;  // 2^-22
  return {static_cast<float>(l * scale), static_cast<float>(r * scale)};
}

int ValueOrNone(uint8_t v) { return v == EffectStateNoValue ? -1 : v; }

// Renders frames of one piece with gains ramping from `from` to `to` over `ramp` frames.
void RenderPiece(const float* src, float* dst, int32_t frames, StereoGain from, StereoGain to,
                 int32_t ramp, bool add) {
  // The weight reaches 1 on the last ramp frame, so the rest can run at the fixed target gain.
  int32_t i = 0;
  for (; i < ramp && i < frames; ++i) {
    float w = static_cast<float>(i + 1) / ramp;
    float gl = from.left + (to.left - from.left) * w;
    float gr = from.right + (to.right - from.right) * w;
    float l = src[2 * i] * gl, r = src[2 * i + 1] * gr;
    if (add) {
      dst[2 * i] += l;
      dst[2 * i + 1] += r;
    } else {
      dst[2 * i] = l;
      dst[2 * i + 1] = r;
    }
  }
  src += 2 * i;
  dst += 2 * i;
  frames -= i;
  if (frames <= 0) return;
  // When replacing, silence has to be written out, since the destination may hold older audio;
  // when adding there is nothing to do.
  if (to.left == 0 && to.right == 0) {
    if (!add) std::fill(dst, dst + 2 * frames, 0.0f);
    return;
  }
  // Unity gain needs no multiplying. The replacing copy is a memmove because source and
  // destination may overlap.
  if (to.left == 1 && to.right == 1) {
    if (add)
      for (int32_t k = 0; k < 2 * frames; ++k) dst[k] += src[k];
    else
      std::memmove(dst, src, sizeof(float) * 2 * frames);
    return;
  }
  for (int32_t k = 0; k < frames; ++k) {
    float l = src[2 * k] * to.left, r = src[2 * k + 1] * to.right;
    if (add) {
      dst[2 * k] += l;
      dst[2 * k + 1] += r;
    } else {
      dst[2 * k] = l;
      dst[2 * k + 1] = r;
    }
  }
}

// The frames of a note left from sourceOffset on, or -1 when its length does not limit it.
int64_t NoteFramesLeft(const TrackLevelPanRequest& s, int64_t barFrames) {
  if (s.track < 0 || s.noteLength <= 0 || !IsNoteTrack(s.track)) return -1;
  const TrackRecord& r = Track(s.track);
  int steps = r.Steps;
  int64_t length, played;
  // Above 32, Steps stands for whole bars: 34 means two bars, and progress is counted by soundBar.
  // Otherwise a note lasts one step of the grid and progress is the source offset.
  if (steps > 32) {
    length = (steps - 32) * barFrames;
    played = std::max(0, s.soundBar) * barFrames;
  } else {
    length = barFrames / std::max(1, steps);
    if (steps == 1) length *= std::max<int>(1, r.NoteLengthInSteps);
    if (r.OnePitch && !r.StepCut) length = barFrames;
    played = s.sourceOffset;
  }
  // Note lengths are in 1920ths of a bar, less 8 frames: with 96000 frames to the bar a length of
  // 480 ends at 23992, unless the sample's own length ends sooner.
  int64_t end = std::min(barFrames * s.noteLength / 1920 - 8, length);
  return std::max<int64_t>(0, end - played);
}

bool RenderLevelAndPan(const TrackLevelPanRequest& s) {
  SetBreadcrumb(BreadcrumbMixerThread, 1132);
  bool song = s.track < 0;
  bool perDevice = song || s.devices >= 2;
  int deviceCount = perDevice ? std::clamp(s.devices, 1, 4) : 1;
  // With several devices the buffers hold one stereo block of bufferFrames per device, one after
  // another; the stride counts floats.
  int64_t stride = perDevice ? static_cast<int64_t>(s.bufferFrames) * 2 : 0;
  int row = MapSongBar(s.songBar);
  int64_t barFrames = SamplesPerBar(row < 0 ? 0 : row);
  if (barFrames <= 0) barFrames = std::max<int64_t>(1, static_cast<int64_t>(s.bufferFrames) * BuffersPerBar());
  // A sample track with a step grid plays each note's own level and pan, no level effects.
  bool noEffects = !song && IsSampleTrack(s.track) && Track(s.track).Steps <= 32;
  // A track given every device renders each of them, used or not, each evaluated afresh.
  bool forced = !song && s.devices >= 2;
  bool evaluate = s.evaluate || forced;
  bool result = true;
  for (int k = 0; k < deviceCount; ++k) {
    int device = perDevice ? k + 1 : GetSectionDeviceNumber(s.track, s.songBar);
    if (!forced && !IsOutputDeviceEnabled(device - 1)) continue;
    const float* src = s.source + stride * k;
    float* dst = s.destination + stride * k;
    SetBreadcrumb(BreadcrumbMixerThread, 1133);

    // Level and pan at the first step.
    int16_t* rememberedLevel = song ? &SongEffectLevel[device - 1] : s.rememberedLevel;
    int16_t* rememberedPan = song ? &SongEffectPan[device - 1] : s.rememberedPan;
    int level = -1, pan = -1;
    bool follow = !noEffects && (evaluate || rememberedLevel || rememberedPan);
    bool varies = false;
    EffectStepState st;
    // Evaluates the step just before the span, so the first ramp starts from the level that step
    // had. At position 0 this is step -1, which GetEffectStateAtStep takes from the previous bar.
    if (!noEffects && evaluate) {
      varies = GetEffectStateAtStep(s.track, s.songBar, s.meterPosition - 1, -1, &st, device, -1, -1, false);
      level = ValueOrNone(st.Values[EffectVolume]);
      pan = ValueOrNone(st.Values[EffectStereo]);
    } else if (!noEffects) {
      level = rememberedLevel ? *rememberedLevel : -1;
      pan = rememberedPan ? *rememberedPan : -1;
      varies = true;  // the first step is evaluated below
    }
    // Joins the note's own level and pan with the effect's; the song has neither. Levels multiply
    // around 64, so 80 with 32 gives 40. Pans are averaged: effect pan 64 with note pan 20 gives
    // (64 + 84) / 2 = 74.
    auto withNote = [&s](int l, int p) {
      int o = std::clamp(s.level, 0, 127);
      if (s.track >= 0 && o != 64) l = l < 0 ? o : o * l / 64;
      int np = std::clamp(s.stereo, -64, 63);
      if (s.track >= 0 && np != 0) p = p < 0 ? np + 64 : (p + np + 64) / 2;
      return std::make_pair(l, std::clamp(p, -1, 127));
    };
    SetBreadcrumb(BreadcrumbMixerThread, 1134);

    // A note's length limits the span.
    int32_t frames = s.frames;
    bool fadeOut = s.fadeOut;
    int64_t left = NoteFramesLeft(s, barFrames);
    // The note ends inside this span. When replacing, this device's destination is left unwritten
    // and the result is false; when adding, the span is shortened to the note's end and faded out.
    if (left >= 0 && left < frames) {
      if (!s.addMode) {
        result = false;
        continue;
      }
      frames = static_cast<int32_t>(left);
      fadeOut = true;
    }
    SetBreadcrumb(BreadcrumbMixerThread, 1135);

    int32_t perStep = static_cast<int32_t>(std::max<int64_t>(1, barFrames / 96));
    int step = std::clamp(s.meterPosition, 0, 95);
    int maxPieces = 96 - step;
    auto [l0, p0] = withNote(level, pan);
    StereoGain previous = s.fadeIn ? StereoGain{0, 0} : GainsFor(l0, p0, s.gainReference);
    int lastLevel = level, lastPan = pan;
    int32_t done = 0;
    for (int piece = 0; piece < maxPieces && done < frames; ++piece) {
      // An abort leaves the destination partly rendered and this device's remembered values as
      // they were.
      if (MixAbortRequested.load(std::memory_order_relaxed)) return false;
      int32_t n = std::min(perStep, frames - done);
      // The last piece of the bar takes all that remains, and so does a piece that would leave
      // fewer than 64 frames. At 1000 frames per step, a span of 2040 is split into 1000 and 1040.
      if (piece == maxPieces - 1 || frames - done - n < 64) n = frames - done;
      int l = lastLevel, p = lastPan;
      // Once the state reports that nothing varies, the last values hold for the rest of the span
      // and the effect tracks are not walked again.
      if (follow && varies) {
        varies = GetEffectStateAtStep(s.track, s.songBar, step + piece, -1, &st, device, -1, -1, false);
        l = ValueOrNone(st.Values[EffectVolume]);
        p = ValueOrNone(st.Values[EffectStereo]);
      }
      lastLevel = l;
      lastPan = p;
      auto [nl, np] = withNote(l, p);
      StereoGain gains = GainsFor(nl, np, s.gainReference);
      // A changed gain is spread over up to 200 frames, since a sudden jump would be heard as a
      // click.
      int32_t ramp = (gains.left != previous.left || gains.right != previous.right) ? std::min(200, n) : 0;
      RenderPiece(src + 2 * static_cast<ptrdiff_t>(done), dst + 2 * static_cast<ptrdiff_t>(done), n,
                  previous, gains, ramp, s.addMode != 0);
      previous = gains;
      done += n;
    }
    if (fadeOut && frames > 0) {
      // The end fades out over at most 200 frames.
      int32_t len = std::min(200, frames);
      for (int32_t i = 0; i < len; ++i) {
        int32_t f = frames - len + i;
        float cut = static_cast<float>(i + 1) / len;
        // In add mode the destination also holds other audio, so it cannot be scaled; the faded
        // share of this source is taken out again instead. That needs the source unchanged by the
        // mixing above.
        if (s.addMode) {
          dst[2 * f] -= src[2 * f] * previous.left * cut;
          dst[2 * f + 1] -= src[2 * f + 1] * previous.right * cut;
        } else {
          dst[2 * f] *= 1 - cut;
          dst[2 * f + 1] *= 1 - cut;
        }
      }
    }
    SetBreadcrumb(BreadcrumbMixerThread, 1141);
    if (!noEffects) {
      // Stores the effect's values without the note's own level and pan, which withNote applies
      // afresh in the next span.
      if (rememberedLevel) *rememberedLevel = static_cast<int16_t>(lastLevel);
      if (rememberedPan) *rememberedPan = static_cast<int16_t>(lastPan);
    }
  }
  return result;
}

}  // namespace

// True also when there is nothing to render. False means that a replacing span reached its note's
// end or that mixing was aborted. CallGuarded takes a plain function pointer, hence the lambda
// passed through void*; an exception inside is reported with the track's number and then answered
// with true.
bool ApplyTrackLevelAndPan(const TrackLevelPanRequest& span) {
  if (!span.source || !span.destination || span.frames <= 0 || span.track >= SongHead.TrackCount) return true;
  bool result = true;
  auto body = [&] { result = RenderLevelAndPan(span); };
  uint32_t code = CallGuarded([](void* p) { (*static_cast<decltype(body)*>(p))(); }, &body);
  if (code) {
    char context[64];
    if (span.track < 0)
      std::snprintf(context, sizeof context, "processing Audio Output DSP effects");
    else
      std::snprintf(context, sizeof context, "processing Track %d DSP effects", span.track + 1);
    ReportException(context, 0, 'D', 75);
    return true;
  }
  return result;
}
