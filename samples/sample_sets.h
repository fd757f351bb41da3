// Multisample sets (".set"), drum kits (".kit") and sliced kits: the one current table of 73 key
// records that all three fill, its two companion tables, the set and kit loader, the sliced-kit
// builder and the search for files beside the song. Windows-free.
//
// Keys are numbered 0 to 72; key 36 is the sound at its own pitch, key k sounds k - 36 semitones
// from it. Every loader starts by resetting the table, so a reader loads what it needs right
// before it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "samples/track_settings.h"  // MultisampleKey, KeyMapKeyCount, BuildKitKeyMap, GetKeyMapEntry

// The current key table: the set, kit or sliced kit loaded last.
extern MultisampleKey CurrentKeyMap[KeyMapKeyCount];
// For a key filled by spreading, its distance from the key that holds the sample; 0 for a key
// that starts a range (it holds its own sample or nothing).
extern int16_t KeyRangePosition[KeyMapKeyCount];
// The pitch, in semitones, at which the key plays its range's sample.
extern int16_t KeyRootOffset[KeyMapKeyCount];
// The track whose set or kit is being loaded; messages about its members name it (+ 1).
extern int16_t MultisampleTrack;

// Versions of the record form of set and kit files; 301 is written.
constexpr int16_t MultisampleSetVersionOld = 300;
constexpr int16_t MultisampleSetVersion = 301;
// Text sets: at most this many lines, one per key from key 0.
constexpr int MultisampleTextLines = 73;

// Loader modes.
enum : int {
  MultisampleModeAll = -1,  // keeps every entry
  MultisampleModeSet = 0,   // sample sets: keys naming ".mdf" sound files are emptied
  MultisampleModeKit = 1,   // MIDI drum kits: keys naming ".wav" samples are emptied
};

// Loads a set or kit. The path (256 bytes) is first resolved beside the song and rewritten to the
// file found. With `spread`, samples whose key carries a pitch spread fill the empty keys above
// them; with `check`, every member file is looked for and missing ones are reported. Returns 1
// loaded; 0 when the file is missing, unreadable or damaged (the table is then left reset).
int LoadMultisample(char* path, int mode, int spread, int check);

// Why a set image was refused.
enum MultisampleParseResult : int {
  MultisampleParsed = 0,
  MultisampleBadKey = 1,        // a key index outside 0..72
  MultisampleTruncatedKey = 2,  // a key index whose record is cut short
};
// Reads a set or kit image into the reset table (record or text form, by its first two bytes),
// with every path and label terminated. The bytes come from `read`, which fills up to `size`
// bytes and returns how many it gave (0 at the end). On a refusal the table is left reset.
using MultisampleByteReader = size_t (*)(void* context, void* buffer, size_t size);
MultisampleParseResult ReadMultisampleImage(MultisampleByteReader read, void* context);
// The same over bytes in memory.
MultisampleParseResult ParseMultisampleImage(const uint8_t* data, size_t size);

// Empties every key (reset values: no path or label, whole window, level 127, no spread, no
// tempo) and zeroes both companion tables.
void ResetKeyMap();
// Fills the empty keys above each key whose pitch spread is set, as far as 36 semitones above
// the sample's root.
void SpreadKeyMap();

// KeyRootOffset of the key + 36, as a key index.
int GetKeyRootNote(int key);
// How many keys directly above `key` continue its range.
int CountKeyRangeAbove(int key);

// The key tables are rebuilt on the interface thread and read by the sample cache's renders on
// the "File" thread. `LoadMultisample` and `BuildKitKeyMap` hold this lock while they fill the
// tables; a reader on another thread holds it while it builds the tables and copies them, and
// then reads its copy.
std::recursive_mutex& KeyMapLock();
struct KeyMapCopy {
  MultisampleKey keys[KeyMapKeyCount];
  int16_t rangePosition[KeyMapKeyCount];
  int16_t rootOffset[KeyMapKeyCount];
  int RootNote(int key) const;
  int RangeAbove(int key) const;
};
// Copies the current tables (the caller holds KeyMapLock).
void CopyKeyMap(KeyMapCopy* out);

// Looks for a file as the song would: a relative path beside the current song, then under its
// "sounds" folder; then the file's name beside the song; then on every other drive. The path
// (256 bytes) is rewritten to the file found and non-zero returned; 0 leaves it as it was. A
// candidate that does not fit in 256 bytes counts as not found.
int LocateFileBesideSong(char* path);
// True when the drive of a letter ('C' to 'Z') exists; natively every letter counts as one.
bool SampleDriveExists(char letter);

// Path helpers shared by the set code. Both separators are accepted; a path that is built takes
// the separator its folder already uses.
// True when two paths are the same ignoring the case of ASCII letters.
bool SamePathIgnoringCase(const char* a, const char* b);
// True for a path with neither a drive letter nor a leading separator.
bool IsRelativeSamplePath(const char* path);
// Length of the folder part of a path, its last separator included (0 when it has none).
size_t SampleFolderLength(const char* path);
// Writes folder (its first folderLength characters) followed by the pieces into out (256
// bytes), the pieces' separators turned into the folder's; false when it does not fit.
bool BuildSamplePath(char* out, const char* folder, size_t folderLength, const char* piece1,
                     const char* piece2 = nullptr, const char* piece3 = nullptr);
