// Track sample settings: the gains of a track's volume, pan and section, the length shown for
// its sound, the bar-length code of long sounds, and the assignment of a file to a track.
#include "samples/track_settings.h"

#include <algorithm>
#include <cstring>

#include "browser/track_length.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "song/song_file.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "samples/sample_cache.h"
#include "samples/sample_convert.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"

namespace {

bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

// The section track that holds a track: the nearest one above it.
int NearestSectionAbove(int track) {
  for (int t = track - 1; t >= 0; --t)
    if (Track(t).Kind == 4) return t;
  return -1;
}

}  // namespace

void GetTrackGains(int16_t track, float* left, float* right, int mode) {
  const double master = mode == 2 ? (SongSettings.MasterVolume == 255 ? 256.0 : SongSettings.MasterVolume) : 256.0;
  double l = 0.0, r = 0.0;
  if (track < 0) {
    l = r = MainVolume * master / 32768.0;
  } else if (ValidTrack(track)) {
    const TrackRecord& rec = Track(track);
    double volume = rec.Volume == 127 ? 128.0 : (rec.Kind == 0 ? GainToLevel(rec.Volume) : rec.Volume);
    double section = 128.0;
    int pan = rec.Pan;
    const int s = NearestSectionAbove(track);
    if (s >= 0 && s != track) {
      const TrackRecord& sec = Track(s);
      if (sec.FileName[0] && sec.Volume != 127) section = sec.Volume;
      if (sec.FileName[0] && sec.Volume != 127 && sec.Pan != 0) pan += sec.Pan;
    }
    pan = std::clamp(pan, -128, 128);
    const double t = section * volume * master / 4194304.0;
    l = (128 - pan) * t / 128.0;
    r = (128 + pan) * t / 128.0;
  }
  if (mode != 0) {
    l = std::min(l, 1.0);
    r = std::min(r, 1.0);
  }
  if (left) *left = static_cast<float>(l);
  if (right) *right = static_cast<float>(r);
}

void UpdateTrackLength(int16_t track) {
  if (!ValidTrack(track) || !IsSampleTrack(track) || Track(track).MultisampleSet) return;
  const int length = TrackSoundLength(track);
  if (length != Track(track).SoundLength) Track(track).SoundLength = length;
  if (!SampleSearchAllowed) DrawTrackRow(nullptr, track, 0);
}

void SetTrackBarLength(int16_t track) {
  if (!ValidTrack(track) || !IsSampleTrack(track)) return;
  TrackRecord& rec = Track(track);
  if (rec.Steps <= 32) return;
  const int length = rec.SoundLength;
  if (length < 1000) return;
  const int code = (length - 1) / 1000 + 33;
  const bool changed = code != rec.Steps && code <= 0xFFFF;
  if (changed) rec.Steps = static_cast<uint16_t>(code);
  UpdateTrackLength(track);
  if (changed) RelayTrackSoundCells(track);
}

// ---- Assigning a file -----------------------------------------------------------------------

char NewSamplePath[NewSamplePathSize];

void TakeFirstSoundLevels(TrackRecord& record) {
  record.Volume = static_cast<uint8_t>(std::clamp<int>(MainVolume, 0, 127));
  record.Velocity = 64;
}

void SetTrackSample(int16_t track) {
  if (!ValidTrack(track) || track >= TrackStreamCount) return;
  TrackRecord& rec = Track(track);
  char oldName[NewSamplePathSize];
  std::memcpy(oldName, rec.FileName, sizeof oldName);
  oldName[sizeof oldName - 1] = 0;
  const float oldFactor = rec.LengthFactor;
  NewSamplePath[NewSamplePathSize - 1] = 0;

  // 1. A different file forgets the old one's window and loop.
  const bool changed = !SamePathIgnoringCase(oldName, NewSamplePath);
  if (changed) {
    rec.WindowStart = 0;
    rec.WindowEnd = 0;
    rec.LoopFrame = 0;
    rec.LoopLength = 0;
  }
  std::memset(rec.FileName, 0, sizeof rec.FileName);
  std::memcpy(rec.FileName, NewSamplePath, std::min(sizeof rec.FileName, sizeof NewSamplePath) - 1);

  // 2. Sets and other kinds keep no stretch; a plain sample is probed for its length.
  bool probeFailed = false;
  if (rec.MultisampleSet || !IsSampleTrack(track)) {
    rec.SliceLevel = 0;
    rec.TimeStretch = 0;
    rec.SampleTempo = 0;
  } else {
    const float factor = ProbeTrackSample(&rec, track, 1, nullptr);
    if (factor > 0.0f)
      rec.LengthFactor = factor;
    else
      probeFailed = true;
    UpdateTrackLength(track);
  }

  // 3. The song changed; a disabled track with a sound that opened plays again.
  if (changed) MarkSongModified();
  bool enabled = false;
  if (!rec.Enabled && !probeFailed) {
    HoldTrackFromMixer(track);
    LockFileThreadForTrack(track);
    rec.Enabled = 1;
    UnlockFileThreadForTrack(track);
    ReleaseTrackToMixer(track);
    enabled = true;
    DrawTrackRow(nullptr, track, 1);
  }

  // 4. A first sound on a sound track takes the preview volume.
  if (rec.Kind <= 2 && oldName[0] == 0) TakeFirstSoundLevels(rec);

  // 5. A sample's own length sets the track's bars; the old name goes with the old sound.
  if (!IsMidiTrack(track) && !IsInstrumentTrack(track) && !IsSampleSetMidiTrack(track)) {
    if (oldName[0] == 0 || oldFactor == 0.0f || enabled || rec.Name[0]) {
      if (!HasExtension(oldName, "wav") || oldFactor == 0.0f) std::memset(rec.Name, 0, sizeof rec.Name);
      SetTrackBarsFromSound(track);
      DrawTrackRow(nullptr, track, 1);
    }
    rec.PluginIndex = -1;
  }

  // 6. A track with a tempo of its own has it estimated again from the new length.
  if (rec.SampleTempo != 0 && changed && IsSampleTrack(track) && !rec.MultisampleSet) {
    const float factor = ProbeTrackSample(&rec, track, 1, nullptr);
    if (factor > 0.0f) rec.LengthFactor = factor;
    EstimateTrackTempo(track, 0);
  }

  // 7. A long sound takes the code of its new length in bars.
  if (rec.Steps > 32 && IsSampleTrack(track) && changed) {
    const int oldCode = rec.Steps;
    rec.Steps = 33;
    SetTrackBarsFromSound(track);
    if (rec.Steps != oldCode) RelayTrackSoundCells(track);
  }

  // 8. A first sound is placed at the selected bar.
  if (oldName[0] == 0 && rec.FileName[0] && SelectionFirstBar >= 0) PlaceSoundAndRedraw(nullptr, SelectionFirstBar, track);

  // 9. The stream is opened again on the next render, and the old renders go.
  DrawTrackRow(nullptr, track, 1);
  LockMixerForTrack(track);
  LockFileThreadForTrack(track);
  CloseTrackStream(track);
  UnlockFileThreadForTrack(track);
  UnlockMixerForTrack(track);
  DropTrackFromCache(track);
  // The wave editor on this track shows the new sound.
  if (track == WaveEditorTrack) {
    WaveView.fullLength = 0;
    WaveView.zoomMode = 0;
    SetWaveEditorRange(1);
  }
  SetBreadcrumb(BreadcrumbUiThread, 3126);
}
