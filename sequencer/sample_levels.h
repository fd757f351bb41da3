// A dropped audio file turned into the current track's level sequence.
#pragma once

// Fills the note window's track with one step entry per tick, the level following the file's
// loudness bar by bar; nothing changes when the file cannot be read.
void ConvertSampleToSequence(const char* path);
