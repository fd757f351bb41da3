// ASIO sample types and the conversions between one ASIO channel buffer and one channel of the
// sequencer's interleaved stereo PCM (8, 16, 24 bits, 32-bit integer or float). Windows-free; the
// buffer switch calls these for every active channel, so they allocate nothing and work through
// a work array of the caller's (one 32-bit cell per frame).
#pragma once

#include <cstdint>

// How the sequencer holds an ASIO sample type.
enum AsioSampleKind : int32_t {
  AsioKind16 = 0,     // 16-bit integer cells
  AsioKindWide = 1,   // 32-bit integer cells at full scale
  AsioKindFloat = 2,  // 32-bit float cells
};

// Everything a conversion needs of one ASIO sample type.
struct AsioTypeLayout {
  int32_t bytes;      // bytes per sample in the ASIO buffer
  int32_t kind;       // AsioSampleKind
  bool bigEndian;     // the MSB types
  int32_t valueBits;  // 32-bit containers: the bits the value takes, right-aligned (32 = all)
};

// The layout of a sample type; false (and nothing written) for a type the host does not know.
bool GetAsioTypeLayout(uint32_t type, AsioTypeLayout* layout);
// Bytes per sample and kind of a sample type; false for an unknown type.
bool GetAsioSampleFormat(uint32_t type, int32_t* bytes, int32_t* kind);
// "%d bit FP" or "%d bit PCM" for a type (the driver list of the ASIO tab); "?" when unknown.
void AsioSampleFormatText(uint32_t type, char* out, int size);

// The PCM side of a conversion: the sample width and, for 32 bits, whether samples are float.
struct AsioPcmFormat {
  int16_t bits;  // 8, 16, 24 or 32
  bool floatSamples;
};

// The gain of the monitoring add: the song master volume (0..255) times the main volume (0..127).
inline int32_t AsioMonitorGain(int32_t masterVolume, int32_t mainVolume) { return masterVolume * mainVolume; }

// Zeroes frames samples of one ASIO channel buffer from sample offset.
void ClearAsioBuffer(void* buffer, uint32_t type, int32_t frames, int32_t offset);

// One channel (right: the second) of interleaved stereo PCM, frames from its start, into the ASIO
// buffer from sample offset: replacing, or (gain > 0 with add) adding at the monitoring gain.
// work holds at least frames cells. False for an unknown type or PCM width (nothing written).
bool ConvertAsioOutput(void* asio, const void* pcm, uint32_t type, int32_t frames, int32_t offset, bool right,
                       AsioPcmFormat format, bool add, int32_t gain, void* work);

// The ASIO buffer from sample offset into one channel of interleaved stereo PCM at the record
// width, frames from its start: replacing, or with add adding to what it holds.
bool ConvertAsioInput(const void* asio, void* pcm, uint32_t type, int32_t frames, int32_t offset, bool right,
                      AsioPcmFormat format, bool add, void* work);
