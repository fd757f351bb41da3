// Programs, banks and chunks of tagged blocks, and program files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "instrument/instrument_plugin.h"

namespace {

// Only kTagProgram is written by the code here. The other three are compared with blocks whose
// headers the parameter sets write themselves, so a changed value here makes banks from those sets
// fail validation.
const uint32_t kTagGlobal = FourCharCode("SYG0");
const uint32_t kTagChannel = FourCharCode("SYG1");
const uint32_t kTagControllers = FourCharCode("ECS1");
const uint32_t kTagProgram = FourCharCode("PROG");

// Block words are little-endian on every host. Putting the value together from bytes also allows
// unaligned addresses: 0C 00 00 00 gives 12. The casts come before the shifts so that a high top
// byte is not shifted into the sign of an int.
uint32_t GetLe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Program file headers are big-endian, unlike the blocks inside the chunk, so the two pairs of
// helpers must not be mixed: 00 00 00 0C gives 12 here.
uint32_t GetBe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

void PutBe(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// folder, a slash and name; false when that does not fit (a cut path would name another file).
bool JoinPath(char* out, size_t size, const char* folder, const char* name) {
  const size_t a = std::strlen(folder), b = std::strlen(name);
  // The terminator needs a byte too, hence >=: a folder of 3 and a name of 4 characters need 9
  // bytes, and a size of 8 is refused.
  if (a + 1 + b >= size) return false;
  std::memcpy(out, folder, a);
  out[a] = '/';
  std::memcpy(out + a + 1, name, b + 1);
  return true;
}

char TagChar(uint32_t tag, int i) {
  // Index 0 is the highest byte of the tag. Bytes outside printable ASCII become '?', so a damaged
  // tag cannot put control characters into a message.
  const char c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
  return c >= 32 && c < 127 ? c : '?';
}

// A block header read from offset at: false when the header or the block does not fit.
struct Block {
  uint32_t tag;
  // Counts the 12 header bytes as well as the body, so adding it to a block's offset gives the
  // next block.
  int32_t byteSize;
  int32_t order;
  // Points at the header, not the body, and into the caller's memory: it is valid only as long as
  // that buffer.
  const uint8_t* data;
};

enum BlockFault { kBlockFine, kBlockShort, kBlockDamaged };

// Every walk over blocks goes through here. With kBlockShort the block is left unfilled; with
// kBlockDamaged it holds the header as read. The callers treat both alike, as a reason to stop.
BlockFault ReadBlock(const uint8_t* data, int32_t size, int32_t at, Block* block) {
  // Subtracting instead of testing at + 12 avoids overflow. The callers keep at between 0 and
  // size.
  if (size - at < 12) return kBlockShort;
  block->tag = GetLe(data + at);
  block->byteSize = static_cast<int32_t>(GetLe(data + at + 4));
  block->order = static_cast<int32_t>(GetLe(data + at + 8));
  block->data = data + at;
  // The minimum of 12 also guarantees that every walk moves forward and ends. A stored size of
  // 2^31 or more turns negative and fails the same test. A size of 14 is refused because blocks
  // are made of whole 4-byte words.
  if (block->byteSize < 12 || (block->byteSize & 3) != 0 || block->byteSize > size - at)
    return kBlockDamaged;
  return kBlockFine;
}

// A module block's body against its parameter set: every text length must be one the writer
// gives (a multiple of 4) and lie inside the block.
bool BodyFits(const ParamSet* set, const uint8_t* block, int32_t byteSize) {
  if (!set) return false;
  const Parameter* records = set->GetInstanceRecords(0);
  if (!records) return false;
  const int32_t words = byteSize / 4;
  // Words 0 to 2 are the header: tag, size and order.
  int32_t word = 3;
  // A body with fewer values than the set has parameters is accepted: the walk just ends with the
  // words. Words left over after the last parameter are accepted too.
  for (int32_t i = 0; i < set->ParamsPerInstance() && word < words; ++i) {
    const uint32_t v = GetLe(block + 4 * word);
    ++word;
    const ParamKind kind = records[i].Kind();
    if (kind != kParamList && kind != kParamText) continue;
    // For lists and texts the word is a byte length, with the text following it. In a block of 24
    // bytes (6 words) with the length in word 3, two words remain: 8 fits and moves on to word 6,
    // while 12 is refused.
    const int64_t length = static_cast<int32_t>(v);
    if (length < 0 || (length & 3) != 0 || length > static_cast<int64_t>(words - word) * 4) return false;
    word += static_cast<int32_t>(length / 4);
  }
  return true;
}

}  // namespace

// ChunkBuffer

ChunkBuffer::ChunkBuffer(int32_t size, const uint8_t* data) : data_(nullptr), size_(0), owns_(0) {
  // There are two modes. With data the buffer only borrows the caller's memory, which must outlive
  // it; without data it allocates its own. A size of 0 or less gives an empty buffer.
  if (size <= 0) return;
  if (data) {
    data_ = const_cast<uint8_t*>(data);
    size_ = size;
    return;
  }
  // The trailing parentheses zero the bytes. A failed allocation throws nothing and leaves the
  // buffer empty, so whoever creates one must check Data().
  data_ = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
  if (data_) {
    size_ = size;
    owns_ = 1;
  }
}

ChunkBuffer::~ChunkBuffer() { Clear(); }

// Borrowed memory is only forgotten, not freed. Resetting owns_ makes a second call, such as the
// one from the destructor, harmless.
void ChunkBuffer::Clear() {
  if (owns_) delete[] data_;
  data_ = nullptr;
  size_ = 0;
  owns_ = 0;
}

// Overwrites the whole buffer: a longer source is cut to size_, and a shorter one leaves zeros
// behind it. Both count as success. The source must not overlap data_, which is zeroed before the
// copy.
bool ChunkBuffer::FillChunk(const uint8_t* source, int32_t n) {
  if (!source || !data_) return false;
  n = std::clamp(n, 0, size_);
  std::memset(data_, 0, static_cast<size_t>(size_));
  std::memcpy(data_, source, static_cast<size_t>(n));
  return true;
}

// The address can be read even when the result is false, as it then points at four zero bytes.
// Only whole words count: a size of 10 has words 0 and 1.
bool ChunkBuffer::ChunkWordAddress(int32_t word, const uint8_t** address) const {
  static const uint8_t kZero[4] = {};
  *address = kZero;
  if (!data_ || word < 0 || word >= size_ / 4) return false;
  *address = data_ + 4 * word;
  return true;
}

bool ChunkBuffer::ReadChunkWord(int32_t word, int32_t* value) const {
  const uint8_t* at;
  // A word outside the buffer therefore reads as 0, and only the return value tells it from a
  // stored 0.
  const bool ok = ChunkWordAddress(word, &at);
  *value = static_cast<int32_t>(GetLe(at));
  return ok;
}

// FXP header

bool ParseFxpHeader(const uint8_t* data, size_t size, FxpHeader* header) {
  // Checks only the two magic words and the chunk size; the version, ids and program count are
  // passed on as found. The caller's header may be null and is written only on success.
  if (!data || size < static_cast<size_t>(kFxpHeaderSize)) return false;
  if (std::memcmp(data, "CcnK", 4) != 0 || std::memcmp(data + 8, "FPCh", 4) != 0) return false;
  FxpHeader h{};
  h.byteSize = static_cast<int32_t>(GetBe(data + 4));
  h.version = static_cast<int32_t>(GetBe(data + 12));
  h.fxId = static_cast<int32_t>(GetBe(data + 16));
  h.fxVersion = static_cast<int32_t>(GetBe(data + 20));
  h.numPrograms = static_cast<int32_t>(GetBe(data + 24));
  std::memcpy(h.name, data + 28, 28);
  // A name of 28 characters fills its field in the file with no terminator, so the extra byte
  // supplies one.
  h.name[28] = '\0';
  h.chunkSize = static_cast<int32_t>(GetBe(data + 56));
  // The chunk may be smaller than the rest of the file, and bytes after it are ignored. The chunk
  // size rather than the header's byteSize decides what is read.
  const int64_t room = static_cast<int64_t>(size) - kFxpHeaderSize;
  if (h.chunkSize < 1 || h.chunkSize > room || h.chunkSize > kMaxChunkBytes) return false;
  if (header) *header = h;
  return true;
}

// Validation

bool InstrumentPluginBase::ValidateProgramChunk(const uint8_t* data, int32_t byteSize, bool report) {
  // Checks a whole chunk without changing a parameter, so that a bad one can be refused before
  // anything is overwritten. A size of 0 passes, as do groups without a block and 1 to 3 stray
  // bytes at the end.
  if (!data || byteSize < 0 || byteSize > kMaxChunkBytes) return false;
  for (int32_t at = 0; byteSize - at >= 4;) {
    Block b;
    const BlockFault fault = ReadBlock(data, byteSize, at, &b);
    if (fault != kBlockFine) {
      if (report)
        Utility::ShowMessage("Instrument Load Error", "The program data is damaged and was not loaded.");
      return false;
    }
    bool matched = false;
    // Groups 0 and 1 are the global and channel sets, which travel only in banks, so programs
    // start at 2. Tag and order must both match, which allows several groups to share a type code.
    for (int32_t g = 2; g < groupCount_ && !matched; ++g) {
      if (groups_[g].typeCode != b.tag || groups_[g].order != b.order) continue;
      if (!BodyFits(groups_[g].slot.get(), b.data, b.byteSize)) {
        if (report)
          Utility::ShowMessage("Instrument Load Error", "The program data is damaged and was not loaded.");
        return false;
      }
      matched = true;
    }
    if (!matched) {
      if (report) {
        char text[128];
        std::snprintf(text, sizeof text, "format mismatch %c%c%c%c Order %ld", TagChar(b.tag, 0),
                      TagChar(b.tag, 1), TagChar(b.tag, 2), TagChar(b.tag, 3), static_cast<long>(b.order));
        Utility::ShowMessage("Instrument Load Error", text);
      }
      return false;
    }
    at += b.byteSize;
  }
  return true;
}

bool InstrumentPluginBase::ValidateBankChunk(const uint8_t* data, int32_t byteSize, bool report) {
  // Needs room for at least one block header, but does not ask for each kind of block: a bank
  // holding just a program passes.
  if (!data || byteSize < 12 || byteSize > kMaxChunkBytes) return false;
  auto damaged = [&]() {
    if (report) Utility::ShowMessage("Bank Load Error", "The bank data is damaged and was not loaded.");
    return false;
  };
  for (int32_t at = 0; byteSize - at >= 12;) {
    Block b;
    if (ReadBlock(data, byteSize, at, &b) != kBlockFine) return damaged();
    if (b.tag == kTagGlobal || b.tag == kTagChannel || b.tag == kTagControllers) {
      const ParamSet* set = b.tag == kTagGlobal    ? groups_[0].slot.get()
                            : b.tag == kTagChannel ? groups_[1].slot.get()
                                                   : ecsSlot_.get();
      // A parameter set that does not exist refuses the bank without a message, since the data is
      // not at fault.
      if (!set) return false;
      if (!BodyFits(set, b.data, b.byteSize)) return damaged();
    } else if (b.tag == kTagProgram) {
      // The program's own blocks start after the 12-byte header: a block of 112 bytes holds 100
      // bytes of program. The inner check shows its own message, so damaged() is not called as
      // well.
      if (!ValidateProgramChunk(b.data + 12, b.byteSize - 12, report)) return false;
    } else {
      if (report) {
        char text[160];
        std::snprintf(text, sizeof text, "format mismatch %c%c%c%c Order %ld Size %ld", TagChar(b.tag, 0),
                      TagChar(b.tag, 1), TagChar(b.tag, 2), TagChar(b.tag, 3),
                      static_cast<long>(b.order), static_cast<long>(b.byteSize));
        Utility::ShowMessage("Bank Load Error", text);
      }
      return false;
    }
    at += b.byteSize;
  }
  return true;
}

// Programs

bool InstrumentPluginBase::CaptureProgramChunk(int32_t channel, int32_t program) {
  // There is one channel and one stored program, so both arguments are forced to 0 whatever the
  // caller passes.
  channel = 0;
  program = 0;
  (void)program;
  int32_t total = 0;
  for (int32_t g = 2; g < groupCount_; ++g) {
    // The writing loop below stops at the first empty slot too. The two must stay alike, or the
    // total would not match what is written.
    if (!groups_[g].slot) break;
    total += groups_[g].slot->GetParamSetChunkSize(channel);
  }
  // The old program goes before the new one is built, so after a failure there is none, and
  // GetProgramChunk then returns 0 and a null pointer.
  programChunks_[0].reset();
  if (total <= 0) return false;
  std::unique_ptr<ChunkBuffer> chunk(new (std::nothrow) ChunkBuffer(total, nullptr));
  if (!chunk || !chunk->Data()) return false;
  int32_t at = 0;
  for (int32_t g = 2; g < groupCount_; ++g) {
    if (!groups_[g].slot) break;
    const int32_t n = groups_[g].slot->WriteParamSetChunk(chunk->Data() + at, total - at, channel);
    if (n <= 0) break;
    // Offset 8 is the order word of the block just written. It receives the group's own order, by
    // which ReadProgramChunk finds the right group again.
    PutLe(chunk->Data() + at + 8, static_cast<uint32_t>(groups_[g].order));
    at += n;
  }
  programChunks_[0] = std::move(chunk);
  return true;
}

// Refreshes the stored chunk from the parameters first if the program is the current one. The
// memory stays owned by programChunks_ and is valid only until the next capture or store, so
// callers must use it at once and not free it.
int32_t InstrumentPluginBase::GetProgramChunk(int32_t program, void** data) {
  if (program == ProgramOfChannel(0)) CaptureProgramChunk(0, program);
  ChunkBuffer* chunk = programChunks_[0].get();
  if (data) *data = chunk ? chunk->Data() : nullptr;
  return chunk ? chunk->Size() : 0;
}

// Checks and copies before it replaces anything, so a refused chunk leaves the old program in
// place. The result is the size taken, or 0 for failure; an empty chunk passes the check but ends
// as 0, because an empty buffer has no data.
int32_t InstrumentPluginBase::StoreProgramChunk(int32_t, const uint8_t* data, int32_t byteSize) {
  if (!ValidateProgramChunk(data, byteSize, true)) return 0;
  std::unique_ptr<ChunkBuffer> chunk(new (std::nothrow) ChunkBuffer(byteSize, nullptr));
  if (!chunk || !chunk->Data()) return 0;
  chunk->FillChunk(data, byteSize);
  programChunks_[0] = std::move(chunk);
  // The parameters follow the stored chunk only if channel 0 is playing program 0.
  if (ProgramOfChannel(0) == 0) {
    ReadProgramChunk(0, 0);
    NotifyAllChanged(0);
  }
  return byteSize;
}

void InstrumentPluginBase::ClearTransientPaths() {
  // The preset paths are what the user just asked for, not part of the sound: a program never
  // carries them in or out.
  if (!patchModule_) return;
  if (Parameter* p = patchModule_->GetParamRecords(0)) {
    // The two preset paths are found by position, so a parameter inserted before them in the patch
    // module means changing both numbers.
    p[79].SetParamTextValue("");
    p[80].SetParamTextValue("");
  }
}

void InstrumentPluginBase::ReadProgramChunk(int32_t channel, int32_t program) {
  channel = 0;
  (void)program;
  const ChunkBuffer* chunk = programChunks_[0].get();
  if (!chunk) return;
  // Everything is reset first, because a chunk may lack blocks or end early: parameters it does
  // not mention would otherwise keep values of the previous sound.
  for (int32_t g = 2; g < groupCount_; ++g)
    if (groups_[g].slot) groups_[g].slot->ResetInstanceParams(channel);
  const uint8_t* data = chunk->Data();
  const int32_t size = chunk->Size();
  if (size < 4) return;
  for (int32_t at = 0; size - at >= 4;) {
    Block b;
    // Stops without undoing the blocks already applied. StoreProgramChunk validates before it
    // stores, so the refusal has to happen there.
    if (ReadBlock(data, size, at, &b) != kBlockFine) break;
    bool matched = false;
    for (int32_t g = 2; g < groupCount_; ++g) {
      if (groups_[g].typeCode == b.tag && groups_[g].order == b.order && groups_[g].slot) {
        groups_[g].slot->ReadParamSetChunk(b.data, b.byteSize, channel);
        matched = true;
        break;
      }
    }
    if (!matched && !ReadForeignBlock(b.tag, b.order, b.data, b.byteSize)) break;
    at += b.byteSize;
  }
  ClearTransientPaths();
}

// Writes the global, channel and controller sets and then the program, each as one tagged block.
// The result points into bankBuffer_, which the next call overwrites. A return of 0 leaves *data
// untouched.
int32_t InstrumentPluginBase::WriteBankChunk(void** data) {
  if (groupCount_ < 2) return 0;
  // Captured first, so that the bank holds the current parameters and not an older stored chunk.
  CaptureProgramChunk(0, ProgramOfChannel(0));
  ParamSet* global = groups_[0].slot.get();
  ParamSet* channel = groups_[1].slot.get();
  ParamSet* ecs = ecsSlot_.get();
  const ChunkBuffer* program = programChunks_[0].get();
  if (!global || !channel || !ecs || !program || program->Size() <= 0) return 0;
  const int32_t g = global->GetParamSetChunkSize(0);
  const int32_t c = channel->GetParamSetChunkSize(0);
  const int32_t e = ecs->GetParamSetChunkSize(0);
  const int64_t total = static_cast<int64_t>(g) + c + e + program->Size() + 12;
  // The sum is made in 64 bits and tested before the first write, as the program is copied below
  // without a further check. The 12 is the program's outer header: a program of 1000 bytes adds
  // 1012.
  if (total >= 65536) return 0;
  uint8_t* out = bankBuffer_.get();
  int32_t at = 0;
  at += global->WriteParamSetChunk(out + at, 65536 - at, 0);
  const int32_t channelAt = at;
  at += channel->WriteParamSetChunk(out + at, 65536 - at, 0);
  // ReadBankChunk passes the order word of this block and of the controller block on as the
  // instance to fill, so both are set to 0.
  PutLe(out + channelAt + 8, 0);
  const int32_t ecsAt = at;
  at += ecs->WriteParamSetChunk(out + at, 65536 - at, 0);
  PutLe(out + ecsAt + 8, 0);
  PutLe(out + at, kTagProgram);
  PutLe(out + at + 4, static_cast<uint32_t>(program->Size() + 12));
  PutLe(out + at + 8, 0);
  std::memcpy(out + at + 12, program->Data(), static_cast<size_t>(program->Size()));
  at += program->Size() + 12;
  if (data) *data = out;
  return at;
}

// Applies the blocks in the order they come and stops quietly at one it cannot read, still
// returning byteSize. It relies on setChunk having validated the bank; 0 means too little data or
// a missing parameter set.
int32_t InstrumentPluginBase::ReadBankChunk(const uint8_t* data, int32_t byteSize) {
  if (!data || byteSize < 12) return 0;
  for (int32_t at = 0; byteSize - at >= 12;) {
    Block b;
    if (ReadBlock(data, byteSize, at, &b) != kBlockFine) break;
    if (b.tag == kTagGlobal) {
      if (!groups_[0].slot) return 0;
      groups_[0].slot->ReadParamSetChunk(b.data, b.byteSize, 0);
    } else if (b.tag == kTagChannel) {
      if (!groups_[1].slot) return 0;
      groups_[1].slot->ReadParamSetChunk(b.data, b.byteSize, b.order);
    } else if (b.tag == kTagControllers) {
      if (!ecsSlot_) return 0;
      ecsSlot_->ReadParamSetChunk(b.data, b.byteSize, b.order);
    } else if (b.tag == kTagProgram) {
      StoreProgramChunk(b.order, b.data + 12, b.byteSize - 12);
    } else {
      break;
    }
    at += b.byteSize;
  }
  // The edit channel comes from the global settings just loaded, and curProgram is derived from
  // currentChannel_, so this has to follow the blocks.
  currentChannel_ = 0;
  SetEditChannel(globalSettings.GetParamValue(0, GlobalSettingsModule::kEditInstance));
  curProgram = ProgramOfChannel(currentChannel_);
  return byteSize;
}

int32_t InstrumentPluginBase::getChunk(void** data, bool isPreset) {
  if (isPreset) return GetProgramChunk(ProgramOfChannel(currentChannel_), data);
  return WriteBankChunk(data);
}

int32_t InstrumentPluginBase::setChunk(void* data, int32_t byteSize, bool isPreset) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Checked (and a fault shown) before the render is held, so that no message keeps it silent.
  if (isPreset ? !ValidateProgramChunk(bytes, byteSize, true) : !ValidateBankChunk(bytes, byteSize, true))
    return 0;
  // Held until the function returns, so the render does not run on half-loaded parameters.
  RenderHold hold(renderGate_);
  if (isPreset) {
    const int32_t stored = StoreProgramChunk(ProgramOfChannel(currentChannel_), bytes, byteSize);
    if (stored <= 0) return 0;
    channelSettings.SetParamValue(0, ChannelModule::kNotesOn, 0);
    AfterLoad();
    return byteSize;
  }
  // The output counts belong to the running session, not to the bank. They are saved before the
  // reset and put back after the read, and only then are the connected outputs counted.
  const int32_t stereo = globalSettings.GetParamValue(0, GlobalSettingsModule::kStereoOuts);
  const int32_t mono = globalSettings.GetParamValue(0, GlobalSettingsModule::kMonoOuts);
  // The bank replaces the factory preset, so the reset does not read it first.
  bankLoaded_ = 1;
  ResetInstrument();
  const int32_t result = ReadBankChunk(bytes, byteSize);
  globalSettings.SetParamValue(0, GlobalSettingsModule::kStereoOuts, stereo);
  globalSettings.SetParamValue(0, GlobalSettingsModule::kMonoOuts, mono);
  CountConnectedOutputs();
  HandleParamChange(0, &globalSettings, GlobalSettingsModule::kStereoOuts);
  // NotesOn is part of the channel set that the bank may just have filled, so a count from the
  // saved session must not stay.
  channelSettings.SetParamValue(0, ChannelModule::kNotesOn, 0);
  ShowEditorRefresh();
  AfterLoad();
  return result;
}

// Program files

bool InstrumentPluginBase::WriteFxpFile(const char* path) {
  if (!path || !path[0]) return false;
  void* data = nullptr;
  const int32_t size = GetProgramChunk(ProgramOfChannel(currentChannel_), &data);
  if (size < 1 || !data) return false;
  uint8_t header[kFxpHeaderSize] = {};
  std::memcpy(header, "CcnK", 4);
  // This size leaves out the first two fields, 8 bytes: with a 60-byte header and a chunk of 1000
  // it is 1052.
  PutBe(header + 4, static_cast<uint32_t>(kFxpHeaderSize - 8 + size));
  std::memcpy(header + 8, "FPCh", 4);
  PutBe(header + 12, 1);
  // LoadFxpFile passes these four bytes to CheckPluginId, so they must stay an id it accepts, or
  // saved programs could not be loaded again.
  std::memcpy(header + 16, "FNKQ", 4);
  PutBe(header + 20, 1);
  PutBe(header + 24, 1);
  char name[32] = {};
  getProgramName(name);
  std::memcpy(header + 28, name, std::min<size_t>(std::strlen(name), 28));
  PutBe(header + 56, static_cast<uint32_t>(size));
  // Opening with "wb" empties an existing file, so it waits until the chunk and header are
  // complete.
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool written = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  written = written && std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  // A full disk often shows only when the last bytes leave the buffer.
  written = std::fclose(f) == 0 && written;
  if (!written) Utility::ShowMessage("Save Error", "The program file could not be written completely.");
  return written;
}

// False means only that the file could not be opened. An empty file gives true and no bytes, so
// the caller has to check the size.
bool InstrumentPluginBase::ReadFileBytes(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t buffer[4096];
  size_t n;
  // Nothing the plug-in reads is larger than a header and the largest chunk.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes->insert(bytes->end(), buffer, buffer + n);
    if (bytes->size() > static_cast<size_t>(kFxpHeaderSize + kMaxChunkBytes) + 4096) break;
  }
  std::fclose(f);
  return true;
}

// With report, faults in the program data go to a message box; without it, to loadNote_. The note
// covers damaged data only: a file that cannot be opened, or one with another plug-in's id,
// returns false with the note empty.
bool InstrumentPluginBase::LoadFxpFile(const char* path, bool report) {
  if (!report) loadNote_[0] = '\0';
  if (!path || !path[0]) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes)) return false;
  // The id ends at byte 20, so a shorter file cannot be asked for it.
  if (bytes.size() < 20 || !CheckPluginId(static_cast<int32_t>(GetBe(bytes.data() + 16)))) return false;
  bool loaded = false;
  FxpHeader header;
  if (ParseFxpHeader(bytes.data(), bytes.size(), &header) &&
      ValidateProgramChunk(bytes.data() + kFxpHeaderSize, header.chunkSize, report)) {
    // StoreProgramChunk validates again with messages on, but the same bytes have just passed, so
    // no box can appear while the render is held.
    RenderHold hold(renderGate_);
    loaded = StoreProgramChunk(ProgramOfChannel(currentChannel_), bytes.data() + kFxpHeaderSize,
                               header.chunkSize) > 0;
    if (loaded) AfterLoad();
  }
  if (!loaded && !report) std::snprintf(loadNote_, sizeof loadNote_, "%s is damaged and was not loaded.", path);
  updateDisplay();
  return loaded;
}

// Only puts the neighbouring file's path into the parameter at row. A direction of 1 goes one way,
// every other value the other; without a neighbour the parameter keeps its text.
void InstrumentPluginBase::StepPresetFile(int32_t, int32_t row, int32_t direction, const char* path) {
  char next[kPathTextSize];
  if (FindSiblingFile(direction == 1, path, next, "fxp", nullptr, nullptr)) SetVstParamText(row, next);
}

void InstrumentPluginBase::StepDs3File(int32_t, int32_t row, int32_t direction, const char* path) {
  char next[kPathTextSize];
  if (FindSiblingFile(direction == 1, path, next, "ds3", nullptr, nullptr)) SetVstParamText(row, next);
}

void InstrumentPluginBase::LoadPresetFolder(const char* folderName, const char* const* list,
                                            const char* registryValue) {
  if (!pluginFolder_[0] || !folderName) return;
  char folder[kPathTextSize];
  // Leaving here, before anything is changed, also leaves bankLoaded_ as it was.
  if (!JoinPath(folder, sizeof folder, pluginFolder_, folderName)) return;
  const int32_t remembered = curProgram;
  if (!list) {
    setProgram(0);
    char first[kPathTextSize];
    // This runs inside the host's resume: a damaged preset leaves the initial sound and a note,
    // never a message box.
    if (FirstPresetFile(folder, first) && LoadFxpFile(first, false) && registryValue)
      Utility::WriteRegistryValue(this, registryValue, first);
  } else {
    for (int32_t i = 0; list[i] && list[i][0]; ++i) {
      // Selected before loading, because LoadFxpFile takes its target from the current channel. A
      // file that fails does not stop the list; only entry 0 is recorded in the registry, and only
      // once it has loaded.
      setProgram(i);
      char file[kPathTextSize];
      if (JoinPath(file, sizeof file, folder, list[i]) && LoadFxpFile(file, false) && i == 0 && registryValue) Utility::WriteRegistryValue(this, registryValue, file);
    }
  }
  // Set even if no file could be loaded. The caller's program is selected again last, since the
  // loads above moved it.
  bankLoaded_ = 1;
  setProgram(remembered);
}
