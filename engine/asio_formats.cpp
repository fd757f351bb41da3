// ASIO sample types and the per-channel conversions of the buffer switch. A conversion runs in two
// loops: the source into a work array of 32-bit cells in the form of the type's kind (16-bit or
// full-scale 32-bit integers, or floats), then the cells into the destination. Every loop has its
// format chosen outside it, so the inner loops carry no per-sample decisions but the byte order.
//
// The MSB types are big-endian in the driver's buffer; the 32-bit-container types Int32xx16/18/20/24
// hold a right-aligned, sign-extended value of that many bits. Float-to-integer conversions
// truncate toward zero and saturate at the ends of the integer range.
#include "engine/asio_formats.h"

#include <cstdio>
#include <cstring>

#include "engine/asio_driver.h"

namespace {

// Converts one channel per call between a driver's buffer, which holds a single channel, and one
// side of interleaved stereo PCM. ConvertAsioOutput and ConvertAsioInput are the two ways in: both
// refuse bad arguments, then let GetAsioTypeLayout turn the sample type into width, kind, byte
// order and value bits, which steer the later steps. Output runs PcmToCells, then CellsToAsio, or
// AddCellsToAsio for a mix; input runs AsioToCells, then CellsToPcm. The kind given to both halves
// must be the same, since the cells carry no tag of their own. Nothing is kept between calls, and
// the cells live in the caller's work array, so calls that overlap in time need separate arrays.
constexpr double kTwo31 = 2147483648.0;
// 32767 * 65536, the 16-bit limit of 32767 moved to the 32-bit scale, so wide sums stop at the
// same level as 16-bit ones.
constexpr int32_t kWideLimit = 2147418112;  // the clamp of a 32-bit integer sum

// The result is zero-extended: a caller that wants a signed 16-bit value has to cast it to
// int16_t, and a 24-bit one must be shifted up until its sign reaches bit 31.
inline uint32_t LoadBytes(const uint8_t* p, int n, bool big) {
  uint32_t v = 0;
  if (big)
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  else
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// Only the low n bytes of v are written. A negative value cast to uint32_t therefore stores
// correctly at any width, as its low bytes are already the narrower two's complement form.
inline void StoreBytes(uint8_t* p, int n, bool big, uint32_t v) {
  if (big)
    for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
  else
    for (int i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
// Byte order applies twice, inside each 4-byte half and to the order of the halves: the first half
// is the upper one only in big-endian data.
inline uint64_t Load64(const uint8_t* p, bool big) {
  const uint64_t a = LoadBytes(p, 4, big), b = LoadBytes(p + 4, 4, big);
  return big ? (a << 32) | b : (b << 32) | a;
}
inline void Store64(uint8_t* p, bool big, uint64_t v) {
  const uint32_t hi = static_cast<uint32_t>(v >> 32), lo = static_cast<uint32_t>(v);
  StoreBytes(p, 4, big, big ? hi : lo);
  StoreBytes(p + 4, 4, big, big ? lo : hi);
}
inline float BitsToFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}
inline uint32_t FloatToBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}
inline double BitsToDouble(uint64_t v) {
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
inline uint64_t DoubleToBits(double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  return v;
}

// Takes 64-bit input so that a sum can pass the 32-bit range before it is cut; lo and hi must
// themselves fit in 32 bits.
inline int32_t Clamp(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}
inline double ClampD(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
// Truncation toward zero into [lo, hi]; NaN gives 0.
inline int32_t Saturate(double v, double lo, double hi) {
  // NaN fails both comparisons in ClampD and would reach the integer cast, whose result is
  // undefined for it. The same holds for values out of range, hence the clamp before the cast.
  if (!(v == v)) return 0;
  return static_cast<int32_t>(ClampD(v, lo, hi));
}
inline int32_t Sat16(double v) { return Saturate(v, -32768.0, 32767.0); }
// The upper bound is 2147483647, not kTwo31: a float sample of 1.0 scales to 2147483648, one more
// than int32_t can hold.
inline int32_t Sat32(double v) { return Saturate(v, -kTwo31, 2147483647.0); }

// A 32-bit container's value to full scale and back.
inline int32_t WidenContainer(uint32_t raw, int valueBits) {
  // The shift moves the value's sign bit to bit 31 and drops the container's sign-extension bits.
  // With 18 value bits the shift is 14, so 65536, half of that range, becomes 0x40000000.
  return static_cast<int32_t>(raw << (32 - valueBits));
}
inline uint32_t NarrowContainer(int32_t full, int valueBits) {
  // The shift is made on the signed value so that the sign fills the upper bits, giving the
  // right-aligned, sign-extended form. Bits below the container's precision are lost.
  return static_cast<uint32_t>(full >> (32 - valueBits));
}

// The cells of a work array: integers or floats, one 32-bit cell per frame.
union Cell {
  // Used for kinds AsioKind16 and AsioKindWide; the float member is for AsioKindFloat. Reading the
  // other member would take the raw bits for a number.
  int32_t i;
  float f;
};

// One PCM channel sample at frame i.
struct PcmChannel {
  uint8_t* base;
  // The step from one frame to the next, covering both channels, so At skips over the other side's
  // sample.
  int frameBytes;
  uint8_t* At(int32_t i) const { return base + static_cast<size_t>(i) * static_cast<size_t>(frameBytes); }
};

inline int32_t ReadPcm16(const uint8_t* p) { return static_cast<int16_t>(LoadBytes(p, 2, false)); }
// Skips the low byte, so 24-bit PCM enters the cells with its upper 16 bits only, and the cases
// for 24 bits can scale it just like 16-bit PCM.
inline int32_t ReadPcm24High(const uint8_t* p) { return static_cast<int16_t>(LoadBytes(p + 1, 2, false)); }
inline int32_t ReadPcmInt32(const uint8_t* p) { return static_cast<int32_t>(LoadBytes(p, 4, false)); }
inline float ReadPcmFloat(const uint8_t* p) { return BitsToFloat(LoadBytes(p, 4, false)); }

template <class F>
inline void ForFrames(int32_t frames, F f) {
  for (int32_t i = 0; i < frames; ++i) f(i);
}

bool ValidPcm(AsioPcmFormat f) { return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32; }

// ---- Output: PCM channel into cells ----------------------------------------------------------------

void PcmToCells(const PcmChannel& src, int32_t frames, AsioPcmFormat format, int32_t kind, Cell* cells) {
  // The floatSamples flag counts only at 32 bits; the narrower widths are read as integers
  // whatever it says.
  const bool isFloat = format.bits == 32 && format.floatSamples;
  switch (format.bits) {
    case 16:
      if (kind == AsioKind16) ForFrames(frames, [&](int32_t i) { cells[i].i = ReadPcm16(src.At(i)); });
      else if (kind == AsioKindWide) ForFrames(frames, [&](int32_t i) { cells[i].i = ReadPcm16(src.At(i)) * 65536; });
      else ForFrames(frames, [&](int32_t i) { cells[i].f = static_cast<float>(ReadPcm16(src.At(i)) / 32768.0); });
      break;
    case 8:
      // 8-bit PCM is unsigned with silence at 128. Taking 128 off first centres it: 128 gives 0, 0
      // gives -32768 and 255 gives 32512.
      if (kind == AsioKind16) ForFrames(frames, [&](int32_t i) { cells[i].i = (*src.At(i) - 128) * 256; });
      else if (kind == AsioKindWide) ForFrames(frames, [&](int32_t i) { cells[i].i = (*src.At(i) - 128) * 16777216; });
      else ForFrames(frames, [&](int32_t i) { cells[i].f = static_cast<float>((*src.At(i) - 128) * 256 / 32768.0); });
      break;
    case 24:
      if (kind == AsioKind16) ForFrames(frames, [&](int32_t i) { cells[i].i = ReadPcm24High(src.At(i)); });
      else if (kind == AsioKindWide) ForFrames(frames, [&](int32_t i) { cells[i].i = ReadPcm24High(src.At(i)) * 65536; });
      else ForFrames(frames, [&](int32_t i) { cells[i].f = static_cast<float>(ReadPcm24High(src.At(i)) / 32768.0); });
      break;
    // Stands for 32 bits, since ValidPcm has turned away other widths before the cells are filled.
    default:
      if (isFloat) {
        if (kind == AsioKind16) ForFrames(frames, [&](int32_t i) { cells[i].i = Sat16(ReadPcmFloat(src.At(i)) * 32768.0); });
        else if (kind == AsioKindWide) ForFrames(frames, [&](int32_t i) { cells[i].i = Sat32(ReadPcmFloat(src.At(i)) * kTwo31); });
        else ForFrames(frames, [&](int32_t i) { cells[i].f = ReadPcmFloat(src.At(i)); });
      } else {
        // Division rounds toward zero where a right shift would round down: -1 becomes 0, not -1,
        // so faint negative samples do not leave a constant offset.
        if (kind == AsioKind16) ForFrames(frames, [&](int32_t i) { cells[i].i = ReadPcmInt32(src.At(i)) / 65536; });
        else if (kind == AsioKindWide) ForFrames(frames, [&](int32_t i) { cells[i].i = ReadPcmInt32(src.At(i)); });
        else ForFrames(frames, [&](int32_t i) { cells[i].f = static_cast<float>(ReadPcmInt32(src.At(i)) / kTwo31); });
      }
      break;
  }
}

// ---- Output: cells into the ASIO buffer -------------------------------------------------------------

void CellsToAsio(uint8_t* out, const AsioTypeLayout& t, int32_t frames, const Cell* cells) {
  const bool big = t.bigEndian;
  const int n = t.bytes;
  auto at = [&](int32_t i) { return out + static_cast<size_t>(i) * static_cast<size_t>(n); };
  if (t.kind == AsioKind16) {
    ForFrames(frames, [&](int32_t i) { StoreBytes(at(i), 2, big, static_cast<uint32_t>(cells[i].i)); });
  } else if (t.kind == AsioKindWide && n == 3) {
    // Wide cells are full-scale 32-bit values, so the 24-bit sample is their upper three bytes;
    // the shift brings these down to where StoreBytes takes them.
    ForFrames(frames, [&](int32_t i) { StoreBytes(at(i), 3, big, static_cast<uint32_t>(cells[i].i) >> 8); });
  } else if (t.kind == AsioKindWide) {
    const int bits = t.valueBits;
    ForFrames(frames, [&](int32_t i) { StoreBytes(at(i), 4, big, NarrowContainer(cells[i].i, bits)); });
  } else if (n == 4) {
    ForFrames(frames, [&](int32_t i) { StoreBytes(at(i), 4, big, FloatToBits(cells[i].f)); });
  } else {
    ForFrames(frames, [&](int32_t i) { Store64(at(i), big, DoubleToBits(static_cast<double>(cells[i].f))); });
  }
}

// The monitoring add: existing + the cell at gain (master volume x main volume).
void AddCellsToAsio(uint8_t* out, const AsioTypeLayout& t, int32_t frames, const Cell* cells, int32_t gain) {
  const bool big = t.bigEndian;
  const int n = t.bytes;
  auto at = [&](int32_t i) { return out + static_cast<size_t>(i) * static_cast<size_t>(n); };
  // Full gain is 32385 = 255 * 127. The integer paths work in whole steps of 127: a gain of 16320
  // gives 64 steps, so a cell of 1000 adds 64 * 1000 / 127 = 503. The other paths use the exact
  // ratio.
  const int64_t steps = gain / 255;
  const double ratio = gain / 32385.0;
  if (t.kind == AsioKind16) {
    ForFrames(frames, [&](int32_t i) {
      const int64_t e = static_cast<int16_t>(LoadBytes(at(i), 2, big));
      StoreBytes(at(i), 2, big, static_cast<uint32_t>(Clamp(e + steps * cells[i].i / 127, -32767, 32767)));
    });
  } else if (t.kind == AsioKindWide && n == 3) {
    // The upper 16 bits of the 3-byte sample take the sum; its lowest byte stays.
    const int high = big ? 0 : 1;
    ForFrames(frames, [&](int32_t i) {
      // Points at the two upper bytes, which are bytes 0 and 1 in big-endian order and 1 and 2 in
      // little-endian order.
      uint8_t* p = at(i) + high;
      const int64_t e = static_cast<int16_t>(LoadBytes(p, 2, big));
      StoreBytes(p, 2, big, static_cast<uint32_t>(Clamp(e + steps * (cells[i].i / 65536) / 127, -32767, 32767)));
    });
  } else if (t.kind == AsioKindWide) {
    const int bits = t.valueBits;
    ForFrames(frames, [&](int32_t i) {
      // The stored value is widened to full scale before the sum, so one limit serves every
      // container size. The sum is made in double because two full-scale values would overflow 32
      // bits.
      const double e = WidenContainer(LoadBytes(at(i), 4, big), bits);
      const int32_t v = static_cast<int32_t>(ClampD(e + ratio * cells[i].i, -kWideLimit, kWideLimit));
      StoreBytes(at(i), 4, big, NarrowContainer(v, bits));
    });
  } else if (n == 4) {
    ForFrames(frames, [&](int32_t i) {
      const double e = BitsToFloat(LoadBytes(at(i), 4, big));
      // The mix is held to -1..1 here, whereas CellsToAsio stores float cells as they are, beyond
      // that range too.
      StoreBytes(at(i), 4, big, FloatToBits(static_cast<float>(ClampD(e + ratio * cells[i].f, -1.0, 1.0))));
    });
  } else {
    ForFrames(frames, [&](int32_t i) {
      const double e = BitsToDouble(Load64(at(i), big));
      Store64(at(i), big, DoubleToBits(ClampD(e + ratio * cells[i].f, -1.0, 1.0)));
    });
  }
}

// ---- Input: the ASIO buffer into cells -----------------------------------------------------------------

void AsioToCells(const uint8_t* in, const AsioTypeLayout& t, int32_t frames, Cell* cells) {
  const bool big = t.bigEndian;
  const int n = t.bytes;
  auto at = [&](int32_t i) { return in + static_cast<size_t>(i) * static_cast<size_t>(n); };
  if (t.kind == AsioKind16) {
    ForFrames(frames, [&](int32_t i) { cells[i].i = static_cast<int16_t>(LoadBytes(at(i), 2, big)); });
  } else if (t.kind == AsioKindWide && n == 3) {
    // Shifting by 8 puts the sample's sign bit at bit 31, which makes the value signed and full
    // scale at once: 0x800000 becomes the most negative 32-bit integer.
    ForFrames(frames, [&](int32_t i) { cells[i].i = static_cast<int32_t>(LoadBytes(at(i), 3, big) << 8); });
  } else if (t.kind == AsioKindWide) {
    const int bits = t.valueBits;
    ForFrames(frames, [&](int32_t i) { cells[i].i = WidenContainer(LoadBytes(at(i), 4, big), bits); });
  } else if (n == 4) {
    ForFrames(frames, [&](int32_t i) { cells[i].f = BitsToFloat(LoadBytes(at(i), 4, big)); });
  } else {
    ForFrames(frames, [&](int32_t i) { cells[i].f = static_cast<float>(BitsToDouble(Load64(at(i), big))); });
  }
}

// ---- Input: cells into the take -------------------------------------------------------------------------

// A cell in the 16-bit scale, and in the take's 32-bit scales.
inline int32_t CellTo16(const Cell& c, int32_t kind) {
  return kind == AsioKind16 ? c.i : kind == AsioKindWide ? c.i / 65536 : Sat16(c.f * 32768.0);
}
inline double CellToUnit(const Cell& c, int32_t kind) {
  return kind == AsioKind16 ? c.i / 32768.0 : kind == AsioKindWide ? c.i / kTwo31 : static_cast<double>(c.f);
}
// Returns a double, which holds every 32-bit integer exactly and leaves room for a sum. A float
// cell of 1.0 gives 2147483648, so the result must be clamped before it is made an integer.
inline double CellToWide(const Cell& c, int32_t kind) {
  return kind == AsioKind16 ? c.i * 65536.0 : kind == AsioKindWide ? static_cast<double>(c.i) : c.f * kTwo31;
}
// Dividing before the offset is added keeps silence at 128: -32768 gives 0, 0 gives 128 and 32767
// gives 255. Float cells can run past these ends and are saturated.
inline int32_t CellTo8(const Cell& c, int32_t kind) {
  if (kind == AsioKind16) return c.i / 256 + 128;
  if (kind == AsioKindWide) return c.i / 16777216 + 128;
  return Saturate(c.f * 128.0 + 128.0, 0.0, 255.0);
}

void CellsToPcm(const PcmChannel& dst, int32_t frames, AsioPcmFormat format, int32_t kind, bool add, const Cell* cells) {
  const bool isFloat = format.bits == 32 && format.floatSamples;
  switch (format.bits) {
    case 16:
    case 24: {
      const int skip = format.bits == 24 ? 1 : 0;  // a 24-bit sample keeps its low byte
      if (add)
        ForFrames(frames, [&](int32_t i) {
          uint8_t* p = dst.At(i) + skip;
          const int64_t e = static_cast<int16_t>(LoadBytes(p, 2, false));
          // The sum is made in 64 bits and clamped, so two loud takes flatten at 32767 instead of
          // wrapping to the opposite sign.
          StoreBytes(p, 2, false, static_cast<uint32_t>(Clamp(e + CellTo16(cells[i], kind), -32767, 32767)));
        });
      else
        ForFrames(frames, [&](int32_t i) {
          StoreBytes(dst.At(i) + skip, 2, false, static_cast<uint32_t>(CellTo16(cells[i], kind)));
        });
      break;
    }
    case 8:
      if (add)
        ForFrames(frames, [&](int32_t i) {
          uint8_t* p = dst.At(i);
          // The sum is made in the 16-bit scale, which keeps the finer steps of the cell until the
          // end. An existing 192 counts as 16384; with a cell of 20000 the sum is cut to 32767 and
          // stored as 255.
          const int32_t sum = Clamp((*p - 128) * 256 + static_cast<int64_t>(CellTo16(cells[i], kind)), -32767, 32767);
          *p = static_cast<uint8_t>(sum / 256 + 128);
        });
      else
        ForFrames(frames, [&](int32_t i) { *dst.At(i) = static_cast<uint8_t>(CellTo8(cells[i], kind)); });
      break;
    default:
      if (isFloat) {
        ForFrames(frames, [&](int32_t i) {
          uint8_t* p = dst.At(i);
          double v = CellToUnit(cells[i], kind);
          // Only a sum is limited; a plain store keeps float input beyond full scale as it came.
          if (add) v = ClampD(ReadPcmFloat(p) + v, -1.0, 1.0);
          StoreBytes(p, 4, false, FloatToBits(static_cast<float>(v)));
        });
      } else {
        ForFrames(frames, [&](int32_t i) {
          uint8_t* p = dst.At(i);
          double v = CellToWide(cells[i], kind);
          if (add) v += ReadPcmInt32(p);
          // Float cells and sums are clamped; integer cells pass at full scale.
          if (add || kind == AsioKindFloat) v = ClampD(v, -kWideLimit, kWideLimit);
          // This wider clamp lets an integer cell of -2147483648 through unchanged in a plain
          // store, while sums and float cells were already held to kWideLimit above.
          StoreBytes(p, 4, false, static_cast<uint32_t>(static_cast<int32_t>(ClampD(v, -kTwo31, 2147483647.0))));
        });
      }
      break;
  }
}

PcmChannel Channel(const void* pcm, AsioPcmFormat format, bool right) {
  const int sample = format.bits / 8;
  // The cast drops const because one PcmChannel type serves both directions; PcmToCells only reads
  // through it. For 24-bit stereo the right side starts 3 bytes in and the step is 6.
  uint8_t* base = static_cast<uint8_t*>(const_cast<void*>(pcm)) + (right ? sample : 0);
  return PcmChannel{base, 2 * sample};
}

}  // namespace

// Returns false for an unknown type and leaves layout untouched; layout may be null when only the
// check is wanted. The value bits matter to the 4-byte integer types alone, as the 3-byte paths
// have their shift built in.
bool GetAsioTypeLayout(uint32_t type, AsioTypeLayout* layout) {
  AsioTypeLayout t{};
  switch (type) {
    case AsioInt16MSB: case AsioInt16LSB: t = {2, AsioKind16, false, 16}; break;
    case AsioInt24MSB: case AsioInt24LSB: t = {3, AsioKindWide, false, 24}; break;
    case AsioInt32MSB: case AsioInt32LSB: t = {4, AsioKindWide, false, 32}; break;
    case AsioInt32MSB16: case AsioInt32LSB16: t = {4, AsioKindWide, false, 16}; break;
    case AsioInt32MSB18: case AsioInt32LSB18: t = {4, AsioKindWide, false, 18}; break;
    case AsioInt32MSB20: case AsioInt32LSB20: t = {4, AsioKindWide, false, 20}; break;
    case AsioInt32MSB24: case AsioInt32LSB24: t = {4, AsioKindWide, false, 24}; break;
    case AsioFloat32MSB: case AsioFloat32LSB: t = {4, AsioKindFloat, false, 32}; break;
    case AsioFloat64MSB: case AsioFloat64LSB: t = {8, AsioKindFloat, false, 64}; break;
    default: return false;
  }
  // Every MSB type has a number below AsioInt16LSB (16) and every LSB type one from there on, so a
  // single comparison settles the byte order. A new type outside this numbering would need its own
  // rule.
  t.bigEndian = type < AsioInt16LSB;
  if (layout) *layout = t;
  return true;
}

bool GetAsioSampleFormat(uint32_t type, int32_t* bytes, int32_t* kind) {
  AsioTypeLayout t;
  if (!GetAsioTypeLayout(type, &t)) return false;
  if (bytes) *bytes = t.bytes;
  if (kind) *kind = t.kind;
  return true;
}

void AsioSampleFormatText(uint32_t type, char* out, int size) {
  if (!out || size <= 0) return;
  AsioTypeLayout t;
  if (!GetAsioTypeLayout(type, &t)) {
    std::snprintf(out, static_cast<size_t>(size), "?");
    return;
  }
  // The size shown is that of the container, not of the value in it: AsioInt32LSB18 reads "32 bit
  // PCM".
  std::snprintf(out, static_cast<size_t>(size), "%d bit %s", 8 * t.bytes, t.kind == AsioKindFloat ? "FP" : "PCM");
}

// Zero bytes are silence in every type handled here, integer or float and in either byte order, so
// no conversion is needed. The offset counts frames, not bytes, and bad arguments leave the buffer
// alone.
void ClearAsioBuffer(void* buffer, uint32_t type, int32_t frames, int32_t offset) {
  AsioTypeLayout t;
  if (!buffer || frames <= 0 || offset < 0 || !GetAsioTypeLayout(type, &t)) return;
  std::memset(static_cast<uint8_t*>(buffer) + static_cast<size_t>(offset) * static_cast<size_t>(t.bytes), 0,
              static_cast<size_t>(frames) * static_cast<size_t>(t.bytes));
}

// The work array must hold one 4-byte cell per frame. The offset applies to the driver's buffer
// only; pcm must already point at the first frame to play. The gain has an effect only with add,
// as a plain store copies at full level.
bool ConvertAsioOutput(void* asio, const void* pcm, uint32_t type, int32_t frames, int32_t offset, bool right,
                       AsioPcmFormat format, bool add, int32_t gain, void* work) {
  AsioTypeLayout t;
  if (!asio || !pcm || !work || offset < 0 || !ValidPcm(format) || !GetAsioTypeLayout(type, &t)) return false;
  // Tested after the arguments, so an empty run succeeds without touching the buffer, yet an
  // unknown type is still reported as false.
  if (frames <= 0) return true;
  Cell* cells = static_cast<Cell*>(work);
  PcmToCells(Channel(pcm, format, right), frames, format, t.kind, cells);
  uint8_t* out = static_cast<uint8_t*>(asio) + static_cast<size_t>(offset) * static_cast<size_t>(t.bytes);
  if (add) AddCellsToAsio(out, t, frames, cells, gain);
  else CellsToAsio(out, t, frames, cells);
  return true;
}

// The mirror of ConvertAsioOutput, with the same needs for work and offset but no gain. With add
// the input is mixed into what pcm holds, so that memory must already contain valid samples.
bool ConvertAsioInput(const void* asio, void* pcm, uint32_t type, int32_t frames, int32_t offset, bool right,
                      AsioPcmFormat format, bool add, void* work) {
  AsioTypeLayout t;
  if (!asio || !pcm || !work || offset < 0 || !ValidPcm(format) || !GetAsioTypeLayout(type, &t)) return false;
  if (frames <= 0) return true;
  Cell* cells = static_cast<Cell*>(work);
  const uint8_t* in = static_cast<const uint8_t*>(asio) + static_cast<size_t>(offset) * static_cast<size_t>(t.bytes);
  AsioToCells(in, t, frames, cells);
  CellsToPcm(Channel(pcm, format, right), frames, format, t.kind, add, cells);
  return true;
}
