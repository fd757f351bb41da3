// The binding of the MP3 encoder library and the MP3 file writer. The library is found by its full
// path in the program folder (never by a bare name the system would search for) and bound through
// the plug-in host's library loader; the writer runs on the user-interface thread. The one
// encoder instance and output buffer are shared with the MP3 emulator, which only uses them
// while playback runs, when no export can.
#include "samples/mp3_encoder.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "nlame/nlame.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"
#include "samples/mp3_reader.h"

const int16_t Mp3BitRateTable[Mp3BitRateCount] = {1,  2,  3,  4,  5,  6,  7,  8,  10,
                                                  12, 14, 16, 18, 20, 24, 28, 32, 40};
const char* const Mp3ChannelModeNames[Mp3ChannelModeCount] = {"Stereo", "Joint Stereo",
                                                              "Dual Channel", "Mono"};

int Mp3BitRateOfIndex(int index) {
  if (index < 0 || index >= Mp3BitRateCount) index = 0;
  return Mp3BitRateTable[index] * 8;
}

namespace {

constexpr size_t kMp3PathSize = 256;
constexpr int kMp3InputRate = 44100;

struct EncoderEntryPoints {
  nlame::NewFn create;
  nlame::SetIntFn setInt;
  nlame::InitParamsFn initParams;
  nlame::EncodeInterleavedFn encodeInterleaved;
  nlame::FlushFn flush;
  nlame::DeleteFn destroy;
  // Resolved as well; nothing calls them.
  nlame::VersionFn versionText;
  nlame::VersionNumberFn versionNumber;
  nlame::VersionNumberFn psyVersionNumber;
  nlame::StringFn stringGet;
  nlame::GetIntFn getInt;
  nlame::SetFloatFn setFloat;
  nlame::GetFloatFn getFloat;
  nlame::CallbackSetFn callbackSet;
  nlame::EncodeFn encode;
  nlame::EncodeMonoFn encodeMono;
  nlame::FlushFn flushNoGap;
  nlame::InfoFrameFn writeInfoFrame;
  nlame::HistogramFn histogram;
};

struct EncoderBinding {
  int32_t loaded = 0;  // the library is loaded and the called entry points were found
  void* module = nullptr;
  EncoderEntryPoints fn = {};
  void* instance = nullptr;
  FileHandle file = InvalidFileHandle;
  char path[kMp3PathSize] = {};
  uint8_t* output = nullptr;  // Mp3OutputBufferBytes, heap 0
  int32_t written = 0;        // encoded bytes written to the file
  int32_t tagBytes = 0;
};

EncoderBinding B;

template <typename Fn>
void ResolveEncoderEntry(Fn* slot, const char* name) {
  *slot = reinterpret_cast<Fn>(FindLibraryEntry(B.module, name));
}

void ResolveEncoderEntryPoints() {
  EncoderEntryPoints& b = B.fn;
  ResolveEncoderEntry(&b.create, "nlame_new");
  ResolveEncoderEntry(&b.setInt, "nlame_var_set_int");
  ResolveEncoderEntry(&b.initParams, "nlame_init_params");
  ResolveEncoderEntry(&b.encodeInterleaved, "nlame_encode_buffer_interleaved");
  ResolveEncoderEntry(&b.flush, "nlame_encode_flush");
  ResolveEncoderEntry(&b.destroy, "nlame_delete");
  ResolveEncoderEntry(&b.versionText, "nlame_lame_version_get");
  ResolveEncoderEntry(&b.versionNumber, "nlame_lame_version_get_num");
  ResolveEncoderEntry(&b.psyVersionNumber, "nlame_lame_version_get_psy_num");
  ResolveEncoderEntry(&b.stringGet, "nlame_lame_string_get");
  ResolveEncoderEntry(&b.getInt, "nlame_var_get_int");
  ResolveEncoderEntry(&b.setFloat, "nlame_var_set_float");
  ResolveEncoderEntry(&b.getFloat, "nlame_var_get_float");
  ResolveEncoderEntry(&b.callbackSet, "nlame_callback_set");
  ResolveEncoderEntry(&b.encode, "nlame_encode_buffer");
  ResolveEncoderEntry(&b.encodeMono, "nlame_encode_buffer_mono");
  ResolveEncoderEntry(&b.flushNoGap, "nlame_encode_flush_nogap");
  ResolveEncoderEntry(&b.writeInfoFrame, "nlame_write_vbr_infotag");
  ResolveEncoderEntry(&b.histogram, "nlame_histogram_get");
}

// The six entry points that are called.
bool CalledEncoderEntryPointsFound() {
  const EncoderEntryPoints& b = B.fn;
  return b.create && b.setInt && b.initParams && b.encodeInterleaved && b.flush && b.destroy;
}

// Writes count bytes of the output buffer to the MP3 file: false when the write fell short.
bool WriteEncodedOutput(int count) {
  EncoderBinding& b = B;
  if (count <= 0) return true;
  if (count > Mp3OutputBufferBytes) return false;
  const uint32_t n = WriteFileBytes(b.file, b.output, static_cast<uint32_t>(count));
  if (n != static_cast<uint32_t>(count)) return false;
  b.written += count;
  return true;
}

}  // namespace

void LoadMp3Encoder() {
  EncoderBinding& b = B;
  if (b.module) return;
  char path[300];
  std::snprintf(path, sizeof path, "%snlame%s", ProgramFolder, PluginLibraryExtension);
  b.module = LoadLibraryWrapper(path);
  if (!b.module) {
    if (IsFirstRun())
      ShowMessageDialog(MainWindow,
                        "Error initialising nLame MP3 Encoder.\r\n\r\nCould not locate "
                        "NLAME.DLL\r\n\r\nMP3 Encoding will not be available",
                        ProductName, MessageOk | MessageIconStop);
    return;
  }
  ResolveEncoderEntryPoints();
  b.loaded = CalledEncoderEntryPointsFound() ? 1 : 0;
}

void UnloadMp3Encoder() {
  EncoderBinding& b = B;
  if (!b.module) return;
  DeleteMp3EncoderInstance();
  FreeLibraryWrapper(b.module);
  b.module = nullptr;
  b.fn = EncoderEntryPoints{};
  b.loaded = 0;
}

bool Mp3EncoderLoaded() { return B.loaded != 0; }

int32_t WriteId3Tag(FileHandle file, const Mp3TagInfo* tag) {
  uint8_t bytes[Id3TagMaxBytes];
  const int32_t length = BuildId3Tag(tag, bytes);
  if (length <= 0) return 0;
  return WriteFileBytes(file, bytes, static_cast<uint32_t>(length)) == static_cast<uint32_t>(length)
             ? length
             : -1;
}

int BeginMp3File(const char* path, int bitRate, int channelMode, const Mp3TagInfo* tag) {
  EncoderBinding& b = B;
  if (!b.loaded) {
    ShowMessageDialog(MainWindow, "MP3 Encoding is currently unavailable", ProductName,
                      MessageOk | MessageIconStop);
    return 0;
  }
  if (b.file != InvalidFileHandle) return 0;  // one MP3 file at a time
  const FileHandle file = OpenFileHandle(path, FileModeCreate, 1);
  if (file == InvalidFileHandle) return 0;
  if (!AllocateMp3EncoderOutput() || !CreateMp3EncoderInstance()) {
    CloseFileHandle(file);
    FreeMp3EncoderOutput();
    return 0;
  }
  b.file = file;
  std::snprintf(b.path, sizeof b.path, "%s", path);
  b.written = 0;
  b.fn.setInt(b.instance, nlame::BitRate, bitRate);
  b.fn.setInt(b.instance, nlame::ChannelMode, channelMode);
  b.fn.setInt(b.instance, nlame::Quality, 2);
  b.fn.setInt(b.instance, nlame::InputRate, kMp3InputRate);
  b.fn.setInt(b.instance, nlame::WriteInfoFrame, 0);
  b.fn.initParams(b.instance);
  b.tagBytes = WriteId3Tag(file, tag);
  if (b.tagBytes < 0) {
    // The tag could not be written: the file is of no use.
    ShowAppMessage(MainWindow, "Error writing to file", path, MessageOk | MessageIconExclamation);
    EndMp3File();
    return 0;
  }
  return 1;
}

int EncodeMp3Frames(const int16_t* samples, int32_t frames) {
  EncoderBinding& b = B;
  if (!b.loaded || !b.instance || !b.output || b.file == InvalidFileHandle) return 0;
  while (frames > 0) {
    const int32_t n = frames < Mp3EncodeBlockFrames ? frames : Mp3EncodeBlockFrames;
    const int bytes =
        b.fn.encodeInterleaved(b.instance, 0, samples, n, b.output, Mp3OutputBufferBytes);
    if (!WriteEncodedOutput(bytes)) return 0;
    samples += 2 * n;
    frames -= n;
  }
  return 1;
}

int EndMp3File() {
  EncoderBinding& b = B;
  if (!b.loaded) return 0;
  bool ok = b.file != InvalidFileHandle && b.instance && b.output;
  if (ok) ok = WriteEncodedOutput(b.fn.flush(b.instance, b.output, Mp3OutputBufferBytes));
  if (b.file != InvalidFileHandle) CloseFileHandle(b.file);
  b.file = InvalidFileHandle;
  DeleteMp3EncoderInstance();
  FreeMp3EncoderOutput();
  // Whatever the length cache said of an earlier file of this name and size no longer holds: the
  // entry is replaced by one with no length, which the reader answers by scanning the file.
  if (b.path[0]) StoreMp3Length(b.path, 0, b.written + (b.tagBytes > 0 ? b.tagBytes : 0));
  b.path[0] = 0;
  return ok ? 1 : 0;
}

// ---- The encoder slot -----------------------------------------------------------------------------

bool CreateMp3EncoderInstance() {
  EncoderBinding& b = B;
  if (!b.loaded) return false;
  DeleteMp3EncoderInstance();
  b.instance = b.fn.create();
  return b.instance != nullptr;
}

void SetMp3EncoderSetting(int id, int value) {
  EncoderBinding& b = B;
  if (b.loaded && b.instance) b.fn.setInt(b.instance, id, value);
}

void InitMp3EncoderParams() {
  EncoderBinding& b = B;
  if (b.loaded && b.instance) b.fn.initParams(b.instance);
}

int EncodeMp3Block(const int16_t* samples, int32_t frames) {
  EncoderBinding& b = B;
  if (!b.loaded || !b.instance || !b.output || frames <= 0) return 0;
  return b.fn.encodeInterleaved(b.instance, 0, samples, frames, b.output, Mp3OutputBufferBytes);
}

const uint8_t* Mp3EncoderOutput() { return B.output; }

bool AllocateMp3EncoderOutput() {
  EncoderBinding& b = B;
  if (!b.output) b.output = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, Mp3OutputBufferBytes));
  return b.output != nullptr;
}

void FreeMp3EncoderOutput() { HeapFreeNull(GeneralHeap, &B.output); }

void DeleteMp3EncoderInstance() {
  EncoderBinding& b = B;
  if (b.instance && b.fn.destroy) b.fn.destroy(b.instance);
  b.instance = nullptr;
}
