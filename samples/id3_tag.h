// The ID3 version 2.3 tag at the head of an MP3 file: written by the MP3 writer with the tempo,
// numbers and texts of an Mp3TagInfo, and read back when an MP3 file is opened as a sample.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t Mp3TagTextSize = 31;  // 30 characters and the terminator

struct Mp3TagInfo {
  int32_t tempo;        // tempo x 100, 0 none
  int32_t trackNumber;
  int32_t year;
  int32_t length;
  char album[Mp3TagTextSize];
  char artist[Mp3TagTextSize];
  char title[Mp3TagTextSize];
  char genre[Mp3TagTextSize];
};

// The longest tag BuildId3Tag makes: the head and eight frames of at most 30 characters.
constexpr int32_t Id3TagMaxBytes = 10 + 8 * (11 + 30);

// Appends one text frame (id, size = text length + 1, flags 0, encoding 0, the text without its
// terminator) at out: the frame's length, text length + 11.
int32_t MakeId3TextFrame(uint8_t* out, const char id[4], const char* text, int32_t textLength);

// The tag for tag written into out (at least Id3TagMaxBytes): its length, 0 when no field is set
// (or tag is null) and nothing is to be written. Frames in the order TBPM, TRCK, TLEN, TYER,
// TALB, TIT2, TPE1, TCON, each only when its field is set.
int32_t BuildId3Tag(const Mp3TagInfo* tag, uint8_t* out);

// Reads an ID3 tag at the start of buffer: the tag's whole length (0 when there is none). Text
// frames of a version 2.3 tag fill tag; other versions only give their length. A frame is taken
// only when all of it lies inside both the tag and the buffer.
int32_t ReadId3Tag(const uint8_t* buffer, int32_t length, Mp3TagInfo* tag);
