#include "samples/sample_sets.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "browser/track_length.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "samples/sample_convert.h"
#include "samples/sample_stream.h"

MultisampleKey CurrentKeyMap[KeyMapKeyCount];
int16_t KeyRangePosition[KeyMapKeyCount];
int16_t KeyRootOffset[KeyMapKeyCount];
int16_t MultisampleTrack = 0;

namespace {

constexpr size_t PathSize = sizeof(MultisampleKey::SampleFile);  // 256

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies a fixed field into a terminated string of at most outSize - 1 characters.
void CopyTerminated(char* out, size_t outSize, const char* field, size_t fieldSize) {
  size_t n = strnlen(field, fieldSize);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, field, n);
  out[n] = 0;
}

void ResetKey(MultisampleKey& key) {
  std::memset(&key, 0, sizeof key);
  key.Level = 127;
  key.PitchSpread = -1;
}

// Stored record paths and labels need not carry their terminator; they get one in their field.
void TerminateKey(MultisampleKey& key) {
  key.SampleFile[sizeof key.SampleFile - 1] = 0;
  key.Label[sizeof key.Label - 1] = 0;
}

// Bytes taken from a reader through a small buffer, with a look at what comes next.
class ByteStream {
 public:
  ByteStream(MultisampleByteReader read, void* context) : read_(read), context_(context) {}

  // Makes at least n bytes (n <= the buffer) ready unless the source ends first; returns how many.
  size_t Fill(size_t n) {
    if (len_ - pos_ >= n) return len_ - pos_;
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    while (!ended_ && len_ < n) {
      size_t got = read_(context_, buf_ + len_, sizeof buf_ - len_);
      if (got == 0 || got > sizeof buf_ - len_) {
        ended_ = true;
        break;
      }
      len_ += got;
    }
    return len_ - pos_;
  }
  const uint8_t* Peek() const { return buf_ + pos_; }
  // Copies up to n bytes out; returns how many there were.
  size_t Take(void* out, size_t n) {
    uint8_t* dest = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
      size_t ready = Fill(1);
      if (ready == 0) break;
      size_t step = ready < n - done ? ready : n - done;
      std::memcpy(dest + done, buf_ + pos_, step);
      pos_ += step;
      done += step;
    }
    return done;
  }
  // The next byte, -1 at the end.
  int Get() { return Fill(1) ? buf_[pos_++] : -1; }

 private:
  MultisampleByteReader read_;
  void* context_;
  uint8_t buf_[4096];
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

MultisampleParseResult ReadRecordForm(ByteStream& in) {
  uint8_t version[2];
  in.Take(version, 2);
  for (;;) {
    uint8_t index[2];
    if (in.Take(index, 2) < 2) return MultisampleParsed;  // the file ends at a key index
    int16_t key;
    std::memcpy(&key, index, 2);
    if (key < 0 || key >= KeyMapKeyCount) return MultisampleBadKey;
    MultisampleKey record;
    if (in.Take(&record, sizeof record) < sizeof record) return MultisampleTruncatedKey;
    TerminateKey(record);
    CurrentKeyMap[key] = record;
  }
}

// One sample path per line for keys 0 upwards. A control character ends the path (so "\r\n"
// endings and trailing tabs are dropped); an empty line or the end of the file ends the list.
// A path longer than the field holds is cut there and the rest of its line skipped.
void ReadTextForm(ByteStream& in) {
  int keys = 0;
  while (keys < MultisampleTextLines) {
    char line[PathSize];
    size_t n = 0;
    bool ended = false;
    int c;
    while ((c = in.Get()) >= 0 && c != '\n') {
      if (ended) continue;
      if (c < 32) {
        ended = true;
      } else if (n < sizeof line - 1) {
        line[n++] = static_cast<char>(c);
      } else {
        ended = true;
      }
    }
    if (n == 0) break;
    line[n] = 0;
    std::memcpy(CurrentKeyMap[keys].SampleFile, line, n + 1);
    ++keys;
    if (c < 0) break;
  }
  // A set of 25 sounds is a two-octave set centred on the root key.
  if (keys == 25) {
    for (int k = 24; k >= 0; --k) CurrentKeyMap[k + 24] = CurrentKeyMap[k];
    for (int k = 0; k < 24; ++k) ResetKey(CurrentKeyMap[k]);
  }
}

struct MemorySource {
  const uint8_t* data;
  size_t size;
};

size_t ReadFromMemory(void* context, void* buffer, size_t size) {
  MemorySource* source = static_cast<MemorySource*>(context);
  size_t n = source->size < size ? source->size : size;
  if (n) std::memcpy(buffer, source->data, n);
  source->data += n;
  source->size -= n;
  return n;
}

size_t ReadFromFile(void* context, void* buffer, size_t size) {
  FileHandle handle = *static_cast<FileHandle*>(context);
  uint32_t want = size > 65536 ? 65536 : static_cast<uint32_t>(size);
  return ReadFileBytes(handle, buffer, want);
}

// The file-name part of a path without its extension.
void SetNameOf(const char* path, char* out, size_t outSize) {
  const char* name = path + SampleFolderLength(path);
  const char* dot = std::strrchr(name, '.');
  size_t n = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  CopyTerminated(out, outSize, name, n);
}

// Relative member paths are looked for beside the set, in its "<name> samples" folder and in its
// "sounds" folder; when none holds the file the path beside the set is kept.
void ResolveMemberPaths(const char* setPath) {
  const size_t folder = SampleFolderLength(setPath);
  char setName[PathSize];
  SetNameOf(setPath, setName, sizeof setName);
  for (MultisampleKey& key : CurrentKeyMap) {
    if (!key.SampleFile[0] || !IsRelativeSamplePath(key.SampleFile)) continue;
    char beside[PathSize], candidate[PathSize];
    const bool besideFits = BuildSamplePath(beside, setPath, folder, key.SampleFile);
    const char* chosen = nullptr;
    if (besideFits && FileExists(beside)) {
      chosen = beside;
    } else if (BuildSamplePath(candidate, setPath, folder, setName, " samples\\", key.SampleFile) &&
               FileExists(candidate)) {
      chosen = candidate;
    } else if (BuildSamplePath(candidate, setPath, folder, "sounds\\", key.SampleFile) &&
               FileExists(candidate)) {
      chosen = candidate;
    } else if (besideFits) {
      chosen = beside;
    }
    if (chosen) std::memcpy(key.SampleFile, chosen, std::strlen(chosen) + 1);
  }
}

// Looks for every member file; a missing one is reported until the user cancels the reports.
void CheckMemberFiles(int mode) {
  bool reporting = SongSwitchQuiet == 0;
  for (MultisampleKey& key : CurrentKeyMap) {
    if (!key.SampleFile[0]) continue;
    if (!FileExists(key.SampleFile)) {
      if (!reporting) continue;
      char text[PathSize + 32], title[64];
      std::snprintf(text, sizeof text, "Error locating file - %s", key.SampleFile);
      std::snprintf(title, sizeof title, mode == MultisampleModeKit ? "Track %d Midi Drum Kit" : "Track %d MultiSample Error",
                    MultisampleTrack + 1);
      if (ShowAppMessage(MainWindow, text, title, MessageOkCancel | MessageIconExclamation) == AnswerCancel)
        reporting = false;
      continue;
    }
    if (HasExtension(key.SampleFile, "wav") || HasExtension(key.SampleFile, "mp3"))
      CheckSampleFileOpens(key.SampleFile, MultisampleTrack);
  }
}

// Appends text to out at *len, turning separators into sep; false when it does not fit.
bool AppendPiece(char* out, size_t* len, const char* piece, char sep) {
  for (const char* p = piece; *p; ++p) {
    if (*len + 1 >= PathSize) return false;
    out[(*len)++] = IsSeparator(*p) ? sep : *p;
  }
  out[*len] = 0;
  return true;
}

}  // namespace

// ---- Path helpers -----------------------------------------------------------------------------

bool IsRelativeSamplePath(const char* path) {
  if (!path) return false;
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return false;
  return !IsSeparator(path[0]);
}

size_t SampleFolderLength(const char* path) {
  size_t folder = 0;
  for (size_t i = 0; path && path[i]; ++i)
    if (IsSeparator(path[i])) folder = i + 1;
  return folder;
}

bool BuildSamplePath(char* out, const char* folder, size_t folderLength, const char* piece1,
                     const char* piece2, const char* piece3) {
  out[0] = 0;
  if (folderLength >= PathSize) return false;
  std::memcpy(out, folder, folderLength);
  out[folderLength] = 0;
  size_t len = folderLength;
  const char sep = folderLength ? folder[folderLength - 1] : '\\';
  for (const char* piece : {piece1, piece2, piece3})
    if (piece && !AppendPiece(out, &len, piece, sep)) {
      out[0] = 0;
      return false;
    }
  return true;
}

// ---- The key table ----------------------------------------------------------------------------

void ResetKeyMap() {
  for (MultisampleKey& key : CurrentKeyMap) ResetKey(key);
  std::memset(KeyRangePosition, 0, sizeof KeyRangePosition);
  std::memset(KeyRootOffset, 0, sizeof KeyRootOffset);
}

void GetKeyMapEntry(int key, MultisampleKey* out) {
  if (!out) return;
  if (key >= 0 && key < KeyMapKeyCount)
    *out = CurrentKeyMap[key];
  else
    *out = MultisampleKey{};
}

namespace {

int RootNoteOf(const int16_t* rootOffset, int key) {
  if (key < 0 || key >= KeyMapKeyCount) return 36;
  return rootOffset[key] + 36;
}

int RangeAboveOf(const int16_t* rangePosition, int key) {
  int count = 0;
  if (key < 0) return 0;
  for (int k = key + 1; k < KeyMapKeyCount; ++k) {
    if (rangePosition[k] != rangePosition[k - 1] + 1) break;
    ++count;
  }
  return count;
}

}  // namespace

int GetKeyRootNote(int key) { return RootNoteOf(KeyRootOffset, key); }
int CountKeyRangeAbove(int key) { return RangeAboveOf(KeyRangePosition, key); }

int KeyMapCopy::RootNote(int key) const { return RootNoteOf(rootOffset, key); }
int KeyMapCopy::RangeAbove(int key) const { return RangeAboveOf(rangePosition, key); }

std::recursive_mutex& KeyMapLock() {
  static std::recursive_mutex lock;
  return lock;
}

void CopyKeyMap(KeyMapCopy* out) {
  std::memcpy(out->keys, CurrentKeyMap, sizeof out->keys);
  std::memcpy(out->rangePosition, KeyRangePosition, sizeof out->rangePosition);
  std::memcpy(out->rootOffset, KeyRootOffset, sizeof out->rootOffset);
}

void SpreadKeyMap() {
  int from = -1, spread = -1;
  for (int i = 0; i < KeyMapKeyCount; ++i) {
    if (CurrentKeyMap[i].SampleFile[0]) {
      from = i;
      spread = CurrentKeyMap[i].PitchSpread;
    }
    // -1 marks a key used on its own; other negative values (only a damaged file has them)
    // would put the root below key 0, so they count as no spread as well.
    if (from < 0 || spread < 0) continue;
    if (spread + (i - from) > 36) {
      spread = -1;  // the range ends: nothing is spread until the next sample
      continue;
    }
    KeyRootOffset[i] = static_cast<int16_t>(spread + (i - from));
    if (!CurrentKeyMap[i].SampleFile[0]) {
      CurrentKeyMap[i] = CurrentKeyMap[from];
      KeyRangePosition[i] = static_cast<int16_t>(i - from);
    }
  }
}

// ---- Loading ----------------------------------------------------------------------------------

MultisampleParseResult ReadMultisampleImage(MultisampleByteReader read, void* context) {
  ResetKeyMap();
  ByteStream in(read, context);
  MultisampleParseResult result = MultisampleParsed;
  if (in.Fill(2) >= 2) {
    int16_t version;
    std::memcpy(&version, in.Peek(), 2);
    if (version == MultisampleSetVersion || version == MultisampleSetVersionOld) {
      result = ReadRecordForm(in);
      if (result != MultisampleParsed) ResetKeyMap();
      return result;
    }
  }
  ReadTextForm(in);
  return result;
}

MultisampleParseResult ParseMultisampleImage(const uint8_t* data, size_t size) {
  MemorySource source{data, data ? size : 0};
  return ReadMultisampleImage(ReadFromMemory, &source);
}

bool SamePathIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = static_cast<char>(*a >= 'A' && *a <= 'Z' ? *a + 32 : *a);
    const char y = static_cast<char>(*b >= 'A' && *b <= 'Z' ? *b + 32 : *b);
    if (x != y) return false;
    if (!x) return true;
  }
}

int LoadMultisample(char* path, int mode, int spread, int check) {
  std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
  ResetKeyMap();
  if (!path) return 0;
  path[PathSize - 1] = 0;
  LocateFileBesideSong(path);
  FileHandle handle = OpenFileHandle(path, FileModeRead, 0);
  if (handle == InvalidFileHandle) return 0;
  MultisampleParseResult result = ReadMultisampleImage(ReadFromFile, &handle);
  CloseFileHandle(handle);
  if (result != MultisampleParsed) return 0;

  for (MultisampleKey& key : CurrentKeyMap) {
    if ((mode == MultisampleModeKit && HasExtension(key.SampleFile, "wav")) ||
        (mode == MultisampleModeSet && HasExtension(key.SampleFile, "mdf")))
      ResetKey(key);
  }
  ResolveMemberPaths(path);
  if (check) CheckMemberFiles(mode);
  if (spread) SpreadKeyMap();
  return 1;
}

// ---- Sliced kits ------------------------------------------------------------------------------

int BuildKitKeyMap(int16_t track) {
  std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
  if (!TrackTable || track < 0 || track >= SongHead.TrackCount) return 0;
  const TrackRecord& r = Track(track);
  // A track without slices keeps the set or kit its own loader put in the table.
  if (r.SliceLevel == 0) return 1;
  const int step = StepSizeForLevel(track, r.SliceLevel - 1);
  const int steps = StepsPerBar(track);
  const int layout = r.KeyLayout;
  ResetKeyMap();
  if (step <= 0 || steps <= 0) return 0;

  // One bar of the sound in file frames, at the sound's own tempo when it has one.
  const double engineRate = GetPlaybackRate();
  const double barFrames = static_cast<double>(SamplesPerBar(-1));
  const double rate = r.SampleRate;
  const int soundTempo = r.SampleTempo;
  double bar = 0;
  if (engineRate > 0) {
    bar = soundTempo > 0 ? barFrames * rate * SongSettings.SongTempo / (engineRate * soundTempo)
                         : barFrames * rate / engineRate;
  }
  int64_t frames = TruncToInt32(bar + 0.01);
  const int64_t sliceStep = frames * step / steps;
  const int lengthCode = r.Steps;
  if (lengthCode == 1) frames *= r.NoteLengthInSteps;

  const int maxSlices = layout == 2 ? KeyMapKeyCount : 37;
  int64_t slices = 1;
  if (r.SoundLength > 9) slices = static_cast<int64_t>(steps) * (r.SoundLength - 10) / (step * 1000) + 1;
  if (slices > maxSlices) slices = maxSlices;
  if (slices < 1) slices = 1;
  const int n = static_cast<int>(slices);
  if (lengthCode > 0) frames /= lengthCode;

  char file[PathSize];
  CopyTerminated(file, sizeof file, r.FileName, sizeof r.FileName);
  const int first = layout == 2 ? 0 : 36;
  for (int i = 0; i < n; ++i) {
    MultisampleKey& key = CurrentKeyMap[first + i];
    int64_t start = r.WindowStart + i * sliceStep;
    int64_t end = start + frames;
    if (r.WindowEnd > 0 && r.WindowEnd < end) end = r.WindowEnd;
    key.WindowStart = TruncToInt32(static_cast<double>(start));
    key.WindowEnd = TruncToInt32(static_cast<double>(end));
    std::memcpy(key.SampleFile, file, sizeof file);
    const int s = i * step;
    const int u = s % steps;
    const int perBeat = steps == 24 ? 6 : 8;
    std::snprintf(key.Label, sizeof key.Label, "%d : %d : %d", s / steps + 1, u / perBeat + 1, u % perBeat + 1);
  }
  // Keys above the last slice repeat the slices in turn.
  for (int k = first + n; k < KeyMapKeyCount; ++k) {
    CurrentKeyMap[k] = CurrentKeyMap[k - n];
    std::strcpy(CurrentKeyMap[k].Label, " ");
  }
  if (layout != 2) {
    // The keys below the root mirror the keys above it.
    for (int k = 0; k < 36; ++k) {
      CurrentKeyMap[k] = CurrentKeyMap[72 - k];
      std::strcpy(CurrentKeyMap[k].Label, " ");
    }
  }
  if (layout == 1) {
    // Every key plays its slice pitched by its distance from the root key.
    for (int k = 0; k < KeyMapKeyCount; ++k) {
      CurrentKeyMap[k].PitchSpread = static_cast<int16_t>(k - 36);
      KeyRootOffset[k] = static_cast<int16_t>(k - 36);
    }
  }
  return 1;
}

// ---- Finding files ----------------------------------------------------------------------------

int LocateFileBesideSong(char* path) {
  if (!path || !path[0]) return 0;
  char original[PathSize];
  CopyTerminated(original, sizeof original, path, PathSize);

  const char* song = "";
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount)
    song = OpenSongTable[CurrentSongIndex].songPath;
  char songPath[PathSize];
  CopyTerminated(songPath, sizeof songPath, song, sizeof OpenSongTable->songPath);
  const size_t folder = SampleFolderLength(songPath);

  auto take = [&](const char* found) {
    std::memcpy(path, found, std::strlen(found) + 1);
    return 1;
  };

  // The candidate: a relative path beside the song, or under its "sounds" folder.
  char candidate[PathSize];
  bool haveCandidate = true;
  if (IsRelativeSamplePath(original)) {
    char sounds[PathSize];
    if (BuildSamplePath(candidate, songPath, folder, original) && FileExists(candidate)) {
    } else if (BuildSamplePath(sounds, songPath, folder, "sounds\\", original) && FileExists(sounds)) {
      std::memcpy(candidate, sounds, sizeof sounds);
    } else {
      haveCandidate = BuildSamplePath(candidate, songPath, folder, original);
    }
  } else {
    std::memcpy(candidate, original, sizeof original);
  }
  if (haveCandidate && FileExists(candidate)) return take(candidate);

  // The file's name beside the song.
  const char* base = haveCandidate ? candidate : original;
  char beside[PathSize];
  if (BuildSamplePath(beside, songPath, folder, base + SampleFolderLength(base)) && FileExists(beside))
    return take(beside);

  // The caller's path on every other drive.
  if (std::isalpha(static_cast<unsigned char>(original[0])) && original[1] == ':') {
    const char own = static_cast<char>(std::toupper(static_cast<unsigned char>(original[0])));
    char moved[PathSize];
    std::memcpy(moved, original, sizeof original);
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
      if (drive == own || !SampleDriveExists(drive)) continue;
      moved[0] = drive;
      if (FileExists(moved)) return take(moved);
    }
  }
  std::memcpy(path, original, std::strlen(original) + 1);
  return 0;
}

// ---- Mix-file tempo ---------------------------------------------------------------------------

int ReadMixFileHeader(const char* path) {
  if (!path) return 0;
  const size_t n = strnlen(path, PathSize);
  if (n < 4 || n >= PathSize) return 0;
  char mix[PathSize];
  std::memcpy(mix, path, n - 4);
  std::memcpy(mix + n - 4, ".tkl", 5);
  FileHandle handle = OpenFileHandle(mix, FileModeRead, 0);
  if (handle == InvalidFileHandle) return 0;
  SongHeader head;
  SongFolderBlock folderBlock;
  SongSettingsBlock settings;
  int tempo = 0;
  if (ReadFileBytes(handle, &head, sizeof head) == sizeof head &&
      (head.version < 303 || ReadFileBytes(handle, &folderBlock, sizeof folderBlock) == sizeof folderBlock) &&
      ReadFileBytes(handle, &settings, sizeof settings) == sizeof settings) {
    tempo = settings.SongTempo;
    if (head.version < 227) tempo = static_cast<uint16_t>(tempo * 10);
  }
  CloseFileHandle(handle);
  return tempo;
}
