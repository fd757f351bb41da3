// Copying and moving a song's samples into one folder, and the file copiers beside it. The
// entries are built first (one per file, the same source once, clashing names renamed with a
// number that keeps the file's own extension), sets are written anew with their keys pointing at
// the copies, the files go in one operation, and only then do the tracks take the new paths: an
// aborted copy leaves every track as it was, and nothing already in the target folder is
// overwritten.
#include "browser/sample_copy.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/file_dialog.h"
#include "browser/file_drop_rules.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "plugins/host_platform.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "songview/arrangement_refresh.h"

namespace {

constexpr uint32_t kCopyBlock = 2048;
const char kCopyTitle[] = "Copy Samples to Song Folder";

char LastPickedFolder[SampleCopyPathSize] = "";

// Two paths of one file, whichever separators they are written with (Windows takes both).
bool SameFilePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  std::string x = a, y = b;
  for (char& c : x)
    if (c == '/') c = '\\';
  for (char& c : y)
    if (c == '/') c = '\\';
  return SamePath(x.c_str(), y.c_str());
}

void CopyFailure(const char* path, const char* title) {
  ShowAppMessage(MainWindow, path, title, MessageOk | MessageIconExclamation);
}

// Copies from an open source to an open target in blocks; false after "Error Copying File" on a
// short write. count limits the bytes (UINT32_MAX: to the end).
bool CopyBlocks(FileHandle from, FileHandle to, uint32_t count, const char* source, uint32_t* copied) {
  static uint8_t block[kCopyBlock];
  uint32_t done = 0;
  while (done < count) {
    const uint32_t want = count - done < kCopyBlock ? count - done : kCopyBlock;
    const uint32_t got = ReadFileBytes(from, block, want);
    if (got == 0) break;
    if (WriteFileBytes(to, block, got) != got) {
      CopyFailure(source, "Error Copying File");
      return false;
    }
    done += got;
  }
  if (copied) *copied = done;
  return true;
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += PathSeparator;
  return folder;
}

std::string FolderOf(const std::string& path) {
  const char* slash = LastPathSeparator(path.c_str());
  return slash ? path.substr(0, static_cast<size_t>(slash - path.c_str()) + 1) : std::string();
}

std::string NameOf(const std::string& path) {
  const char* slash = LastPathSeparator(path.c_str());
  return slash ? std::string(slash + 1) : path;
}

// Splits a file name into its stem (without a trailing "(n)" numbering) and its extension.
void SplitNumberedName(const std::string& name, std::string* stem, std::string* extension) {
  const size_t dot = name.rfind('.');
  *stem = dot == std::string::npos ? name : name.substr(0, dot);
  *extension = dot == std::string::npos ? std::string() : name.substr(dot);
  if (stem->size() >= 3 && stem->back() == ')') {
    size_t open = stem->rfind('(');
    bool digits = open != std::string::npos && open + 1 < stem->size() - 1;
    for (size_t i = open + 1; digits && i < stem->size() - 1; ++i)
      digits = std::isdigit(static_cast<unsigned char>((*stem)[i])) != 0;
    if (digits) stem->resize(open);
  }
}

// True when two files hold the same bytes.
bool SameContents(const std::string& a, const std::string& b) {
  const FileHandle fa = OpenFileHandle(a.c_str(), FileModeRead, 0);
  const FileHandle fb = OpenFileHandle(b.c_str(), FileModeRead, 0);
  bool same = fa != InvalidFileHandle && fb != InvalidFileHandle;
  static uint8_t ba[kCopyBlock], bb[kCopyBlock];
  while (same) {
    const uint32_t na = ReadFileBytes(fa, ba, kCopyBlock);
    const uint32_t nb = ReadFileBytes(fb, bb, kCopyBlock);
    same = na == nb && std::memcmp(ba, bb, na) == 0;
    if (na == 0) break;
  }
  CloseFileHandle(fa);
  CloseFileHandle(fb);
  return same;
}

// An earlier entry copies another file to target (the first of a name keeps it).
bool TargetTakenByOther(const std::vector<SampleCopyEntry>& entries, size_t self, const std::string& target) {
  for (size_t i = 0; i < self; ++i)
    if (!entries[i].refused && entries[i].include != 0 && SameFilePath(entries[i].target, target) &&
        !SameFilePath(entries[i].source, entries[self].source))
      return true;
  return false;
}

// Adds the entry of one file to copy into folder; the same source is copied once.
void AddEntry(std::vector<SampleCopyEntry>* entries, SampleCopyEntry entry, const std::string& folder) {
  entry.target = folder + NameOf(entry.source);
  for (const SampleCopyEntry& e : *entries)
    if (e.include == 1 && SameFilePath(e.source, entry.source)) {
      entry.include = -1;
      entry.target = e.target;
      break;
    }
  entries->push_back(entry);
}

// Decides, for every entry that copies, whether its target name clashes (another entry's target
// of a different source, or a different file already in the target folder) and renames it; a
// target that already holds the very same file is taken as it is.
void ResolveClashes(std::vector<SampleCopyEntry>* entries) {
  std::vector<SampleCopyEntry>& list = *entries;
  for (size_t i = 0; i < list.size(); ++i) {
    SampleCopyEntry& e = list[i];
    if (e.include != 1 || e.isSet || e.refused) continue;
    if (SameFilePath(e.source, e.target)) {
      e.include = 0;  // already where it belongs
      continue;
    }
    const bool clash = TargetTakenByOther(list, i, e.target) ||
                       (FileExists(e.target.c_str()) && !SameContents(e.source, e.target));
    if (!clash) {
      if (FileExists(e.target.c_str())) e.include = 0;  // the same file is there already
      continue;
    }
    e.rename = true;
    std::string stem, extension;
    SplitNumberedName(NameOf(e.target), &stem, &extension);
    const std::string folder = FolderOf(e.target);
    for (int n = 2; n <= 98; ++n) {
      char number[8];
      std::snprintf(number, sizeof number, "(%d)", n);
      const std::string candidate = folder + stem + number + extension;
      if (!TargetTakenByOther(list, i, candidate) && !FileExists(candidate.c_str())) {
        e.target = candidate;
        break;
      }
    }
    if (TargetTakenByOther(list, i, e.target) || FileExists(e.target.c_str())) e.refused = true;  // no free number
  }
  // Later entries of the same source follow their first entry's target.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].include == -1)
      for (size_t j = 0; j < i; ++j)
        if (list[j].include != -1 && SameFilePath(list[j].source, list[i].source)) {
          list[i].target = list[j].target;
          list[i].refused = list[j].refused;
          break;
        }
}

bool PathFits(const std::string& path) {
  if (path.size() < SampleCopyPathSize) return true;
  char text[SampleCopyPathSize * 3];
  std::snprintf(text, sizeof text, "%s\r\n\r\nThis path is longer than the 255 characters a sample's path can hold.",
                path.c_str());
  ShowAppMessage(MainWindow, text, kCopyTitle, MessageOk | MessageIconExclamation);
  return false;
}

// Writes a set file with its keys' samples at their copies' paths; false when it cannot.
bool WriteCopiedSet(const SampleCopyEntry& set, const std::vector<SampleCopyEntry>& entries, size_t setIndex) {
  char path[SampleCopyPathSize];
  std::snprintf(path, sizeof path, "%s", set.source.c_str());
  if (!LoadMultisample(path, MultisampleModeSet, 0, 0)) return false;
  const FileHandle f = OpenFileHandle(set.target.c_str(), FileModeCreate, 1);
  if (f == InvalidFileHandle) return false;
  bool ok = true;
  const uint8_t version[2] = {static_cast<uint8_t>(MultisampleSetVersion & 0xFF),
                              static_cast<uint8_t>(MultisampleSetVersion >> 8)};
  ok = WriteFileBytes(f, version, 2) == 2;
  for (int key = 0; ok && key < KeyMapKeyCount; ++key) {
    MultisampleKey record = CurrentKeyMap[key];
    if (!record.SampleFile[0]) continue;
    for (const SampleCopyEntry& e : entries)
      if (e.setIndex == static_cast<int>(setIndex) && e.key == key && !e.target.empty()) {
        std::memset(record.SampleFile, 0, sizeof record.SampleFile);
        std::memcpy(record.SampleFile, e.target.data(), e.target.size());
      }
    const uint8_t index[2] = {static_cast<uint8_t>(key), 0};
    ok = WriteFileBytes(f, index, 2) == 2 && WriteFileBytes(f, &record, sizeof record) == sizeof record;
  }
  CloseFileHandle(f);
  return ok;
}

}  // namespace

namespace {
SampleFolderPickerHook SampleFolderHook = nullptr;
}  // namespace

void SetSampleFolderPickerHook(SampleFolderPickerHook hook) { SampleFolderHook = hook; }

int PickSampleFolder(int mode, const char* start, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (SampleFolderHook) return SampleFolderHook(mode, start, out, size);
  return PickSampleFolderOnScreen(mode, start, out, size);
}

uint32_t CopySongFiles(const char* source, const char* target, int append) {
  if (!source || !target) return 0;
  if (SameFilePath(source, target)) return 1;
  const FileHandle from = OpenFileHandle(source, FileModeRead, 1);
  if (from == InvalidFileHandle) return 0;
  FileHandle to = InvalidFileHandle;
  if (append) {
    to = OpenFileHandle(target, FileModeReadWrite, 0);
    if (to != InvalidFileHandle && SeekFile(to, 0, SeekFromEnd) < 0) {
      CloseFileHandle(to);
      to = InvalidFileHandle;
    }
    if (to == InvalidFileHandle && !FileExists(target)) to = OpenFileHandle(target, FileModeCreate, 1);
    else if (to == InvalidFileHandle) CopyFailure(target, "Error Creating File");
  } else {
    if (FileExists(target)) {
      std::string lower(target);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      char text[SampleCopyPathSize * 4];
      std::snprintf(text, sizeof text, "Overwrite existing file %s?", lower.c_str());
      if (ShowAppMessage(MainWindow, text, "Copy Song Files", MessageYesNo | MessageIconQuestion) != AnswerYes) {
        CloseFileHandle(from);
        return 1;
      }
    }
    to = OpenFileHandle(target, FileModeCreate, 1);
  }
  if (to == InvalidFileHandle) {
    CloseFileHandle(from);
    return 0;
  }
  uint32_t copied = 0;
  const bool ok = CopyBlocks(from, to, UINT32_MAX, source, &copied);
  CloseFileHandle(from);
  CloseFileHandle(to);
  if (!ok) return 0;
  return append ? copied : 1;
}

bool CopyFileBuffered(const char* source, const char* target, uint32_t offset, uint32_t count) {
  if (!source || !target) return false;
  if (SameFilePath(source, target)) return true;
  if (offset > static_cast<uint32_t>(INT32_MAX)) return false;
  const FileHandle from = OpenFileHandle(source, FileModeRead, 0);
  if (from == InvalidFileHandle) return false;
  if (SeekFile(from, static_cast<int32_t>(offset), SeekFromBegin) < 0) {
    CloseFileHandle(from);
    return false;
  }
  const FileHandle to = OpenFileHandle(target, FileModeCreate, 0);
  if (to == InvalidFileHandle) {
    CloseFileHandle(from);
    return false;
  }
  const bool ok = CopyBlocks(from, to, count, source, nullptr);
  CloseFileHandle(from);
  CloseFileHandle(to);
  return ok;
}

void CopyOrMoveSamples(int mode) {
  if (!TrackTable || mode < SampleCopyToSongFolder || mode > SampleMoveSelected) return;
  std::vector<int> marked;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackUsed(t) && (mode == SampleCopyToSongFolder || TrackSelectFlags[t])) marked.push_back(t);
  CloseAllSampleStreams();

  // The folder: the song's own for mode 0, a picked one for the others.
  std::string songPath;
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount)
    songPath.assign(OpenSongTable[CurrentSongIndex].songPath,
                    strnlen(OpenSongTable[CurrentSongIndex].songPath, sizeof OpenSong::songPath));
  const bool titled = !songPath.empty() && !IsUntitledSong(NameOf(songPath).c_str());
  std::string folder;
  if (mode == SampleCopyToSongFolder) {
    if (!titled) return;
    folder = FolderOf(songPath);
  } else {
    char chosen[SampleCopyPathSize];
    const std::string start = !titled && LastPickedFolder[0] ? std::string(LastPickedFolder) : FolderOf(songPath);
    if (!PickSampleFolder(mode, start.c_str(), chosen, sizeof chosen)) return;
    folder = chosen;
    if (folder.size() > 3) folder = WithSeparator(folder);
    std::snprintf(LastPickedFolder, sizeof LastPickedFolder, "%s", folder.c_str());
  }
  if (folder.empty()) return;

  // The entries: each sample track's file; for a set, the set (written anew) and its key samples.
  std::vector<SampleCopyEntry> entries;
  bool setSounds = false;
  for (int t : marked) {
    const TrackRecord& r = Track(t);
    if (r.Kind != 0 || !r.FileName[0]) continue;
    SampleCopyEntry e;
    e.source.assign(r.FileName, strnlen(r.FileName, sizeof r.FileName));
    e.track = t;
    if (!r.MultisampleSet) {
      AddEntry(&entries, e, folder);
      continue;
    }
    if (r.KeysMappedToMidi || HasExtension(e.source.c_str(), "kit")) continue;
    char path[SampleCopyPathSize];
    std::snprintf(path, sizeof path, "%s", e.source.c_str());
    if (!LoadMultisample(path, MultisampleModeSet, 0, 0)) continue;
    e.isSet = true;
    e.target = folder + NameOf(e.source);
    if (!PathFits(e.target)) continue;
    const size_t setIndex = entries.size();
    entries.push_back(e);
    const std::string keyFolder = folder + FileTitleOf(e.source.c_str()) + " samples" + PathSeparator;
    for (int key = 0; key < KeyMapKeyCount; ++key) {
      const MultisampleKey& k = CurrentKeyMap[key];
      const std::string sample(k.SampleFile, strnlen(k.SampleFile, sizeof k.SampleFile));
      if (sample.empty() || !FileExists(sample.c_str())) continue;
      SampleCopyEntry member;
      member.source = sample;
      member.setIndex = static_cast<int>(setIndex);
      member.key = key;
      AddEntry(&entries, member, keyFolder);
      if (!SameFilePath(entries.back().target, sample)) setSounds = true;
    }
  }
  if (setSounds && ShowAppMessage(MainWindow, "Copy MultiSample sounds?", kCopyTitle, MessageYesNo | MessageIconQuestion) !=
                       AnswerYes) {
    for (SampleCopyEntry& e : entries)
      if (e.isSet || e.setIndex >= 0) e.refused = true;
  }
  ResolveClashes(&entries);
  for (SampleCopyEntry& e : entries)
    if (!e.refused && e.include != 0 && !PathFits(e.target)) e.refused = true;

  // Sets are written anew beside their key samples' folder.
  for (size_t i = 0; i < entries.size(); ++i) {
    SampleCopyEntry& set = entries[i];
    if (!set.isSet || set.refused) continue;
    MakeFolderIfMissing((folder + FileTitleOf(set.source.c_str()) + " samples").c_str());
    if (SameFilePath(set.source, set.target) || !WriteCopiedSet(set, entries, i)) set.refused = true;
  }

  std::vector<std::string> sources, targets;
  for (const SampleCopyEntry& e : entries)
    if (e.include == 1 && !e.isSet && !e.refused) {
      MakeFolderIfMissing(FolderOf(e.target).c_str());
      sources.push_back(e.source);
      targets.push_back(e.target);
    }
  if (!sources.empty() && !CopyFilesTogether(sources, targets, mode == SampleMoveSelected)) return;

  // The tracks take their copies.
  for (const SampleCopyEntry& e : entries) {
    if (e.track < 0 || e.refused || e.target.empty()) continue;
    if (!FileExists(e.target.c_str())) {
      if (e.include == 0) continue;  // nothing was to be copied for it
      CopyFailure(e.source.c_str(), mode == SampleMoveSelected ? "Error Moving File" : "Error Copying File");
      continue;
    }
    TrackRecord& r = Track(e.track);
    if (SameFilePath(r.FileName, e.target)) continue;
    std::memset(r.FileName, 0, sizeof r.FileName);
    std::memcpy(r.FileName, e.target.data(), e.target.size());
    if (mode != SampleCopyToSongFolder) MarkSongModified();
  }
  for (const std::string& t : targets) SetNormalFileAttributes(t.c_str());
  if (mode != SampleCopyToSongFolder)
    for (int t : marked) RedrawTrackRowsFrom(nullptr, t);
}
