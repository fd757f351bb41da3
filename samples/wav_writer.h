// The WAV writer shared by mixdowns, sample copies and recorded takes: a RIFF "WAVE" file with an
// 18-byte "fmt " chunk and one "data" chunk whose sizes are filled in when the file is closed.
#pragma once

#include <cstdint>

#include "base/file_io.h"

// Where a chunk's size field lies in the file and how many bytes the chunk holds so far. The
// caller keeps one for the "data" chunk and one for the "RIFF" chunk and hands both back when
// it closes the file.
struct WavChunk {
  uint32_t sizeOffset;
  uint32_t bytes;
};

// Bytes before the first sample: RIFF header, the 18-byte "fmt " chunk and the "data" header.
constexpr uint32_t WavHeaderBytes = 46;
// The most sample bytes a RIFF file can describe (its sizes are 32-bit).
constexpr uint32_t WavMaxDataBytes = 0xFFFFFFFFu - WavHeaderBytes - 1;

// Format tags of the "fmt " chunk.
constexpr uint16_t WavFormatPcm = 1;
constexpr uint16_t WavFormatFloat = 3;

// Writes the RIFF header, the "fmt " chunk and the "data" header at the current position of an
// open file: blockAlign bytes per frame (all channels), 2 channels when stereo, else 1, IEEE
// float when isFloat. false when a write came up short.
bool WriteWavHeader(FileHandle file, int blockAlign, WavChunk* data, WavChunk* riff, uint32_t rate,
                    int stereo, int isFloat);
// Appends sample bytes to the "data" chunk; false on a short write or when the file would pass
// what a RIFF file can hold.
bool WriteWavData(FileHandle file, WavChunk* data, const void* bytes, uint32_t count);
// Ends the "data" chunk (a pad byte after an odd length) and writes both chunk sizes; the file
// stays open. false when a write or a seek failed.
bool FinishWavChunks(FileHandle file, WavChunk* data, WavChunk* riff);

// Creates every missing folder of a path that does not exist yet: for each separator from the
// fifth character on, the text up to and including it is made a folder (failures are ignored).
void EnsureFolderPath(const char* path);
// Creates a WAV file (its folders first) and writes its header; the handle is positioned in the
// "data" chunk. -1 after "Error creating file" or "Error writing to file" (the path as title);
// nothing is left behind after a failed header.
FileHandle CreateWavFile(const char* path, int blockAlign, WavChunk* data, WavChunk* riff,
                         uint32_t rate, int stereo, int isFloat);
// Fills in the chunk sizes and closes the file; a failure closes it all the same and shows
// "Error writing to file" with the path as title. true when the file is complete.
bool CloseWavFile(FileHandle file, WavChunk* data, WavChunk* riff, const char* path);

// The platform's folder creation behind EnsureFolderPath.
namespace wav_platform {
void MakeFolder(const char* path);
}  // namespace wav_platform
