// The MP3 encoder library ("nlame.dll" in the program folder), loaded at start-up and bound entry
// point by entry point, and the MP3 file writer over it: the song export and the copy of a
// track's sample write MP3 files through it, each headed by an ID3 version 2.3 tag. Without the
// library everything else works and MP3 export is refused. The binding holds one encoder instance
// and one output buffer, which the MP3 emulator borrows while it runs.
#pragma once

#include <cstdint>

#include "base/file_io.h"
#include "samples/id3_tag.h"

// The bit rates offered, in units of 8 kb/s (8 to 320 kb/s); lists show "%d Kb/s" of entry x 8.
constexpr int Mp3BitRateCount = 18;
extern const int16_t Mp3BitRateTable[Mp3BitRateCount];
// The bit rate in kb/s of a list index (the first entry for an index out of range).
int Mp3BitRateOfIndex(int index);

// The channel modes of the lists, in the encoder's numbering.
constexpr int Mp3ChannelModeCount = 4;
extern const char* const Mp3ChannelModeNames[Mp3ChannelModeCount];  // "Stereo" .. "Mono"

constexpr int32_t Mp3OutputBufferBytes = 16384;
constexpr int32_t Mp3EncodeBlockFrames = 1152;

// Loads the encoder library when it is not loaded yet (start-up). Without it, on the first run
// after installation, says so once.
void LoadMp3Encoder();
// Frees the encoder library (shut-down).
void UnloadMp3Encoder();
// The library is loaded and the entry points that are called were found.
bool Mp3EncoderLoaded();

// Creates the MP3 file and the encoder (bit rate in kb/s, channel mode 0 to 3) and writes the tag:
// 1 when both are ready, else 0 after a message.
int BeginMp3File(const char* path, int bitRate, int channelMode, const Mp3TagInfo* tag);
// Encodes interleaved 16-bit stereo frames at 44100 Hz into the file, 1152 frames a call: 1 when
// all were encoded and written, 0 when the encoder is unavailable or a write fell short.
int EncodeMp3Frames(const int16_t* samples, int32_t frames);
// Flushes the encoder into the file, closes it and frees the encoder: 1, or 0 when the encoder is
// unavailable or the last write fell short.
int EndMp3File();
// Writes the tag of tag at the file's position: the bytes written (0 when there is no tag), -1
// when the write fell short.
int32_t WriteId3Tag(FileHandle file, const Mp3TagInfo* tag);

// ---- The encoder slot, as the MP3 emulator uses it ------------------------------------------------
// Creates the slot's instance (a previous one is deleted first): false without an encoder.
bool CreateMp3EncoderInstance();
// Sets one integer setting of the slot's instance.
void SetMp3EncoderSetting(int id, int value);
// Makes the instance's settings take effect.
void InitMp3EncoderParams();
// Encodes frames of interleaved 16-bit stereo with the slot's instance into the slot's output
// buffer: the bytes placed there (0 or less: nothing).
int EncodeMp3Block(const int16_t* samples, int32_t frames);
// The slot's output buffer (Mp3OutputBufferBytes), null while none is allocated.
const uint8_t* Mp3EncoderOutput();
// Allocates or frees the slot's output buffer; false when the allocation failed.
bool AllocateMp3EncoderOutput();
void FreeMp3EncoderOutput();
// Deletes the slot's instance.
void DeleteMp3EncoderInstance();
