#include "samples/mixdown.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "browser/file_dialog.h"
#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "base/safe_replace.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/mix_kernels.h"
#include "engine/playback.h"
#include "engine/track_mixing.h"
#include "engine/track_render.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_state.h"
#include "samples/mp3_encoder.h"
#include "samples/progress_dialog.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/wav_writer.h"
#include "songview/main_surface.h"
#include "songview/track_grouping.h"
#include "songview/track_rows.h"

int16_t ExportTrackIndex = -1;
int16_t ExportOutputChoice = 0;
std::atomic<int32_t> MixdownBarActive{0};

// ---- The rules -----------------------------------------------------------------------------------

MixdownFormat MixdownFormatFor(int bitsIndex, int channelsIndex, bool mp3) {
  MixdownFormat f{16, false, 2, 4};
  if (!mp3) {
    switch (bitsIndex) {
      case 0: f.bits = 8; break;
      case 2: f.bits = 24; break;
      case 3: f.bits = 32; break;
      case 4: f.bits = 32; f.isFloat = true; break;
      default: f.bits = 16; break;
    }
    f.channels = channelsIndex == 0 ? 2 : 1;
  }
  f.blockAlign = f.bits / 8 * f.channels;
  return f;
}

void ConvertMixdownBar(float* bar, int64_t frames, const MixdownFormat& format, uint8_t* pcm) {
  const size_t n = static_cast<size_t>(frames);
  if (format.channels == 1) {
    if (format.bits <= 16) {
      // The 16-bit values, folded with an arithmetic shift; 8-bit output takes them from there.
      for (size_t i = 0; i < n; ++i) {
        const int32_t left = static_cast<int16_t>(static_cast<int32_t>(bar[i * 2]));
        const int32_t right = static_cast<int16_t>(static_cast<int32_t>(bar[i * 2 + 1]));
        bar[i] = static_cast<float>((left + right) >> 1);
      }
    } else {
      for (size_t i = 0; i < n; ++i) bar[i] = (bar[i * 2] + bar[i * 2 + 1]) * 0.5f;
    }
    ConvertSamplesToPcm(bar, n, pcm, format.bits, format.isFloat);
  } else {
    ConvertSamplesToPcm(bar, n * 2, pcm, format.bits, format.isFloat);
  }
}

int64_t TrailingSilentFrames(const uint8_t* pcm, size_t bytes, int blockAlign, bool eightBit) {
  if (blockAlign <= 0) return 0;
  const uint8_t silence = eightBit ? 128 : 0;
  size_t n = 0;
  while (n < bytes && pcm[bytes - 1 - n] == silence) ++n;
  return static_cast<int64_t>(n / static_cast<size_t>(blockAlign));
}

int MaximumVolumeForPeak(float peak) {
  if (!(peak > 0.0f)) return 255;
  const double v = std::floor(32767.0 * 255.0 / static_cast<double>(peak));
  return v >= 255.0 ? 255 : static_cast<int>(v);
}

// ---- The mixdown ---------------------------------------------------------------------------------

namespace {

constexpr size_t kPathSize = 256;

bool HasFolder(const char* path) {
  return std::strchr(path, '\\') || std::strchr(path, '/') || (path[0] && path[1] == ':');
}

// The file a track plays: its name as stored, or beside the current song when it has no folder.
void TrackSamplePath(const TrackRecord& r, char* out, size_t outSize) {
  char name[sizeof r.FileName + 1];
  std::memcpy(name, r.FileName, sizeof r.FileName);
  name[sizeof r.FileName] = 0;
  if (HasFolder(name) || !OpenSongTable || CurrentSongIndex < 0) {
    std::snprintf(out, outSize, "%s", name);
    return;
  }
  if (CurrentSongIndex >= OpenSongCount) {
    std::snprintf(out, outSize, "%s", name);
    return;
  }
  char song[sizeof OpenSong::songPath + 1];
  const OpenSong& open = OpenSongTable[CurrentSongIndex];
  std::snprintf(song, sizeof song, "%.*s",
                static_cast<int>(strnlen(open.songPath, sizeof open.songPath)), open.songPath);
  char folder[sizeof song];
  GetFolderPart(folder, song, sizeof folder);
  std::snprintf(out, outSize, "%s%s", folder, name);
}

// The first cell above 0 of a sample track within the rows, or 0 when it sounds nowhere there.
int16_t FirstSoundInRange(int track, int first, int last, int* row) {
  if (!BarGrid) return 0;
  for (int b = first; b <= last && b < SongHead.BarCount; ++b) {
    const int16_t cell = GridRow(b)[track];
    if (cell > 0) {
      *row = b;
      return cell;
    }
  }
  return 0;
}

bool IsSoundingTrack(int t, int first, int last, int16_t* cell, int* row) {
  if (t >= SongHead.TrackCount) return false;
  const TrackRecord& r = Track(t);
  if (r.Kind != 0 || !r.Enabled) return false;
  *cell = FirstSoundInRange(t, first, last, row);
  return *cell > 0;
}

// The last track a mixdown looks at: the highest used track.
int LastTrack() {
  int last = SongHead.HighestUsedTrack;
  if (last >= SongHead.TrackCount) last = SongHead.TrackCount - 1;
  return last;
}

// The file name part of a path in lower case: the title of the progress dialog.
void LowerCaseName(const char* path, char* out, size_t outSize) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  std::snprintf(out, outSize, "%s", name);
  for (char* p = out; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

// Where the bars go: a WAV file written in place, a WAV file written beside the destination and
// put in its place at the end, or the MP3 writer.
struct MixdownOutput {
  bool mp3;
  bool replace;
  FileHandle file;
  SafeFileWrite safe;
  WavChunk data;
  WavChunk riff;
};

// Gives up the file written so far: the partial file (or the temporary one) is removed, and a
// file being replaced is kept as it was.
void DiscardOutput(MixdownOutput& out, const char* path) {
  if (out.mp3) return;
  if (out.replace) {
    AbandonSafeFileWrite(&out.safe);
  } else if (out.file != InvalidFileHandle) {
    CloseFileHandle(out.file);
    replace_platform::Remove(path);
  }
  out.file = InvalidFileHandle;
}

// A mix that stops before its end: a WAV file is closed with its chunks filled in, so that it
// holds the bars written before the failure; a sample being replaced is kept as it was.
void CloseOutputAfterFailure(MixdownOutput& out) {
  if (out.mp3) return;
  if (out.replace) {
    AbandonSafeFileWrite(&out.safe);
  } else if (out.file != InvalidFileHandle) {
    FinishWavChunks(out.file, &out.data, &out.riff);
    CloseFileHandle(out.file);
  }
  out.file = InvalidFileHandle;
}

void ShowWriteError(const char* path) {
  ShowAppMessage(MainWindow, "Error writing to file", path, MessageOk | MessageIconExclamation);
}

void EndOfflineRender() {
  CloseAllSampleStreams();
  MixdownBarActive = 0;
  OfflineRenderActive = 0;
}

// Lays out the play order: song bar i plays row first + i; with the loop rule song bar 0 plays
// the last row, so that the end runs into the start.
void LayOutMixdownRange(int first, int last, bool loop) {
  ClearPlayLayout();
  const int count = last - first + 1;
  int i = 0;
  int64_t start = 0;
  auto put = [&](int row) {
    if (i >= PlayOrderSize - 1) return;
    PlayOrder[i] = static_cast<int16_t>(row);
    BarStarts[i] = start;
    start += SamplesPerBar(row);
    ++i;
  };
  if (loop) put(last);
  for (int k = 0; k < count; ++k) put(first + k);
  PlayOrder[i] = PlayOrderEnd;
  BarStarts[i] = start;
}

// The output devices whose blocks the mixer fills: a section routed to a device mixes into that
// device's block of the bar.
int MixdownDevices() {
  int devices = OutputSlotsInUse;
  if (devices < 1) devices = 1;
  if (devices > MaxOutputDevices) devices = MaxOutputDevices;
  return devices;
}

// Renders a song bar of every track into the job's float buffer (a block of frames x 2 floats per
// output device, each block at most capacity frames), with the sounds it needs rendered into the
// cache first: up to three attempts, the sample streams closed before the second. For a file the
// first block then holds what it takes: every device's block mixed ("Audio Output" 0), or the
// block of the one device chosen. The bar's frames, or 0 on failure.
int64_t RenderMixdownBar(int songBar, float* out, int64_t capacity, bool forFile) {
  const int row = MapSongBar(songBar);
  if (row < 0) return 0;
  ComputeAudioMemoryBudget();
  // The bar is the engine's position while it is rendered (one mix buffer a bar), so that the
  // cache gives up the sounds of the bars behind it first.
  NextMixPosition.store(songBar);
  PreparedEnd.store(songBar);
  bool loaded = false;
  for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
    if (attempt == 1) CloseAllSampleStreams();
    loaded = LoadBarSamples(songBar, 0) != 0;
  }
  const int64_t frames = SamplesPerBar(row);
  if (!loaded || frames <= 0 || frames > capacity) return 0;
  const int devices = MixdownDevices();
  const size_t block = static_cast<size_t>(frames) * 2;
  std::memset(out, 0, block * sizeof(float) * static_cast<size_t>(devices));
  if (!RenderTracksIntoMix(songBar, out, frames, -1, -1)) return 0;
  if (!forFile) return frames;
  const int chosen = ExportOutputChoice - 1;
  if (chosen < 0 || chosen >= devices) {
    for (int d = 1; d < devices; ++d) AddStereoFrames(out, out + block * d, static_cast<int32_t>(frames));
  } else if (chosen > 0) {
    std::memcpy(out, out + block * chosen, block * sizeof(float));
  }
  return frames;
}

}  // namespace

int MixdownToFile(char* path, int mp3) {
  char chosen[kPathSize];
  std::snprintf(chosen, sizeof chosen, "%s", path);
  MixBuffersPerBar = 1;

  // The range: the selected bars, or the whole song with the bar after its last used one.
  const bool selection = SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar;
  const bool wholeSong = !selection && ExportTrackIndex < 0;
  const bool loop = wholeSong && ExportLoop != 0;
  int first = 0, last = 0;
  if (selection) {
    first = SelectionFirstBar;
    last = SelectionLastBar;
  } else {
    last = LastUsedBar(false);
    if (loop && last > first) --last;
  }
  if (last >= SongHead.BarCount) ResizeBarGrid(last + 1, false);
  PlayStartRow = static_cast<int16_t>(first);
  PlayEndRow = static_cast<int16_t>(last);
  const int count = last - first + 1;

  char title[kPathSize];
  LowerCaseName(chosen, title, sizeof title);
  UpdateLastUsedTrack();
  UpdateMainWindowNow();
  ComputeAudioMemoryBudget();
  CloseAllSampleStreams();
  ReconcilePluginInstances();
  SetBarLoopMapping(0, 0, 0, 0, 0);
  ResetNoteCursors();
  LayOutMixdownRange(first, last, loop);

  // Writing over a sample that the song plays goes through a file beside it, put in its place
  // only once the mix is complete.
  MixdownOutput out{};
  out.mp3 = mp3 != 0;
  out.file = InvalidFileHandle;
  for (int t = 0; !out.mp3 && t <= LastTrack(); ++t) {
    int16_t cell;
    int row;
    if (!IsSoundingTrack(t, first, last, &cell, &row)) continue;
    char sample[520];
    TrackSamplePath(Track(t), sample, sizeof sample);
    if (SamePath(sample, chosen)) out.replace = true;
  }

  const MixdownFormat format = MixdownFormatFor(ExportBitsIndex, ExportChannelsIndex, out.mp3);
  // One bar of float mix and one of the file's samples are the job's only audio memory.
  const int64_t maxFrames = MaxFramesPerMixBuffer();
  float* bar = nullptr;
  uint8_t* pcm = nullptr;
  if (maxFrames > 0) {
    bar = static_cast<float*>(HeapAllocZero(
        GeneralHeap, static_cast<size_t>(maxFrames) * 8 * static_cast<size_t>(MixdownDevices())));
    pcm = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(maxFrames) * 8));
  }
  auto freeBuffers = [&bar, &pcm] {
    HeapFreeNull(GeneralHeap, &bar);
    HeapFreeNull(GeneralHeap, &pcm);
    FreeTrackRenderBuffers();
  };
  if (!bar || !pcm || !AllocateTrackRenderBuffers()) {
    freeBuffers();
    ShowAppMessage(MainWindow, "Error creating file buffer", chosen, MessageOk | MessageIconExclamation);
    return 0;
  }

  // Every sounding sample is rendered once first, so that a sample that cannot be read stops
  // the job before anything is written.
  OfflineRenderActive = 1;
  for (int t = 0; t <= LastTrack(); ++t) {
    int16_t cell;
    int row;
    if (!IsSoundingTrack(t, first, last, &cell, &row)) continue;
    const int16_t variant = Track(t).Steps < 33 ? 1 : cell;
    const int ok = EngineCache->render(static_cast<int16_t>(t), variant, row);
    DropTrackFromCache(static_cast<int16_t>(t));
    if (!ok) {
      OfflineRenderActive = 0;
      freeBuffers();
      // A file that cannot be read was reported by the render, which turned its track off; a
      // render refused its memory says nothing of its own.
      if (Track(t).Enabled)
        ShowAppMessage(MainWindow, "Error creating file buffer", chosen, MessageOk | MessageIconExclamation);
      return 0;
    }
  }
  OfflineRenderActive = 0;

  if (!out.mp3) {
    if (out.replace) {
      if (!BeginSafeFileWrite(&out.safe, chosen)) {
        ShowAppMessage(MainWindow, "Error creating file", chosen, MessageOk | MessageIconExclamation);
        freeBuffers();
        return 0;
      }
      out.file = out.safe.handle;
      if (!WriteWavHeader(out.file, format.blockAlign, &out.data, &out.riff, GetPlaybackRate(),
                          format.channels == 2, format.isFloat)) {
        AbandonSafeFileWrite(&out.safe);
        ShowWriteError(chosen);
        freeBuffers();
        return 0;
      }
    } else {
      out.file = CreateWavFile(chosen, format.blockAlign, &out.data, &out.riff, GetPlaybackRate(),
                               format.channels == 2, format.isFloat);
      if (out.file == InvalidFileHandle) {
        freeBuffers();
        return 0;
      }
    }
  }

  ShowBusyCursor();
  OpenProgressDialog(MainWindow, title);
  OfflineRenderActive = 1;
  bool failed = false, cancelled = false;
  for (int k = 0; k < count && !failed && !cancelled; ++k) {
    const int position = loop ? k + 1 : k;
    const int row = first + k;
    SetBreadcrumb(BreadcrumbUiThread, 2112);
    UpdateProgressDialog(static_cast<int16_t>((2 * k + 1) * 50 / count), static_cast<int16_t>(row + 1),
                         "Copying", nullptr, 250);
    const uint32_t refusals = SampleMemoryRefusals.load();
    MixdownBarActive = 1;
    const int64_t frames = RenderMixdownBar(position, bar, maxFrames, true);
    MixdownBarActive = 0;
    UpdateProgressDialog(static_cast<int16_t>((2 * k + 2) * 50 / count), static_cast<int16_t>(row + 1),
                         "Copying", nullptr, 250);
    if (frames <= 0) {
      // The file keeps the bars written so far and is closed whole; a sample being replaced
      // stays as it was. A bar whose sounds were refused memory says so.
      failed = true;
      CloseOutputAfterFailure(out);
      if (SampleMemoryRefusals.load() != refusals)
        ShowAppMessage(MainWindow, "Error creating file buffer", chosen, MessageOk | MessageIconExclamation);
      else
        ShowWriteError(chosen);
      break;
    }
    ApplyMasterLevel(bar, static_cast<size_t>(frames) * 2, PeakOfSamples(bar, static_cast<size_t>(frames) * 2),
                     static_cast<float>(SongSettings.MasterVolume) / 255.0f);
    ConvertMixdownBar(bar, frames, format, pcm);
    size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(format.blockAlign);
    if (k == count - 1 && !out.mp3 && wholeSong && !ExportWholeBars) {
      const int64_t silent = TrailingSilentFrames(pcm, bytes, format.blockAlign, format.bits == 8);
      if (silent > MixdownSilenceTrimFrames) bytes -= static_cast<size_t>(silent) * format.blockAlign;
    }
    if (bytes == 0) continue;
    if (ProgressDialogState.Cancel.load() != 0) {
      cancelled = true;
      break;
    }
    if (out.mp3) {
      if (!EncodeMp3Frames(reinterpret_cast<const int16_t*>(pcm), static_cast<int32_t>(frames))) failed = true;
    } else if (!WriteWavData(out.file, &out.data, pcm, static_cast<uint32_t>(bytes))) {
      failed = true;
    }
    if (failed) {
      DiscardOutput(out, chosen);
      ShowWriteError(chosen);
    }
  }

  if (failed || cancelled) {
    if (cancelled) DiscardOutput(out, chosen);
    freeBuffers();
    CloseProgressDialog();
    ShowArrowCursor();
    EndOfflineRender();
    std::snprintf(path, kPathSize, "%s", chosen);
    return 0;
  }

  EndOfflineRender();
  CloseProgressDialog();
  ShowArrowCursor();
  freeBuffers();
  bool written = true;
  if (!out.mp3) {
    if (out.replace) {
      written = FinishWavChunks(out.file, &out.data, &out.riff);
      out.safe.failed = out.safe.failed || !written;
      // The finished file takes the place of the sample in one step; on any failure the
      // sample stays as it was and the temporary file goes.
      written = CommitSafeFileWrite(&out.safe);
      if (!written) ShowWriteError(chosen);
    } else {
      written = CloseWavFile(out.file, &out.data, &out.riff, chosen);
      if (!written) replace_platform::Remove(chosen);
    }
  }
  std::snprintf(path, kPathSize, "%s", chosen);
  if (!written) return 0;

  // The tracks that play the file just written pick up its new contents.
  for (int t = 0; !out.mp3 && t <= LastTrack(); ++t) {
    const TrackRecord& r = Track(t);
    if (r.Kind != 0) continue;
    char sample[520];
    TrackSamplePath(r, sample, sizeof sample);
    if (std::strcmp(sample, chosen) != 0) continue;
    EngineCache->render(static_cast<int16_t>(t), 1, 0);
    DropTrackFromCache(static_cast<int16_t>(t));
  }
  return 1;
}

// ---- Level detection -----------------------------------------------------------------------------

void DetectMaximumLevel() {
  const bool selection = SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar;
  const int first = selection ? SelectionFirstBar : 0;
  const int last = selection ? SelectionLastBar : LastUsedBar(false);
  if (last >= SongHead.BarCount) ResizeBarGrid(last + 1, false);
  PlayStartRow = static_cast<int16_t>(first);
  PlayEndRow = static_cast<int16_t>(last);
  SetBarLoopMapping(0, 0, 0, 0, 0);
  LayOutMixdownRange(first, last, false);
  const int count = last - first + 1;

  ComputeAudioMemoryBudget();
  CloseAllSampleStreams();
  ReconcilePluginInstances();
  // One mix buffer per bar over every output device, so that each device's block is measured
  // apart; outside playback one device is in use again afterwards.
  ApplyBufferSpeed(1, 1);
  ResetNoteCursors();
  const int64_t maxFrames = MaxFramesPerMixBuffer();
  float* bar = maxFrames > 0 ? static_cast<float*>(HeapAllocZero(
                                   GeneralHeap, static_cast<size_t>(maxFrames) * 8 *
                                                    static_cast<size_t>(MixdownDevices())))
                             : nullptr;
  if (!bar || !AllocateTrackRenderBuffers()) {
    HeapFreeNull(GeneralHeap, &bar);
    FreeTrackRenderBuffers();
    ApplyBufferSpeed(0, 1);
    ShowAppMessage(MainWindow, "Error creating file buffer", "Level Detect", MessageOk | MessageIconExclamation);
    return;
  }

  ShowBusyCursor();
  OfflineRenderActive = 1;
  BeginUndoableChange(-5, 101);
  const int16_t kept = SongSettings.MasterVolume;
  SongSettings.MasterVolume = 255;
  OpenProgressDialog(MainWindow, "Setting maximum level");
  int minimum = 255;
  auto measure = [&minimum, bar, maxFrames](int position) {
    // Each device's own block must stay within full scale.
    const int64_t frames = RenderMixdownBar(position, bar, maxFrames, false);
    if (frames <= 0) return;
    const size_t samples = static_cast<size_t>(frames) * 2 * static_cast<size_t>(MixdownDevices());
    const int v = MaximumVolumeForPeak(PeakOfSamples(bar, samples));
    if (v < minimum) minimum = v;
  };
  measure(0);
  for (int b = first; b <= last && ProgressDialogState.Cancel.load() == 0; ++b) {
    UpdateProgressDialog(static_cast<int16_t>((b - first) * 100 / count), static_cast<int16_t>(b + 1),
                         "Reading", nullptr, 0);
    if (ProgressDialogState.Cancel.load() != 0) break;
    measure(b - first);
  }
  if (minimum < 255) minimum &= ~1;
  const bool cancelled = ProgressDialogState.Cancel.load() != 0;
  SongSettings.MasterVolume = static_cast<int16_t>(cancelled ? kept : minimum);
  CloseAllSampleStreams();
  OfflineRenderActive = 0;
  CloseProgressDialog();
  if (SongSettings.MasterVolume != kept) MarkSongModified();
  {
    // The song's cells show the volume found.
    MainSurface surface;
    if (surface) DrawSongInfoCells(*surface);
  }
  ShowArrowCursor();
  CommitUndoableChange(-5);
  HeapFreeNull(GeneralHeap, &bar);
  FreeTrackRenderBuffers();
  ApplyBufferSpeed(0, 1);
}
