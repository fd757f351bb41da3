// VST program (".fxp") and bank (".fxb") files: one big-endian record beginning with 'CcnK'. The
// four kinds are a program of parameters ('FxCk'), a program as a chunk ('FPCh'), a bank of
// 'FxCk' records ('FxBk') and a bank as a chunk ('FBCh'). These are outside files: the reader
// checks every size and count against the bytes there are before it hands anything out.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t FxChunkMagic = 0x43636E4Bu;    // 'CcnK'
constexpr uint32_t FxProgramMagic = 0x4678436Bu;  // 'FxCk'
constexpr uint32_t FxChunkProgramMagic = 0x46504368u;  // 'FPCh'
constexpr uint32_t FxBankMagic = 0x4678426Bu;     // 'FxBk'
constexpr uint32_t FxChunkBankMagic = 0x46424368u;  // 'FBCh'

constexpr int FxProgramNameSize = 28;
constexpr uint32_t FxCommonHeaderSize = 24;  // chunkMagic, byteSize, fxMagic, version, fxID, fxVersion
constexpr uint32_t FxBankFutureSize = 128;

// Whole sizes in bytes of each kind (byteSize is the whole size less 8).
constexpr uint32_t FxProgramRecordSize(int32_t numParams) { return 56u + 4u * static_cast<uint32_t>(numParams); }
constexpr uint32_t FxChunkProgramFileSize(uint32_t chunkSize) { return 60u + chunkSize; }
constexpr uint32_t FxBankFileSize(int32_t numPrograms, int32_t numParams) {
  return 156u + static_cast<uint32_t>(numPrograms) * FxProgramRecordSize(numParams);
}
constexpr uint32_t FxChunkBankFileSize(uint32_t chunkSize) { return 160u + chunkSize; }

// A record taken apart. Pointers point into the bytes given to the reader.
struct FxFileView {
  uint32_t fxMagic;
  int32_t version;
  int32_t fxID;
  int32_t fxVersion;
  int32_t count;                        // numParams ('FxCk', 'FPCh') or numPrograms (banks)
  char name[FxProgramNameSize + 1];     // the program name of 'FxCk' and 'FPCh', terminated
  const uint8_t* chunk;                 // 'FPCh' and 'FBCh'
  uint32_t chunkSize;
  const uint8_t* values;                // 'FxCk': count big-endian floats
  uint32_t programsOffset;              // 'FxBk': where the first program record starts
};

enum FxReadResult {
  FxReadOk = 0,
  FxNotAVstFile = 1,  // no 'CcnK' (or too short for a header): ignored without a message
  FxDamaged = 2,      // a size or count the file cannot hold
  FxUnknownKind = 3,  // another fxMagic: nothing changes
};

// Checks the common header and the record of its kind against size bytes.
FxReadResult ReadFxFile(const uint8_t* bytes, size_t size, FxFileView* out);
// The next 'FxCk' record of a bank at *offset: on success its view (values pointing into bytes)
// and *offset moved past it; false when the record is not there in full or is not 'FxCk'.
bool ReadFxBankProgram(const uint8_t* bytes, size_t size, uint32_t* offset, FxFileView* out);
// Big-endian float i of a record's values.
float FxValueAt(const uint8_t* values, int32_t i);

// Writers into a caller's buffer of at least the kind's whole size; each returns the bytes written.
uint32_t PutFxProgram(uint8_t* out, int32_t fxID, const char* name, int32_t numParams, const float* values);
uint32_t PutFxChunkProgram(uint8_t* out, int32_t fxID, const char* name, int32_t numParams, const void* chunk,
                           uint32_t chunkSize);
// The bank header only: the caller appends numPrograms records made with PutFxProgram after it
// (their size goes into byteSize).
uint32_t PutFxBankHeader(uint8_t* out, int32_t fxID, int32_t numPrograms, int32_t numParams);
uint32_t PutFxChunkBank(uint8_t* out, int32_t fxID, int32_t numPrograms, const void* chunk, uint32_t chunkSize);

// Big-endian words in a buffer.
void PutBigEndianInt(uint8_t* p, int32_t value);
void PutBigEndianFloat(uint8_t* p, float value);
int32_t GetBigEndianInt(const uint8_t* p);
float GetBigEndianFloat(const uint8_t* p);
