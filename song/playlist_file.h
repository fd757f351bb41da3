// Playlist files (".qxp"): the open songs as a list of song paths with their lengths, written and
// read for the playlist window. Little-endian, packed: uint16 version 500, uint16 entry count,
// uint16 index of the song that was current, then per entry the song path in 256 bytes and its
// length in seconds as uint16. Untitled songs are not written.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t PlaylistFileVersion = 500;
constexpr size_t PlaylistHeaderBytes = 6;
constexpr size_t PlaylistPathBytes = 256;
constexpr size_t PlaylistEntryBytes = PlaylistPathBytes + 2;

// What a playlist file's bytes are.
enum class PlaylistCheck {
  Valid,
  OtherVersion,  // not a playlist this program writes: passed over without a message
  Damaged,       // too short for its header or for the entries its count announces
};
// Checks the header and the count against the bytes there; gives the count when valid.
PlaylistCheck CheckPlaylistImage(const uint8_t* bytes, size_t size, uint16_t* count);
// Entry i of a checked image: its path, always terminated (out holds PlaylistPathBytes), and
// its stored length.
void PlaylistImageEntry(const uint8_t* bytes, int i, char* path, uint16_t* length);

// Writes the open songs to path; false (after a message) when the file could not be written, in
// which case a playlist file already there keeps its bytes.
bool WritePlaylistFile(const char* path);
// Replaces the open songs with the songs of the playlist at path. The file is read and checked
// before any song is closed: another version is passed over and a damaged file is reported, both
// leaving the open songs as they were. Entries whose file no longer exists are skipped. False when
// nothing was loaded.
bool ReadPlaylistFile(const char* path);

// The playlist window's save and open commands: the file dialog, then the above.
void SavePlaylistFile();
void LoadPlaylistFile();
