// MP3 samples read as 16-bit PCM: open, seek to a byte of the decoded audio, read, close. The
// sample stream layer owns the file; the reader reaches it through the two calls of
// Mp3FileAccess, so that it needs no Windows header (the multimedia file functions stand behind
// them on Windows, a plain file or a memory block in tests and fuzzing).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "samples/id3_tag.h"

// ---- The Xing or Info header -----------------------------------------------------------------

// The frame count of a Xing or Info header in the frame whose header starts at frame (bytes
// available from there), or 0.
int32_t XingFrameCount(const uint8_t* frame, int32_t available);

// ---- Streams --------------------------------------------------------------------------------------

struct Mp3FileAccess {
  void* context;
  // Reads up to bytes into destination: the number read, 0 at the end, negative on an error.
  int32_t (*read)(void* context, void* destination, int32_t bytes);
  // Moves to offset from the start (origin 0) or from the end (origin 2): the new position, or
  // a negative value on an error.
  int32_t (*seek)(void* context, int32_t offset, int origin);
};

// The decoded audio as a PCM wave format.
struct Mp3WaveFormat {
  uint16_t formatTag;  // 1
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t bytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;  // 16
};

constexpr int32_t Mp3PcmBufferBytes = 18432;
constexpr int32_t Mp3InputBufferBytes = 65536;
constexpr int32_t Mp3IndexStep = 1000;
// One frame of 1152 stereo 16-bit samples: decoding restarts at least this far before a target.
constexpr int32_t Mp3SeekMargin = 4608;

struct Mp3Decoder;  // the decoder library's stream, frame and synthesis records

// The reader's part of a sample stream. Zeroed, with file set, before OpenMp3Stream.
struct Mp3Stream {
  Mp3FileAccess file;
  Mp3WaveFormat format;  // set by the open
  int32_t dataSize;      // decoded length in PCM bytes
  int32_t mp3Flag;       // 1 while open
  int32_t frameBytes;    // PCM bytes of the current frame
  // Read offset inside the current frame's PCM: -1 reading starts at the frame's beginning, 0 the
  // frame is used up and the next must be decoded.
  int32_t frameOffset;
  int32_t position;  // PCM byte position; -1 before the first positioning
  int16_t* pcm;      // Mp3PcmBufferBytes
  uint8_t* input;    // Mp3InputBufferBytes and the decoder's guard
  Mp3Decoder* decoder;
  int32_t firstFrameOffset;  // file offset of the first MPEG frame, after an ID3 tag
  int32_t indexCapacity;     // entries the index holds, a multiple of Mp3IndexStep
  int32_t bytesRead;         // file position just past the data handed to the decoder
  int32_t* indexStart;       // PCM start of each indexed frame
  int32_t* indexFile;        // file offset of each indexed frame
  int32_t indexCount;
  Mp3TagInfo* tag;         // the file's ID3 tag; null without one
  int32_t tagLength;       // bytes of the ID3 tag at the file's head, 0 none
  int32_t guardBytes;      // zero bytes put behind the last of the file for the decoder
  int32_t lastBitRate;     // of the frame decoded last
  int32_t framesDecoded;   // calls of DecodeNextMp3Frame that decoded a frame, since the open
};

// Opens the stream on its file (path keys the length cache): 1 with format, dataSize and the MP3
// flag set; 0, with everything freed, when the file has no MPEG frame or its first frame gives
// no sample rate or bit rate.
int OpenMp3Stream(Mp3Stream* stream, const char* path);
// Frees the decoder state; clears the MP3 flag and the index.
void CloseMp3Stream(Mp3Stream* stream);
// Positions the stream at a PCM byte (length: what will be read from there; abortable: a "File"
// thread read): the position, or -1 when the stream ends before it.
int32_t SeekMp3Stream(Mp3Stream* stream, int32_t target, int32_t length, int abortable);
// Reads PCM bytes: the number delivered (fewer at the end), or -1 when an abortable read gave
// way to a waiting File-thread lock.
int32_t ReadMp3Pcm(Mp3Stream* stream, void* destination, int32_t bytes, int abortable);

enum : int {
  Mp3DecodeHeader = 0,     // header only
  Mp3DecodeFrame = 1,      // frame without synthesis
  Mp3DecodeSynthesis = 2,  // frame with synthesis into the PCM buffer
};
// Decodes and indexes the next frame: 1, or 0 at the end of the file or after a fatal error.
int DecodeNextMp3Frame(Mp3Stream* stream, int mode);

// ---- The length cache "mp3data.ini" ---------------------------------------------------------------

// The cached decoded length for a file of that size, or 0.
int32_t LookupMp3Length(const char* path, int32_t fileSize);
// Records the decoded length and size of a file (nothing when the entry already says so).
void StoreMp3Length(const char* path, int32_t length, int32_t fileSize);

// ---- Options and the sound preview's read-ahead --------------------------------------------------

// "Fast MP3 Reload": seeks restart from the frame index, and "File" thread seeks read headers
// only up to the target. On by default.
// Set by the interface thread, read by the "File" thread's seeks.
extern std::atomic<int16_t> FastMp3Reload;

// What the sound preview tells the reader about its state; with none installed no stream is a
// preview stream and no read-ahead is made.
struct Mp3PreviewQueries {
  bool (*isPreviewStream)(const Mp3Stream* stream);  // the current preview sound's stream
  bool (*noteAuditionRunning)();
  bool (*soundLoading)();                            // a preview sound is being loaded
  bool (*noteInputPreview)();
};
void SetMp3PreviewQueries(const Mp3PreviewQueries* queries);

constexpr int32_t Mp3ReadAheadBytes = 2097152;
constexpr int32_t Mp3ReadAheadChunk = 65536;
// Frees the preview's read-ahead of decoded audio.
void FreeMp3ReadAhead();
// True while a read-ahead buffer exists.
bool Mp3ReadAheadExists();

// The decoder lock: every call into the decoder library is made under it. Waits at most 5 s;
// false after a time-out (reported as sleep time-out 3), when the caller must not touch the
// decoder and fails its read instead.
[[nodiscard]] bool LockMp3Decoder();
void UnlockMp3Decoder();
