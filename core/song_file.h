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
