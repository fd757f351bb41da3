// Song files: saving, the modified mark and the path helpers that go with them.
#pragma once

#include <cstddef>

// The file-name part of a path (after the last backslash); unless keepExtension is set, a known
// three-letter extension is dropped. out receives at most outSize - 1 characters.
void GetFileNamePart(char* out, const char* path, int keepExtension, size_t outSize = 260);
// The path up to and including its last backslash ("" when there is none, or only one at the
// very start).
void GetFolderPart(char* out, const char* path, size_t outSize = 260);
// Marks the current song modified (nothing while it is a mix file).
void MarkSongModified();
// Saves the current song (asking for a name when it has none); false when the user cancelled.
bool SaveSongCommand(int mode);

// Menu command 40004: asks for a name and saves there; false when cancelled or not saved.
bool SaveSongAsCommand();
// Menu command 40002: opens one or more songs chosen in the song open dialog.
void OpenSongCommand();
// Menu command 40011: exports the song or the selection to an audio or MIDI file.
int CopyToWavCommand();
// Menu command 40141: exports each audio or instrument track to its own file.
void ExportAudioTracks();
