// The wave editor's "Save Selection": the track's sample window rendered bar by bar through the
// float renderer at the rate, depth and channels chosen in the track file dialog, into a WAV file
// or through the MP3 writer. The copy carries the track's input gain treatment, which the track
// then no longer needs: it is cleared once the copy is written.
#include "samples/track_sample_copy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/safe_replace.h"
#include "browser/dialog_options.h"
#include "browser/file_dialog.h"
#include "browser/sample_copy.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "samples/mixdown.h"
#include "samples/mp3_encoder.h"
#include "samples/mp3_reader.h"
#include "samples/sample_render.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "samples/wav_writer.h"
#include "samples/wave_editor.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"

namespace {

constexpr size_t kPathSize = 256;
// The rates the dialog may take from a sample: its entries 0 to 6 (8000 to 96000 Hz).
constexpr int kSampleRateEntries = 7;
constexpr int16_t kMp3RateIndex = 3;  // 44100 Hz, the MP3 writer's rate

void CurrentSongFile(char* out) {
  out[0] = 0;
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    std::memcpy(out, OpenSongTable[CurrentSongIndex].songPath, kPathSize);
    out[kPathSize - 1] = 0;
  }
}

// Opens the track's file over its window; with quiet nothing is said of a failure. The path
// (kPathSize bytes) is rewritten to the file that was opened.
bool OpenTrackWindow(int16_t track, char* path, TrackStream* stream, bool quiet) {
  const TrackRecord& r = Track(track);
  std::memcpy(path, r.FileName, kPathSize);
  path[kPathSize - 1] = 0;
  char song[kPathSize];
  CurrentSongFile(song);
  const int16_t mode = SampleErrorMode;
  if (quiet) SampleErrorMode = -1;
  const int opened = OpenSampleFile(path, stream, quiet ? 0 : 1, 0, song, track, 0, r.WindowStart, r.WindowEnd, 0,
                                    0, quiet ? 0 : 1, 1);
  SampleErrorMode = mode;
  return opened == 1;
}

// Renders the open stream's window at the playback rate into the file begun for it: a WAV file
// created here, or the MP3 file already begun. Every failure has been reported on return false.
bool RenderWindowToFile(TrackStream* stream, uint8_t treatment, const char* target, bool mp3) {
  const MixdownFormat format = MixdownFormatFor(TrackFileBitsIndex, TrackFileChannelsIndex, mp3);
  WavChunk data{}, riff{};
  FileHandle file = InvalidFileHandle;
  if (!mp3) {
    file = CreateWavFile(target, format.blockAlign, &data, &riff, GetPlaybackRate(), format.channels == 2 ? 1 : 0,
                         format.isFloat ? 1 : 0);
    if (file == InvalidFileHandle) return false;
  }
  const int64_t perBar = SamplesPerBar(CurrentBar);
  const int32_t bar = static_cast<int32_t>(perBar > 0 ? perBar : GetPlaybackRate() * 2);
  void* pcm = HeapAllocZero(GeneralHeap, static_cast<size_t>(bar) * 8);
  bool renderFailed = !pcm, writeFailed = false;
  const int64_t total = stream->EngineLength;
  for (int64_t done = 0; pcm && done < total;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(bar, total - done));
    int32_t start = static_cast<int32_t>(done), length = want;
    ScaleRegionToFileRate(stream, &start, &length);
    SampleSegment segment{nullptr, want, 0, 0, start, length};
    SampleRenderRequest request{};
    request.Stream = stream;
    request.Segment = &segment;
    request.Bar = -1;
    request.LeftGain = request.RightGain = 1.0f;
    request.LengthCode = 40;  // a sound of its own length: no step envelope
    request.Attack = -1;
    request.SlotLength = want;
    request.Treatment = treatment;
    if (!RenderTrackSampleForFile(request) || !segment.Buffer) {
      renderFailed = true;
      break;
    }
    const int32_t got = std::min(segment.Length, want);
    if (got > 0) {
      ConvertMixdownBar(static_cast<float*>(segment.Buffer), got, format, static_cast<uint8_t*>(pcm));
      const bool written = mp3 ? EncodeMp3Frames(static_cast<const int16_t*>(pcm), got) == 1
                               : WriteWavData(file, &data, pcm, static_cast<uint32_t>(got) * format.blockAlign);
      if (!written) writeFailed = true;
    }
    HeapFreeNull(SampleHeap, &segment.Buffer);
    if (writeFailed || got < want || got <= 0) break;
    done += got;
  }
  HeapFreeNull(GeneralHeap, &pcm);
  bool closed = true;
  if (mp3)
    closed = EndMp3File() == 1;
  else
    closed = CloseWavFile(file, &data, &riff, target);
  if (renderFailed) {
    ShowAppMessage(MainWindow, "Error creating file buffer", target, MessageOk | MessageIconExclamation);
  } else if (writeFailed || !closed) {
    // A closed WAV file that failed has said so already.
    if (mp3 || writeFailed) ShowAppMessage(MainWindow, "Error writing to file", target, MessageOk | MessageIconExclamation);
  }
  // A copy that is not whole is no copy: it does not stay behind as one.
  if (renderFailed || writeFailed || !closed) {
    replace_platform::Remove(target);
    return false;
  }
  return true;
}

// The track plays the copy: its whole file (the copy holds only the window), its grid cells
// laid out for the new length, and the wave editor's view read again over it.
void TakeCopyIntoTrack(int16_t track, const char* path) {
  TrackRecord& r = Track(track);
  r.WindowStart = r.WindowEnd = 0;
  r.LoopFrame = r.LoopLength = 0;
  std::snprintf(NewSamplePath, sizeof NewSamplePath, "%s", path);
  SetTrackSample(track);
  MarkSongModified();
  RelayTrackSoundCells(track);
  if (WaveEditorIsOpen() && WaveEditorTrack == track) {
    WaveView.zoomMode = 0;
    SetWaveEditorRange(1);
    ApplyWaveformSelection();
    RedrawWaveMarkers(0);
  }
}

}  // namespace

void PresetTrackFileOptions(const TrackSampleFacts& facts) {
  if (facts.mp3) {
    TrackFileFormatIndex = 2;
    for (int i = 0; i < Mp3BitRateCount; ++i)
      if (Mp3BitRateTable[i] * 8000 == facts.mp3BitRate) TrackFileMp3RateIndex = static_cast<int16_t>(i);
  } else {
    TrackFileFormatIndex = 1;
  }
  for (int i = 0; i < kSampleRateEntries; ++i)
    if (RateTable[i] == facts.rate) TrackFileRateIndex = static_cast<int16_t>(i);
  TrackFileChannelsIndex = facts.stereo ? 0 : 1;
  if (!facts.stereo) TrackFileMp3ModeIndex = 3;
  switch (facts.bits) {
    case 8: TrackFileBitsIndex = 0; break;
    case 24: TrackFileBitsIndex = 2; break;
    case 32: TrackFileBitsIndex = facts.isFloat ? 4 : 3; break;
    default: TrackFileBitsIndex = 1; break;
  }
}

void CopyTrackSampleToNewFile() {
  const int16_t t = WaveEditorTrack;
  if (t < 0 || !TrackTable || t >= SongHead.TrackCount || !Track(t).FileName[0]) return;

  // 1. The dialog's preset from the sample as its stream reads it.
  char own[kPathSize];
  {
    TrackStream probe{};
    TrackSampleFacts facts{};
    facts.stereo = Track(t).Stereo != 0;
    facts.rate = static_cast<uint32_t>(Track(t).SampleRate);
    facts.bits = Track(t).BitsPerSample;
    facts.mp3 = IsMp3OrWavTrack(t);
    if (OpenTrackWindow(t, own, &probe, true)) {
      facts.rate = probe.Format.SampleRate;
      facts.bits = probe.Format.BitsPerSample;
      facts.isFloat = probe.Format.FormatTag == 3;
      facts.mp3 = facts.mp3 || probe.Mp3 != 0;
      if (probe.Mp3State) facts.mp3BitRate = probe.Mp3State->lastBitRate;
      CloseStream(&probe);
    }
    PresetTrackFileOptions(facts);
  }

  // 2. Nothing plays while the file is rendered; the dialog asks for the copy's name.
  if (IsPlaying) StopPlay(1);
  ComputeAudioMemoryBudget();
  CloseAllSampleStreams();
  if (RunFileDialog(FileDialogSoundFile, t, MainWindow, 1) != 1) return;
  char chosen[kPathSize];
  const size_t length = strnlen(ChosenFilePath, sizeof ChosenFilePath);
  if (length >= sizeof chosen) {
    ShowAppMessage(MainWindow, "Error creating file", ChosenFilePath, MessageOk | MessageIconExclamation);
    return;
  }
  std::memcpy(chosen, ChosenFilePath, length + 1);
  const bool mp3 = HasExtension(chosen, "mp3") != 0;

  // 3. The track's own file is rendered to a temporary file, which then takes its place.
  const bool replacesOwn = SamePathIgnoringCase(chosen, own);
  char target[kPathSize];
  std::memcpy(target, chosen, sizeof target);
  if (replacesOwn && !MakeTemporaryFile(mp3 ? "mp3" : "wav", target, sizeof target)) {
    ShowAppMessage(MainWindow, "Error creating file", chosen, MessageOk | MessageIconExclamation);
    return;
  }
  if (mp3) {
    Mp3TagInfo tag{};
    tag.tempo = Track(t).SampleTempo;
    const int mode = TrackFileMp3ModeIndex >= 0 && TrackFileMp3ModeIndex < Mp3ChannelModeCount ? TrackFileMp3ModeIndex : 0;
    if (!BeginMp3File(target, Mp3BitRateOfIndex(TrackFileMp3RateIndex), mode, &tag)) {
      if (replacesOwn) replace_platform::Remove(target);
      return;
    }
  }

  // 4. The window rendered at the chosen rate.
  const int16_t keptRate = PlaybackRateIndex;
  PlaybackRateIndex = mp3 ? kMp3RateIndex : static_cast<int16_t>(std::clamp<int>(TrackFileRateIndex, 0, RateTableSize - 1));
  char source[kPathSize];
  TrackStream stream{};
  bool written = false;
  if (OpenTrackWindow(t, source, &stream, false)) {
    written = RenderWindowToFile(&stream, Track(t).Treatment, target, mp3);
    CloseStream(&stream);
  } else {
    if (mp3) EndMp3File();
    replace_platform::Remove(target);
  }
  PlaybackRateIndex = keptRate;
  if (!written) return;

  // 5. The track takes the copy: a new file when the user says so, its own file at once.
  if (!replacesOwn) {
    char question[64];
    std::snprintf(question, sizeof question, "Load saved file into track %d?", t + 1);
    if (ShowAppMessage(MainWindow, question, "Copy track file.", MessageYesNo | MessageIconQuestion) == AnswerYes)
      TakeCopyIntoTrack(t, chosen);
  } else {
    // The old file goes first, so that the copy does not ask to replace it.
    const bool removed = replace_platform::Remove(own) || !FileExists(own);
    if (removed && CopySongFiles(target, own, 0)) {
      replace_platform::Remove(target);
      TakeCopyIntoTrack(t, own);
    } else {
      // The copy stays where it was made, and the track plays it from there.
      TakeCopyIntoTrack(t, target);
    }
  }
  Track(t).Treatment = 0;

  // 6. Every track that plays the same file shows it again.
  ProbeAllTrackSamples();
  const char* file = Track(t).FileName;
  for (int u = 0; u < SongHead.TrackCount; ++u)
    if (u != t && IsSampleTrack(u) && SamePathIgnoringCase(Track(u).FileName, file)) DrawTrackRow(nullptr, u, 1);
}
