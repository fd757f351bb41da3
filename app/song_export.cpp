// The export of the song to an audio or MIDI file (File > Copy to WAV File) and the export of
// each audio or instrument track to its own file.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/file_dialog.h"
#include "browser/track_length.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "base/safe_replace.h"
#include "base/settings_file.h"
#include "app/song_export.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "midi/midi_file_export.h"
#include "midi/midi_output.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_tracks.h"
#include "samples/mixdown.h"
#include "samples/mp3_encoder.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

int16_t ExportForgetsPath = 0;

namespace {

constexpr size_t kPathSize = 256;

bool CurrentSongPath(char* out, size_t size) {
  out[0] = 0;
  if (!OpenSongTable || CurrentSongIndex < 0 || CurrentSongIndex >= OpenSongCount) return false;
  const OpenSong& song = OpenSongTable[CurrentSongIndex];
  const size_t n = strnlen(song.songPath, sizeof song.songPath);
  std::snprintf(out, size, "%.*s", static_cast<int>(n), song.songPath);
  return true;
}

// Switches the playback rate index, reloading the plug-ins when that changed it; returns the
// index it replaced.
int16_t SwitchRate(int16_t index) {
  const int16_t kept = PlaybackRateIndex;
  if (index != PlaybackRateIndex) {
    PlaybackRateIndex = index;
    ReloadPluginTable();
  }
  return kept;
}

// The tempo remembered for an exported file: the song tempo with a fixed tempo, else the tempo
// of the selection when every selected bar has it, else 0.
int ExportedTempo() {
  if (SongHead.FixedTempoFlag) return SongSettings.SongTempo;
  if (SelectionFirstBar < 0 || SelectionLastBar < SelectionFirstBar) return 0;
  const uint16_t tempo = GetTempoAtBar(SelectionFirstBar);
  for (int b = SelectionFirstBar + 1; b <= SelectionLastBar; ++b)
    if (GetTempoAtBar(b) != tempo) return 0;
  return tempo;
}

// The mix file written beside an export: the whole song with the exported range and options.
void WriteMixFile(const char* exportPath) {
  char mix[kPathSize + 8];
  std::snprintf(mix, sizeof mix, "%s.tkl", exportPath);
  if (!ExportSaveMix) {
    if (FileExists(mix)) replace_platform::Remove(mix);
    return;
  }
  const bool selection = SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar;
  SongSettings.MixFirstBar = static_cast<int16_t>((selection ? SelectionFirstBar : 0) + 1);
  SongSettings.MixLastBar = static_cast<int16_t>((selection ? SelectionLastBar : LastUsedBar(false)) + 1);
  SongSettings.MixSelectedOnly = SoloSelectedMode ? 1 : 0;
  SongSettings.MixExportSetting = ExportChannelsIndex;
  if (SoloSelectedMode)
    for (int t = 0; t < SongHead.TrackCount; ++t)
      if (TrackSelectFlags[t]) Track(t).MixedTrack = 1;
  SaveSongFile(mix, SaveModeSilent);
  SongSettings.MixFirstBar = 0;
  SongSettings.MixLastBar = 0;
  SongSettings.MixSelectedOnly = 0;
  SongSettings.MixExportSetting = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t) Track(t).MixedTrack = 0;
}

// The export once the mix buffers are set for it: the dialog, then the MIDI file or the mixdown.
int ExportSong(const char* song, bool untitled, bool oneTrack) {
  if (RunFileDialog(FileDialogSoundFile, -1, MainWindow, 1) <= 0) {
    ExportTrackIndex = -1;
    return 0;
  }
  char path[kPathSize];
  const size_t chosen = strnlen(ChosenFilePath, sizeof ChosenFilePath);
  if (chosen >= sizeof path) {
    // The mixdown works in a 256-character path: a longer one is refused, not cut.
    ShowAppMessage(MainWindow, "Error creating file", ChosenFilePath, MessageOk | MessageIconExclamation);
    return 0;
  }
  std::memcpy(path, ChosenFilePath, chosen + 1);

  if (HasExtension(path, "mid")) {
    if (!WriteMidiFile(path)) return 0;
    if (!untitled) WritePathKeyedSetting("LastCopyName", song, path, SettingsFilePath);
    return 1;
  }
  const bool mp3 = HasExtension(path, "mp3") != 0;
  if (mp3) {
    Mp3TagInfo tag{};
    if (SongHead.FixedTempoFlag) tag.tempo = SongSettings.SongTempo;
    // The song's name is the file's title, as a player lists it.
    char name[kPathSize];
    GetFileNamePart(name, song, 0, sizeof name);
    if (!untitled) std::snprintf(tag.title, sizeof tag.title, "%.30s", name);
    const int mode = ExportMp3ModeIndex >= 0 && ExportMp3ModeIndex < Mp3ChannelModeCount ? ExportMp3ModeIndex : 0;
    if (!BeginMp3File(path, Mp3BitRateOfIndex(ExportMp3RateIndex), mode, &tag)) return 0;
  }
  const int16_t keptRate = SwitchRate(mp3 ? DefaultRateIndex : ExportRateIndex);

  if (!MixdownToFile(path, mp3 ? 1 : 0)) {
    if (mp3) EndMp3File();
    SwitchRate(keptRate);
    char remembered[kPathSize] = "";
    ReadPathKeyedSetting("LastCopyName", song, "", remembered, sizeof remembered, SettingsFilePath);
    if (remembered[0] && SamePath(remembered, path))
      WritePathKeyedSetting("LastCopyName", song, "", SettingsFilePath);
    SaveFileTempo(path, 0);
    return 0;
  }
  // The encoder's last frames go to the file at its end: a write that falls short there leaves
  // the file incomplete, which is a failed export, not a written one.
  if (mp3 && !EndMp3File()) {
    ShowAppMessage(MainWindow, "Error writing to file", path, MessageOk | MessageIconExclamation);
    SwitchRate(keptRate);
    return 0;
  }
  SaveFileTempo(path, ExportedTempo());
  if (!oneTrack) {
    if (!untitled && !ExportForgetsPath)
      WritePathKeyedSetting("LastCopyName", song, path, SettingsFilePath);
    WriteMixFile(path);
  }
  SwitchRate(keptRate);
  return 1;
}

}  // namespace

int CopyToWavCommand() {
  char song[kPathSize + 1];
  if (!CurrentSongPath(song, sizeof song)) {
    NoActiveSongError();
    return 0;
  }
  const bool untitled = IsUntitledSong(song);
  const bool oneTrack = ExportTrackIndex >= 0;
  // One mix buffer per bar over every output device, so that a section routed to another device
  // mixes into that device's block and the "Audio Output" choice can take it alone.
  ApplyBufferSpeed(1, 1);
  const int result = ExportSong(song, untitled, oneTrack);
  // Outside playback one device is in use.
  ApplyBufferSpeed(0, 1);
  return result;
}

void ExportAudioTracks() {
  char song[kPathSize + 1];
  if (!CurrentSongPath(song, sizeof song)) {
    NoActiveSongError();
    return;
  }
  if (ShowAppMessage(MainWindow,
                     "This option will export individual audio or vsti tracks in your song to "
                     "separate wave audio files.\n\nTo export your whole song to a single file, "
                     "select Cancel and then Export from the File Menu.",
                     "Export Audio Tracks", MessageOkCancel) != AnswerOk)
    return;
  ExportForgetsPath = 0;
  SelectionFirstBar = SelectionLastBar = -1;
  DrawBarSelection(0, nullptr);
  const int16_t keptSolo = SoloSelectedMode;
  if (!SoloSelectedMode) {
    SoloSelectedMode = 1;
    MuteSelectedMode = 0;
  }
  RefreshTrackGroup(-2);

  UpdateLastUsedTrack();
  auto deselectAll = [] { std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags); };
  auto canHead = [](int t) {
    return IsTrackUsed(t) && (IsNoteTrack(t) || IsSectionTrack(t)) && !IsMidiTrack(t) &&
           !IsSampleSetMidiTrack(static_cast<int16_t>(t)) &&
           !IsPluginInstrumentTrack(static_cast<int16_t>(t)) && Track(t).Enabled;
  };
  const int last = SongHead.HighestUsedTrack < SongHead.TrackCount ? SongHead.HighestUsedTrack
                                                                   : SongHead.TrackCount - 1;
  for (int head = 0; head <= last; ++head) {
    if (!canHead(head)) continue;
    deselectAll();
    TrackSelectFlags[head] = 1;
    const bool section = IsSectionTrack(head);
    int lastNote = -1;
    for (int t = head + 1; t <= last; ++t) {
      if (IsSectionTrack(t)) break;
      if (!section && IsNoteTrack(t) && !IsPluginInstrumentTrack(static_cast<int16_t>(t))) break;
      if (IsMidiTrack(t) || IsSampleSetMidiTrack(static_cast<int16_t>(t)) || !Track(t).Enabled) continue;
      TrackSelectFlags[t] = 1;
      if (IsNoteTrack(t)) lastNote = t;
    }
    if (section && lastNote < 0) continue;
    if (lastNote < 0) lastNote = head;
    ScrollTrackIntoView(lastNote + 1 <= last ? lastNote + 1 : lastNote);
    ScrollTrackIntoView(head);
    RefreshTrackGroup(-2);
    ExportTrackIndex = static_cast<int16_t>(head);
    const int result = CopyToWavCommand();
    const bool cancelled = result == 0 && ExportTrackIndex < 0;
    ExportTrackIndex = -1;
    if (cancelled) break;
  }
  deselectAll();
  SoloSelectedMode = keptSolo;
  RefreshTrackGroup(-2);
}
