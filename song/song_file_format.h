// The song file layout shared by the writer, the loader and the upgrades of older versions:
// section markers, record sizes per version, the byte source the loader reads from and the
// texts of its messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/file_io.h"

constexpr int SongHeaderBytes = 48;
constexpr int SongFolderBytes = 128;
constexpr int SongSettingsBytes = 144;
constexpr int SongLevelColumns = 33;       // cells 999..1031 of every bar
constexpr int StoredControlBytes = 6;
constexpr int OldNoteBytes = 12;           // notes of versions 300 to 311
constexpr int OldStepBlockBytes = 512;     // step patterns of versions below 308
constexpr int OldStepMaskBars = 16;        // step masks of versions below 300
constexpr int OldStepMaskBytesPerBar = 100;  // rows 0 to 24 of 32-bit masks
constexpr int FirstAcceptedVersion = 203;
constexpr int SavedByProgramVersion = 542;
constexpr uint32_t MaxStoredTracks = 999;
constexpr int MaxStoredBars = 0xFFFF;      // the header's 16-bit bar count
constexpr int64_t MaxSongFileBytes = 0x7FFFFFFF;  // larger files are refused as out of memory

// The sections of a song file, in file order. Each names the words of its load message.
enum class SongSection { Tracks, Notes, Controls, Bars, Plugins };
// "[Tracks]" and its siblings, written with their terminating zero.
const char* SectionMarker(SongSection section);
// "track", "note", "control", "bar" or "plugin".
const char* SectionWord(SongSection section);

// Bytes of one stored track record in a file of a version (227, 877 or 1,726).
int StoredTrackRecordBytes(int version);
// Bytes of one stored note in a file of a version (20, 12, or 0 below 300 where step masks are
// stored instead).
int StoredNoteBytes(int version);

// Whether a version is read; when not, the refusal message is formatted into text.
bool CheckSongVersion(int version, const char* fileName, char* text, size_t size);

// The message of a damaged section: the section named, then a paragraph that asks for a copy of
// the file at the support address.
void FormatSectionMessage(SongSection section, const char* fileName, char* text, size_t size);

// The bytes of a song file being loaded: an open file or a block in memory, read front to back.
// Every read is bounded by the bytes left; a read past the end reads nothing and fails.
struct SongReader {
  FileHandle file;        // -1 when the bytes come from memory
  const uint8_t* data;    // the bytes in memory
  int64_t size;           // bytes from the start of the song to the end of the source
  int64_t position;       // bytes consumed so far
  int64_t Remaining() const { return size - position; }
  // Reads exactly count bytes; false (nothing consumed, out untouched) when fewer are left or
  // the file fails.
  bool Read(void* out, int64_t count);
  // Consumes a marker; false when the bytes there are not it (they are consumed all the same).
  bool ReadMarker(const char* marker);
  // Whether count items of itemBytes each are still in the source.
  bool Holds(int64_t count, int64_t itemBytes) const {
    return count >= 0 && itemBytes > 0 && count <= Remaining() / itemBytes;
  }
};

// Where the writer's bytes go: the safe write of a file, or a block in memory (tests, the
// example maker). A sink remembers whether any write came up short.
struct SongSink {
  bool (*write)(void* context, const void* bytes, uint32_t count);
  void* context;
  bool failed;
  void Put(const void* bytes, uint32_t count) {
    if (count && !write(context, bytes, count)) failed = true;
  }
};
