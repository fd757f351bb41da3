// Song files (.trk songs, .tkl mix files and the swap files of open songs): writing, the Save,
// Save As and Open commands, the modified mark and the path helpers that every file-handling
// part of the program uses. Loading is in song_load.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/song_file_format.h"

// Save modes.
enum : int {
  SaveModePlain = 0,
  SaveModeCopySamples = 1,  // the song's samples are copied or moved to a chosen folder first
  SaveModeSilent = 2,       // mix and swap files: no message, no recent file, no modified change
};

// Writes the current song as a song file. The file is written beside the destination and put in
// its place only when every byte was written, so a failure leaves the previous file as it was.
// Returns true when the file was saved; a failure is reported unless the mode is silent.
bool SaveSongFile(const char* path, int mode);
// Writes the current song's file image to a sink (the bytes SaveSongFile puts in the file);
// false when a write came up short.
bool WriteSongImage(SongSink* sink);
// The bar count a save writes: the bars in use and one empty bar after them.
int WrittenBarCount();
// The track count a save writes: the last track in use and the two empty ones a loaded song
// keeps after it, so that the file holds what loading it gives back.
int WrittenTrackCount();

// Menu command 40003 and the save prompts: saves under the current name, or goes to Save As for
// an untitled song (and, when ask is set, after an exception report or for a write-protected
// song). False when the song was not saved: the dialog was cancelled or the write failed.
bool SaveSongCommand(int ask);
// Menu command 40004: asks for a name and saves there; false when cancelled or not saved.
bool SaveSongAsCommand();
// Menu command 40002: opens one or more songs chosen in the song open dialog.
void OpenSongCommand();
// The tutorial the Open command offers: "examples\" + name + ".htm" with its song
// "examples\" + name + ".trk" in the program folder. Empty (no tutorial): nothing is offered.
extern char TutorialName[64];
// After a song was opened (or with an empty path, on request): when that song is the tutorial's
// and both its files are there, asks whether to view the tutorial, opens its song when the path
// is empty and shows its page.
void OfferTutorial(const char* path);
// Menu command 40011: exports the song or the selection to an audio or MIDI file.
int CopyToWavCommand();
// Menu command 40141: exports each audio or instrument track to its own file.
void ExportAudioTracks();

// Marks the current song modified (nothing while it is a mix file or no song is current).
void MarkSongModified();
// "Error setting active window." for commands that need a current song.
void NoActiveSongError();

// The song length in seconds stored in a song file, def when it stores 0; 0 when the file is
// missing, unreadable, too short, not a song or holds more than 999 tracks.
uint16_t ReadSongFileLength(const char* path, uint16_t def);

// The file-name part of a path (after the last backslash); unless keepExtension is set, a known
// three-letter extension is dropped. out receives at most outSize - 1 characters.
void GetFileNamePart(char* out, const char* path, int keepExtension, size_t outSize = 260);
// The path up to and including its last backslash ("" when there is none, or only one at the
// very start).
void GetFolderPart(char* out, const char* path, size_t outSize = 260);
