// The device layer's Windows-free half: error texts, rates, the DirectSound names of the device
// tables and the sample kernels that work in place on the output blocks.
#include "engine/output_devices.h"

#include <cstdio>
#include <cstring>

#include "engine/device_config.h"
#include "engine/transport_timing.h"

std::atomic<int16_t> OutputRunning{0};
int16_t OutputBits = 16;
int16_t HalfSpeedPlayback = 0;

namespace {

// Null selects the platform's own table.
const DirectSoundPlatform* g_directSound = nullptr;

// The DirectSound queries below go through this, so a table set by a test replaces the platform's
// in all of them. The result may be null, which the callers check.
const DirectSoundPlatform* DirectSound() { return g_directSound ? g_directSound : PlatformDirectSound(); }

struct ErrorText {
  int32_t code;
  const char* text;
};
// Three code ranges share the table: small positive multimedia codes, HRESULTs and the ASIO codes
// from -1000 to -994. The HRESULTs have their top bit set, so they are cast to the negative
// int32_t values in which they arrive.
const ErrorText kErrorTexts[] = {
    {2, "Specified Device ID is out of range."},
    {4, "Specified resource is already allocated."},
    // MMSYSERR_NODRIVER: a system without a working sound driver answers every open with it.
    {6, "No sound driver is available for use."},
    {7, "Unable to allocate or lock memory."},
    {8, "This audio device could not be initialised and may currently be in use by another "
        "application or device."},
    {32, "Attempted to open device with unsupported wave format."},
    {35, "Attempted to open synchronous driver without ALLOWSYNC."},
    {static_cast<int32_t>(0x88780064u), "Attempted to open device with unsupported wave format."},
    {static_cast<int32_t>(0x80004001u), "Unsupported function."},
    {static_cast<int32_t>(0x80004005u), "An undetermined error occurred inside the DirectSound subsystem."},
    {static_cast<int32_t>(0x80040110u), "Aggregation error"},
    {static_cast<int32_t>(0x8007000Eu), "The DirectSound subsystem could not allocate sufficient memory."},
    {static_cast<int32_t>(0x80070057u), "Invalid parameter."},
    {static_cast<int32_t>(0x8878000Au), "The requested resource is already in use."},
    {static_cast<int32_t>(0x88780046u), "The caller does not have the priority level required."},
    {static_cast<int32_t>(0x88780078u), "No sound driver is available for use."},
    {static_cast<int32_t>(0x88780082u), "The object is already initialized."},
    {static_cast<int32_t>(0x887800AAu), "The object is uninitialized."},
    {-1000, "ASIO hardware input is not present or unavailable."},
    {-999, "ASIO hardware malfunction."},
    {-998, "Invalid ASIO parameter."},
    {-997, "ASIO hardware mode error."},
    {-996, "ASIO sample position not advancing."},
    {-995, "Invalid ASIO sample rate."},
    {-994, "Insufficient memory for ASIO device."},
};

// The range is symmetric: -32768 also becomes -32767.
int16_t Clamp16(int v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v); }

// These helpers copy bytes because samples may be unaligned: the upper 16 bits of a 24-bit sample
// often start at an odd address.
int16_t Read16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Write16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
int32_t Read32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Write32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
float ReadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
void WriteFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// Carries the next free index of outputNames through the enumeration's void pointer.
struct ListContext {
  int next;
};

bool AppendDirectSoundName(void* context, const char* description) {
  ListContext* c = static_cast<ListContext*>(context);
  // Covers a table that the MME names have already filled, before anything is written past its
  // end.
  if (c->next >= DeviceNameCount) return false;
  std::snprintf(AudioDevices.outputNames[c->next], DeviceNameSize, "DirectX %.50s",
                description ? description : "");
  ++c->next;
  // Returning false after the last free entry ends the enumeration.
  return c->next < DeviceNameCount;
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here.
void SetDirectSoundPlatform(const DirectSoundPlatform* platform) { g_directSound = platform; }

bool DirectSoundAvailable() {
  const DirectSoundPlatform* p = DirectSound();
  return p && p->available && p->available();
}

void ListDirectSoundDevices() {
  // The MME outputs must be counted before this runs, since the DirectSound names start right
  // behind them. With 3 MME and 2 DirectSound devices, indices 3 and 4 are filled and the first
  // ASIO output is 5; without DirectSound it is 3.
  ListContext context{AudioDevices.mmeOutputCount};
  const DirectSoundPlatform* p = DirectSound();
  if (DirectSoundAvailable() && p->enumerate) p->enumerate(AppendDirectSoundName, &context);
  AudioDevices.firstAsioOutput = static_cast<int16_t>(context.next);
}

// ---- Messages and rates ------------------------------------------------------------------------------

void DeviceErrorText(int32_t code, char* text, size_t size) {
  if (!text || size == 0) return;
  text[0] = '\0';
  // The text is already empty at this point, which tells the caller that there is nothing to
  // report.
  if (code == 1) return;
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) {
      std::snprintf(text, size, "%s", e.text);
      return;
    }
  // The code is shown as eight hex digits, so 5 gives "Unknown error 00000005."
  std::snprintf(text, size, "Unknown error %08X.", static_cast<unsigned>(code));
}

// Not every rate is exactly halved: 48000 goes to 22050 like 44100, and a rate not listed stays as
// it is. GetOutputRateFactor repeats these cases as ratios, so the two must change together.
int32_t HalfSpeedRate(int32_t rate) {
  if (!HalfSpeedPlayback) return rate;
  switch (rate) {
    case 96000: return 48000;
    case 44100:
    case 48000: return 22050;
    case 22050: return 11025;
    default: return rate;
  }
}

int32_t GetEffectiveOutputRate() { return HalfSpeedRate(static_cast<int32_t>(GetPlaybackRate())); }

double GetOutputRateFactor() {
  if (!HalfSpeedPlayback) return 1.0;
  const uint32_t rate = GetPlaybackRate();
  switch (rate) {
    case 96000:
    case 22050: return 0.5;
    case 44100:
    // Gives 0.5 for 44100 but 0.459375 for 48000, matching the 22050 the device runs at.
    case 48000: return 22050.0 / rate;
    default: return 1.0;
  }
}

OutputWaveFormat MakeOutputWaveFormat(int bits, int32_t rate, bool floatSamples) {
  OutputWaveFormat f{};
  // The sizes follow from whole bytes per sample: 16 bits at 44100 give a blockAlign of 4 and
  // 176400 bytes per second.
  const int b = bits / 8;
  f.formatTag = bits == 32 && floatSamples ? 3 : 1;
  f.channels = 2;
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.blockAlign = static_cast<uint16_t>(2 * b);
  f.avgBytesPerSec = static_cast<uint32_t>(2 * b) * static_cast<uint32_t>(rate);
  f.bitsPerSample = static_cast<uint16_t>(8 * b);
  return f;
}

// ---- Kernels -----------------------------------------------------------------------------------------

uint32_t NextRingWriteOffset(uint32_t position, uint32_t bytes, uint32_t size) {
  if (size == 0) return 0;
  // The sum is taken in 64 bits so that it cannot wrap before the modulo. In a ring of 1000, 300
  // bytes written at 900 lead to offset 200.
  return static_cast<uint32_t>((static_cast<uint64_t>(position % size) + bytes) % size);
}

// Here count is in samples, not frames, so a stereo block passes twice its frame count. The result
// replaces dst, and src is left alone.
void SumSharedSamples(uint8_t* dst, const uint8_t* src, int64_t count, int bits, bool floatSamples) {
  if (!dst || !src || count <= 0) return;
  switch (bits) {
    case 8:
      for (int64_t i = 0; i < count; ++i) {
        // Both bytes carry a bias of 128, so 256 is removed before clamping in 16-bit scale. Two
        // samples of 200 give 36864, clamped to 32767, which is stored as 255.
        const int v = Clamp16((dst[i] + src[i] - 256) * 256);
        dst[i] = static_cast<uint8_t>(v / 256 + 128);
      }
      break;
    case 24:
      for (int64_t i = 0; i < count; ++i) {
        uint8_t* d = dst + i * 3;
        const uint8_t* s = src + i * 3;
        // Only the upper 16 bits are added; the low byte of dst stays and that of src is ignored.
        const int v = Clamp16(Read16(d + 1) + Read16(s + 1));
        Write16(d + 1, static_cast<int16_t>(v));
      }
      break;
    case 32:
      for (int64_t i = 0; i < count; ++i) {
        uint8_t* d = dst + i * 4;
        const uint8_t* s = src + i * 4;
        if (floatSamples) {
          // Float output is in full scale 1.0 (a sample / 32768): the clamp of the 16-bit scale.
          constexpr float full = 32767.0f / 32768.0f;
          float v = ReadFloat(d) + ReadFloat(s);
          v = v > full ? full : v < -full ? -full : v;
          WriteFloat(d, v);
        } else {
          // Two 32-bit samples can exceed 32 bits, hence the 64-bit sum. Dividing by 65536 brings
          // it to 16-bit scale for the clamp, so the stored result has its low 16 bits clear.
          const int64_t sum = (static_cast<int64_t>(Read32(d)) + Read32(s)) / 65536;
          const int v = static_cast<int>(sum > 32767 ? 32767 : sum < -32767 ? -32767 : sum);
          Write32(d, v * 65536);
        }
      }
      break;
    default:
      for (int64_t i = 0; i < count; ++i)
        Write16(dst + i * 2, Clamp16(Read16(dst + i * 2) + Read16(src + i * 2)));
      break;
  }
}

void ScaleFrames(uint8_t* block, int64_t first, int64_t count, int start, int step, int divisor,
                 int bits, bool floatSamples) {
  if (!block || count <= 0 || divisor == 0) return;
  const int bytes = bits / 8;
  for (int64_t i = 0; i < count; ++i) {
    // i counts from first, so the first scaled frame gets start / divisor wherever it lies in the
    // block. The integer cases multiply before they divide, to truncate only once; for 8, 16 and
    // 24 bits the product is an int, so factor must stay within 65535 either way.
    const int factor = start + step * static_cast<int>(i);
    uint8_t* frame = block + (first + i) * 2 * bytes;
    for (int c = 0; c < 2; ++c) {
      uint8_t* p = frame + c * bytes;
      switch (bits) {
        // The bias of 128 is removed before scaling and restored after it: 228 at one half becomes
        // 178.
        case 8:
          *p = static_cast<uint8_t>((static_cast<int>(*p) - 128) * factor / divisor + 128);
          break;
        // Scales the upper 16 bits and leaves the low byte as it was.
        case 24:
          Write16(p + 1, static_cast<int16_t>(Read16(p + 1) * factor / divisor));
          break;
        // Integers are scaled at their full 32 bits, with a 64-bit product.
        case 32:
          if (floatSamples)
            WriteFloat(p, static_cast<float>(ReadFloat(p) * (factor * (1.0 / divisor))));
          else
            Write32(p, static_cast<int32_t>(static_cast<int64_t>(Read32(p)) * factor / divisor));
          break;
        default:
          Write16(p, static_cast<int16_t>(Read16(p) * factor / divisor));
          break;
      }
    }
  }
}

void SilenceFrames(uint8_t* block, int64_t first, int64_t count, int bits) {
  if (!block || count <= 0) return;
  const int64_t frameBytes = 2 * (bits / 8);
  // 8-bit samples are unsigned, so their silence is 128 instead of 0.
  std::memset(block + first * frameBytes, bits == 8 ? 128 : 0, static_cast<size_t>(count * frameBytes));
}

// With 3000 frames left the plan is 500 to fade and 2000 to silence. With 800 left only 300 remain
// for silence, so the first look asks for a retry and plans nothing; with innerRetry set the same
// 800 give 500 and 300. At or past the buffer's end the plan is empty, without a retry.
StopFadePlan PlanStopFade(int64_t frames, int64_t offset, bool innerRetry) {
  StopFadePlan plan{0, 0, false};
  if (frames <= offset) return plan;
  const int64_t left = frames - offset;
  plan.fade = left < 500 ? left : 500;
  const int64_t after = left - plan.fade;
  plan.silence = after < 2000 ? after : 2000;
  if (plan.silence < 500 && !innerRetry) {
    plan = StopFadePlan{0, 0, true};
  }
  return plan;
}

void FadeOutFrames(uint8_t* block, int64_t first, int64_t count, int bits, bool floatSamples) {
  if (!block || count <= 0) return;
  // A 24-bit sample is faded through its upper 16 bits; its low byte goes to 0.
  if (bits == 24)
    for (int64_t i = 0; i < count * 2; ++i) block[(first * 2 + i) * 3] = 0;
  // The factors run from count - 1 down to 0 over count: four frames get 3/4, 2/4, 1/4 and 0.
  // ScaleFrames does not touch the low byte of 24-bit samples, so without the clearing above the
  // last frame would not be fully silent.
  ScaleFrames(block, first, count, static_cast<int>(count - 1), -1, static_cast<int>(count), bits, floatSamples);
}
