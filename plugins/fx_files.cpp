// VST program and bank files, byte for byte: the big-endian 'CcnK' records of the four kinds,
// read with every size and count checked against the file, and written field by field.
#include "plugins/fx_files.h"

#include <cstring>

// The shifts run on the unsigned copy, so a negative value keeps its bit pattern: -2 is stored as
// FF FF FF FE whatever the machine's own byte order.
void PutBigEndianInt(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Copies the float's bits into an integer instead of converting its value, so 1.0f goes out as 3F
// 80 00 00.
void PutBigEndianFloat(uint8_t* p, float value) {
  uint32_t v;
  std::memcpy(&v, &value, 4);
  PutBigEndianInt(p, static_cast<int32_t>(v));
}

// Each byte is widened to 32 unsigned bits before its shift; a byte of 0x80 or more shifted by 24
// as a plain int would not fit.
int32_t GetBigEndianInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

float GetBigEndianFloat(const uint8_t* p) {
  const uint32_t v = static_cast<uint32_t>(GetBigEndianInt(p));
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// values points at raw file bytes that need not be aligned for a float, hence the bytewise read.
// The index is not checked here: the caller keeps it from 0 to count - 1.
float FxValueAt(const uint8_t* values, int32_t i) { return GetBigEndianFloat(values + 4u * static_cast<uint32_t>(i)); }

namespace {

// Sizes and magics are compared unsigned, so a size of 0x80000000 or more stays large in the
// bounds checks instead of turning negative.
uint32_t Word(const uint8_t* p) { return static_cast<uint32_t>(GetBigEndianInt(p)); }

// The common header at bytes; false when it is not there or byteSize claims more than the file.
bool ReadFxHeader(const uint8_t* bytes, size_t size, FxFileView* out) {
  if (size < FxCommonHeaderSize || Word(bytes) != FxChunkMagic) return false;
  const uint32_t byteSize = Word(bytes + 4);
  out->fxMagic = Word(bytes + 8);
  out->version = GetBigEndianInt(bytes + 12);
  out->fxID = GetBigEndianInt(bytes + 16);
  out->fxVersion = GetBigEndianInt(bytes + 20);
  // byteSize leaves out the record's first 8 bytes. The sum is 64-bit because 0xFFFFFFFC + 8 would
  // wrap to 4 in 32 bits and pass. Bytes beyond the record are accepted, which ReadFxBankProgram
  // needs, as later programs follow the one it reads.
  return static_cast<uint64_t>(byteSize) + 8 <= size;
}

// numParams and the 28-byte name after the common header (at offset 24).
void ReadFxProgramHead(const uint8_t* bytes, FxFileView* out) {
  out->count = GetBigEndianInt(bytes + 24);
  std::memcpy(out->name, bytes + 28, FxProgramNameSize);
  // A name that fills its whole field has no terminator in the file, so one is added behind it.
  out->name[FxProgramNameSize] = '\0';
}

// wholeSize counts the complete record, and the 8 bytes that byteSize leaves out are taken off
// here: a program with two parameters is 64 bytes long and stores 56.
void PutFxHeader(uint8_t* out, uint32_t wholeSize, uint32_t fxMagic, int32_t fxID) {
  PutBigEndianInt(out, static_cast<int32_t>(FxChunkMagic));
  PutBigEndianInt(out + 4, static_cast<int32_t>(wholeSize - 8));
  PutBigEndianInt(out + 8, static_cast<int32_t>(fxMagic));
  PutBigEndianInt(out + 12, 1);
  PutBigEndianInt(out + 16, fxID);
  PutBigEndianInt(out + 20, 1);
}

// The field is zeroed first, so a short name is padded and a long one, cut one byte short of the
// field, still ends in a zero. A null name leaves it all zeros.
void PutFxName(uint8_t* out, const char* name) {
  std::memset(out, 0, FxProgramNameSize);
  if (!name) return;
  const size_t n = std::strlen(name);
  std::memcpy(out, name, n < FxProgramNameSize - 1 ? n : FxProgramNameSize - 1);
}

}  // namespace

// Fills a view whose values and chunk point into bytes, so the buffer must outlive it. The view is
// cleared first, leaving the pointers of the other kinds null.
FxReadResult ReadFxFile(const uint8_t* bytes, size_t size, FxFileView* out) {
  if (!out) return FxDamaged;
  std::memset(out, 0, sizeof *out);
  if (!bytes || size < 4 || Word(bytes) != FxChunkMagic) return FxNotAVstFile;
  if (size < FxCommonHeaderSize) return FxNotAVstFile;
  // Magic and minimum length have already passed, so only a byteSize larger than the file fails
  // here.
  if (!ReadFxHeader(bytes, size, out)) return FxDamaged;
  switch (out->fxMagic) {
    case FxProgramMagic:
    case FxChunkProgramMagic: {
      if (size < 56) return FxDamaged;
      ReadFxProgramHead(bytes, out);
      if (out->count < 0) return FxDamaged;
      if (out->fxMagic == FxProgramMagic) {
        // Three parameters need 56 + 12 = 68 bytes. In 32 bits a count of 0x40000000 times 4 would
        // wrap to 0 and pass.
        if (static_cast<uint64_t>(FxProgramRecordSize(0)) + 4ull * static_cast<uint64_t>(out->count) > size)
          return FxDamaged;
        out->values = bytes + 56;
        return FxReadOk;
      }
      if (size < 60) return FxDamaged;
      out->chunkSize = Word(bytes + 56);
      if (static_cast<uint64_t>(out->chunkSize) + 60 > size) return FxDamaged;
      out->chunk = bytes + 60;
      return FxReadOk;
    }
    case FxBankMagic:
    case FxChunkBankMagic: {
      if (size < 156) return FxDamaged;
      out->count = GetBigEndianInt(bytes + 24);
      if (out->count < 0) return FxDamaged;
      if (out->fxMagic == FxBankMagic) {
        // Every program record takes at least 56 bytes: a count the file cannot back is refused.
        if (static_cast<uint64_t>(out->count) * FxProgramRecordSize(0) + 156 > size) return FxDamaged;
        // Where the caller starts its offset for ReadFxBankProgram. The records themselves are not
        // examined here, so a later one can still be refused.
        out->programsOffset = 156;
        return FxReadOk;
      }
      if (size < 160) return FxDamaged;
      out->chunkSize = Word(bytes + 156);
      if (static_cast<uint64_t>(out->chunkSize) + 160 > size) return FxDamaged;
      out->chunk = bytes + 160;
      return FxReadOk;
    }
    default:
      // The header fields stay filled in, so the caller can still see which magic was found.
      return FxUnknownKind;
  }
}

// Reads one program of a plain bank and moves offset to the next, so repeated calls walk the bank.
// On failure offset stays where it was.
bool ReadFxBankProgram(const uint8_t* bytes, size_t size, uint32_t* offset, FxFileView* out) {
  if (!bytes || !offset || !out || *offset > size) return false;
  std::memset(out, 0, sizeof *out);
  const uint8_t* p = bytes + *offset;
  const size_t left = size - *offset;
  if (left < FxProgramRecordSize(0) || Word(p) != FxChunkMagic) return false;
  if (!ReadFxHeader(p, left, out) || out->fxMagic != FxProgramMagic) return false;
  ReadFxProgramHead(p, out);
  if (out->count < 0) return false;
  const uint64_t whole = FxProgramRecordSize(0) + 4ull * static_cast<uint64_t>(out->count);
  if (whole > left) return false;
  out->values = p + 56;
  *offset += static_cast<uint32_t>(whole);
  return true;
}

// Returns the bytes written, so the caller can place the next record right behind this one. Null
// values write every parameter as 0.
uint32_t PutFxProgram(uint8_t* out, int32_t fxID, const char* name, int32_t numParams, const float* values) {
  if (numParams < 0) numParams = 0;
  const uint32_t whole = FxProgramRecordSize(numParams);
  PutFxHeader(out, whole, FxProgramMagic, fxID);
  PutBigEndianInt(out + 24, numParams);
  PutFxName(out + 28, name);
  for (int32_t i = 0; i < numParams; ++i) PutBigEndianFloat(out + 56 + 4 * i, values ? values[i] : 0.0f);
  return whole;
}

uint32_t PutFxChunkProgram(uint8_t* out, int32_t fxID, const char* name, int32_t numParams, const void* chunk,
                           uint32_t chunkSize) {
  const uint32_t whole = FxChunkProgramFileSize(chunkSize);
  PutFxHeader(out, whole, FxChunkProgramMagic, fxID);
  PutBigEndianInt(out + 24, numParams);
  PutFxName(out + 28, name);
  PutBigEndianInt(out + 56, static_cast<int32_t>(chunkSize));
  if (chunk && chunkSize) std::memcpy(out + 60, chunk, chunkSize);
  return whole;
}

// Writes only the head; the programs follow from the returned offset through PutFxProgram. Each
// must have numParams parameters, since byteSize is fixed here: two programs of three give 156 + 2
// x 68 = 292 bytes, stored as 284.
uint32_t PutFxBankHeader(uint8_t* out, int32_t fxID, int32_t numPrograms, int32_t numParams) {
  if (numPrograms < 0) numPrograms = 0;
  if (numParams < 0) numParams = 0;
  // byteSize counts the whole records that follow, 56 + 4 x numParams bytes each.
  PutFxHeader(out, FxBankFileSize(numPrograms, numParams), FxBankMagic, fxID);
  PutBigEndianInt(out + 24, numPrograms);
  std::memset(out + 28, 0, FxBankFutureSize);
  return 156;
}

uint32_t PutFxChunkBank(uint8_t* out, int32_t fxID, int32_t numPrograms, const void* chunk, uint32_t chunkSize) {
  const uint32_t whole = FxChunkBankFileSize(chunkSize);
  PutFxHeader(out, whole, FxChunkBankMagic, fxID);
  PutBigEndianInt(out + 24, numPrograms);
  std::memset(out + 28, 0, FxBankFutureSize);
  // The chunk's length sits behind the reserved block, and its data starts at 160, where
  // ReadFxFile looks for it.
  PutBigEndianInt(out + 156, static_cast<int32_t>(chunkSize));
  if (chunk && chunkSize) std::memcpy(out + 160, chunk, chunkSize);
  return whole;
}
