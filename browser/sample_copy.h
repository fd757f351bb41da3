// Copying and moving a song's samples into one folder: the sample files its tracks use, with the
// key samples of multisample sets, copied (or moved) in one shell operation and the tracks then
// pointed at the copies. Beside it the two small file copiers other parts of the program use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// CopyOrMoveSamples modes (declared with the file dialogs).
enum : int {
  SampleCopyToSongFolder = 0,  // every used track, into the song's own folder (the song save)
  SampleCopySelected = 1,      // the selected tracks, into a folder the user picks
  SampleMoveSelected = 2,
};

// Copies a whole file. With append, adds it to the end of target (made when missing) and returns
// the bytes copied; without, asks before replacing an existing target and returns 1 when copied
// or when the user kept the old file. The same path gives 1 at once. Every failure is reported
// and gives 0.
uint32_t CopySongFiles(const char* source, const char* target, int append);
// Copies count bytes from offset of source into a newly created target (fewer when the source
// ends first). The same path gives true at once.
bool CopyFileBuffered(const char* source, const char* target, uint32_t offset, uint32_t count);

// The longest path a copy entry (and a track's file) holds, with its terminator.
constexpr size_t SampleCopyPathSize = 256;

// One file to copy.
struct SampleCopyEntry {
  std::string source;
  std::string target;
  int track = -1;      // the track whose sound this is (-1: a key sample of a set)
  int setIndex = -1;   // the set entry a key sample belongs to
  int key = -1;        // the key (0..72) of a key sample
  int include = 1;     // 1 copy, 0 not, -1 the same source as an earlier entry
  bool rename = false;
  bool refused = false; // left out (too long a path, no free number, sets declined): the track keeps its file
  bool isSet = false;  // a multisample set: written anew, not copied
};

// ---- Platform -----------------------------------------------------------------------------------
// The folder picker of modes 1 and 2 (title and prompt by mode); out gets the folder without a
// trailing separator. 1 chosen, 0 cancelled. Tests answer it through the hook.
int PickSampleFolder(int mode, const char* start, char* out, size_t size);
using SampleFolderPickerHook = int (*)(int mode, const char* start, char* out, size_t size);
void SetSampleFolderPickerHook(SampleFolderPickerHook hook);
// The picker itself, on the screen (natively: none, 0).
int PickSampleFolderOnScreen(int mode, const char* start, char* out, size_t size);
// Copies (or moves) every source to its target in one operation, without questions; false when the
// user aborted it.
bool CopyFilesTogether(const std::vector<std::string>& sources, const std::vector<std::string>& targets, bool move);
// Gives a file the normal attributes (a copy from a CD is read-only).
void SetNormalFileAttributes(const char* path);
// The folder is made when missing.
void MakeFolderIfMissing(const char* folder);
