// The MIDI sound library: sound files, sound lists, drum kits, the instrument export file and its
// import (export files and patch-name scripts), and the deletion of an instrument. Every name and
// folder that comes from an imported file is made file-safe and kept inside the instrument's
// folder; an import that fails removes only what it made.
#include "midi/sound_library.h"

#include "midi/sound_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/message_dialog.h"
#include "browser/folder_list.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"
#include "plugins/preset_files.h"
#include "samples/effect_files.h"
#include "samples/progress_dialog.h"

// Reads and writes small text files that each hold one MIDI sound, and turns an instrument's
// folder tree into a sound list, drum kit files or one export file. WriteFolderList walks the tree
// for both lists and exports, its kind choosing the line format; the import parses such lines, or
// a patch script, back into folders and files. ImportTrail collects what an import creates so that
// a failure or Cancel can be undone. LibraryProgress holds the one progress dialog, which the
// loops poll for Cancel. MidiSoundsChanged is raised whenever a sound file has been opened for
// writing, and nothing here lowers it.
int16_t MidiSoundsChanged = 0;

namespace {

// Helpers such as GetDataFolder and GetInstrumentFolder are handed buffers of this size without
// being told the size, so a smaller buffer must not be passed to them.
constexpr int kPathSize = 260;
constexpr uint16_t kKitVersion = 301;
// Size of a kit key's data, without the two bytes in front of it that hold the slot number.
constexpr int kKitKeyBytes = 432;

// Callers append a name directly to the result, so they count on it ending with a separator.
std::string DataFolderPath() {
  char folder[kPathSize] = "";
  GetDataFolder(folder);
  return folder;
}

// The loop stops at the end of the shorter text, so the last comparison is true only when both
// ended together: "v3.0" matches "V3.0" but not "v3.0b".
bool SameTextIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// A short write counts as a failure, which is how a full disk reaches the callers.
bool Put(FileHandle file, const char* text) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(text));
  return WriteFileBytes(file, text, n) == n;
}

// The entries of a folder: sub-folders (not starting with ".") and ".mdf" files, in the order the
// file system gives them.
struct FolderEntries {
  std::vector<std::string> folders, sounds;
};

// Callback for ListFolder; context is the FolderEntries being filled. Skipping names that start
// with "." also keeps "." and ".." out, which would make the recursive walk endless.
bool Collect(void* context, const char* name, bool isFolder) {
  auto* e = static_cast<FolderEntries*>(context);
  if (isFolder) {
    if (name[0] != '.') e->folders.push_back(name);
  } else {
    e->sounds.push_back(name);
  }
  return true;
}

FolderEntries ListEntries(const std::string& folder) {
  FolderEntries e;
  ListFolder(folder.c_str(), ".mdf", Collect, &e);
  return e;
}

// Join adds its own separator, so a folder goes through here first; otherwise the path would hold
// two in a row.
std::string WithoutSeparator(std::string folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

std::string Join(const std::string& folder, const std::string& name) { return folder + PathSeparator + name; }

// The stored form of a relative folder uses backslashes, whatever this platform separates with.
std::string StoredForm(std::string relative) {
  for (char& c : relative)
    if (c == '/') c = '\\';
  return relative;
}

// Cuts at the last dot only: "Pad 1.5.mdf" becomes "Pad 1.5".
std::string NameWithoutExtension(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// The progress dialog of a sound-list build, an export or an import: open while it lives (none
// when quiet), the folder being worked on as its text; Cancel stops the work.
class LibraryProgress {
 public:
  // A null title means quiet. When a progress dialog is already open this object stays passive: it
  // opens nothing, and its destructor closes nothing.
  explicit LibraryProgress(const char* title) {
    if (!title || ProgressDialogState.Dialog) return;
    WindowHandle owner = ActiveTopWindow();
    OpenProgressDialog(owner ? owner : MainWindow, title);
    UpdateProgressDialog(0, -1, "", nullptr, 0);
    current_ = this;
  }
  // current_ differs from this when the object never opened a dialog or CloseForMessage has
  // already closed it, so the dialog is closed once at most.
  ~LibraryProgress() {
    if (current_ != this) return;
    current_ = nullptr;
    CloseProgressDialog();
  }
  LibraryProgress(const LibraryProgress&) = delete;
  LibraryProgress& operator=(const LibraryProgress&) = delete;
  // The work was cancelled (false while no dialog of ours is open).
  static bool Cancelled() {
    if (!current_) return false;
    // The work runs in a plain loop, so messages have to be pumped here for a click on Cancel to
    // be noticed at all.
    if (ProgressDialogState.Dialog) PumpProgressMessages();
    // Once seen, the cancel is kept in the object, so WasCancelled still answers after the dialog
    // has closed.
    return current_->cancelled_ = current_->cancelled_ || ProgressDialogState.Cancel.load() == 1;
  }
  static void Show(const std::string& text) {
    if (current_ && !text.empty()) UpdateProgressDialog(0, -1, text.c_str(), nullptr, 0);
  }
  // Closes the dialog before a message about the work is shown.
  static void CloseForMessage() {
    if (!current_) return;
    // Cleared before closing so that the destructor does not close a second time; from here on
    // Cancelled gives false and Show does nothing.
    current_ = nullptr;
    CloseProgressDialog();
  }
  bool WasCancelled() const { return cancelled_; }

 private:
  static inline LibraryProgress* current_ = nullptr;
  bool cancelled_ = false;
};

// The running counts of a sound list build.
struct ListCounts {
  int notes = 0, drums = 0, kits = 0;
};

// Writes the sub-folders first, then the folder's own sounds. Kind 0 gives the export form, a
// "[folder]" line followed by bare names; other kinds give one line per sound with its relative
// path. False means either Cancel or a failed write, and the callers tell them apart with
// WasCancelled.
bool WriteFolderList(FileHandle file, const std::string& folder, int kind, int instrument, ListCounts* counts) {
  const FolderEntries entries = ListEntries(folder);
  for (const std::string& sub : entries.folders) {
    if (LibraryProgress::Cancelled()) return false;
    if (!WriteFolderList(file, Join(folder, sub), kind, instrument, counts)) return false;
  }
  if (entries.sounds.empty()) return true;
  char relative[kPathSize];
  // The separator is added so that the path is compared with the whole folder text; the result
  // then ends in one, which is stripped again on the next line.
  GetInstrumentRelativePath(instrument, relative, (folder + PathSeparator).c_str());
  const std::string stored = StoredForm(WithoutSeparator(relative));
  LibraryProgress::Show(stored);
  char line[kPathSize + 64];
  if (kind == 0) {
    // Four times -1 cannot be mistaken for a sound, since a sound's program is 0 or more;
    // ImportSoundLines recognises folder lines by this and the brackets.
    std::snprintf(line, sizeof line, "-1,-1,-1,-1,[%s]\r\n", stored.c_str());
    if (!Put(file, line)) return false;
  }
  bool kitDone = false;
  for (const std::string& name : entries.sounds) {
    MidiSoundValues v{};
    // A file that cannot be read as a sound is left out and does not stop the list.
    if (!ReadMidiSoundFile(Join(folder, name).c_str(), &v)) continue;
    if (kind == 0) {
      std::snprintf(line, sizeof line, "%d,%d,%d,%d,%s\r\n", v.program, v.bankMsb, v.bankLsb, v.drumKey,
                    NameWithoutExtension(name).c_str());
      if (!Put(file, line)) return false;
      continue;
    }
    if (v.drumKey >= 0 && !kitDone) {
      // Set before the attempt, so a folder's kit is tried once, at its first sound with a drum
      // key, even when BuildDrumKitFile declines as it does for kind 2.
      kitDone = true;
      if (BuildDrumKitFile(folder.c_str(), kind)) {
        // The kit's line takes program and banks from that first drum sound and has -1 as its drum
        // key. The kit file lies beside the folder, hence the folder's stored path plus ".kit".
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%s.kit\r\n", v.program, v.bankMsb, v.bankLsb, -1,
                      stored.c_str());
        if (!Put(file, line)) return false;
        ++counts->kits;
      }
    }
    if (v.drumKey < 0) ++counts->notes;
    else ++counts->drums;
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%s\\%s\r\n", v.program, v.bankMsb, v.bankLsb, v.drumKey,
                  stored.c_str(), name.c_str());
    if (!Put(file, line)) return false;
  }
  return true;
}

// A line of a text file (without its line end; a line cut at its first control character),
// false at the end of the data.
struct TextReader {
  std::vector<char> data;
  size_t at = 0;
  // A blank line returns true with an empty text, and a last line without a line end is still
  // delivered. "a\r\n\r\nb" gives "a", "" and "b", then false; out is left untouched at the end of
  // the data.
  bool Line(std::string* out) {
    if (at >= data.size()) return false;
    size_t end = at;
    while (end < data.size() && data[end] != '\n') ++end;
    out->assign(data.data() + at, end - at);
    at = end + 1;
    while (!out->empty() && (out->back() == '\r')) out->pop_back();
    return true;
  }
};

bool ReadWhole(const char* path, std::vector<char>* data) {
  FileHandle f = OpenFileHandle(path, FileModeRead, 0);
  if (f == InvalidFileHandle) return false;
  char block[4096];
  for (;;) {
    // Zero bytes read ends the loop, so a read error is taken as the end of the file.
    const uint32_t n = ReadFileBytes(f, block, sizeof block);
    if (n == 0) break;
    data->insert(data->end(), block, block + n);
    if (data->size() > (16u << 20)) break;  // no instrument file is this large
  }
  CloseFileHandle(f);
  return true;
}

// Four integers and, after a comma, the rest of the line: "%d,%d,%d,%d,%s".
bool ParseSoundLine(const std::string& line, int v[4], std::string* rest) {
  const char* p = line.c_str();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    // end equal to p means no digits were found. The limits only keep values within 16 bits; MIDI
    // ranges are not checked here.
    if (end == p || n < -32768 || n > 32767) return false;
    v[i] = static_cast<int>(n);
    p = end;
    if (i < 3) {
      if (*p != ',') return false;
      ++p;
    }
  }
  if (rest) {
    if (*p != ',') return false;
    rest->assign(p + 1);
    // Cuts the text at its first control character; the shrunken size then ends the loop.
    for (size_t i = 0; i < rest->size(); ++i)
      if (static_cast<unsigned char>((*rest)[i]) < 32) rest->resize(i);
  }
  return true;
}

// One path component from an imported file: refused when empty, "." or "..", holding a drive
// letter or a separator; otherwise made file-safe.
bool SafeComponent(const std::string& part, std::string* out) {
  if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;
  char safe[kPathSize];
  MakeSafePathComponent(part.c_str(), safe, sizeof safe);
  // Checked a second time because making the text file-safe can change it, and the result must
  // still not be empty or name the folder itself or its parent.
  if (!safe[0] || !std::strcmp(safe, ".") || !std::strcmp(safe, "..")) return false;
  *out = safe;
  return true;
}

// What an import made, so that a failure removes exactly that.
struct ImportTrail {
  std::vector<std::string> files, folders;
  // Files go before folders, and both in reverse order, so a sub-folder is removed before the
  // parent that was created ahead of it.
  void Undo() {
    for (auto it = files.rbegin(); it != files.rend(); ++it) DeleteFileAt(it->c_str());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) DeleteFolderTree(it->c_str(), 0);
  }
};

// ListFolder's result serves as the test for existence; the callback collects nothing. Only a
// folder that was absent before and present afterwards goes on the trail, so Undo leaves the
// user's earlier folders alone.
bool MakeFolder(const std::string& folder, ImportTrail* trail) {
  if (ListFolder(folder.c_str(), ".mdf", [](void*, const char*, bool) { return false; }, nullptr)) return true;
  CreateFolderIfMissing(folder.c_str());
  if (!ListFolder(folder.c_str(), ".mdf", [](void*, const char*, bool) { return false; }, nullptr)) return false;
  trail->folders.push_back(folder);
  return true;
}

bool WriteImportedSound(const std::string& path, const int v[4], ImportTrail* trail) {
  // Asked before the open, because creating the file would make the answer true every time.
  const bool existed = FileExists(path.c_str()) != 0;
  FileHandle f = OpenFileHandle(path.c_str(), FileModeCreate, 0);
  if (f == InvalidFileHandle) return false;
  char line[64];
  std::snprintf(line, sizeof line, "%d,%d,%d,%d\r\n", v[0], v[1], v[2], v[3]);
  const bool ok = Put(f, line);
  CloseFileHandle(f);
  // Recorded even when the write failed, so that Undo also removes a half-written file. A file
  // that was there before is not recorded and so not deleted.
  if (!existed) trail->files.push_back(path);
  MidiSoundsChanged = 1;
  return ok;
}

// The progress dialog is closed first so that it does not stay open behind the message.
void ImportError(const std::string& path) {
  LibraryProgress::CloseForMessage();
  char text[kPathSize + 160];
  std::snprintf(text, sizeof text,
                "There was an error creating %s.\r\n\r\nPlease check that there is sufficient space in your current "
                "midi folder.",
                path.c_str());
  ShowAppMessage(nullptr, text, "Midi Import Error", 0x30);
}

// The sound part of an export file: folder lines and sound lines into the instrument's folder.
bool ImportSoundLines(TextReader& reader, const std::string& root, ImportTrail* trail) {
  std::string line, current;
  while (reader.Line(&line)) {
    if (LibraryProgress::Cancelled()) return false;
    int v[4];
    std::string rest;
    // The first line that does not parse ends the sound section, and what was imported up to there
    // is kept.
    if (!ParseSoundLine(line, v, &rest)) break;
    if (v[0] == -1 && v[1] == -1 && v[2] == -1 && v[3] == -1 && rest.size() >= 2 && rest.front() == '[' &&
        rest.back() == ']') {
      // A folder: each part below the instrument's folder, none leaving it.
      std::string relative = rest.substr(1, rest.size() - 2), folder = WithoutSeparator(root);
      bool safe = true;
      // A leading separator would make the path absolute, so the whole folder line is refused.
      if (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) safe = false;
      size_t start = 0;
      while (safe && start < relative.size()) {
        size_t end = relative.find_first_of("\\/", start);
        if (end == std::string::npos) end = relative.size();
        std::string part;
        // For "Keys\Grand" the parts are "Keys" and "Grand", each created in turn under the one
        // before. An empty part, as in "Keys\\Grand" with two separators, is refused.
        safe = SafeComponent(relative.substr(start, end - start), &part);
        if (safe) {
          folder = Join(folder, part);
          if (!MakeFolder(folder, trail)) {
            ImportError(folder);
            return false;
          }
        }
        start = end + 1;
      }
      // After a refused folder current is empty, so its sounds are skipped until the next folder
      // line rather than landing in the previous folder. "[]" is accepted and stands for the
      // instrument's own folder.
      current = safe ? folder : std::string();
      LibraryProgress::Show(current);
      continue;
    }
    if (current.empty()) continue;
    std::string name;
    if (!SafeComponent(rest, &name)) continue;
    const std::string path = Join(current, name + ".mdf");
    if (!WriteImportedSound(path, v, trail)) {
      ImportError(path);
      return false;
    }
  }
  return true;
}

// A patch-name script: folders from its group tags, sounds from its patches and drum keys.
bool ImportPatchScript(TextReader& reader, const std::string& root, ImportTrail* trail) {
  // levels[0] holds the mode name and levels[1] to levels[7] the group names. The patch values
  // live outside the loop because the key lines after a patch use them.
  std::string levels[8], line, patchName, lastNoteFile, current = WithoutSeparator(root);
  int program = 0, kitMsb = 0, kitLsb = 0;
  bool patchIsNote = false;
  while (reader.Line(&line)) {
    if (LibraryProgress::Cancelled()) return false;
    for (char& c : line)
      if (c == '\t') c = ' ';
    for (size_t i = 0; i < line.size(); ++i)
      if (static_cast<unsigned char>(line[i]) < 32) line.resize(i);
    if (line.empty() || line[0] != '[') continue;
    const size_t close = line.find(']');
    if (close == std::string::npos) continue;
    const std::string tag = line.substr(0, close + 1);
    size_t first = close + 1;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= 32) ++first;
    std::string name = line.substr(first);
    // Tags without a name after them carry nothing to import.
    if (name.empty()) continue;
    char safe[kPathSize];
    MakeSafePathComponent(name.c_str(), safe, sizeof safe);
    name = safe;
    if (name.empty() || name == "." || name == "..") continue;
    // Joins the names into one folder name, not nested folders: levels "GM", "Piano" and "Soft"
    // give "GM Piano Soft" directly under the root. Unset levels are left out.
    auto folderFor = [&](int level) {
      std::string joined;
      for (int i = 0; i <= level; ++i)
        if (!levels[i].empty()) joined += (joined.empty() ? "" : " ") + levels[i];
      return Join(WithoutSeparator(root), joined);
    };
    if (tag.size() >= 5 && SameTextIgnoringCase(tag.substr(0, 5).c_str(), "[Mode")) {
      levels[0] = name;
      for (int i = 1; i < 8; ++i) levels[i].clear();
      current = folderFor(0);
      if (!MakeFolder(current, trail)) return ImportError(current), false;
      LibraryProgress::Show(current);
    } else if (tag.size() >= 3 && (tag[1] == 'g' || tag[1] == 'G') && tag[2] >= '1' && tag[2] <= '7') {
      const int level = tag[2] - '0';
      levels[level] = name;
      // Deeper names belonged to the previous group and would otherwise stay in the new folder's
      // name.
      for (int i = level + 1; i < 8; ++i) levels[i].clear();
      current = folderFor(level);
      if (!MakeFolder(current, trail)) return ImportError(current), false;
      LibraryProgress::Show(current);
    } else if (tag.size() > 2 && (tag[1] == 'p' || tag[1] == 'P')) {
      int n[4];
      if (std::sscanf(tag.c_str() + 2, "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]) != 4) continue;
      // The second number is the program and the third the combined bank, so a third number of 257
      // gives MSB 2 and LSB 1. The other two are read but not used.
      program = n[1];
      // One reading of the bank number for the sound and its kit keys: MSB n / 128, LSB n mod 128.
      kitMsb = n[2] / 128;
      kitLsb = n[2] % 128;
      const int v[4] = {program, kitMsb, kitLsb, -1};
      patchName = name;
      lastNoteFile = Join(current, name + ".mdf");
      // Each patch is first written as a plain sound; only a following key line shows that it is a
      // drum kit.
      patchIsNote = true;
      if (!WriteImportedSound(lastNoteFile, v, trail)) return ImportError(lastNoteFile), false;
    } else if (tag.size() > 2 && (tag[1] == 'k' || tag[1] == 'K') && !patchName.empty()) {
      const int key = std::atoi(tag.c_str() + 2);
      if (key < 0 || key > 127) continue;
      const std::string kit = Join(current, patchName);
      // True only for the first key of a patch; later keys go straight into the folder made then.
      if (patchIsNote) {
        // The patch is a drum kit: its note sound becomes a folder of its keys.
        DeleteFileAt(lastNoteFile.c_str());
        patchIsNote = false;
        if (!MakeFolder(kit, trail)) return ImportError(kit), false;
        LibraryProgress::Show(kit);
      }
      const int v[4] = {program, kitMsb, kitLsb, key};
      const std::string path = Join(kit, name + ".mdf");
      if (!WriteImportedSound(path, v, trail)) return ImportError(path), false;
    }
  }
  return true;
}

// An empty name marks a slot without an instrument: SoundListPath gives it no list, and
// DeleteMidiInstrument removes no files for it.
void ResetImportedName(int instrument) { MidiInstruments[instrument].name[0] = 0; }

}  // namespace

bool ReadMidiSoundFile(const char* path, MidiSoundValues* sound) {
  std::vector<char> data;
  // A sound is one short line, so anything above 256 bytes is refused before parsing.
  if (!path || !sound || !ReadWhole(path, &data) || data.empty() || data.size() > 256) return false;
  // The file's bytes have no terminator, and the parser takes a C string.
  data.push_back(0);
  return ParseMidiSoundLine(data.data(), sound);
}

bool WriteMidiSoundFile(const char* path, const MidiSoundValues& sound) {
  FileHandle f = OpenFileHandle(path, FileModeCreate, 1);
  if (f == InvalidFileHandle) return false;
  char line[64];
  std::snprintf(line, sizeof line, "%d,%d,%d,%d\r\n", sound.program, sound.bankMsb, sound.bankLsb, sound.drumKey);
  const bool ok = Put(f, line);
  CloseFileHandle(f);
  // Raised even when the write failed, as the old contents may already be gone.
  MidiSoundsChanged = 1;
  return ok;
}

// A negative program or bank leaves that value as it is in each file. Works on the folder's own
// files and not on sub-folders; returns how many were rewritten, 0 when the user declines.
int SetFolderMidiSounds(const MidiSoundValues& sound, const char* folder) {
  if (!folder || !folder[0]) return 0;
  const std::string dir = WithoutSeparator(folder);
  const char* base = LastPathSeparator(dir.c_str());
  char title[kPathSize + 32];
  std::snprintf(title, sizeof title, "Midi Sound Files - %s", base ? base + 1 : dir.c_str());
  auto shown = [](int v) { return v < 0 ? std::string("<Unchanged>") : std::to_string(v); };
  const std::string question = "Set all midi sound files in the " + std::string(base ? base + 1 : dir.c_str()) +
                               " folder to the following?\r\n\r\nMidi Program\t\t" + shown(sound.program) +
                               "\r\n\r\nBank MSB\t\t" + shown(sound.bankMsb) + "\r\n\r\nBank LSB\t\t" +
                               shown(sound.bankLsb) + "\r\n";
  if (ShowAppMessage(nullptr, question.c_str(), title, 0x24) != AnswerYes) return 0;
  int rewritten = 0;
  for (const std::string& name : ListEntries(dir).sounds) {
    const std::string path = Join(dir, name);
    MidiSoundValues old{};
    if (!ReadMidiSoundFile(path.c_str(), &old)) continue;
    MidiSoundValues now = old;
    if (sound.program >= 0) now.program = sound.program;
    if (sound.bankMsb >= 0) now.bankMsb = sound.bankMsb;
    if (sound.bankLsb >= 0) now.bankLsb = sound.bankLsb;
    // Files that already have the wanted values are not written, so they are not counted either.
    // The drum key is carried over from the old values.
    if (now.program == old.program && now.bankMsb == old.bankMsb && now.bankLsb == old.bankLsb) continue;
    if (WriteMidiSoundFile(path.c_str(), now)) ++rewritten;
  }
  if (rewritten > 0) {
    MidiSoundsChanged = 1;
    // The tracks reread their sounds before the message appears, and only when some file was
    // really rewritten.
    RefreshTrackMidiSounds(-1);
    char text[64];
    std::snprintf(text, sizeof text, "%d files have been updated.", rewritten);
    ShowAppMessage(nullptr, text, title, 0x40);
  }
  return rewritten;
}

// out must hold 260 characters and stays empty when the path is not longer than the instrument's
// folder or lies elsewhere. Case is ignored and both separators count as equal: with the folder
// "D/GM/", the path "d\gm\Keys\" gives "Keys\".
void GetInstrumentRelativePath(int instrument, char* out, const char* path) {
  out[0] = 0;
  char folder[kPathSize];
  if (!path || !GetInstrumentFolder(instrument, folder)) return;
  const size_t n = std::strlen(folder);
  if (std::strlen(path) <= n) return;
  for (size_t i = 0; i < n; ++i) {
    const char a = folder[i], b = path[i];
    const bool separators = (a == '\\' || a == '/') && (b == '\\' || b == '/');
    if (!separators && std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return;
  }
  std::snprintf(out, kPathSize, "%s", path + n);
}

void SoundListPath(int instrument, char* out) {
  out[0] = 0;
  if (instrument < 0 || instrument >= MidiInstrumentSlots || !MidiInstruments[instrument].name[0]) return;
  std::snprintf(out, kPathSize, "%s%s.def", DataFolderPath().c_str(), MidiInstruments[instrument].name);
}

bool BuildDrumKitFile(const char* folder, int kind) {
  if (kind != 3 || !folder) return false;
  const std::string dir = WithoutSeparator(folder);
  // One slot for each key from 24 to 96, so key 36 goes to slot 12 and key 96 to slot 72. If two
  // files have the same key, the later one in the listing wins.
  std::vector<std::string> slots(73);
  bool any = false;
  for (const std::string& name : ListEntries(dir).sounds) {
    MidiSoundValues v{};
    const std::string path = Join(dir, name);
    if (!ReadMidiSoundFile(path.c_str(), &v) || v.drumKey < 24 || v.drumKey > 96) continue;
    slots[static_cast<size_t>(v.drumKey - 24)] = path;
    any = true;
  }
  // Without a sound in that range no kit file is created.
  if (!any) return false;
  FileHandle f = OpenFileHandle((dir + ".kit").c_str(), FileModeCreate, 1);
  if (f == InvalidFileHandle) return false;
  // The version is stored low byte first: 301 becomes 45, then 1.
  uint8_t header[2] = {static_cast<uint8_t>(kKitVersion & 255), static_cast<uint8_t>(kKitVersion >> 8)};
  bool ok = WriteFileBytes(f, header, 2) == 2;
  for (size_t k = 0; ok && k < slots.size(); ++k) {
    if (slots[k].empty()) continue;
    uint8_t record[2 + kKitKeyBytes] = {};
    // Empty slots get no record, so each record starts with its slot number; the second byte stays
    // 0, as slots end at 72.
    record[0] = static_cast<uint8_t>(k);
    std::snprintf(reinterpret_cast<char*>(record + 2 + 12), 260, "%s", slots[k].c_str());
    record[2 + 396] = 127;
    ok = WriteFileBytes(f, record, sizeof record) == sizeof record;
  }
  CloseFileHandle(f);
  return true;
}

bool BuildInstrumentSoundList(int instrument, int kind) {
  char folder[kPathSize], list[kPathSize];
  if (!GetInstrumentFolder(instrument, folder)) return false;
  SoundListPath(instrument, list);
  FileHandle f = OpenFileHandle(list, FileModeCreate, 0);
  if (f == InvalidFileHandle) return false;
  ListCounts counts;
  // The counts below are stored in either case, so after Cancel they cover only the part that was
  // walked.
  const bool ok = WriteFolderList(f, WithoutSeparator(folder), kind, instrument, &counts);
  CloseFileHandle(f);
  MidiInstrument& r = MidiInstruments[instrument];
  r.noteSoundCount = static_cast<int16_t>(counts.notes);
  r.drumSoundCount = static_cast<int16_t>(counts.drums);
  r.drumKitCount = static_cast<int16_t>(counts.kits);
  return ok;
}

bool BuildDefaultSoundList(int instrument, int kind, int progress) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots) return false;
  const char* title = kind == 3                                  ? "Creating Drum Kits..."
                      : MidiInstruments[instrument].browserFlag ? "Updating Browser..."
                                                                 : "Scanning Default Sounds...";
  // Has to exist before the build starts, since WriteFolderList reaches the dialog only through
  // the class's static functions.
  LibraryProgress dialog(progress ? title : nullptr);
  BuildInstrumentSoundList(instrument, kind);
  if (!dialog.WasCancelled()) return true;
  // A cancelled build leaves no list.
  char list[kPathSize];
  SoundListPath(instrument, list);
  DeleteFileAt(list);
  return false;
}

bool ExportMidiInstrumentTo(int instrument, const char* path) {
  char folder[kPathSize];
  // Tested before the file is opened, so an existing export is not emptied for a slot without a
  // folder.
  if (!GetInstrumentFolder(instrument, folder)) return false;
  FileHandle f = OpenFileHandle(path, FileModeCreate, 0);
  if (f == InvalidFileHandle) {
    ShowAppMessage(nullptr, "There was an error creating the specified export file.", "Midi Export Error", 0x30);
    return false;
  }
  const MidiInstrument& r = MidiInstruments[instrument];
  std::string head = "v3.0\r\n";
  const int device = r.deviceIndex;
  // With no valid device the line is still written, only empty, because the import finds these
  // first lines by their position.
  if (device >= 0 && device < MidiOutPortCount) head += MidiOutputDeviceNames[device];
  head += "\r\n";
  for (int c = 0; c < 16; ++c) head += r.noteChannels[c] ? '1' : '0';
  head += "\r\n";
  for (int c = 0; c < 16; ++c) head += r.drumChannels[c] ? '1' : '0';
  head += "\r\n";
  char line[128];
  // The third field is a fixed 0; the import reads it and ignores it.
  std::snprintf(line, sizeof line, "%d,%d,0,%d\r\n", r.xgEffects, r.outputSync, r.browserFlag);
  head += line;
  for (int e = 0; e < 64; ++e) {
    const MidiEffectEntry& x = r.effects[e];
    if (!x.name[0]) continue;
    char name[33];
    std::snprintf(name, sizeof name, "%.32s", x.name);
    std::snprintf(line, sizeof line, "%d,%d,%d,%s\r\n", x.valueController, x.defaultLevel, x.onOffController, name);
    head += line;
  }
  // Marks the end of the effects; folder and sound lines follow.
  head += "-1,-1,-1\r\n";
  ListCounts counts;
  LibraryProgress dialog("Exporting Midi Sounds...");
  bool ok = Put(f, head.c_str()) && WriteFolderList(f, WithoutSeparator(folder), 0, instrument, &counts);
  CloseFileHandle(f);
  // Cancel also makes ok false, so it is handled first, without an error message. The file is
  // closed before either deletion.
  if (dialog.WasCancelled()) {
    DeleteFileAt(path);  // a cancelled export leaves no file
    return false;
  }
  if (!ok) {
    dialog.CloseForMessage();
    DeleteFileAt(path);
    ShowAppMessage(nullptr, "There was an error creating the specified export file.", "Midi Export Error", 0x30);
  }
  return ok;
}

bool ImportMidiInstrumentFrom(int instrument, const char* path) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots || !path) return false;
  TextReader reader;
  if (!ReadWhole(path, &reader.data)) return false;
  // The extension alone chooses the format: ".txt" is read as a patch script, anything else as an
  // export file.
  const bool script = HasExtension(path, "txt") != 0;
  std::string line;
  bool valid = false;
  if (script) {
    while (reader.Line(&line)) {
      const size_t open = line.find('[');
      if (open == std::string::npos) continue;
      // Only the first line containing "[" is judged; 19 is the length of the expected tag, so
      // text after it does not matter.
      valid = SameTextIgnoringCase(line.substr(open, 19).c_str(), "[cubase parse file]");
      break;
    }
    while (valid && reader.Line(&line))
      if (line.find("[define patchnames]") != std::string::npos) break;
  } else {
    valid = reader.Line(&line) && SameTextIgnoringCase(line.c_str(), "v3.0");
  }
  if (!valid) {
    ShowAppMessage(nullptr, "Invalid file format.", "Midi Instrument Import", 0x30);
    ResetImportedName(instrument);
    return false;
  }
  MidiInstrument& r = MidiInstruments[instrument];
  char previous[MidiInstrumentNameSize];
  // Copied before the name is filled in from the file name below, as the later check needs to know
  // whether the slot had one.
  std::snprintf(previous, sizeof previous, "%s", r.name);
  if (!r.name[0]) {
    const char* base = LastPathSeparator(path);
    std::string name = NameWithoutExtension(base ? base + 1 : path);
    std::snprintf(r.name, sizeof r.name, "%.31s", name.c_str());
  }
  if (!MakeUniqueInstrumentName(instrument, previous[0] ? nullptr : "")) return false;
  if (script) {
    SetDefaultInstrumentEffects(instrument);
  } else {
    std::string device, notes, drums, settings;
    reader.Line(&device);
    reader.Line(&notes);
    reader.Line(&drums);
    reader.Line(&settings);
    // The device is looked up by name because its index can differ between machines; without a
    // match the slot keeps its present device.
    for (int d = 0; d < MidiOutPortCount && !device.empty(); ++d)
      if (SameTextIgnoringCase(device.c_str(), MidiOutputDeviceNames[d])) r.deviceIndex = static_cast<int16_t>(d);
    for (int c = 0; c < 16; ++c) {
      // A missing or short line reads as 0 for the remaining channels.
      r.noteChannels[c] = static_cast<size_t>(c) < notes.size() && notes[static_cast<size_t>(c)] == '1' ? 1 : 0;
      r.drumChannels[c] = static_cast<size_t>(c) < drums.size() && drums[static_cast<size_t>(c)] == '1' ? 1 : 0;
    }
    int xg = 0, sync = 0, ignored = 0, browser = 0;
    // All four numbers are needed, otherwise these settings stay as they were. Values out of range
    // fall back to 0.
    if (std::sscanf(settings.c_str(), "%d,%d,%d,%d", &xg, &sync, &ignored, &browser) == 4) {
      r.xgEffects = static_cast<int16_t>(xg >= 0 && xg <= 2 ? xg : 0);
      r.outputSync = static_cast<int16_t>(sync >= 0 && sync <= 5 ? sync : 0);
      r.browserFlag = static_cast<int16_t>(browser ? 1 : 0);
    }
    bool ended = false;
    // The line number is also the effect's index, so an unreadable line leaves its slot unchanged.
    // Lines past the 64th are read only to find the end mark.
    for (int n = 0; n < 128 && reader.Line(&line); ++n) {
      int value = 0, level = 0, onOff = 0;
      char name[64] = "";
      const int got = std::sscanf(line.c_str(), "%d,%d,%d,%63[^\n]", &value, &level, &onOff, name);
      if (got >= 3 && value == -1 && level == -1 && onOff == -1) {
        ended = true;
        break;
      }
      if (got != 4 || n >= 64) continue;
      MidiEffectEntry& e = r.effects[n];
      char safe[32];
      MakeSafePathComponent(name, safe, sizeof safe);
      std::snprintf(e.name, sizeof e.name, "%s", safe);
      e.valueController = static_cast<int16_t>(value >= -1 && value <= 127 ? value : -1);
      e.defaultLevel = static_cast<int16_t>(level >= -1 && level <= 127 ? level : -1);
      e.onOffController = static_cast<int16_t>(onOff >= -2 && onOff <= 127 ? onOff : -1);
      // An effect with only an on/off controller uses it as its value controller: value -1, level
      // 64 and on/off 80 become value 80, on/off -1 and level 0.
      if (e.onOffController >= 0 && e.valueController < 0) {
        e.valueController = e.onOffController;
        e.onOffController = -1;
        e.defaultLevel = 0;
      }
    }
    if (!ended) return true;  // the settings stay; no sounds come with a file cut short here
  }
  char folder[kPathSize];
  if (!GetInstrumentFolder(instrument, folder)) return false;
  ImportTrail trail;
  LibraryProgress dialog("Importing Midi Sounds");
  // Not put on the trail, so a failed import leaves the data folder in place.
  CreateFolderIfMissing(WithoutSeparator(DataFolderPath()).c_str());
  bool ok = MakeFolder(WithoutSeparator(folder), &trail);
  if (!ok) ImportError(folder);
  if (ok) ok = script ? ImportPatchScript(reader, folder, &trail) : ImportSoundLines(reader, folder, &trail);
  if (!ok) {
    // Cancel ends here too: the import functions return false for it without showing a message.
    trail.Undo();
    ResetImportedName(instrument);
    return false;
  }
  AddFavouriteFolder(folder);
  // Index 9 is channel 10 counted from one, the usual drum channel; without any drum kits it is
  // opened to note sounds.
  if (script && r.drumKitCount == 0) r.noteChannels[9] = 1;
  return true;
}

// The slots after the deleted one move down by one, so after deleting 3 the former 4 is 3, and
// indices held elsewhere have to be adjusted. An empty slot is closed up the same way without
// touching files.
bool DeleteMidiInstrument(int instrument) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots) return false;
  MidiInstrument& r = MidiInstruments[instrument];
  if (r.name[0]) {
    const std::string name = r.name;
    // A whole folder tree is deleted below, so the name must be a single component: "." would mean
    // the data folder itself, and a separator or colon could lead out of it.
    if (name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos) return false;
    const std::string folder = DataFolderPath() + name;
    if (!IsDirectChildOfDataFolder(folder.c_str())) return false;
    DeleteFolderTree(folder.c_str(), 0);
    char list[kPathSize];
    // The list's path comes from the slot's name, so it must be built before the slots are
    // shifted.
    SoundListPath(instrument, list);
    DeleteFileAt(list);
  }
  for (int i = instrument; i + 1 < MidiInstrumentSlots; ++i) MidiInstruments[i] = MidiInstruments[i + 1];
  ClearMidiInstrument(MidiInstrumentSlots - 1);
  return true;
}
