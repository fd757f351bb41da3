// The emulation itself, on the "Mixer" thread: each output buffer goes into the input block, is
// encoded 1152 frames at a time into the encoded stream, decoded frame by frame into the decoded
// block, and played back from there at the playback rate. The blocks are allocated once per start,
// each sized for two of the song's longest bars; what would not fit is dropped, never written past
// a block. The encoder and its output buffer are the binding's one slot (mp3_encoder.h).
#include "samples/mp3_emulator.h"

#include <mad.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/mp3_encoder.h"
#include "samples/mp3_reader.h"
#include "samples/sample_convert.h"

int32_t Mp3EmulatorBitRateIndex = 0;
int32_t Mp3EmulatorChannelMode = 0;
std::atomic<bool> Mp3EmulatorWindowOpen{false};

namespace {

struct EmulatorDecoder {
  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
};

struct EmulatorState {
  int16_t savedPlaybackBits;
  int16_t savedBufferSpeed;
  bool saved;            // the two above hold the values to restore
  int16_t* input;        // 16-bit stereo frames waiting to be encoded
  int32_t inputFill;     // frames
  uint8_t* stream;       // encoded bytes waiting to be decoded, and the decoder's guard
  int32_t streamFill;    // bytes
  int16_t* decoded;      // decoded 16-bit stereo frames not yet played
  int32_t decodedFill;   // frames
  int32_t capacity;      // frames each of input and decoded hold; the stream holds 4 x as bytes
  EmulatorDecoder* decoder;
  uint32_t decoderRate;  // the sample rate of the decoded frames
  int16_t error;         // a decoding error stops the emulation until the next start
};

EmulatorState Emu = {};
// Between a start and its stop. Written by the user-interface thread while it holds the "Mixer"
// and preview threads, read by the output path of either.
std::atomic<bool> EmulationRunning{false};

constexpr int32_t kEmulatorBlockFrames = Mp3EncodeBlockFrames;
constexpr int kFadeFrames = 500;

int32_t StreamCapacity() { return Emu.capacity * 4; }

bool FullMixerLockPending() { return MixAbortRequested.load(std::memory_order_relaxed) != 0; }

// The decoder's fixed-point sample to 16 bits, clamped as the MP3 reader does.
int16_t EmulatorPcm16(mad_fixed_t sample) {
  constexpr int shift = MAD_F_FRACBITS + 1 - 16;
  const int64_t value = (static_cast<int64_t>(sample) + (int64_t{1} << (shift - 1))) >> shift;
  return static_cast<int16_t>(std::clamp<int64_t>(value, -32767, 32767));
}

void FreeEmulatorBlocks() {
  HeapFreeNull(GeneralHeap, &Emu.input);
  HeapFreeNull(GeneralHeap, &Emu.stream);
  HeapFreeNull(GeneralHeap, &Emu.decoded);
  HeapFreeNull(GeneralHeap, &Emu.decoder);
  FreeMp3EncoderOutput();
  Emu.capacity = 0;
}

bool AllocateEmulatorBlocks() {
  const int64_t longest = SamplesPerBarAtTempo(GetMinimumTempo());
  const int32_t capacity = static_cast<int32_t>(std::clamp<int64_t>(2 * longest, 2 * kEmulatorBlockFrames, 1 << 22));
  Emu.input = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(capacity) * 4));
  Emu.stream = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(capacity) * 4 + MAD_BUFFER_GUARD));
  Emu.decoded = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(capacity) * 4));
  Emu.decoder = static_cast<EmulatorDecoder*>(HeapAllocZero(GeneralHeap, sizeof(EmulatorDecoder)));
  if (!Emu.input || !Emu.stream || !Emu.decoded || !Emu.decoder || !AllocateMp3EncoderOutput()) {
    FreeEmulatorBlocks();
    return false;
  }
  Emu.capacity = capacity;
  return true;
}

// Appends the frames of pcm that fit into the input block.
void AppendInput(const int16_t* pcm, int32_t frames) {
  const int32_t n = std::min(frames, Emu.capacity - Emu.inputFill);
  if (n <= 0) return;
  std::memcpy(Emu.input + 2 * static_cast<int64_t>(Emu.inputFill), pcm, static_cast<size_t>(n) * 4);
  Emu.inputFill += n;
}

// Encodes whole blocks of the input while no full Mixer lock is pending; the bytes that fit go to
// the encoded stream. The frames left over move to the start.
void EncodeInput() {
  int32_t used = 0;
  while (Emu.inputFill - used >= kEmulatorBlockFrames && !FullMixerLockPending()) {
    const int bytes = EncodeMp3Block(Emu.input + 2 * static_cast<int64_t>(used), kEmulatorBlockFrames);
    used += kEmulatorBlockFrames;
    const uint8_t* out = Mp3EncoderOutput();
    if (bytes <= 0 || !out) continue;
    const int32_t n = std::min<int32_t>(bytes, StreamCapacity() - Emu.streamFill);
    if (n <= 0) continue;
    std::memcpy(Emu.stream + Emu.streamFill, out, static_cast<size_t>(n));
    Emu.streamFill += n;
  }
  if (used > 0) {
    Emu.inputFill -= used;
    std::memmove(Emu.input, Emu.input + 2 * static_cast<int64_t>(used), static_cast<size_t>(Emu.inputFill) * 4);
  }
}

// Appends a synthesised frame to the decoded block (a mono frame on both channels), as far as
// it fits: the frames it gave.
int32_t AppendDecoded(const mad_pcm& pcm) {
  const int32_t length = std::min<int32_t>(pcm.length, 1152);
  const int32_t n = std::min(length, Emu.capacity - Emu.decodedFill);
  int16_t* out = Emu.decoded + 2 * static_cast<int64_t>(Emu.decodedFill);
  const int right = pcm.channels >= 2 ? 1 : 0;
  for (int32_t i = 0; i < n; ++i) {
    *out++ = EmulatorPcm16(pcm.samples[0][i]);
    *out++ = EmulatorPcm16(pcm.samples[right][i]);
  }
  Emu.decodedFill += std::max<int32_t>(n, 0);
  if (pcm.samplerate > 0) Emu.decoderRate = pcm.samplerate;
  return length;
}

// Decodes what the encoded stream holds, frame by frame.
void DecodeStream() {
  if (Emu.streamFill <= 0) return;
  mad_stream& ms = Emu.decoder->stream;
  if (!LockMp3Decoder()) return;  // the bytes wait for the next buffer
  mad_stream_buffer(&ms, Emu.stream, static_cast<unsigned long>(Emu.streamFill));
  UnlockMp3Decoder();
  for (;;) {
    std::this_thread::yield();
    if (!LockMp3Decoder()) return;
    const int result = mad_frame_decode(&Emu.decoder->frame, &ms);
    UnlockMp3Decoder();
    if (result == 0) {
      if (!LockMp3Decoder()) return;
      mad_synth_frame(&Emu.decoder->synth, &Emu.decoder->frame);
      UnlockMp3Decoder();
      if (AppendDecoded(Emu.decoder->synth.pcm) <= 0) break;
      continue;
    }
    if (ms.error == MAD_ERROR_BUFLEN) {
      // The rest from the next frame on waits for more bytes.
      int32_t kept = 0;
      if (ms.next_frame && ms.next_frame >= Emu.stream && ms.next_frame <= Emu.stream + Emu.streamFill)
        kept = static_cast<int32_t>(Emu.stream + Emu.streamFill - ms.next_frame);
      if (kept > 0 && ms.next_frame != Emu.stream) std::memmove(Emu.stream, ms.next_frame, static_cast<size_t>(kept));
      Emu.streamFill = kept;
      return;
    }
    if (ms.error == MAD_ERROR_BUFPTR) {
      Emu.streamFill = 0;
      return;
    }
    if (ms.error == MAD_ERROR_LOSTSYNC) {
      if (!LockMp3Decoder()) return;
      const int synced = mad_stream_sync(&ms);
      UnlockMp3Decoder();
      if (synced != 0) {
        Emu.streamFill = 0;
        return;
      }
      continue;
    }
    Emu.error = 1;
    ShowAppMessage(MainWindow, "Error decoding mp3 emulation", "MP3 Emulator",
                   MessageOk | MessageIconExclamation);
    return;
  }
}

// Plays the decoded frames into the output buffer at the playback rate (see the header).
void PlayDecoded(int16_t* pcm, int32_t frames) {
  const uint32_t playbackRate = GetPlaybackRate();
  const double r = playbackRate > 0 && Emu.decoderRate > 0
                       ? static_cast<double>(Emu.decoderRate) / playbackRate
                       : 1.0;
  const int32_t available = Emu.decodedFill;
  const Mp3EmulatorPlan plan = PlanMp3EmulatorOutput(frames, r, available);
  const int32_t silent = plan.silentFrames, n = plan.decodedFrames;
  std::memset(pcm, 0, static_cast<size_t>(frames) * 4);
  if (n > 0) {
    int32_t produced = 0;
    ResampleFrames16(Emu.decoded, n, pcm + 2 * static_cast<int64_t>(silent), frames - silent, r, &produced, 2);
    const int32_t written = silent + produced;
    if (written < frames) FadeOutFrames(pcm, written, 127, std::min(kFadeFrames, written), 0);
    Emu.decodedFill = available - n;
    std::memmove(Emu.decoded, Emu.decoded + 2 * static_cast<int64_t>(n), static_cast<size_t>(Emu.decodedFill) * 4);
  }
}

}  // namespace

Mp3EmulatorPlan PlanMp3EmulatorOutput(int32_t frames, double ratio, int32_t available) {
  int32_t n = static_cast<int32_t>(ratio * frames);
  int32_t silent = 0;
  if (n > available) {
    // Short of decoded frames: silence for twice the shortfall first, so that the shortfall
    // stays behind as a cushion for the following buffers. With less than half of what is
    // needed nothing is played yet, and all that was decoded waits.
    const int32_t shortfall = n - available;
    if (2 * static_cast<int64_t>(shortfall) <= n) {
      silent = std::min(frames, static_cast<int32_t>(2.0 * shortfall / ratio));
      n -= 2 * shortfall;
    } else {
      silent = frames;
      n = 0;
    }
  }
  return {silent, n};
}

void StartMp3Emulation(int16_t full) {
  if (!Mp3EncoderLoaded() || !Mp3EmulatorWindowOpen.load()) return;
  if (full) {
    if (!Emu.saved) {
      Emu.savedPlaybackBits = PlaybackBits;
      Emu.savedBufferSpeed = BufferSpeedSetting;
      Emu.saved = true;
    }
    PlaybackBits = 16;
    BufferSpeedSetting = 0;
  }
  if (!CreateMp3EncoderInstance()) return;
  if (full && !AllocateEmulatorBlocks()) {
    DeleteMp3EncoderInstance();
    return;
  }
  if (!Emu.capacity) return;
  Emu.inputFill = Emu.decodedFill = Emu.streamFill = 0;
  Emu.error = 0;
  Emu.decoderRate = GetPlaybackRate();
  if (!LockMp3Decoder()) {
    DeleteMp3EncoderInstance();
    return;
  }
  mad_synth_init(&Emu.decoder->synth);
  mad_stream_init(&Emu.decoder->stream);
  mad_frame_init(&Emu.decoder->frame);
  UnlockMp3Decoder();
  if (Mp3EmulatorBitRateIndex >= 1 && Mp3EmulatorBitRateIndex <= Mp3BitRateCount) {
    SetMp3EncoderSetting(0, Mp3BitRateOfIndex(Mp3EmulatorBitRateIndex - 1));
    SetMp3EncoderSetting(3, Mp3EmulatorChannelMode);
    SetMp3EncoderSetting(4, 2);
    SetMp3EncoderSetting(5, static_cast<int>(GetPlaybackRate()));
    InitMp3EncoderParams();
  }
  EmulationRunning.store(true);
}

void StopMp3Emulation(int16_t full) {
  if (!Mp3EncoderLoaded() || !Mp3EmulatorWindowOpen.load()) return;
  if (EmulationRunning.load() && Emu.decoder) {
    // The records are the emulator's own: they are finished even when the lock cannot be had.
    const bool locked = LockMp3Decoder();
    mad_frame_finish(&Emu.decoder->frame);
    mad_stream_finish(&Emu.decoder->stream);
    mad_synth_finish(&Emu.decoder->synth);
    if (locked) UnlockMp3Decoder();
  }
  EmulationRunning.store(false);
  DeleteMp3EncoderInstance();
  if (full) {
    FreeEmulatorBlocks();
    if (Emu.saved) {
      PlaybackBits = Emu.savedPlaybackBits;
      BufferSpeedSetting = Emu.savedBufferSpeed;
      Emu.saved = false;
    }
  }
}

void EmulateMp3Output(int16_t* pcm, int32_t frames) {
  if (!EmulationRunning.load() || Emu.error || !Mp3EmulatorWindowOpen.load() || !pcm || frames <= 0 ||
      Mp3EmulatorBitRateIndex < 1 || Mp3EmulatorBitRateIndex > Mp3BitRateCount)
    return;
  AppendInput(pcm, frames);
  EncodeInput();
  if (FullMixerLockPending()) return;
  DecodeStream();
  if (FullMixerLockPending() || Emu.error) return;
  PlayDecoded(pcm, frames);
}

Mp3EmulatorFill GetMp3EmulatorFill() {
  return {Emu.inputFill, Emu.streamFill, Emu.decodedFill, Emu.capacity, StreamCapacity(), Emu.error};
}
