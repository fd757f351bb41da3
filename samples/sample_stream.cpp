/*
 * Opens WAV and MP3 sample files into TrackStream records, finds files that have moved, and reads
 * PCM frames from a window of them with an optional loop. OpenSampleFile resolves the path,
 * searches or asks when the file is missing, fills in the format and data range and hands over to
 * SetStreamWindow; the ReadPosition and ReadLength set there bound what ReadSampleFrames delivers
 * later. MP3 files use the same record, with their decoder behind Mp3State. The automatic search
 * and the locate question share the path heads in SearchPrevious and SearchLatest.
 * CloseAllSampleStreams and ShiftTrackStreams take the mixer lock before the file-thread lock.
 */
#include "samples/sample_stream.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "base/profile_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_record.h"
#include "app/transport.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_cache.h"
#include "base/heaps.h"
#include "samples/mp3_reader.h"
#include "samples/sample_convert.h"
#include "samples/sample_render.h"
#include "samples/wav_reader.h"
#include "samples/wave_editor.h"

// Slot t belongs to track t and is in use while its File is set. ShiftTrackStreams copies whole
// records between slots, so a pointer into this table does not follow its track.
TrackStream TrackStreams[TrackStreamCount];
// The differing heads of the last relocation, such as D:\Old here and E:\New in SearchLatest. They
// carry no closing backslash; the tail that is appended brings its own.
char SearchPrevious[SearchHeadSize];
char SearchLatest[SearchHeadSize];
// Non-zero lets OpenSampleFile go on to the automatic search and the locate question.
// CheckSampleFileOpens switches it on for one call and then restores it.
int16_t SampleSearchAllowed = 0;
// Set by the "No to all" answer; while it is non-zero AskForMissingFile returns 0 without showing
// a dialog.
int16_t LocateDeclined = 0;
// Non-zero suppresses the error messages for missing files and the locate question.
int16_t SongSwitchQuiet = 0;
// Negative silences ReportSampleFileError, 0 shows the plain message, and a positive value shows
// the multisample form that names SampleErrorTrack.
int16_t SampleErrorMode = 0;
int16_t SampleErrorTrack = 0;
// Has the same effect in OpenSampleFile as SampleSearchAllowed: either one permits the search.
int16_t SampleProbeRunning = 0;
// Kept per thread, so readers on different threads cannot overwrite each other's frame. The next
// ReadSampleFrames on the same thread clears it, so a caller picks it up before reading again.
FollowingFrameRecord& FollowingFrame() {
  static thread_local FollowingFrameRecord frame;
  return frame;
}

namespace {

// Every path built here lives in a buffer of this size; one that would not fit counts as a file
// that is not there.
constexpr size_t PathSize = 256;
const char kSearchSection[] = "Search Folders";
const char kLocateQuestion[] = "\n\nWould you like to try and locate this file?";

// Joins up to three parts into out; false (out empty) when the result does not fit.
bool JoinPath(char* out, const char* a, const char* b, const char* c = "") {
  // The parts must not overlap out, because snprintf does not allow that; callers therefore join
  // into a second buffer and copy back.
  int n = std::snprintf(out, PathSize, "%s%s%s", a, b, c);
  // snprintf returns the length it needed, without the terminator. A result of 256 characters
  // would need 257 bytes, so n == PathSize already counts as too long.
  if (n < 0 || static_cast<size_t>(n) >= PathSize) {
    out[0] = 0;
    return false;
  }
  return true;
}

// Cuts at 255 characters and always terminates. memmove allows in and out to be the same buffer or
// to overlap.
void CopyPath(char* out, const char* in) {
  size_t n = strnlen(in, PathSize - 1);
  std::memmove(out, in, n);
  out[n] = 0;
}

bool IsAbsolutePath(const char* path) {
  // Testing path[0] first keeps an empty string from being read past its terminator. The leading
  // backslash also covers network paths.
  return (path[0] && path[1] == ':') || path[0] == '\\';
}

bool StartsWithIgnoringCase(const char* text, const char* head) {
  // A text shorter than head fails at its terminator. An empty head matches every text, which is
  // why callers check SearchPrevious[0] beforehand.
  for (; *head; ++head, ++text)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*head)))
      return false;
  return true;
}

bool SameIgnoringCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The name part of a path, with its extension.
const char* NamePart(const char* path) {
  const char* slash = LastPathSeparator(path);
  return slash ? slash + 1 : path;
}

// Tests the sign bit, so every negative track number means no track.
bool IsNoTrack(int16_t track) { return (static_cast<uint16_t>(track) & 0x8000) != 0; }

// A relative path becomes the song folder + the path when that exists, else the song folder +
// "sounds\" + the path when that exists, else the song folder + the path.
void MakeAbsolute(char* path, const char* songFolder) {
  // Without a song folder there is nothing to resolve against, and the relative path stays as it
  // is.
  if (IsAbsolutePath(path) || !songFolder[0]) return;
  char beside[PathSize], sounds[PathSize];
  bool fits = JoinPath(beside, songFolder, path);
  if (fits && SampleFileExists(beside)) {
    CopyPath(path, beside);
  } else if (JoinPath(sounds, songFolder, "sounds\\", path) && SampleFileExists(sounds)) {
    CopyPath(path, sounds);
  } else if (fits) {
    // The path is made absolute although nothing was found, so later searches and messages work
    // with the place where the file was expected.
    CopyPath(path, beside);
  }
}

// The candidate when the path lies below the head of the last relocation: Latest + what follows
// Previous in the path (whole tail), or Latest + "\" + the name alone.
bool RelocatedCandidate(const char* path, bool nameOnly, char* out) {
  // Reads the heads from the profile on each call, so the candidate follows what is stored there
  // and not what the arrays last held.
  LoadSampleSearchFolders();
  if (!SearchPrevious[0] || !SearchLatest[0]) return false;
  // At least five characters must follow the head. With D:\Old (6 characters) a path needs 11 or
  // more.
  if (std::strlen(path) <= std::strlen(SearchPrevious) + 4) return false;
  if (!StartsWithIgnoringCase(path, SearchPrevious)) return false;
  // With heads D:\Old and E:\New, D:\Old\a\b.wav becomes E:\New\b.wav here, while the whole-tail
  // form below gives E:\New\a\b.wav.
  if (nameOnly) return JoinPath(out, SearchLatest, "\\", NamePart(path));
  return JoinPath(out, SearchLatest, path + std::strlen(SearchPrevious));
}

// An empty path counts as a missing file and is not passed to the file layer.
SampleFileHandle TryOpen(const char* path) { return path[0] ? OpenSampleFileHandle(path) : nullptr; }

// The automatic search: the relocated folder, the song's folder, then the same path on every
// other drive from C to Z. On success the path is rewritten.
SampleFileHandle SearchMissingFile(char* path, const char* songFolder) {
  char candidate[PathSize];
  SampleFileHandle file = nullptr;
  // The path is rewritten only once the candidate is really open, so a failed search leaves the
  // caller's path unchanged. The open handle passes to the caller.
  if (RelocatedCandidate(path, false, candidate) && (file = TryOpen(candidate))) {
    CopyPath(path, candidate);
    return file;
  }
  // No separator is added here, so songFolder has to end with its own.
  if (songFolder[0] && JoinPath(candidate, songFolder, NamePart(path)) && (file = TryOpen(candidate))) {
    CopyPath(path, candidate);
    return file;
  }
  if (path[0] && path[1] == ':') {
    const uint32_t drives = ExistingDriveMask();
    const char own = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    for (char d = 'C'; d <= 'Z'; ++d) {
      // Bit 0 of the mask is drive A, so D tests bit 3. The path's own drive is skipped because
      // the caller has already tried it.
      if (d == own || !(drives & (1u << (d - 'A')))) continue;
      CopyPath(candidate, path);
      candidate[0] = d;
      if ((file = TryOpen(candidate))) {
        CopyPath(path, candidate);
        return file;
      }
    }
  }
  return nullptr;
}

// Works in place; callers pass a copy meant for display, so the real path keeps its case.
void LowerCase(char* text) {
  for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

// The question loop shared by sample and multisample files. Returns 1 with `path` rewritten to
// the chosen folder's file (after the relocation was remembered and the song marked modified),
// 0 declined, -1 cancelled. With `openChosen` the chosen file is opened into *file.
int AskForMissingFile(char* path, const char* shown, int16_t track, const char* title,
                      bool openChosen, SampleFileHandle* file) {
  // Both terminators are counted in this size, so a shown path of up to 255 characters still
  // leaves room for the complete question.
  char text[PathSize + sizeof kLocateQuestion];
  std::snprintf(text, sizeof text, "%s%s", shown, kLocateQuestion);
  // Each continue below returns to the question, so closing the folder picker or choosing a folder
  // whose file does not open asks again.
  while (!LocateDeclined) {
    int answer = ShowMessageDialog(MainWindow, text, title,
                                   MessageYesNoAllCancel | MessageIconExclamation);
    if (answer == AnswerCancel) return -1;
    if (answer == AnswerNoToAll) {
      LocateDeclined = 1;
      return 0;
    }
    if (answer != AnswerYes) {
      // After a plain "No" the original path is tried once more, so a file that became available
      // while the dialog was open is still used.
      if (openChosen && (*file = TryOpen(path))) return 1;
      return 0;
    }
    char folder[PathSize];
    if (!PickSampleFolder(shown, NamePart(path), folder, sizeof folder)) continue;
    char chosen[PathSize];
    const bool root = std::strlen(folder) <= 3;
    if (!JoinPath(chosen, folder, root ? "" : "\\", NamePart(path))) continue;
    // A file that cannot be opened is not accepted, and nothing about the relocation is stored for
    // it.
    if (openChosen && !(*file = TryOpen(chosen))) continue;
    // Must run before path is overwritten, since the relocation is derived from the difference
    // between the old path and the chosen one.
    RememberSampleRelocation(path, chosen, track);
    CopyPath(path, chosen);
    MarkSongModified();
    return 1;
  }
  return 0;
}

// The stream is closed before the message appears, so the file is not held open while the dialog
// waits for the user.
void CloseWithMessage(TrackStream* stream, int errorFlag, const char* path, const char* message) {
  CloseStream(stream);
  if (errorFlag) ReportSampleFileError(path, message);
}

// Reads and drops the first bytes of the data so that the file system has them at hand.
void WarmUpData(TrackStream* stream) {
  // Static storage keeps the 10000 bytes off the stack, and thread_local keeps parallel opens
  // apart. The contents are not used.
  static thread_local uint8_t scratch[10000];
  int32_t bytes = stream->DataSize < 10000 ? stream->DataSize : 10000;
  // This leaves the file position beyond the start of the data, which does no harm because
  // ReadPiece seeks before it reads.
  if (bytes > 0 && SeekSampleFile(stream->File, stream->DataOffset, 0) == stream->DataOffset)
    ReadSampleFileBytes(stream->File, scratch, bytes);
}

// Per thread, so one caller asking for quiet does not silence opens running elsewhere.
thread_local bool t_openMemoryQuiet = false;

int OpenMp3Data(char* path, TrackStream* stream, int errorFlag, int32_t start, int32_t end,
                int32_t loopFrame, int32_t loopLength) {
  // The counter is compared before and after the open; a change means that an allocation on this
  // thread was refused in between.
  const uint32_t refusedBefore = HeapRefusalsOfThisThread();
  if (!OpenMp3Stream(stream, path)) {
    // Memory refused for the decoder is not the file's fault: a caller that reports refused
    // memory itself (once, where the look-ahead would retry) asks for quiet.
    const bool refused = HeapRefusalsOfThisThread() != refusedBefore;
    // Mp3 is still 0 after a failed open, so CloseStream only closes the file handle here.
    CloseWithMessage(stream, errorFlag && !(refused && t_openMemoryQuiet), path, "Error initialising mp3 File");
    return 0;
  }
  stream->ReadPosition = 0;
  // Comes after the decoder has supplied format and data size, because the window is computed from
  // both.
  SetStreamWindow(stream, start, end, loopFrame, loopLength);
  return 1;
}

bool HasMp3Extension(const char* path) {
  // More than four characters are required, so a bare ".mp3" without a name does not count.
  size_t n = std::strlen(path);
  return n > 4 && path[n - 4] == '.' && SameIgnoringCase(path[n - 3], 'm') &&
         SameIgnoringCase(path[n - 2], 'p') && path[n - 1] == '3';
}

// Leaves out empty when no song is current. The buffer must hold PathSize bytes, since the whole
// field is copied and its last byte is then set to zero.
void CurrentSongPath(char* out) {
  out[0] = 0;
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    std::memcpy(out, OpenSongTable[CurrentSongIndex].songPath, PathSize);
    out[PathSize - 1] = 0;
  }
}

// A null song path is treated as an empty one.
void SongFolderOf(const char* songPath, char* folder) {
  GetFolderPart(folder, songPath ? songPath : "", PathSize);
}

}  // namespace

// Returns the previous setting so that a caller can put it back afterwards, which lets such calls
// nest.
bool SetOpenMemoryQuiet(bool quiet) {
  const bool kept = t_openMemoryQuiet;
  t_openMemoryQuiet = quiet;
  return kept;
}

// ---- Search state -----------------------------------------------------------------------------

void LoadSampleSearchFolders() {
  // An absent entry falls back to an empty string, and RelocatedCandidate takes an empty head as
  // no relocation.
  ReadProfileText(SettingsFilePath, kSearchSection, "Previous", "", SearchPrevious, SearchHeadSize);
  ReadProfileText(SettingsFilePath, kSearchSection, "Latest", "", SearchLatest, SearchHeadSize);
}

// Joins folder and name exactly as AskForMissingFile does, so a hit here is the path that would be
// tried there. An empty folder or a result that is too long gives 0.
int FolderHoldsFile(const char* folder, const char* name) {
  char path[PathSize];
  const bool root = std::strlen(folder) <= 3;
  if (!folder[0] || !JoinPath(path, folder, root ? "" : "\\", name)) return 0;
  return SampleFileExists(path);
}

void ReportSampleFileError(const char* path, const char* message) {
  if (SampleErrorMode < 0 || SongSwitchQuiet) return;
  char text[PathSize + 128];
  char title[64];
  // In the multisample form the title names the track, counted from 1 (SampleErrorTrack 2 shows
  // "Track 3"), and the message moves into the text. In the plain form the message is the title
  // and the path is the text.
  if (SampleErrorMode > 0) {
    std::snprintf(title, sizeof title, "Track %d Multisample Error", SampleErrorTrack + 1);
    std::snprintf(text, sizeof text, "%s - %s", message, path);
    ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconExclamation);
  } else {
    ShowAppMessage(MainWindow, path, message, MessageOk | MessageIconExclamation);
  }
}

// ---- Opening ---------------------------------------------------------------------------------

int OpenSampleFile(char* path, TrackStream* stream, int report, int locate, const char* songPath,
                   int16_t track, int ask, int32_t windowStart, int32_t windowEnd, int32_t loopFrame,
                   int32_t loopLength, int errorFlag, int /*mp3Option*/) {
  // Whatever the record held is dropped without being closed, so the caller must pass an unused or
  // closed stream. Zeroing also makes CloseStream harmless after any failed open.
  std::memset(stream, 0, sizeof *stream);
  path[PathSize - 1] = 0;
  char songFolder[PathSize];
  SongFolderOf(songPath, songFolder);
  // Rewrites the caller's buffer, which must hold PathSize bytes; the path stays absolute even
  // when the open fails later.
  MakeAbsolute(path, songFolder);

  WaitFileThreadIdle();
  SampleFileHandle file = TryOpen(path);
  if (!file) {
    // Handles may have run out: give back those of every track and try once more.
    CloseAllTrackStreams();
    file = TryOpen(path);
  }
  WaitFileThreadIdle();
  if (!file) {
    // When neither flag permits a search, the attempt ends here, and locate, ask and errorFlag
    // have no influence.
    if (!SampleSearchAllowed && !SampleProbeRunning) {
      if (report && !SongSwitchQuiet)
        ShowAppMessage(MainWindow, path, "Error locating Sample File", MessageOk | MessageIconExclamation);
      return 0;
    }
    file = SearchMissingFile(path, songFolder);
  }
  if (!file) {
    char shown[PathSize];
    CopyPath(shown, path);
    LowerCase(shown);
    // With locate at 0 the user is told about the file but not asked for it; CheckSampleFileOpens
    // uses this for the members of a set.
    if (!locate) {
      ReportSampleFileError(shown, "Error locating File");
      return 0;
    }
    // Returns 0 without a message; ProbeTrackSample passes the track's Enabled field as ask, so a
    // disabled track raises no question.
    if (!ask || SongSwitchQuiet) return 0;
    char title[64];
    if (IsNoTrack(track))
      std::snprintf(title, sizeof title, "Error locating Sample File");
    else
      std::snprintf(title, sizeof title, "Error locating Track %d Sample File", track + 1);
    int found = AskForMissingFile(path, shown, track, title, true, &file);
    // Passes 0 for declined and -1 for cancelled on to the caller, so a return value must be
    // compared with 1 and not just tested for non-zero.
    if (found != 1) return found;
  }
  // From here the stream owns the handle, and the error paths below release it through
  // CloseStream.
  stream->File = file;

  // Tests the path as the search or the user left it. The extension decides before any header is
  // read.
  if (HasMp3Extension(path))
    return OpenMp3Data(path, stream, errorFlag, windowStart, windowEnd, loopFrame, loopLength);

  WavHeader header;
  const char* message = nullptr;
  WavHeaderResult kind = ReadWavHeader(file, &header, &message);
  if (kind == WavHeaderError) {
    CloseWithMessage(stream, errorFlag, path, message);
    return 0;
  }
  // A file without the mp3 extension can still hold MPEG data; the header reader recognises this
  // and the decoder takes over.
  if (kind == WavHeaderMpeg)
    return OpenMp3Data(path, stream, errorFlag, windowStart, windowEnd, loopFrame, loopLength);
  // Format, offset and size must be in place before SetStreamWindow, which takes the frame size,
  // the rate and the end of the data from them.
  stream->Format = header.Format;
  stream->DataOffset = header.DataOffset;
  stream->DataSize = header.DataSize;
  SetStreamWindow(stream, windowStart, windowEnd, loopFrame, loopLength);
  WarmUpData(stream);
  return 1;
}

int32_t StreamBytesPerFrame(const TrackStream* stream) {
  return FileBytesPerFrame(stream->Format.Channels, stream->Format.BitsPerSample);
}

// Turns a window in file frames into bytes and clips it to the data. With 4 bytes a frame,
// DataOffset 44 and DataSize 4000, frames 100 to 600 give ReadPosition 444 and ReadLength 2000.
// With end 0 the length starts as 4000 and is cut to the 3600 bytes left after the start. Returns
// the length in frames at the playback rate.
int32_t SetStreamWindow(TrackStream* stream, int32_t start, int32_t end, int32_t loopFrame,
                        int32_t loopLength) {
  const int64_t frame = StreamBytesPerFrame(stream);
  const int64_t dataStart = stream->DataOffset;
  const int64_t dataEnd = dataStart + (stream->DataSize > 0 ? stream->DataSize : 0);
  // loopFrame counts from the start of the data and LoopStart from the start of the window: loop
  // frame 500 in a window starting at 100 is stored as 400. Zero and negative values are kept as
  // they are.
  stream->LoopStart = loopFrame > 0 ? loopFrame - start : loopFrame;
  stream->LoopLength = loopLength;
  if (start < 0) start = 0;
  int64_t position = dataStart + start * frame;
  int64_t length = end ? (static_cast<int64_t>(end) - start) * frame : dataEnd - dataStart;
  // A start beyond the data is moved to its end, which leaves a length of 0; an end before the
  // start is also brought to 0 below.
  if (position > dataEnd) position = dataEnd;
  if (length > dataEnd - position) length = dataEnd - position;
  if (length < 0) length = 0;
  stream->ReadPosition = static_cast<int32_t>(position);
  stream->ReadLength = static_cast<int32_t>(length);
  const double rate = stream->Format.SampleRate;
  // Example: 2000 bytes at 4 bytes a frame are 500 frames, and from 44100 to a playback rate of
  // 48000 that gives 544. The 0.01 keeps a result that should be whole from being truncated one
  // too low by rounding error.
  stream->EngineLength =
      frame > 0 && rate > 0 ? TruncToInt32(GetPlaybackRate() * static_cast<double>(length) / (frame * rate) + 0.01)
                            : 0;
  return stream->EngineLength;
}

float SampleLengthFactor(const TrackStream* stream) {
  // The factor is the window's playing time in seconds divided by 24. For 44100 Hz with 4 bytes a
  // frame the unit is 4233600 bytes, so a window of that size gives 1.0.
  const double unit = static_cast<double>(stream->Format.SampleRate) * StreamBytesPerFrame(stream) * 24.0;
  return unit > 0 ? static_cast<float>(stream->ReadLength / unit) : 0.0f;
}

namespace {
// A hook that is set replaces the whole of ProbeTrackSample, and LocateHook does the same for
// LocateMultisampleFile. Null selects the code here.
SampleProbeHook ProbeHook = nullptr;
MultisampleLocateHook LocateHook = nullptr;
}  // namespace

void SetSampleProbeHook(SampleProbeHook hook) { ProbeHook = hook; }
void SetMultisampleLocateHook(MultisampleLocateHook hook) { LocateHook = hook; }

// Opens the track's file just long enough to copy its format into the record and returns its
// SampleLengthFactor. A return of 0 or -1 means not opened or cancelled, and the record's Enabled
// is then cleared.
float ProbeTrackSample(TrackRecord* record, int16_t track, int errorFlag, int* tempoOut) {
  if (ProbeHook) return ProbeHook(record, track, errorFlag, tempoOut);
  // Cleared before the open, so the caller sees 0 when the open fails or the file brings no tag.
  if (tempoOut) *tempoOut = 0;
  record->Mp3 = 0;
  char path[PathSize];
  std::memcpy(path, record->FileName, PathSize);
  path[PathSize - 1] = 0;
  char songPath[PathSize];
  CurrentSongPath(songPath);
  TrackStream stream;
  int opened = OpenSampleFile(path, &stream, 1, 1, songPath, track, record->Enabled,
                              record->WindowStart, record->WindowEnd, 0, 0, errorFlag, 1);
  if (opened != 1) {
    CloseWaveEditor();
    record->Enabled = 0;
    return static_cast<float>(opened);
  }
  // A name that leads to the file as it is stored (a name relative to the song stays relative)
  // is kept; a file found elsewhere replaces it.
  char stored[PathSize], songFolder[PathSize];
  std::memcpy(stored, record->FileName, PathSize);
  stored[PathSize - 1] = 0;
  SongFolderOf(songPath, songFolder);
  // Repeats the resolution OpenSampleFile applied to the same name. If "kick.wav" leads to the
  // opened path, the short name stays in the record; a difference means the search or the user
  // found another place.
  MakeAbsolute(stored, songFolder);
  if (std::strcmp(stored, path) != 0) std::memcpy(record->FileName, path, PathSize);
  record->BitsPerSample = static_cast<uint8_t>(stream.Format.BitsPerSample);
  record->SampleRate = static_cast<int32_t>(stream.Format.SampleRate);
  record->Stereo = stream.Format.Channels == 2 ? 1 : 0;
  record->Mp3 = static_cast<int16_t>(stream.Mp3);
  // Must be read before CloseStream, which releases the decoder and clears TagInfo. The tempo is
  // the first four bytes of the tag, copied with memcpy so that its alignment does not matter.
  if (tempoOut && stream.TagInfo) {
    int32_t tempo;
    std::memcpy(&tempo, stream.TagInfo, sizeof tempo);
    *tempoOut = tempo;
  }
  float factor = SampleLengthFactor(&stream);
  CloseStream(&stream);
  return factor;
}

// Tests a set member by opening it, with the search permitted and errors worded for a multisample
// of this track. The path may be rewritten to the place where the file was found.
int CheckSampleFileOpens(char* path, int16_t track) {
  // These globals also steer other opens, so they are saved here and restored after the call
  // whatever its result.
  const int16_t allowed = SampleSearchAllowed, mode = SampleErrorMode, owner = SampleErrorTrack;
  SampleSearchAllowed = 1;
  SampleErrorMode = 1;
  SampleErrorTrack = track;
  char songPath[PathSize];
  CurrentSongPath(songPath);
  TrackStream stream;
  const int opened = OpenSampleFile(path, &stream, 1, 0, songPath, track, 0, 0, 0, 0, 0, 1, 1);
  // Also runs after a failed open; File is then null and the call does nothing.
  CloseStream(&stream);
  SampleSearchAllowed = allowed;
  SampleErrorMode = mode;
  SampleErrorTrack = owner;
  return opened == 1 ? 1 : 0;
}

// ---- Closing and moving ----------------------------------------------------------------------

void CloseStream(TrackStream* stream) {
  // A null File marks a closed stream, so closing twice is harmless.
  if (!stream->File) return;
  // The decoder goes first because it reads through this file handle.
  if (stream->Mp3) CloseMp3Stream(stream);
  CloseSampleFileHandle(stream->File);
  stream->File = nullptr;
}

void CloseTrackStream(int16_t track) {
  // Track numbers outside the table are ignored.
  if (track >= 0 && track < TrackStreamCount && TrackStreams[track].File) CloseStream(&TrackStreams[track]);
}

// Takes no lock of its own; CloseAllSampleStreams holds both locks around it.
void CloseAllTrackStreams() {
  for (int t = 0; t < TrackStreamCount; ++t) CloseTrackStream(static_cast<int16_t>(t));
}

// Both locks are held until streams, preview and cached renders are all gone, so neither side
// works on a half-cleared state. ShiftTrackStreams takes them in the same order, which keeps the
// two from blocking each other.
void CloseAllSampleStreams() {
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  StopPreview();
  CloseAllTrackStreams();
  for (int slot = 0; slot < SampleCacheSlotCount; ++slot) FreeCacheSlot(slot);
  FreeKeptRenderBlocks();
  UnlockMixerForTrack(-1);
  UnlockFileThreadForTrack(-1);
}

namespace {

// Frees the cache slots of every track from `first` on.
void DropCacheSlotsFrom(int16_t first) {
  for (int slot = 0; slot < SampleCacheSlotCount; ++slot) {
    CacheSlotSummary summary;
    if (GetCacheSlotSummary(slot, &summary) && summary.track >= first) FreeCacheSlot(slot);
  }
}

// Moves a per-track table of `stride` bytes a track up by n tracks from `first` on.
void ShiftTrackTable(uint8_t* table, int stride, int first, int n) {
  if (!table || stride <= 0) return;
  // Needs first + n to be at most MixTrackCount, since the unsigned size would otherwise wrap; the
  // caller checks this. In a table of 10 tracks, first 2 and n 3 move entries 2 to 6 up to 5 to 9
  // and clear 2 to 4.
  const size_t moved = static_cast<size_t>(MixTrackCount - first - n) * stride;
  // The two ranges can overlap, hence memmove.
  std::memmove(table + static_cast<size_t>(first + n) * stride, table + static_cast<size_t>(first) * stride, moved);
  std::memset(table + static_cast<size_t>(first) * stride, 0, static_cast<size_t>(n) * stride);
}

}  // namespace

// A count of 0 closes the streams from first to the end of the table. A positive count opens a gap
// of that many tracks at first by moving the later streams up.
void ShiftTrackStreams(int16_t first, int16_t count) {
  if (first < 0 || first >= TrackStreamCount || count < 0) return;
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  if (count == 0) {
    for (int t = first; t < TrackStreamCount; ++t)
      if (IsSampleTrack(t) || TrackStreams[t].File) CloseTrackStream(static_cast<int16_t>(t));
  } else {
    int n = count;
    // Limits the gap to the end of the table, so the indexes below stay inside it.
    if (n > TrackStreamCount - first) n = TrackStreamCount - first;
    // Streams pushed past the last track have nowhere to go.
    for (int t = TrackStreamCount - n; t < TrackStreamCount; ++t) CloseTrackStream(static_cast<int16_t>(t));
    // Runs from the top down, because copying upwards from first would overwrite records that have
    // not been moved yet.
    for (int t = TrackStreamCount - 1; t >= first + n; --t) TrackStreams[t] = TrackStreams[t - n];
    // The records were copied up: the new tracks' streams are closed without closing the files.
    for (int t = first; t < first + n; ++t) std::memset(&TrackStreams[t], 0, sizeof TrackStreams[t]);
    // During playback the mix buffers hold flags and levels by track number, so they have to move
    // along with the streams. Nothing is left to move when the gap reaches the last mix track.
    if (IsPlaying && first + n < MixTrackCount) {
      // Bytes of level data per track: the whole block divided by the number of tracks.
      const int levelStride = static_cast<int>(TrackLevelBlockBytes(MixBuffersPerBar) / MixTrackCount);
      for (MixBuffer& buffer : MixBuffers) {
        ShiftTrackTable(buffer.trackFlags, 1, first, n);
        ShiftTrackTable(buffer.trackLevels, levelStride, first, n);
      }
    }
  }
  // Renders of the moved tracks move with them; removed tracks' renders go.
  if (count == 0)
    DropCacheSlotsFrom(first);
  else
    RenumberCacheTracks(first, count);
  UnlockMixerForTrack(-1);
  UnlockFileThreadForTrack(-1);
}

// ---- Relocation ------------------------------------------------------------------------------

void RememberSampleRelocation(const char* oldPath, const char* newPath, int16_t track) {
  // Cut the common tail, compared backwards ignoring case, at a backslash: what stays are the
  // differing heads (a drive, a moved parent folder).
  size_t a = std::strlen(oldPath), b = std::strlen(newPath);
  // Without a common tail that begins at a backslash the cuts stay at the full lengths, and the
  // heads are the complete paths.
  size_t cutA = a, cutB = b;
  while (a > 0 && b > 0 && SameIgnoringCase(oldPath[a - 1], newPath[b - 1])) {
    --a;
    --b;
    // The cut moves only at a backslash, so folder names are not split. D:\Gold\a.wav and
    // E:\Old\a.wav also share "old", but the heads become D:\Gold and E:\Old.
    if (oldPath[a] == '\\') {
      cutA = a;
      cutB = b;
    }
  }
  // Heads that do not fit are not stored shortened; the earlier relocation stays in force.
  if (cutA >= SearchHeadSize || cutB >= SearchHeadSize) return;
  LoadSampleSearchFolders();
  std::memcpy(SearchPrevious, oldPath, cutA);
  SearchPrevious[cutA] = 0;
  std::memcpy(SearchLatest, newPath, cutB);
  SearchLatest[cutB] = 0;
  WriteProfileText(SettingsFilePath, kSearchSection, "Previous", SearchPrevious);
  WriteProfileText(SettingsFilePath, kSearchSection, "Latest", SearchLatest);
  // An empty old head would match every file name in the loop below.
  if (!TrackTable || !SearchPrevious[0]) return;

  // A given track limits the repair to itself and the tracks after it; without a track it begins
  // at 0.
  const int from = IsNoTrack(track) ? 0 : track;
  for (int t = from; t < SongHead.TrackCount; ++t) {
    if (!IsSoundTrack(t) && !IsMidiTrack(t)) continue;
    TrackRecord& r = Track(t);
    char name[PathSize];
    std::memcpy(name, r.FileName, PathSize);
    name[PathSize - 1] = 0;
    // Names that still lead to a file are left alone, as are those outside the old head.
    if (!name[0] || SampleFileExists(name) || !StartsWithIgnoringCase(name, SearchPrevious)) continue;
    char moved[PathSize];
    // name + cutA is the tail from its backslash on. The record changes only when the file exists
    // at the new place.
    if (JoinPath(moved, SearchLatest, name + cutA) && SampleFileExists(moved))
      std::memcpy(r.FileName, moved, PathSize);
  }
}

// Returns 1 with path rewritten, 0 when not found or declined, and -1 when cancelled. It only
// tests for existence, so no handle is left to close.
int LocateMultisampleFile(char* path, int16_t track) {
  if (LocateHook) return LocateHook(path, track);
  path[PathSize - 1] = 0;
  char songPath[PathSize], songFolder[PathSize];
  CurrentSongPath(songPath);
  SongFolderOf(songPath, songFolder);
  char resolved[PathSize];
  CopyPath(resolved, path);
  MakeAbsolute(resolved, songFolder);
  if (SampleFileExists(resolved)) {
    CopyPath(path, resolved);
    return 1;
  }
  char candidate[PathSize];
  // Here just the file name is put under the new head, without the subfolders that
  // SearchMissingFile keeps.
  if (RelocatedCandidate(path, true, candidate) && SampleFileExists(candidate)) {
    CopyPath(path, candidate);
    return 1;
  }
  if (SongSwitchQuiet) return 0;
  char title[64];
  if (IsNoTrack(track))
    std::snprintf(title, sizeof title, "Error locating Multisample File");
  else
    std::snprintf(title, sizeof title, "Error locating Track %d Multisample File", track + 1);
  char shown[PathSize];
  CopyPath(shown, path);
  LowerCase(shown);
  // With openChosen false the file pointer is not touched, so null may be passed.
  return AskForMissingFile(path, shown, track, title, false, nullptr);
}

// ---- Reading frames --------------------------------------------------------------------------

void ScaleRegionToFileRate(const TrackStream* stream, int32_t* start, int32_t* length) {
  // Converts frames at the playback rate into frames of the file: with playback at 48000 and a
  // file at 24000, start 1000 becomes 500. The playback rate must not be 0.
  const double ratio = static_cast<double>(stream->Format.SampleRate) / GetPlaybackRate();
  *start = TruncToInt32(*start * ratio);
  *length = TruncToInt32(*length * ratio);
}

namespace {

// Requests for the file lock are checked between chunks, so this size limits how long another
// thread waits for a large read.
constexpr int32_t ReadChunkBytes = 65536;

// Reads `bytes` at window byte `position` of the stream. Returns the bytes read, -1 on failure
// or when abandoned.
int64_t ReadPiece(TrackStream* stream, uint8_t* dest, int64_t position, int64_t bytes, int32_t frame,
                  int fileThread) {
  const int64_t at = position + stream->ReadPosition + stream->ReadOffset;
  // The file and decoder calls take 32-bit values, so anything outside that range is refused
  // before the casts below.
  if (at < 0 || at > 0x7FFFFFFF || bytes > 0x7FFFFFFF) return -1;
  if (fileThread) {
    // On the file thread a waiting lock request ends the read at once with -1, and the caller
    // drops the piece.
    if (FileLockWaiting.load() != 0) return -1;
    WaitFileThreadIdle();
  }
  if (stream->Mp3) {
    // The announced length includes one frame more than is read now, which covers the frame
    // ReadFollowingFrame may fetch next. A failed seek counts as no data and not as an error.
    if (SeekMp3Stream(stream, static_cast<int32_t>(at), static_cast<int32_t>(bytes + frame), fileThread) < 0)
      return 0;
    return ReadMp3Pcm(stream, dest, static_cast<int32_t>(bytes), fileThread);
  }
  if (SeekSampleFile(stream->File, static_cast<int32_t>(at), 0) != at) return -1;
  int64_t done = 0;
  while (done < bytes) {
    if (fileThread) {
      if (FileLockWaiting.load() != 0) return -1;
      WaitFileThreadIdle();
    } else {
      YieldToFilePreview();
    }
    // A piece of 150000 bytes is read as 65536, 65536 and 18928.
    const int32_t want = bytes - done > ReadChunkBytes ? ReadChunkBytes : static_cast<int32_t>(bytes - done);
    const int32_t got = ReadSampleFileBytes(stream->File, dest + done, want);
    if (got < 0) return -1;
    done += got;
    // A short read means the end of the file; the bytes obtained so far are returned.
    if (got < want) break;
  }
  return done;
}

// Reads the frame at window byte `position` into FollowingFrame().
void ReadFollowingFrame(TrackStream* stream, int64_t position, int32_t frame) {
  // Cleared first, so each early return below leaves Valid at 0.
  FollowingFrame() = FollowingFrameRecord{0.0f, 0.0f, 0};
  uint8_t bytes[8];
  // Eight bytes hold a stereo frame of 32-bit values, the largest this buffer can take.
  if (frame <= 0 || frame > 8) return;
  const int64_t at = position + stream->ReadPosition + stream->ReadOffset;
  // The frame may lie past the window but not past the data, because bytes after a WAV file's data
  // are not sound.
  if (!stream->Mp3 && at + frame > static_cast<int64_t>(stream->DataOffset) + stream->DataSize) return;
  if (ReadPiece(stream, bytes, position, frame, frame, 0) != frame) return;
  const int bits = stream->Format.BitsPerSample;
  const int tag = stream->Format.FormatTag;
  // The right value follows the left one by bits / 8 bytes; a mono file uses the left value for
  // both.
  FollowingFrame().Left = PcmValueToScale16(bytes, bits, tag);
  FollowingFrame().Right = stream->Format.Channels == 2 ? PcmValueToScale16(bytes + bits / 8, bits, tag)
                                                      : FollowingFrame().Left;
  FollowingFrame().Valid = 1;
}

}  // namespace

// Fills dest with frames from startFrame on, repeating the loop as needed. The result is in bytes,
// not frames, and is less than asked when the window ends first. It is -1 when a read fails or is
// abandoned, and 0 when no more than 16 bytes were obtained.
int32_t ReadSampleFrames(TrackStream* stream, void* dest, int32_t frames, int32_t startFrame,
                         int lengthCode, int32_t bytesPerFrame, int fileThread) {
  FollowingFrame() = FollowingFrameRecord{0.0f, 0.0f, 0};
  if (!stream->File || frames <= 0 || bytesPerFrame <= 0 || startFrame < 0) return 0;
  const int64_t frame = bytesPerFrame;
  const int64_t wanted = frames * frame;
  const int64_t first = startFrame * frame;
  const int64_t available = static_cast<int64_t>(stream->ReadLength) - stream->ReadOffset;
  // Loop region [loopStart, loopEnd) in bytes; without a loop the whole range reads straight.
  bool looping = stream->LoopLength > 0;
  int64_t loopStart = 0, loopEnd = 0, shift = 0;
  if (looping) {
    loopStart = stream->LoopStart > 0 ? stream->LoopStart * frame : 0;
    loopEnd = loopStart + stream->LoopLength * frame;
    // Length code 34 makes the sound twice as long as the request; codes below 33 take the request
    // itself as the length. shift is how many bytes longer that is than the window, and so how
    // much looping has to add.
    const int64_t virtualLength = lengthCode < 33 ? wanted : wanted * (lengthCode - 32);
    shift = virtualLength - available;
    // A request that ends before the loop's end needs no repeat. The second test also rules out an
    // empty loop, which would make the modulo below divide by zero.
    if (first + wanted <= loopEnd || loopEnd <= loopStart) looping = false;
  }

  uint8_t* out = static_cast<uint8_t*>(dest);
  int64_t done = 0;
  int64_t next = 0;  // the file byte after the last piece
  bool cut = false;
  // p is the position in the extended sound and q the matching byte in the window. With a
  // 4000-byte window, a loop from 1000 to 3000 and 10000 bytes wanted, shift is 6000. Bytes 0 to
  // 3000 are read straight, the loop is read twice up to 7000, and the last 3000 bytes come from
  // 1000 to 4000.
  for (int64_t p = first; p < first + wanted && !cut;) {
    int64_t q, length = first + wanted - p;
    if (!looping || p < loopEnd) {
      q = p;
      if (looping && length > loopEnd - p) length = loopEnd - p;
    } else if (p < loopStart + shift) {
      q = loopStart + (p - loopEnd) % (loopEnd - loopStart);
      if (length > loopStart + shift - p) length = loopStart + shift - p;
      // A piece ends at the loop's end, so that the next pass starts again from loopStart.
      if (length > loopEnd - q) length = loopEnd - q;
    } else {
      // Past the repeats the rest of the sound follows, placed so that its end meets the end of
      // the window.
      q = p - shift;
    }
    // The window is used up; cut also keeps the following frame from being read.
    if (q >= available) {
      cut = true;
      break;
    }
    if (q + length > available) {
      length = available - q;
      cut = true;
    }
    const int64_t got = ReadPiece(stream, out + done, q, length, bytesPerFrame, fileThread);
    // Pieces already read are given up as well, so dest must not be used after -1.
    if (got < 0) return -1;
    done += got;
    next = q + got;
    if (got < length) return done > 16 ? static_cast<int32_t>(done) : 0;
    p += length;
  }
  // Only a complete request gets a following frame. It is taken from the file right after the last
  // piece, even where a loop would jump back.
  if (!cut && done == wanted) ReadFollowingFrame(stream, next, bytesPerFrame);
  return done > 16 ? static_cast<int32_t>(done) : 0;
}

// ---- The MP3 reader's record behind a track stream ---------------------------------------------

namespace {

// This and Mp3FileSeek adapt the sample file calls to the untyped handle that the MP3 reader
// passes back.
int32_t Mp3FileRead(void* file, void* dest, int32_t bytes) {
  return ReadSampleFileBytes(static_cast<SampleFileHandle>(file), dest, bytes);
}

int32_t Mp3FileSeek(void* file, int32_t offset, int origin) {
  return SeekSampleFile(static_cast<SampleFileHandle>(file), offset, origin);
}

}  // namespace

// Creates the decoder record for a file that is already open in the stream. On failure it returns
// 0, frees the record and leaves the stream's fields unchanged, so the file is still the caller's
// to close.
int OpenMp3Stream(TrackStream* stream, const char* path) {
  Mp3Stream* mp3 = static_cast<Mp3Stream*>(HeapAllocZero(GeneralHeap, sizeof(Mp3Stream)));
  if (!mp3) return 0;
  mp3->file = Mp3FileAccess{stream->File, Mp3FileRead, Mp3FileSeek};
  // Calls the overload for Mp3Stream, not this function again.
  if (!OpenMp3Stream(mp3, path)) {
    HeapFreeNull(GeneralHeap, &mp3);
    return 0;
  }
  StreamWaveFormat& f = stream->Format;
  f.FormatTag = mp3->format.formatTag;
  f.Channels = mp3->format.channels;
  f.SampleRate = mp3->format.sampleRate;
  f.BytesPerSecond = mp3->format.bytesPerSecond;
  f.BlockAlign = mp3->format.blockAlign;
  f.BitsPerSample = mp3->format.bitsPerSample;
  stream->ExtraSize = 0;
  // Positions in an MP3 stream count PCM bytes from 0, so the window arithmetic is the same as for
  // a WAV file.
  stream->DataOffset = 0;
  stream->DataSize = mp3->dataSize;
  stream->Mp3 = 1;
  stream->Mp3State = mp3;
  stream->TagInfo = mp3->tag;
  return 1;
}

// Releases the decoder but not the file handle, which CloseStream closes afterwards. TagInfo came
// from the decoder record and is cleared with it.
void CloseMp3Stream(TrackStream* stream) {
  if (stream->Mp3State) {
    CloseMp3Stream(stream->Mp3State);
    HeapFreeNull(GeneralHeap, &stream->Mp3State);
  }
  stream->Mp3 = 0;
  stream->TagInfo = nullptr;
}

int32_t SeekMp3Stream(TrackStream* stream, int32_t position, int32_t length, int abortable) {
  // Without a decoder the result is -1, which ReadPiece turns into a read of 0 bytes.
  return stream->Mp3State ? SeekMp3Stream(stream->Mp3State, position, length, abortable) : -1;
}

int32_t ReadMp3Pcm(TrackStream* stream, void* dest, int32_t bytes, int abortable) {
  return stream->Mp3State ? ReadMp3Pcm(stream->Mp3State, dest, bytes, abortable) : -1;
}
