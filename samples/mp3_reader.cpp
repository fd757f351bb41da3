#include "samples/mp3_reader.h"

#include <mad.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "engine/worker_threads.h"

std::atomic<int16_t> FastMp3Reload{1};

struct Mp3Decoder {
  mad_stream stream;
  mad_frame frame;
  mad_synth synth;
};

namespace {

const char kLengthCacheFile[] = "mp3data.ini";
constexpr int32_t kProbeBytes = 4096;
constexpr int32_t kScanShortcutFrames = 500;
constexpr int32_t kScanShortcutSeconds = 180;
constexpr int kMaxReadAheadChunks = 32;
constexpr int32_t kMaxPcm = std::numeric_limits<int32_t>::max();
// A seek synthesises from the frame that holds the byte one frame before its target, so that the
// synthesis filter has run in by the target; before those, it decodes frames in full for the
// warm-up (a layer III frame takes data from up to two frames before it and overlaps with the
// one before). The audio after a restart is then the audio of a decode from the start.
constexpr int32_t kSynthesisLead = 2 * Mp3SeekMargin;
constexpr int32_t kSeekWarmUp = 3 * Mp3SeekMargin;

std::atomic<const Mp3PreviewQueries*> PreviewQueries{nullptr};

// The preview's read-ahead of decoded audio. Only the stream of the sound being previewed uses
// it, and only from the thread that reads that stream; the preview holds its threads while it
// closes its streams and frees the buffer.
struct ReadAheadState {
  uint8_t* buffer;
  const Mp3Stream* owner;
  int32_t start;    // stream position of the buffer's first byte
  int32_t filled;
  int32_t chunks;   // 64 KB chunks asked for so far
  int32_t cursor;   // -1 while filling or not serving
  bool filling;
};
ReadAheadState ReadAhead = {nullptr, nullptr, 0, 0, 0, -1, false};

bool IsPreviewStream(const Mp3Stream* s) {
  const Mp3PreviewQueries* q = PreviewQueries.load();
  return q && q->isPreviewStream && q->isPreviewStream(s);
}
// One of the preview's yes-or-no answers; no when it has none.
bool PreviewSays(bool (*Mp3PreviewQueries::*query)()) {
  const Mp3PreviewQueries* q = PreviewQueries.load();
  return q && q->*query && (q->*query)();
}

int32_t FileRead(Mp3Stream* s, void* destination, int32_t bytes) {
  if (!s->file.read || bytes <= 0) return 0;
  int32_t n = s->file.read(s->file.context, destination, bytes);
  return n < 0 ? 0 : std::min(n, bytes);
}
int32_t FileSeek(Mp3Stream* s, int32_t offset, int origin) {
  return s->file.seek ? s->file.seek(s->file.context, offset, origin) : -1;
}

// Hands the first length bytes of the input buffer to the decoder; false when the decoder lock
// could not be had.
bool GiveInput(Mp3Stream* s, int32_t length) {
  if (!LockMp3Decoder()) return false;
  mad_stream_buffer(&s->decoder->stream, s->input, static_cast<unsigned long>(length));
  UnlockMp3Decoder();
  return true;
}

// Refills the input buffer after the decoder ran out: the bytes from the next frame on are kept
// (none with whole set) and the rest comes from the file. At the end of the file the decoder's
// guard of zero bytes goes behind the last frame once, so that the last frame decodes too.
// 0 when nothing more can be given.
int RefillInput(Mp3Stream* s, bool whole) {
  if (s->guardBytes > 0) return 0;
  mad_stream& ms = s->decoder->stream;
  int32_t kept = 0;
  if (!whole && ms.buffer && ms.next_frame && ms.next_frame >= ms.buffer &&
      ms.next_frame <= ms.bufend)
    kept = static_cast<int32_t>(ms.bufend - ms.next_frame);
  kept = std::min(kept, Mp3InputBufferBytes);
  if (kept > 0 && ms.next_frame != s->input) std::memmove(s->input, ms.next_frame, kept);
  int32_t space = Mp3InputBufferBytes - kept;
  if (space <= 0) return 0;
  int32_t n = FileRead(s, s->input + kept, space);
  if (n == 0) {
    if (kept == 0) return 0;
    std::memset(s->input + kept, 0, MAD_BUFFER_GUARD);
    s->guardBytes = MAD_BUFFER_GUARD;
    return GiveInput(s, kept + MAD_BUFFER_GUARD) ? 1 : 0;
  }
  s->bytesRead += n;
  return GiveInput(s, kept + n) ? 1 : 0;
}

// Makes room for one more index entry.
bool GrowIndex(Mp3Stream* s) {
  if (s->indexCount < s->indexCapacity) return true;
  if (s->indexCount > kMaxPcm / 8 - Mp3IndexStep) return false;
  int32_t capacity = (s->indexCount / Mp3IndexStep + 1) * Mp3IndexStep;
  size_t bytes = static_cast<size_t>(capacity) * sizeof(int32_t);
  void* start = HeapReallocZero(GeneralHeap, s->indexStart, bytes);
  if (!start) return false;
  s->indexStart = static_cast<int32_t*>(start);
  void* file = HeapReallocZero(GeneralHeap, s->indexFile, bytes);
  if (!file) return false;
  s->indexFile = static_cast<int32_t*>(file);
  s->indexCapacity = capacity;
  return true;
}

// The decoder's fixed-point sample (1.0 = 1 << MAD_F_FRACBITS) to 16 bits, rounded and clipped.
int16_t ToPcm16(mad_fixed_t sample) {
  constexpr int shift = MAD_F_FRACBITS + 1 - 16;
  int64_t value = (static_cast<int64_t>(sample) + (int64_t{1} << (shift - 1))) >> shift;
  return static_cast<int16_t>(std::clamp<int64_t>(value, -32767, 32767));
}

// Starts decoding afresh at a file offset; false when the decoder lock could not be had.
bool RestartDecoder(Mp3Stream* s, int32_t fileOffset) {
  int32_t n = 0;
  if (FileSeek(s, fileOffset, 0) >= 0) n = FileRead(s, s->input, Mp3InputBufferBytes);
  s->bytesRead = fileOffset + n;
  s->guardBytes = 0;
  Mp3Decoder* d = s->decoder;
  if (!LockMp3Decoder()) return false;
  mad_stream_finish(&d->stream);
  mad_stream_init(&d->stream);
  mad_stream_buffer(&d->stream, s->input, static_cast<unsigned long>(n));
  mad_stream_sync(&d->stream);
  mad_frame_finish(&d->frame);
  mad_frame_init(&d->frame);
  mad_synth_finish(&d->synth);
  mad_synth_init(&d->synth);
  UnlockMp3Decoder();
  return true;
}

// The indexed frame to restart from for a target: its PCM start and file offset; the index is
// cut back to it.
void FindMp3SeekFrame(Mp3Stream* s, int32_t target, int32_t* pcmStart, int32_t* fileOffset) {
  int32_t best = 0;
  if (FastMp3Reload && s->indexCount >= 2) {
    for (int32_t i = 1; i < s->indexCapacity; ++i) {
      if (s->indexStart[i] == 0 || s->indexFile[i] == 0) break;
      if (static_cast<int64_t>(s->indexStart[i]) + kSynthesisLead + kSeekWarmUp >= target) break;
      best = i;
    }
  }
  if (best >= 1) {
    *pcmStart = s->indexStart[best];
    *fileOffset = s->indexFile[best];
    s->indexCount = best;
  } else {
    *pcmStart = 0;
    *fileOffset = s->firstFrameOffset;
    s->indexCount = 0;
  }
}

// Where the cache keeps a file: its folder without the final backslash (a drive root keeps it)
// and its name. False when the path has no file name.
bool LengthCacheEntry(const char* path, char* section, size_t sectionSize, char* key,
                      size_t keySize) {
  if (!path || !path[0]) return false;
  const char* slash = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') slash = p;
  const char* name = slash ? slash + 1 : path;
  if (!name[0] || std::strlen(name) >= keySize) return false;
  std::snprintf(key, keySize, "%s", name);
  size_t folder = slash ? static_cast<size_t>(slash - path) : 0;
  if (slash && folder + 1 <= 3) folder += 1;  // "C:\"
  if (folder >= sectionSize) return false;
  std::memcpy(section, path, folder);
  section[folder] = 0;
  return true;
}

// Frees everything the open allocated.
void FreeStreamState(Mp3Stream* s) {
  if (s->decoder) {
    // The records are this stream's own: they are finished and freed even when the lock cannot be
    // had, rather than left behind.
    const bool locked = LockMp3Decoder();
    mad_synth_finish(&s->decoder->synth);
    mad_frame_finish(&s->decoder->frame);
    mad_stream_finish(&s->decoder->stream);
    if (locked) UnlockMp3Decoder();
  }
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->decoder));
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->input));
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->pcm));
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->indexStart));
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->indexFile));
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->tag));
  s->tagLength = 0;
  s->mp3Flag = 0;
  s->indexCapacity = 0;
  s->indexCount = 0;
  s->frameBytes = 0;
  s->frameOffset = 0;
  s->position = -1;
}

// The decoded length found by decoding frame headers, with the shortcut for long constant
// bit-rate files. The first frame is decoded already.
int32_t ScanLength(Mp3Stream* s, int32_t fileSize, int32_t firstBitRate) {
  const int64_t audioBytes = std::max<int64_t>(0, static_cast<int64_t>(fileSize) - s->firstFrameOffset);
  const int64_t seconds = firstBitRate > 0 ? audioBytes * 8 / firstBitRate : 0;
  const double rate = s->format.sampleRate, channels = s->format.channels;
  int64_t length = s->frameBytes;
  int32_t frames = 1;
  bool variable = false;
  while (DecodeNextMp3Frame(s, Mp3DecodeHeader)) {
    length += s->frameBytes;
    ++frames;
    if (s->lastBitRate != firstBitRate) variable = true;
    if (frames >= kScanShortcutFrames && seconds > kScanShortcutSeconds && s->lastBitRate != 0 &&
        !variable && s->frameBytes > 0) {
      double pcm = static_cast<double>(audioBytes) * rate * channels * 16.0 / s->lastBitRate;
      double whole = static_cast<double>(static_cast<int64_t>(pcm / s->frameBytes));
      length = static_cast<int64_t>(whole) * s->frameBytes;
      break;
    }
    if (length > kMaxPcm) break;
  }
  // Audio beyond what a 32-bit length counts is left out, in whole frames.
  if (length > kMaxPcm && s->frameBytes > 0) length = (kMaxPcm / s->frameBytes) * s->frameBytes;
  return static_cast<int32_t>(std::min<int64_t>(length, kMaxPcm));
}

}  // namespace

// ---- Xing ----------------------------------------------------------------------------------------

int32_t XingFrameCount(const uint8_t* frame, int32_t available) {
  if (!frame || available < 4) return 0;
  const bool mpeg1 = (frame[1] & 0x08) != 0;
  const bool mono = ((frame[3] >> 6) & 3) == 3;
  const int32_t at = mpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
  if (at + 12 > available) return 0;
  const uint8_t* x = frame + at;
  if (std::memcmp(x, "Xing", 4) != 0 && std::memcmp(x, "Info", 4) != 0) return 0;
  const uint32_t flags = (uint32_t{x[4]} << 24) | (x[5] << 16) | (x[6] << 8) | x[7];
  if (!(flags & 1)) return 0;
  const uint32_t count = (uint32_t{x[8]} << 24) | (x[9] << 16) | (x[10] << 8) | x[11];
  return count > static_cast<uint32_t>(kMaxPcm) ? 0 : static_cast<int32_t>(count);
}

// ---- The decoder lock -----------------------------------------------------------------------------

bool LockMp3Decoder() {
  if (WaitSharedMutex(Mp3DecoderMutex, 5000)) return true;
  ReportSleepTimeout(3);
  return false;
}
void UnlockMp3Decoder() { ReleaseSharedMutex(Mp3DecoderMutex); }

// ---- Decoding -------------------------------------------------------------------------------------

int DecodeNextMp3Frame(Mp3Stream* s, int mode) {
  if (!s || !s->decoder) return 0;
  Mp3Decoder* d = s->decoder;
  mad_stream& ms = d->stream;
  s->frameBytes = 0;
  bool mute = false;
  for (;;) {
    if (!LockMp3Decoder()) return 0;
    int result = mode == Mp3DecodeHeader ? mad_header_decode(&d->frame.header, &ms)
                                         : mad_frame_decode(&d->frame, &ms);
    UnlockMp3Decoder();
    if (result == 0) {
      // A header read alone is done with: the next frame decode starts at the next header.
      if (mode == Mp3DecodeHeader) d->frame.header.flags &= ~MAD_FLAG_INCOMPLETE;
      break;
    }
    const int error = ms.error;
    if (error == MAD_ERROR_BUFLEN || error == MAD_ERROR_BUFPTR) {
      if (!RefillInput(s, error == MAD_ERROR_BUFPTR)) return 0;
      continue;
    }
    if (error == MAD_ERROR_LOSTSYNC) {
      const unsigned char* at = ms.this_frame;
      const bool three = at && at >= ms.buffer && ms.bufend - at >= 3;
      if (three && std::memcmp(at, "ID3", 3) == 0) {
        // the decoder searches past it by itself
      } else if (three && std::memcmp(at, "TAG", 3) == 0) {
        if (!LockMp3Decoder()) return 0;
        mad_stream_skip(&ms, 128);
        UnlockMp3Decoder();
      } else {
        if (!LockMp3Decoder()) return 0;
        mad_stream_sync(&ms);
        UnlockMp3Decoder();
      }
      continue;
    }
    if (error == MAD_ERROR_BADCRC || error == MAD_ERROR_BADHUFFDATA) {
      mute = true;
      break;
    }
    if (error == MAD_ERROR_BADDATAPTR) {
      // The frame's data begins in frames not given to the decoder (the first after a restart,
      // or after damage): it still takes its place in time, silent.
      mute = true;
      break;
    }
    // A damaged header (a false sync inside the audio data, say) is no frame: on to the next.
    if ((error & 0xFF00) == 0x0100) continue;
    if (MAD_RECOVERABLE(error)) break;
    ShowAppMessage(MainWindow, "Error decoding mp3 File", ProductName,
                   MessageOk | MessageIconExclamation);
    return 0;
  }
  if (mute) {
    if (!LockMp3Decoder()) return 0;
    mad_frame_mute(&d->frame);
    UnlockMp3Decoder();
  }

  const mad_header& h = d->frame.header;
  const int channels = h.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
  s->lastBitRate = static_cast<int32_t>(std::min<unsigned long>(h.bitrate, kMaxPcm));
  if (mode == Mp3DecodeSynthesis) {
    if (!LockMp3Decoder()) return 0;
    mad_synth_frame(&d->synth, &d->frame);
    UnlockMp3Decoder();
    const mad_pcm& pcm = d->synth.pcm;
    const int outChannels = pcm.channels >= 2 ? 2 : 1;
    const int samples = std::min<int>(pcm.length, 1152);
    int16_t* out = s->pcm;
    for (int i = 0; i < samples; ++i) {
      *out++ = ToPcm16(pcm.samples[0][i]);
      if (outChannels == 2) *out++ = ToPcm16(pcm.samples[1][i]);
    }
    s->frameBytes = samples * outChannels * 2;
  } else {
    int samples = h.layer == MAD_LAYER_I ? 384
                  : (h.layer == MAD_LAYER_III && (h.flags & MAD_FLAG_LSF_EXT)) ? 576
                                                                               : 1152;
    s->frameBytes = samples * channels * 2;
  }

  if (!GrowIndex(s)) return 0;
  int32_t offset = 0;
  if (ms.this_frame) {
    const unsigned char* dataEnd = ms.bufend - s->guardBytes;
    offset = s->bytesRead - static_cast<int32_t>(dataEnd - ms.this_frame);
  }
  const int32_t slot = s->indexCount;
  s->indexFile[slot] = offset;
  if (slot == 0) {
    s->indexStart[slot] = 0;
  } else {
    // Frames of one file decode to equal sizes: frame i starts i frames in.
    int64_t start = static_cast<int64_t>(s->indexStart[slot - 1]) + s->frameBytes;
    s->indexStart[slot] = static_cast<int32_t>(std::min<int64_t>(start, kMaxPcm));
  }
  s->indexCount = slot + 1;
  s->framesDecoded += 1;
  return 1;
}

// ---- Opening and closing --------------------------------------------------------------------------

int OpenMp3Stream(Mp3Stream* s, const char* path) {
  if (!s) return 0;
  if (IsPreviewStream(s)) FreeMp3ReadAhead();
  const int32_t fileSize = FileSeek(s, 0, 2);
  if (fileSize <= 0) return 0;

  uint8_t probe[kProbeBytes];
  FileSeek(s, 0, 0);
  int32_t got = FileRead(s, probe, kProbeBytes);
  s->tag = static_cast<Mp3TagInfo*>(HeapAllocZero(GeneralHeap, sizeof(Mp3TagInfo)));
  if (!s->tag) return 0;
  const int32_t tagLength = ReadId3Tag(probe, got, s->tag);
  s->tagLength = tagLength;
  if (tagLength == 0) HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&s->tag));
  if (tagLength > 0) {
    got = FileSeek(s, tagLength, 0) == tagLength ? FileRead(s, probe, kProbeBytes) : 0;
  }
  int32_t sync = -1;
  for (int32_t i = 0; i + 1 < got; ++i) {
    if (probe[i] == 0xFF && probe[i + 1] >= 0xE0) {
      sync = i;
      break;
    }
  }
  if (sync < 0) {
    FreeStreamState(s);
    return 0;
  }
  s->firstFrameOffset = tagLength + sync;
  const int32_t xingFrames = XingFrameCount(probe + sync, got - sync);

  s->decoder = static_cast<Mp3Decoder*>(HeapAllocZero(GeneralHeap, sizeof(Mp3Decoder)));
  s->input = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, Mp3InputBufferBytes + MAD_BUFFER_GUARD));
  s->pcm = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, Mp3PcmBufferBytes));
  if (!s->decoder || !s->input || !s->pcm) {
    FreeStreamState(s);
    return 0;
  }
  if (!LockMp3Decoder()) {
    FreeStreamState(s);
    return 0;
  }
  mad_stream_init(&s->decoder->stream);
  mad_frame_init(&s->decoder->frame);
  mad_synth_init(&s->decoder->synth);
  UnlockMp3Decoder();
  s->position = -1;
  s->indexCapacity = 0;
  s->indexCount = 0;
  s->framesDecoded = 0;

  bool opened = SeekMp3Stream(s, 0, 0, 0) == 0;
  if (opened && xingFrames > 0) {
    // The Xing or Info frame holds no audio (its count leaves it out): the audio starts at the
    // frame after it.
    const mad_stream& ms = s->decoder->stream;
    const int32_t next =
        s->bytesRead - static_cast<int32_t>((ms.bufend - s->guardBytes) - ms.next_frame);
    if (ms.next_frame && next > s->firstFrameOffset) {
      s->firstFrameOffset = next;
      s->position = -1;
      s->indexCount = 0;
      opened = SeekMp3Stream(s, 0, 0, 0) == 0;
    }
  }
  if (!opened || s->decoder->frame.header.samplerate == 0 ||
      s->decoder->frame.header.bitrate == 0) {
    CloseMp3Stream(s);
    return 0;
  }
  const mad_header& h = s->decoder->frame.header;
  const uint16_t channels = h.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
  s->format.formatTag = 1;
  s->format.channels = channels;
  s->format.sampleRate = h.samplerate;
  s->format.blockAlign = static_cast<uint16_t>(channels * 2);
  s->format.bytesPerSecond = h.samplerate * s->format.blockAlign;
  s->format.bitsPerSample = 16;

  int64_t length = 0;
  if (xingFrames > 0) {
    length = std::min<int64_t>(static_cast<int64_t>(xingFrames) * s->frameBytes, kMaxPcm);
  } else {
    length = LookupMp3Length(path, fileSize);
    if (length == 0) {
      length = ScanLength(s, fileSize, s->lastBitRate);
      StoreMp3Length(path, static_cast<int32_t>(length), fileSize);
    }
  }
  s->position = -1;
  s->dataSize = static_cast<int32_t>(length);
  s->mp3Flag = 1;
  return 1;
}

void CloseMp3Stream(Mp3Stream* s) {
  if (!s) return;
  if (ReadAhead.owner == s) FreeMp3ReadAhead();
  FreeStreamState(s);
}

// ---- Seeking and reading --------------------------------------------------------------------------

namespace {
int32_t SeekDecoder(Mp3Stream* s, int32_t target, int abortable);
}  // namespace

int32_t SeekMp3Stream(Mp3Stream* s, int32_t target, int32_t length, int abortable) {
  if (!s || !s->decoder || target < 0) return -1;
  const bool preview = IsPreviewStream(s);
  if (preview && ReadAhead.buffer && PreviewSays(&Mp3PreviewQueries::noteAuditionRunning) &&
      PreviewSays(&Mp3PreviewQueries::noteInputPreview))
    FreeMp3ReadAhead();
  // The read-ahead answers first: the decoder's own position lies at the end of what it holds.
  if (preview && ReadAhead.buffer && ReadAhead.owner == s && !ReadAhead.filling) {
    if (target >= ReadAhead.start &&
        static_cast<int64_t>(ReadAhead.start) + Mp3ReadAheadBytes >=
            static_cast<int64_t>(target) + std::max(length, 0)) {
      ReadAhead.cursor = target - ReadAhead.start;
      return target;
    }
    ReadAhead.cursor = -1;
  }
  return SeekDecoder(s, target, abortable);
}

namespace {

// Positions the decoder itself.
int32_t SeekDecoder(Mp3Stream* s, int32_t target, int abortable) {
  if (target == s->position) return target;

  // Inside the decoded current frame: only the offset moves.
  if (s->position >= 0 && s->frameBytes > 0) {
    const int32_t used = s->frameOffset < 0 ? 0 : s->frameOffset == 0 ? s->frameBytes : s->frameOffset;
    const int64_t frameStart = static_cast<int64_t>(s->position) - used;
    if (target >= frameStart && target < frameStart + s->frameBytes) {
      const int32_t offset = static_cast<int32_t>(target - frameStart);
      s->frameOffset = offset == 0 ? -1 : offset;
      s->position = target;
      return target;
    }
  }

  int32_t pcmStart = 0, fileOffset = 0;
  FindMp3SeekFrame(s, target, &pcmStart, &fileOffset);
  s->frameOffset = 0;
  if (!RestartDecoder(s, fileOffset)) {
    s->position = -1;
    return -1;
  }
  int64_t nextStart = pcmStart;  // PCM start of the frame decoded next
  for (int32_t frames = 1;; ++frames) {
    int mode = Mp3DecodeSynthesis;
    if (target - nextStart > kSynthesisLead + kSeekWarmUp)
      mode = abortable && FastMp3Reload ? Mp3DecodeHeader : Mp3DecodeFrame;
    else if (target - nextStart > kSynthesisLead)
      mode = Mp3DecodeFrame;
    if (!DecodeNextMp3Frame(s, mode)) {
      s->position = -1;
      s->frameOffset = 0;
      return -1;
    }
    const int64_t frameStart = nextStart;
    nextStart += s->frameBytes;
    if (target < nextStart) {
      const int32_t offset = static_cast<int32_t>(target - frameStart);
      s->frameOffset = offset <= 0 ? -1 : offset;
      s->position = target;
      return target;
    }
    if (frames % 100 == 0) std::this_thread::yield();
  }
}

// Reads from the decoder itself.
int32_t ReadDecoded(Mp3Stream* s, uint8_t* destination, int32_t bytes, int abortable) {
  if (bytes <= 0) return 0;
  int32_t delivered = 0;
  while (delivered < bytes) {
    if (abortable && FileLockWaiting.load()) return -1;
    if (s->frameOffset == 0) {
      if (!DecodeNextMp3Frame(s, Mp3DecodeSynthesis) || s->frameBytes <= 0) return delivered;
    }
    int32_t at = s->frameOffset < 0 ? 0 : s->frameOffset;
    if (at >= s->frameBytes) {
      s->frameOffset = 0;
      continue;
    }
    int32_t n = std::min(s->frameBytes - at, bytes - delivered);
    std::memcpy(destination + delivered, reinterpret_cast<const uint8_t*>(s->pcm) + at, n);
    delivered += n;
    s->position += n;
    at += n;
    s->frameOffset = at >= s->frameBytes ? 0 : at;
  }
  return delivered;
}

// Decodes more into the read-ahead, from where it ends.
void ExtendReadAhead(Mp3Stream* s, int32_t bytes, int abortable) {
  const int32_t end = ReadAhead.start + ReadAhead.filled;
  if (SeekDecoder(s, end, abortable) != end) return;
  ReadAhead.filling = true;
  int32_t got = ReadDecoded(s, ReadAhead.buffer + ReadAhead.filled, bytes, abortable);
  ReadAhead.filling = false;
  if (got > 0) ReadAhead.filled += got;
}

}  // namespace

int32_t ReadMp3Pcm(Mp3Stream* s, void* destination, int32_t bytes, int abortable) {
  if (!s || !s->decoder || !destination) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  const bool preview = IsPreviewStream(s) && !ReadAhead.filling;
  if (preview && !ReadAhead.buffer && !PreviewSays(&Mp3PreviewQueries::noteAuditionRunning) &&
      !PreviewSays(&Mp3PreviewQueries::soundLoading)) {
    ReadAhead.buffer = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, Mp3ReadAheadBytes));
    if (ReadAhead.buffer) {
      ReadAhead.owner = s;
      ReadAhead.cursor = -1;
      ReadAhead.chunks = std::min(std::max(bytes, 0) / Mp3ReadAheadChunk + 1, kMaxReadAheadChunks);
      ReadAhead.start = std::max(s->position, 0);
      ReadAhead.filled = 0;
      ExtendReadAhead(s, ReadAhead.chunks * Mp3ReadAheadChunk, abortable);
      ReadAhead.cursor = 0;
    }
  }
  if (preview && ReadAhead.buffer && ReadAhead.owner == s && ReadAhead.cursor >= 0 && bytes > 0) {
    const int64_t want = static_cast<int64_t>(ReadAhead.cursor) + bytes;
    if (want > ReadAhead.filled && ReadAhead.chunks < kMaxReadAheadChunks) {
      int32_t chunks = static_cast<int32_t>(
          std::min<int64_t>(want / Mp3ReadAheadChunk + 1, kMaxReadAheadChunks));
      if (chunks > ReadAhead.chunks) {
        int32_t more = std::min((chunks - ReadAhead.chunks) * Mp3ReadAheadChunk,
                                Mp3ReadAheadBytes - ReadAhead.filled);
        ReadAhead.chunks = chunks;
        ExtendReadAhead(s, more, abortable);
      }
    }
    if (want <= ReadAhead.filled) {
      std::memcpy(out, ReadAhead.buffer + ReadAhead.cursor, bytes);
      ReadAhead.cursor += bytes;
      return bytes;
    }
    // The request runs past what the buffer holds: what it has, then on from the decoder.
    const int32_t tail = std::max(0, ReadAhead.filled - ReadAhead.cursor);
    if (tail > 0) std::memcpy(out, ReadAhead.buffer + ReadAhead.cursor, tail);
    const int32_t from = ReadAhead.start + ReadAhead.cursor + tail;
    ReadAhead.cursor = -1;
    if (SeekDecoder(s, from, abortable) != from) return tail;
    int32_t rest = ReadDecoded(s, out + tail, bytes - tail, abortable);
    return rest < 0 ? -1 : tail + rest;
  }
  return ReadDecoded(s, out, bytes, abortable);
}

void FreeMp3ReadAhead() {
  HeapFreeNull(GeneralHeap, reinterpret_cast<void**>(&ReadAhead.buffer));
  ReadAhead = ReadAheadState{nullptr, nullptr, 0, 0, 0, -1, false};
}

bool Mp3ReadAheadExists() { return ReadAhead.buffer != nullptr; }

void SetMp3PreviewQueries(const Mp3PreviewQueries* queries) { PreviewQueries.store(queries); }

// ---- The length cache -----------------------------------------------------------------------------

int32_t LookupMp3Length(const char* path, int32_t fileSize) {
  char section[300], key[300], value[80];
  if (!LengthCacheEntry(path, section, sizeof section, key, sizeof key)) return 0;
  ReadProfileText(kLengthCacheFile, section, key, "", value, sizeof value);
  if (!value[0]) return 0;
  char* end = nullptr;
  long size = std::strtol(value, &end, 10);
  if (end == value || size != fileSize) return 0;
  const char* comma = std::strchr(value, ',');
  if (!comma) return 0;
  long length = std::strtol(comma + 1, nullptr, 10);
  return length > 0 && length <= kMaxPcm ? static_cast<int32_t>(length) : 0;
}

void StoreMp3Length(const char* path, int32_t length, int32_t fileSize) {
  if (LookupMp3Length(path, fileSize) == length) return;
  char section[300], key[300], value[48];
  if (!LengthCacheEntry(path, section, sizeof section, key, sizeof key)) return;
  std::snprintf(value, sizeof value, "%ld,%ld", static_cast<long>(fileSize), static_cast<long>(length));
  WriteProfileText(kLengthCacheFile, section, key, value);
}
