/*
 * Writes a WAV in three stages: a header whose two size fields are zero, then sample bytes while a
 * running count is kept, then a seek back to patch the sizes. That state lives in the caller's two
 * WavChunk records, so the pair filled by CreateWavFile must go on to WriteWavData and
 * CloseWavFile. Failures to create, head or finish a file are shown to the user, while
 * WriteWavData just returns false.
 */
#include "samples/wav_writer.h"

#include <cstring>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/safe_replace.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

bool WriteAll(FileHandle file, const void* bytes, uint32_t count) {
  return count == 0 || WriteFileBytes(file, bytes, count) == count;
}

// Writes a 32-bit size at an offset of the file's header.
bool PatchSize(FileHandle file, uint32_t offset, uint32_t value) {
  uint8_t bytes[4];
  Put32(bytes, value);
  if (SeekFile(file, static_cast<int32_t>(offset), SeekFromBegin) < 0) return false;
  return WriteAll(file, bytes, 4);
}

void WriteError(const char* path) {
  ShowAppMessage(MainWindow, "Error writing to file", path, MessageOk | MessageIconExclamation);
}

}  // namespace

bool WriteWavHeader(FileHandle file, int blockAlign, WavChunk* data, WavChunk* riff, uint32_t rate,
                    int stereo, int isFloat) {
  const int channels = stereo ? 2 : 1;
  uint8_t h[WavHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 0);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  // 18 is the 16 basic format bytes plus the two-byte extension size, zero at offset 36.
  Put32(h + 16, 18);
  Put16(h + 20, isFloat ? WavFormatFloat : WavFormatPcm);
  Put16(h + 22, static_cast<uint32_t>(channels));
  Put32(h + 24, rate);
  Put32(h + 28, rate * static_cast<uint32_t>(blockAlign));
  Put16(h + 32, static_cast<uint32_t>(blockAlign));
  // Bits per sample follow from the frame size: 6 bytes in stereo give 6 * 8 / 2 = 24.
  Put16(h + 34, static_cast<uint32_t>(blockAlign * 8 / channels));
  Put16(h + 36, 0);
  std::memcpy(h + 38, "data", 4);
  Put32(h + 42, 0);
  riff->sizeOffset = 4;
  riff->bytes = 4;  // the form type
  data->sizeOffset = 42;
  data->bytes = 0;
  return WriteAll(file, h, sizeof h);
}

bool WriteWavData(FileHandle file, WavChunk* data, const void* bytes, uint32_t count) {
  // Subtracting from the limit avoids the 32-bit wrap that data->bytes + count could have.
  if (count > WavMaxDataBytes - data->bytes) return false;
  if (!WriteAll(file, bytes, count)) return false;
  data->bytes += count;
  return true;
}

bool FinishWavChunks(FileHandle file, WavChunk* data, WavChunk* riff) {
  bool ok = true;
  // The pad byte counts in the RIFF size but not in the data size: 5 sample bytes store 5 and 4 +
  // 26 + 8 + 6 = 44.
  if (data->bytes & 1) {
    const uint8_t pad = 0;
    ok = WriteAll(file, &pad, 1);
  }
  const uint32_t padded = data->bytes + (data->bytes & 1);
  // The RIFF chunk holds the form type, the 26 bytes of the "fmt " chunk and the "data" chunk.
  riff->bytes = 4 + 26 + 8 + padded;
  ok = ok && PatchSize(file, data->sizeOffset, data->bytes);
  ok = ok && PatchSize(file, riff->sizeOffset, riff->bytes);
  return ok;
}

void EnsureFolderPath(const char* path) {
  if (!path || FileExists(path)) return;
  const size_t n = std::strlen(path);
  char folder[520];
  if (n >= sizeof folder) return;
  // Starting at index 4 skips the root's separator: "C:\a\b.wav" makes just "C:\a\".
  for (size_t i = 4; i < n; ++i) {
    if (path[i] != '\\' && path[i] != '/') continue;
    std::memcpy(folder, path, i + 1);
    folder[i + 1] = '\0';
    wav_platform::MakeFolder(folder);
  }
}

FileHandle CreateWavFile(const char* path, int blockAlign, WavChunk* data, WavChunk* riff,
                         uint32_t rate, int stereo, int isFloat) {
  EnsureFolderPath(path);
  FileHandle file = OpenFileHandle(path, FileModeCreate, 0);
  if (file == InvalidFileHandle) {
    ShowAppMessage(MainWindow, "Error creating file", path, MessageOk | MessageIconExclamation);
    return InvalidFileHandle;
  }
  if (!WriteWavHeader(file, blockAlign, data, riff, rate, stereo, isFloat)) {
    CloseFileHandle(file);
    // The handle is closed first because Windows normally refuses to delete an open file.
    replace_platform::Remove(path);
    WriteError(path);
    return InvalidFileHandle;
  }
  return file;
}

bool CloseWavFile(FileHandle file, WavChunk* data, WavChunk* riff, const char* path) {
  const bool ok = FinishWavChunks(file, data, riff);
  CloseFileHandle(file);
  if (!ok) WriteError(path);
  return ok;
}
