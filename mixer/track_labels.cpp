/*
 * Turns track records into the texts the mixer and song view show, tests how effect tracks are
 * routed, rewrites an effect track's settings when its kind changes, and moves the bar selection.
 * Both label builders first place a track by its owner, taken from FindOwnerTrack or the track's
 * group number, then choose between its own name, its file name, an automation target or a fixed
 * word. The texts go into a caller's buffer of TrackLabelSize bytes. The kind change works on the
 * record in place, in a fixed order: time, option, per-kind values, harmony flag, then the XG
 * type.
 */
#include "mixer/track_labels.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "mixer/note_settings.h"
#include "mixer/song_mixer.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_lists.h"

namespace {

constexpr uint8_t kAutomationLink = 98;

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

// Copies a fixed text field of a record, always terminated.
template <size_t N>
void CopyField(char* out, const char (&field)[N]) {
  // strnlen stops at N, so a field that fills its array without a terminator is still read within
  // bounds. At most 259 characters are copied, which leaves room for the final zero.
  size_t n = strnlen(field, N);
  if (n > TrackLabelSize - 1) n = TrackLabelSize - 1;
  std::memcpy(out, field, n);
  out[n] = 0;
}

template <size_t N>
bool FieldEmpty(const char (&field)[N]) {
  return field[0] == 0;
}

void SetText(char* out, const char* text) { std::snprintf(out, TrackLabelSize, "%s", text); }

void FileNameWithoutExtension(int track, char* out) {
  // One byte longer than the field, so a file name that fills the whole array still gets its
  // terminator.
  char path[sizeof(TrackRecord::FileName) + 1];
  CopyField(path, Track(track).FileName);
  GetFileNamePart(out, path, 0, TrackLabelSize);
}

bool IsAutomationLink(int track) {
  return Track(track).Kind == 3 && Track(track).SubKind == kAutomationLink;
}

// The automated target's name of an automation link.
void AutomationName(int track, char* out) {
  out[0] = 0;
  AutomationTargetName(track, out, Track(track).TrackParameter, 0);
}

const char* CutoffKindName(int code) {
  switch (code) {
    case 0: return "Always On";
    case 7: return "Level Cutoff";
    case 126: return "Note Cutoff";
    default: return "??";
  }
}

// Drops a leading "NN - " (two digits, not both zero) from a name.
void DropLeadingNumber(char* name) {
  // The tests run left to right and stop at the first failure, so a name shorter than the prefix
  // is not read past its end. "07 - Bass" becomes "Bass", while "00 - Bass" stays whole.
  if (std::isdigit(static_cast<unsigned char>(name[0])) &&
      std::isdigit(static_cast<unsigned char>(name[1])) && !(name[0] == '0' && name[1] == '0') &&
      std::strncmp(name + 2, " - ", 3) == 0)
    std::memmove(name, name + 5, std::strlen(name + 5) + 1);
}

}  // namespace

void GetTrackStripLabel(int track, char* buffer) {
  buffer[0] = 0;
  if (!ValidTrack(track)) {
    SetText(buffer, "??");
    return;
  }
  const TrackRecord& r = Track(track);
  int16_t t16 = static_cast<int16_t>(track);
  // A name stored on an automation track wins over everything worked out below; without one the
  // track goes through the general rules.
  if ((IsControllerAutomationTrack(t16) || IsParameterAutomationTrack(t16)) && !FieldEmpty(r.Name)) {
    CopyField(buffer, r.Name);
    return;
  }
  // Stays 0 when no usable owner is found: for a negative group number, an invalid owner or an
  // owner of kind 4. Code 0 then takes the same branch as owner kinds 1 and 2.
  int ownerKind = 0;
  int group = GetTrackGroupNumber(track);
  if (group > 0) {
    ownerKind = 1;
  } else if (group == 0) {
    int owner = FindOwnerTrack(t16);
    if (ValidTrack(owner) && Track(owner).Kind != 4) ownerKind = Track(owner).Kind;
  }
  int code = static_cast<int8_t>(r.SubKind);
  if (r.Kind == 5) {
    SetText(buffer, ownerKind == 1 ? "??" : "Audio Device");
  } else if (r.Kind == 6) {
    SetText(buffer, CutoffKindName(r.SubKind));
  } else if (ownerKind <= 2) {
    if (IsAutomationLink(track)) {
      // An automation link is named after its target before the file name or stored name is looked
      // at.
      AutomationName(track, buffer);
    } else if (r.Kind == 3 && ownerKind == 1 && FieldEmpty(r.FileName)) {
      if (code < 0)
        SetText(buffer, "??");
      else
        std::snprintf(buffer, TrackLabelSize, "<Controller %d>", code);
    } else {
      if (!FieldEmpty(r.FileName))
        FileNameWithoutExtension(track, buffer);
      else
        CopyField(buffer, r.Name);
      if (code < 0 && r.Kind == 3) {
        size_t n = std::strlen(buffer);
        std::snprintf(buffer + n, TrackLabelSize - n, "??");
      }
    }
  } else if (ownerKind == 3) {
    AutomationName(track, buffer);
  }
  // Catches every branch that left the buffer empty, such as a blank name or an owner kind above
  // 3, so a strip never shows an empty label.
  if (!buffer[0]) SetText(buffer, "??");
}

void GetTrackDisplayName(int track, char* buffer, int bracketed) {
  buffer[0] = 0;
  if (track < 0 || !ValidTrack(track)) return;
  const TrackRecord& r = Track(track);
  int16_t t16 = static_cast<int16_t>(track);
  if (IsAutomationLink(track)) {
    // A link has no sound of its own to show, so it takes the value text of the track it drives
    // and skips the case tidying at the end.
    int16_t target = FindEffectTargetTrack(t16, 0);
    if (target < 0)
      SetText(buffer, "??");
    else
      TrackValueText(5, target, buffer);
    return;
  }
  int owner = FindOwnerTrack(t16);
  // Without an owner the track is named by its audio device. The device number appears when there
  // are several outputs and this is not device 0.
  if (!ValidTrack(owner)) {
    if (r.OutputDevice == -1)
      SetText(buffer, "Audio In");
    else if (OutputDeviceCount > 1 && r.OutputDevice != 0)
      std::snprintf(buffer, TrackLabelSize, "Audio %d", r.OutputDevice);
    else
      SetText(buffer, "Audio Out");
    return;
  }
  const TrackRecord& o = Track(owner);
  if (IsSampleTrack(owner) && !FieldEmpty(o.Name)) {
    CopyField(buffer, o.Name);
  } else if (o.Kind == 4) {
    // A section keeps its name in the file-name field; an older one in the name field.
    char name[TrackLabelSize];
    CopyField(name, o.FileName);
    if (!name[0]) CopyField(name, o.Name);
    if (!name[0])
      SetText(buffer, "Section");
    else if (bracketed)
      std::snprintf(buffer, TrackLabelSize, "[ %.250s ]", name);
    else
      SetText(buffer, name);
  } else if (o.Kind > 2) {
    // Owners of the remaining kinds above 2 give a name for sub-kinds 123 to 126, through the
    // strip label; for others the buffer stays empty.
    if (o.SubKind >= 123 && o.SubKind <= 126) GetTrackStripLabel(owner, buffer);
  } else if (IsPluginInstrumentTrack(t16) && !FieldEmpty(r.Name)) {
    CopyField(buffer, r.Name);
  } else {
    FileNameWithoutExtension(owner, buffer);
    DropLeadingNumber(buffer);
  }
  TidyFileNameCase(buffer);
}

bool HasEffectTrackRouting(int track) {
  if (!IsTrackUsed(track) || !IsEffectTrack(track)) return false;
  // The counterpart of IsUnroutedEffectTrack: both want a track without an owner, and they differ
  // on whether AudioRouting is set.
  return FindOwnerTrack(static_cast<int16_t>(track)) < 0 && Track(track).AudioRouting != 0;
}

namespace {

bool IsRoutableEffect(int track) {
  if (!IsTrackUsed(track)) return false;
  const TrackRecord& r = Track(track);
  // Automation links share kind 3 with real effects but drive another track's parameter, so they
  // are left out.
  return (r.Kind == 3 && r.SubKind != kAutomationLink) || r.Kind == 6;
}

}  // namespace

bool IsEffectOfInstrumentTrack(int track) {
  if (!IsRoutableEffect(track)) return false;
  int owner = FindOwnerTrack(static_cast<int16_t>(track));
  // ValidTrack comes first because FindOwnerTrack can return a negative index, which must not
  // reach Track().
  return ValidTrack(owner) && Track(owner).Kind == 2 && Track(owner).PluginOutputs > 0;
}

bool IsUnroutedEffectTrack(int track) {
  if (!IsRoutableEffect(track)) return false;
  return FindOwnerTrack(static_cast<int16_t>(track)) < 0 && Track(track).AudioRouting == 0 &&
         OutputDeviceCount > 1;
}

int SliderToNoteLength(int track, int row, int position) {
  // Row 1 alone is scaled; other rows, and invalid tracks, get the slider position back unchanged.
  if (row != 1 || !ValidTrack(track)) return position;
  const TrackRecord& r = Track(track);
  int steps = r.Steps;
  // A one-pitch track on a one-step grid counts its note lengths in bars.
  bool lengthInBars = r.OnePitch && steps == 1;
  int base;
  if (lengthInBars)
    base = 1920;
  else
    base = steps > 0 ? r.NoteLengthInSteps * 1920 / steps : 1920;
  return static_cast<int>(position * static_cast<double>(base) / 127.0 + 0.5);
}

namespace {

enum EffectCode : int {
  kFilter = 2, kReverse = 4, kVolume = 7, kModulator = 8, kStereo = 10, kToneControl = 11,
  kFlanger = 13, kCompressor = 14, kEqualiser = 15, kRetiredFlanger = 18, kHarmoniser = 19,
  kReverb = 20, kEcho = 21, kPluginEffect = 99, kExpander = 122, kDelay = 125, kPitchShift = 127,
};

// These three kinds keep their time in TimingOffset, so a change among them can carry it over,
// while a change from or to another kind starts afresh.
bool IsDelayLike(int code) { return code == kDelay || code == kEcho || code == kReverb; }

// Another track than this one addresses the same XG block.
bool XgBlockTaken(int track, int block) {
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (t != track && IsTrackUsed(t) && GetXgEffectBlock(static_cast<int16_t>(t)) == block)
      return true;
  return false;
}

}  // namespace

// The effect's time lives at offset 158, its amount (range) at 161, its segment or delay length
// in steps at 207 with the 24-step flag at 199, its per-kind option at 1269 and its harmony
// (segment stretch) flag at 201.
void ApplyEffectTypeDefaults(int track, int newCode, int oldCode) {
  if (!ValidTrack(track)) return;
  int16_t t16 = static_cast<int16_t>(track);
  ResetTrackEffectStates(t16);
  TrackRecord& r = Track(track);
  int owner = FindOwnerTrack(t16);
  bool sampleOwner = IsSampleTrack(owner);
  bool oldDelayLike = IsDelayLike(oldCode);

  // The time.
  if (IsDelayLike(newCode) && oldDelayLike) {
    // TrackParameter still holds the old kind's option here, as it is rewritten further down; this
    // block has to stay ahead of that.
    if (newCode == kReverb && (oldCode == kDelay || oldCode == kEcho) && r.TrackParameter == 0) {
      int steps = r.TripletDelay ? 24 : 32;
      double rate = GetPlaybackRate();
      // A quarter of the step delay's length in milliseconds. With 88200 samples a bar at rate
      // 44100, a Delay of 16 out of 32 steps lasts 1000 ms and gives 250. The result is held to
      // 0..999.
      double ms = rate > 0 ? 250.0 * static_cast<double>(SamplesPerBar(-1)) * r.Delay / (rate * steps)
                           : 0.0;
      int time = static_cast<int>(ms + 0.5);
      r.TimingOffset = static_cast<int16_t>(time < 0 ? 0 : time > 999 ? 999 : time);
    } else if (r.TimingOffset > 999) {
      r.TimingOffset = 250;
    }
  } else {
    r.TimingOffset = 0;
  }

  // The per-kind option.
  bool delayEchoSwap = (oldCode == kDelay && newCode == kEcho) || (oldCode == kEcho && newCode == kDelay);
  if (oldCode == kReverb && newCode != kReverb && IsDelayLike(newCode)) {
    r.TrackParameter = 1;
  } else if (delayEchoSwap) {
    // Swapping delay and echo keeps the user's option and fills in a time only if there was none.
    if (r.TimingOffset == 0) r.TimingOffset = 250;
  } else if (newCode == kReverse || newCode == kPitchShift) {
    r.TrackParameter = sampleOwner ? 1 : 0;
  } else {
    switch (newCode) {
      case kVolume: case kModulator: case kReverb: case kStereo: case kPluginEffect: case kDelay:
      case kHarmoniser: case kEqualiser: case kFilter: case kToneControl:
        r.TrackParameter = 0;
        break;
      default:
        r.TrackParameter = 1;
        break;
    }
  }

  // Settings by the new kind.
  int16_t echoSteps = r.TripletDelay ? 12 : 16;
  switch (newCode) {
    case kReverse:
      r.Delay = 32;
      break;
    case kFlanger:
    case kRetiredFlanger:
      r.TimingOffset = 10;
      break;
    case kReverb:
      if (!oldDelayLike) r.TimingOffset = 250;
      break;
    case kEcho:
      // Coming from a delay, the step length is kept; the delay case below does the same for an
      // echo.
      if (oldCode != kDelay) {
        r.Delay = echoSteps;
        if (!oldDelayLike) r.TimingOffset = 250;
      }
      break;
    case kHarmoniser:
    case kPitchShift:
      r.Pitch = 12;
      break;
    case kModulator:
      r.Pitch = 24;
      break;
    case kExpander:
      r.TimingOffset = 50;
      break;
    case kCompressor:
      r.TimingOffset = 10;
      break;
    case kDelay:
      r.Pitch = 0;
      if (oldCode != kEcho) {
        r.Delay = echoSteps;
        if (!oldDelayLike) r.TimingOffset = 250;
      }
      break;
    default:
      break;
  }

  // The harmony flag.
  bool harmonyKind = newCode == kHarmoniser || newCode == kDelay || newCode == kPitchShift;
  // Under a sample track, delay and pitch shift follow the owner's own flag, while a harmoniser is
  // always on. An effect without an owner has nothing to follow and gets 1 for all three kinds.
  if (sampleOwner)
    r.TimeStretch = static_cast<int16_t>(newCode == kHarmoniser ? 1
                                         : (newCode == kDelay || newCode == kPitchShift)
                                             ? Track(owner).TimeStretch
                                             : 0);
  else if (owner < 0)
    r.TimeStretch = static_cast<int16_t>(harmonyKind ? 1 : 0);
  else
    r.TimeStretch = 0;

  // XG.
  if (!XgEffectsInUse()) {
    r.XgEffectType = 0;
    return;
  }
  int block = GetXgEffectBlock(t16);
  if (block < 0) {
    r.XgEffectType = 0;
    // The equaliser pages keep their band gains in this same array, so clearing it also levels an
    // equaliser's bands.
    for (int i = 0; i < 16; ++i) r.XgEffectValues[i] = 0;
    return;
  }
  int position = GetXgEffectTypePosition(t16, r.XgEffectType);
  bool loadDefaults = false;
  if (position == 0) {
    position = 1;
    loadDefaults = true;
  }
  // Checked after the position 0 case so that it overrides the 1 set there: two tracks must not
  // drive one block with different types.
  if (XgBlockTaken(track, block)) {
    position = 0;
    loadDefaults = true;
  }
  r.XgEffectType = static_cast<int16_t>(GetXgEffectTypeAtPosition(t16, position));
  // The call gets just the track, so the new type has to be in the record before its defaults are
  // loaded.
  if (loadDefaults) LoadXgEffectDefaults(t16);
}

void ShiftBarSelection(int n) {
  if (SongMixerRecording) return;
  int count = CountSelectedBars();
  if (count > 0) {
    int first = SelectionFirstBar + count * n;
    // With 4 bars selected from bar 4, n = -1 moves to bar 0, while n = -2 would start at -4 and
    // is refused as a whole, not clamped.
    if (first < 0 || first + count - 1 > 0x7FFF) return;  // the selection stays in the song
    SelectBars(first, count);
    return;
  }
  // The Song Mixer's sound views show 8-bar groups: without a selection they step by 8.
  int step = (IsMixerWindowOpen(3) && SongMixerView >= 0 && SongMixerView <= 2) ? 8 * n : n;
  int bar = CurrentBar + step;
  if (bar < 0) bar = 0;
  SetCurrentBar(bar);
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
}
