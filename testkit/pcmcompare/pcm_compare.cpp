/*
 * Decides whether a recording of raw PCM holds an expected signal, and writes a readable report of
 * how the two differ. RunPcmCompareTool parses the options, loads the recording, loads the
 * expected signal or makes a sine, and hands both to ComparePcm. That closes up runs of silence
 * inside the sound if the tolerance allows it, then calls CompareAligned, which finds the
 * best-matching window by cross-correlation and compares correlation, level, sounding length and
 * dominant frequency. Failed checks are collected as texts in the PcmComparison; Finish has to
 * come last, since it turns an empty list into a match and appends the verdict to the report.
 */
#include "testkit/pcmcompare/pcm_compare.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvina_testkit {

namespace {

using Complex = std::complex<double>;

const double kPi = std::acos(-1.0);

// Below this peak a recording counts as silence (a few steps of 16-bit noise at most).
constexpr double kSilentPeak = 1e-4;  // -80 dBFS
// A sounding block is at least this fraction of the loudest block's RMS (-20 dB).
constexpr double kSoundingFraction = 0.1;
// A window quieter than this fraction of the expected energy (-60 dB) is not a candidate.
constexpr double kMinWindowEnergy = 1e-6;
// Below this best correlation the alignment falls back to the loudest window.
constexpr double kMinAlignCorrelation = 0.5;
// A run of this many silent frames (0.7 ms) inside the sound is a dropout: no tone or mix holds
// that many exact zeros in a row.
constexpr int64_t kDropoutFrames = 32;

// Takes an amplitude ratio, so 0.5 gives -6.02 dB; ratios of energies need 10 * log10 instead, as
// CompareAligned does for level_db. Zero gives -INFINITY, which fails a level check rather than
// slipping through as a number.
double Db(double ratio) { return ratio > 0.0 ? 20.0 * std::log10(ratio) : -INFINITY; }

#if defined(__MINGW32__) && !defined(__clang__)
// GCC for MinGW can read plain "printf" as the Microsoft runtime's dialect and warn about %lld,
// which CompareAligned uses for the offset.
#define CORVINA_PRINTF_FORMAT gnu_printf
#else
#define CORVINA_PRINTF_FORMAT printf
#endif
// The attribute lets the compiler check the arguments against the format text. The result is cut
// at 511 characters, so only numbers and short literals go through here; paths and option names,
// which can be longer, are joined with + instead.
std::string Format(const char* fmt, ...) __attribute__((format(CORVINA_PRINTF_FORMAT, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// Gives the transform sizes Fft needs: 44100 becomes 65536, an exact power stays as it is, and 0
// gives 1, so a buffer of this size is not empty.
size_t PowerOfTwoAtLeast(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// a * b of finite values, as Complex's operator* gives it, without the library's call that
// mends infinite and undefined products (the transform's inputs are samples).
inline Complex Times(const Complex& a, const Complex& b) {
  return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// In-place iterative radix-2 transform; inverse without the 1/N scale.
void Fft(std::vector<Complex>& a, bool inverse) {
  // The size must be a power of two: both the reordering and the doubling of len below depend on
  // it. A size of 1 passes through unchanged.
  const size_t n = a.size();
  // Puts the elements into bit-reversed order. j is the mirror image of i, counted up by carrying
  // from the top bit down: for n = 8, i = 1, 2, 3 give j = 4, 2, 6. Swapping only when i < j keeps
  // a pair from being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each pass joins pairs of finished transforms of len / 2 into one of len. Both halves of a pair
  // are read into u and v before either is overwritten, which is what makes the work in place
  // possible.
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * kPi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
    const Complex step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      Complex w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k];
        const Complex v = Times(a[i + k + len / 2], w);
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w = Times(w, step);
      }
    }
  }
}

// Transforms one channel's frames [first, first + count), with zeros after them up to size. count
// may not exceed size, as the copy doesn't check it, and size has to be a power of two for Fft.
std::vector<Complex> ChannelSpectrum(const PcmSignal& s, int channel, int64_t first, int64_t count,
                                     size_t size) {
  std::vector<Complex> a(size);
  for (int64_t i = 0; i < count; ++i) a[static_cast<size_t>(i)] = s.at(first + i, channel);
  Fft(a, false);
  return a;
}

// Sum over channels of sum_n rec[lag + n] * exp[n], for every lag 0 .. size - 1.
std::vector<double> CrossCorrelation(const PcmSignal& rec, const PcmSignal& exp) {
  // The correlation is circular over this size, so a lag is only meaningful while the expected
  // signal fits behind it: lag + exp.frames() <= rec.frames(). CompareAligned reads no others. The
  // expected signal must not be longer than the recording, or its copy would run past the buffer.
  const size_t size = PowerOfTwoAtLeast(static_cast<size_t>(rec.frames()));
  std::vector<Complex> acc(size);
  for (int c = 0; c < rec.channels; ++c) {
    std::vector<Complex> r = ChannelSpectrum(rec, c, 0, rec.frames(), size);
    std::vector<Complex> e = ChannelSpectrum(exp, c, 0, exp.frames(), size);
    // The conjugate makes this a correlation rather than a convolution. Channels are summed as
    // spectra, so a single inverse transform serves them all, and one common lag is found for the
    // whole signal.
    for (size_t k = 0; k < size; ++k) acc[k] += Times(r[k], std::conj(e[k]));
  }
  Fft(acc, true);
  std::vector<double> out(size);
  // Fft leaves out the 1/N of the inverse, so it is applied here; without it the normalised
  // correlation in CompareAligned would be too large by the factor size.
  for (size_t k = 0; k < size; ++k) out[k] = acc[k].real() / static_cast<double>(size);
  return out;
}

// The strongest frequency of the channels' sum over [first, first + count), Hann-windowed, with
// the peak refined between bins by a parabola through the log magnitudes.
double DominantFrequency(const PcmSignal& s, int64_t first, int64_t count) {
  if (count < 4) return 0.0;
  // Padding to at least twice the length makes the bins finer before the peak is refined: 44100
  // frames give a size of 131072, which is about 0.34 Hz per bin at 44100 Hz.
  const size_t size = PowerOfTwoAtLeast(static_cast<size_t>(count) * 2);
  std::vector<Complex> a(size);
  for (int64_t i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int c = 0; c < s.channels; ++c) sum += s.at(first + i, c);
    // Fades both ends to zero so that a tone cut off mid-cycle spreads less into other bins. The
    // early return for count < 4 also keeps count - 1 from being zero.
    const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(count - 1));
    a[static_cast<size_t>(i)] = sum * w;
  }
  Fft(a, false);
  size_t best = 0;
  double best_mag = 0.0;
  // Starts above bin 0 so that a constant offset is not taken for a tone, and stops early enough
  // that best - 1 and best + 1 both exist. If these bins are all zero, best stays 0 and the
  // frequency is reported as 0.
  for (size_t k = 1; k + 1 < size / 2; ++k) {
    const double m = std::abs(a[k]);
    if (m > best_mag) {
      best_mag = m;
      best = k;
    }
  }
  if (best == 0) return 0.0;
  // The tiny addend keeps the logarithm finite when a neighbouring bin is exactly zero.
  const double l = std::log(std::abs(a[best - 1]) + 1e-300);
  const double m = std::log(best_mag);
  const double r = std::log(std::abs(a[best + 1]) + 1e-300);
  const double denom = l - 2.0 * m + r;
  // Offset of the parabola's top from the bin, towards the stronger neighbour: l = -1, m = 0, r =
  // -0.5 give 0.5 * -0.5 / -1.5, about +0.17 bin.
  const double shift = denom != 0.0 ? 0.5 * (l - r) / denom : 0.0;
  return (static_cast<double>(best) + shift) * s.rate / static_cast<double>(size);
}

// Root mean square over the frames and channels together, so a stereo block with one silent
// channel reads 3 dB below its sounding channel.
double BlockRms(const PcmSignal& s, int64_t first, int64_t count) {
  double sum = 0.0;
  for (int64_t i = first; i < first + count; ++i) {
    for (int c = 0; c < s.channels; ++c) sum += static_cast<double>(s.at(i, c)) * s.at(i, c);
  }
  return count > 0 ? std::sqrt(sum / static_cast<double>(count * s.channels)) : 0.0;
}

// Seconds from the first to the last 5 ms block (whole recording) whose RMS reaches the
// sounding threshold, which is set by the loudest block inside [window_first, window_end).
double SoundingSeconds(const PcmSignal& s, int64_t window_first, int64_t window_end) {
  // 44100 Hz gives blocks of 220 frames. The lower bound of 1 avoids a division by zero for rates
  // under 200 Hz.
  const int64_t block = std::max(1, s.rate / 200);
  // A partial block at the end counts too: 1000 frames in blocks of 220 make five blocks, the last
  // of 120 frames.
  const int64_t blocks = s.frames() / block + (s.frames() % block ? 1 : 0);
  std::vector<double> rms(static_cast<size_t>(blocks));
  double loudest = 0.0;
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t first = b * block;
    const int64_t count = std::min(block, s.frames() - first);
    rms[static_cast<size_t>(b)] = BlockRms(s, first, count);
    // A block that only partly overlaps the window still helps to set the level. Louder sound
    // entirely outside it does not, so it can't raise the threshold and hide the matched sound.
    if (first + count > window_first && first < window_end) {
      loudest = std::max(loudest, rms[static_cast<size_t>(b)]);
    }
  }
  if (loudest <= 0.0) return 0.0;
  // The loudest block reaches its own threshold, so first and last are certain to be set by the
  // loop. Quiet blocks between them are part of the length; this measures the span, not the sum of
  // the sounding blocks.
  int64_t first = -1, last = -1;
  for (int64_t b = 0; b < blocks; ++b) {
    if (rms[static_cast<size_t>(b)] >= loudest * kSoundingFraction) {
      if (first < 0) first = b;
      last = b;
    }
  }
  const int64_t end = std::min(s.frames(), (last + 1) * block);
  return static_cast<double>(end - first * block) / s.rate;
}

// Reads recorded_seconds and recorded_peak_dbfs from the result, so the caller has to fill them in
// first.
void AddReportHeader(const PcmSignal& rec, const PcmSignal& exp, PcmComparison* r) {
  r->report += Format("recording: %.3f s, peak %.2f dBFS\n", r->recorded_seconds, r->recorded_peak_dbfs);
  r->report += Format("expected:  %.3f s, %d Hz, %d channel(s)\n", exp.seconds(), exp.rate, exp.channels);
  (void)rec;
}

// Call once, after the last failure has been added: matched is taken from the list as it stands,
// and the verdict lines go to the end of the report.
void Finish(PcmComparison* r) {
  r->matched = r->failures.empty();
  if (r->matched) {
    r->report += "MATCH\n";
  } else {
    for (const std::string& f : r->failures) r->report += "MISMATCH: " + f + "\n";
  }
}

}  // namespace

// Reads the whole file and fills *out only after reading succeeded, so on failure *out is left as
// it was and *error says why.
bool LoadRawPcm(const std::string& path, int rate, int channels, PcmSignal* out, std::string* error) {
  if (rate <= 0 || channels <= 0) {
    *error = "bad rate or channel count";
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    *error = "cannot read " + path;
    return false;
  }
  const size_t frame_bytes = static_cast<size_t>(channels) * 2;
  // Drops an incomplete frame at the end, so that the sample count stays a multiple of the
  // channels: 10 bytes of stereo keep 8, which is two frames.
  const size_t whole = bytes.size() / frame_bytes * frame_bytes;
  out->rate = rate;
  out->channels = channels;
  out->samples.resize(whole / 2);
  for (size_t i = 0; i < whole / 2; ++i) {
    // Low byte first, whatever the byte order of the machine. The cast brings back the sign: bytes
    // FF FF make 65535, which becomes -1. Dividing by 32768 then gives values from -1 to just
    // under 1.
    const int16_t v = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    out->samples[i] = static_cast<float>(v) / 32768.0f;
  }
  return true;
}

bool SaveRawPcm(const std::string& path, const PcmSignal& signal, std::string* error) {
  std::vector<unsigned char> bytes(signal.samples.size() * 2);
  for (size_t i = 0; i < signal.samples.size(); ++i) {
    // Reverses the scaling of LoadRawPcm, so loaded samples are written back unchanged. Full scale
    // needs the clamp: 1.0 becomes 32768, one more than 16 bits hold, and is stored as 32767.
    const long v = std::clamp(std::lround(signal.samples[i] * 32768.0), -32768L, 32767L);
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
    bytes[2 * i] = static_cast<unsigned char>(u & 0xff);
    bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered bytes may reach the disk only then.
  if (std::fclose(f) != 0 || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

PcmSignal MakeSine(double frequency, double seconds, double peak_dbfs, int rate, int channels) {
  PcmSignal s;
  s.rate = rate;
  s.channels = channels;
  const int64_t frames = std::llround(seconds * rate);
  const double amplitude = std::pow(10.0, peak_dbfs / 20.0);
  s.samples.resize(static_cast<size_t>(frames * channels));
  for (int64_t n = 0; n < frames; ++n) {
    const float v = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(n) / rate));
    for (int c = 0; c < channels; ++c) s.samples[static_cast<size_t>(n * channels + c)] = v;
  }
  return s;
}

PcmSignal MakeSilence(double seconds, int rate, int channels) {
  PcmSignal s;
  s.rate = rate;
  s.channels = channels;
  s.samples.assign(static_cast<size_t>(std::llround(seconds * rate) * channels), 0.0f);
  return s;
}

namespace {

// Does the measuring for ComparePcm and returns without a verdict, so that its caller can still
// put dropout lines and failures in front before calling Finish.
PcmComparison CompareAligned(const PcmSignal& rec, const PcmSignal& exp, const PcmTolerance& tol) {
  PcmComparison r;
  r.recorded_seconds = rec.seconds();
  double peak = 0.0;
  for (float v : rec.samples) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  r.recorded_peak_dbfs = Db(peak);
  AddReportHeader(rec, exp, &r);

  if (rec.rate != exp.rate || rec.channels != exp.channels) {
    r.failures.push_back(Format("the recording is %d Hz, %d channel(s); expected %d Hz, %d channel(s)",
                                rec.rate, rec.channels, exp.rate, exp.channels));
  }
  double exp_energy = 0.0;
  for (float v : exp.samples) exp_energy += static_cast<double>(v) * v;
  if (exp.frames() == 0 || exp_energy <= 0.0) r.failures.push_back("the expected signal is empty or silent");
  // With 16-bit samples the limit falls between 3 and 4 steps: 3 / 32768 is about 0.00009 and
  // counts as silent, 4 / 32768 is about 0.00012 and does not.
  if (peak < kSilentPeak) {
    r.failures.push_back(Format("the recording is silent (peak %.2f dBFS)", r.recorded_peak_dbfs));
  }
  // Checked only when the formats agree, as frame counts at different rates can't be compared. It
  // also guarantees that the expected signal fits the transform in CrossCorrelation and that lag 0
  // exists.
  if (r.failures.empty() && rec.frames() < exp.frames()) {
    r.failures.push_back(Format("the recording (%.3f s) is shorter than the expected signal (%.3f s)",
                                rec.seconds(), exp.seconds()));
  }
  if (!r.failures.empty()) {
    return r;
  }

  // Alignment: the lag whose window of the recording correlates best, normalised by the
  // window's own energy so that a loud stretch elsewhere cannot win.
  const int64_t m = exp.frames();
  const std::vector<double> corr = CrossCorrelation(rec, exp);
  // Running sum of energy, one entry longer than the recording, so that each window's energy is a
  // single subtraction: for lag 10 and m = 100, prefix[110] - prefix[10] covers frames 10 to 109.
  std::vector<double> prefix(static_cast<size_t>(rec.frames() + 1), 0.0);
  for (int64_t i = 0; i < rec.frames(); ++i) {
    double e = 0.0;
    for (int c = 0; c < rec.channels; ++c) e += static_cast<double>(rec.at(i, c)) * rec.at(i, c);
    prefix[static_cast<size_t>(i + 1)] = prefix[static_cast<size_t>(i)] + e;
  }
  double best = -INFINITY, loudest = 0.0;
  int64_t loudest_lag = -1;
  for (int64_t lag = 0; lag + m <= rec.frames(); ++lag) {
    const double e = prefix[static_cast<size_t>(lag + m)] - prefix[static_cast<size_t>(lag)];
    // Noted before the level test below, so once a candidate has been accepted there is also a
    // loudest window to fall back on.
    if (e > loudest) {
      loudest = e;
      loudest_lag = lag;
    }
    // Skipping near-silent windows avoids dividing by zero and keeps the transform's rounding
    // noise from being blown up into a high correlation.
    if (e < kMinWindowEnergy * exp_energy) continue;
    const double ncc = corr[static_cast<size_t>(lag)] / std::sqrt(e * exp_energy);
    if (ncc > best) {
      best = ncc;
      r.offset_frames = lag;
    }
  }
  // Depends on offset_frames being negative in a new PcmComparison; it stays so when the loop
  // accepted no window.
  if (r.offset_frames < 0) {
    r.failures.push_back("no part of the recording is within 60 dB of the expected level");
    return r;
  }
  // When nothing resembles the expected signal, measure where the recording is loudest instead,
  // so that the level and frequency figures describe what was actually heard.
  const bool by_level = best < kMinAlignCorrelation;
  if (by_level) r.offset_frames = loudest_lag;
  r.offset_seconds = static_cast<double>(r.offset_frames) / rec.rate;

  // Figures in the aligned window.
  double sxy_all = 0.0, sxx_all = 0.0, syy_all = 0.0;
  r.channels.resize(static_cast<size_t>(rec.channels));
  for (int c = 0; c < rec.channels; ++c) {
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int64_t i = 0; i < m; ++i) {
      const double x = rec.at(r.offset_frames + i, c);
      const double y = exp.at(i, c);
      sxy += x * y;
      sxx += x * x;
      syy += y * y;
    }
    sxy_all += sxy;
    sxx_all += sxx;
    syy_all += syy;
    ChannelFigures& f = r.channels[static_cast<size_t>(c)];
    f.recorded_rms_dbfs = Db(std::sqrt(sxx / static_cast<double>(m)));
    f.expected_rms_dbfs = Db(std::sqrt(syy / static_cast<double>(m)));
    // Relative to the energy of all channels together, so a channel with mere traces of signal (90
    // dB below the total) is judged by its leftover level instead of by a correlation that would
    // mean little.
    f.expected_silent = syy <= 1e-9 * exp_energy;
    // Gain cancels out here: a recording at half amplitude still correlates at 1. That is why the
    // level is checked separately.
    f.correlation = (sxx > 0.0 && syy > 0.0) ? sxy / std::sqrt(sxx * syy) : 0.0;
    // Half the amplitude is a quarter of the energy, so 10 * log10(0.25) gives -6.02 dB. A silent
    // recorded channel gives -INFINITY and fails the level check below.
    f.level_db = (sxx > 0.0 && syy > 0.0) ? 10.0 * std::log10(sxx / syy) : -INFINITY;
  }
  // Only the recording's sum needs a test, because an expected signal without energy has already
  // been turned away above.
  r.correlation = (sxx_all > 0.0) ? sxy_all / std::sqrt(sxx_all * syy_all) : 0.0;

  r.report += Format("aligned at frame %lld (%.3f s)%s\n", static_cast<long long>(r.offset_frames), r.offset_seconds,
                     by_level ? " by level: no stretch correlates above 0.5" : "");
  r.report += Format("correlation %.5f (at least %.5f)\n", r.correlation, tol.min_correlation);
  // Averaged over all channels, silent ones included. With one of two channels at -10 dBFS RMS and
  // the other silent it is about -13 dBFS, so the silent channel may hold up to about -53.
  const double exp_rms_all = std::sqrt(exp_energy / static_cast<double>(m * exp.channels));
  for (int c = 0; c < rec.channels; ++c) {
    const ChannelFigures& f = r.channels[static_cast<size_t>(c)];
    if (f.expected_silent) {
      r.report += Format("channel %d: expected silent, recorded %.2f dBFS RMS\n", c + 1, f.recorded_rms_dbfs);
      // A channel that should be silent may hold no more than 40 dB below the expected level.
      if (f.recorded_rms_dbfs > Db(exp_rms_all) - 40.0) {
        r.failures.push_back(Format("channel %d should be silent but holds %.2f dBFS RMS", c + 1, f.recorded_rms_dbfs));
      }
      continue;
    }
    r.report += Format("channel %d: correlation %.5f, level %+.2f dB (%.2f dBFS RMS recorded, %.2f expected; tolerance %.2f dB)\n",
                       c + 1, f.correlation, f.level_db, f.recorded_rms_dbfs, f.expected_rms_dbfs, tol.level_db);
    // Written as a negated >= so that an undefined value (NaN) fails too; a plain < would let it
    // pass. The level check below is built the same way.
    if (!(f.correlation >= tol.min_correlation)) {
      r.failures.push_back(Format("channel %d correlation %.5f is below %.5f", c + 1, f.correlation, tol.min_correlation));
    }
    if (!(std::fabs(f.level_db) <= tol.level_db)) {
      r.failures.push_back(Format("channel %d level %+.2f dB is outside +-%.2f dB", c + 1, f.level_db, tol.level_db));
    }
  }

  // Searches the whole recording, not just the aligned window, so a sound that rings on too long
  // or a second one elsewhere shows up as a longer span.
  r.sounding_seconds = SoundingSeconds(rec, r.offset_frames, r.offset_frames + m);
  r.expected_sounding_seconds = SoundingSeconds(exp, 0, m);
  r.report += Format("sounding %.3f s, expected %.3f s (tolerance %.3f s)\n", r.sounding_seconds,
                     r.expected_sounding_seconds, tol.duration_seconds);
  // A negative tolerance turns off the check, though the figures are still reported. The frequency
  // check follows the same rule.
  if (tol.duration_seconds >= 0.0 &&
      std::fabs(r.sounding_seconds - r.expected_sounding_seconds) > tol.duration_seconds) {
    r.failures.push_back(Format("sounding length %.3f s differs from the expected %.3f s by more than %.3f s",
                                r.sounding_seconds, r.expected_sounding_seconds, tol.duration_seconds));
  }

  // Both signals are measured over m frames, which gives them the same transform size and bin
  // width. The tolerance is a fraction of the expected frequency: 0.01 at 440 Hz allows 4.4 Hz.
  r.recorded_frequency = DominantFrequency(rec, r.offset_frames, m);
  r.expected_frequency = DominantFrequency(exp, 0, m);
  r.report += Format("dominant frequency %.2f Hz, expected %.2f Hz (tolerance %.2f%%)\n", r.recorded_frequency,
                     r.expected_frequency, tol.frequency_fraction * 100.0);
  if (tol.frequency_fraction >= 0.0 &&
      std::fabs(r.recorded_frequency - r.expected_frequency) > tol.frequency_fraction * r.expected_frequency) {
    r.failures.push_back(Format("dominant frequency %.2f Hz differs from the expected %.2f Hz", r.recorded_frequency,
                                r.expected_frequency));
  }
  return r;
}

// A stretch of frames, first up to but not including first + count.
struct FrameRun {
  int64_t first;
  int64_t count;
};

// Tests for exact zeros in all channels; even a single step of noise in one of them makes the
// frame count as sound.
bool SilentFrame(const PcmSignal& s, int64_t frame) {
  for (int c = 0; c < s.channels; ++c) {
    if (s.at(frame, c) != 0.0f) return false;
  }
  return true;
}

// Runs of at least kDropoutFrames silent frames between the first and the last frame that is not.
std::vector<FrameRun> SilentRunsInsideSound(const PcmSignal& s) {
  std::vector<FrameRun> runs;
  // Trims the silence at both ends, since a lead-in or tail is not a dropout. An empty or wholly
  // silent signal leaves first > last and yields no runs.
  int64_t first = 0, last = s.frames() - 1;
  while (first <= last && SilentFrame(s, first)) ++first;
  while (last >= first && SilentFrame(s, last)) --last;
  for (int64_t i = first; i <= last;) {
    if (!SilentFrame(s, i)) {
      ++i;
      continue;
    }
    int64_t j = i;
    while (j <= last && SilentFrame(s, j)) ++j;
    // Shorter runs are passed over, but i still jumps behind them. The runs therefore come out in
    // ascending order without overlap, as WithoutRuns needs them.
    if (j - i >= kDropoutFrames) runs.push_back({i, j - i});
    i = j;
  }
  return runs;
}

// Copies what lies between the runs. With 100 frames and a run of 32 from frame 40, frames 0 to 39
// and 72 to 99 remain, 68 in all.
PcmSignal WithoutRuns(const PcmSignal& s, const std::vector<FrameRun>& runs) {
  PcmSignal out;
  out.rate = s.rate;
  out.channels = s.channels;
  int64_t from = 0;
  for (const FrameRun& run : runs) {
    out.samples.insert(out.samples.end(), s.samples.begin() + from * s.channels,
                       s.samples.begin() + run.first * s.channels);
    from = run.first + run.count;
  }
  out.samples.insert(out.samples.end(), s.samples.begin() + from * s.channels, s.samples.end());
  return out;
}

}  // namespace

PcmComparison ComparePcm(const PcmSignal& rec, const PcmSignal& exp, const PcmTolerance& tol) {
  std::vector<FrameRun> runs;
  // A dropout tolerance of zero or less skips the search altogether. Differing channel counts skip
  // it as well; CompareAligned reports those.
  if (tol.dropout_seconds > 0.0 && rec.channels > 0 && rec.channels == exp.channels) {
    runs = SilentRunsInsideSound(rec);
    // If the expected signal has such pauses of its own, silence in the recording can't be told
    // from a dropout, so nothing is closed up or counted.
    if (!SilentRunsInsideSound(exp).empty()) runs.clear();
  }
  if (runs.empty()) {
    PcmComparison r = CompareAligned(rec, exp, tol);
    Finish(&r);
    return r;
  }
  int64_t frames = 0;
  for (const FrameRun& run : runs) frames += run.count;
  const double seconds = static_cast<double>(frames) / rec.rate;
  const bool close = seconds <= tol.dropout_seconds;
  // Closing the gaps puts the sound after a dropout back in step with the expected signal. The
  // offset and the recorded length then refer to the shortened recording. With too much silence
  // the recording is compared as it is, and the excess is added as the first failure.
  PcmComparison r = CompareAligned(close ? WithoutRuns(rec, runs) : rec, exp, tol);
  r.report = Format("dropouts: %d run(s) of silence inside the sound, %.3f s in all (up to %.3f s closed up)\n",
                    static_cast<int>(runs.size()), seconds, tol.dropout_seconds) + r.report;
  if (!close) {
    r.failures.insert(r.failures.begin(),
                      Format("%.3f s of dropouts is more than the %.3f s allowed", seconds, tol.dropout_seconds));
  }
  r.dropouts = static_cast<int>(runs.size());
  r.dropout_seconds = seconds;
  Finish(&r);
  return r;
}

namespace {

// Accepts a number only if it takes up the whole text: "5x", an empty text, "inf", "nan" and
// values out of range are refused, and *out is then left alone. errno is cleared first because
// strtod sets it on failure but doesn't reset it on success.
bool ParseNumber(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

const char kUsage[] =
    "usage: pcmcompare RECORDING.pcm (--reference EXPECTED.pcm | --sine HZ [--seconds S] [--peak-dbfs DB])\n"
    "       [--rate HZ] [--channels N] [--level-tolerance DB] [--min-correlation C]\n"
    "       [--duration-tolerance S] [--frequency-tolerance FRACTION] [--dropout-tolerance S]\n"
    "Files are raw signed 16-bit little-endian PCM (default 44100 Hz, 2 channels). A negative\n"
    "duration or frequency tolerance turns that check off. Exit 0: match, 1: mismatch, 2: error.\n";

}  // namespace

// Returns the exit code and appends all output to *out instead of printing it, so it can be called
// without a process of its own. argv[0] is skipped.
int RunPcmCompareTool(int argc, const char* const* argv, std::string* out) {
  std::string recording, reference;
  double sine = 0.0, seconds = 1.0, peak_dbfs = Db(0.5), rate = 44100, channels = 2;
  PcmTolerance tol;
  // Ties each numeric option to the variable it sets. They are all double, rate and channels too,
  // so that one parser serves them; an option not given keeps its default.
  struct NumberOption {
    const char* name;
    double* value;
  } const numbers[] = {
      {"--sine", &sine},
      {"--seconds", &seconds},
      {"--peak-dbfs", &peak_dbfs},
      {"--rate", &rate},
      {"--channels", &channels},
      {"--level-tolerance", &tol.level_db},
      {"--min-correlation", &tol.min_correlation},
      {"--duration-tolerance", &tol.duration_seconds},
      {"--frequency-tolerance", &tol.frequency_fraction},
      {"--dropout-tolerance", &tol.dropout_seconds},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      *out += kUsage;
      return 2;
    }
    if (arg.rfind("--", 0) != 0) {
      if (!recording.empty()) {
        *out += "pcmcompare: more than one recording given\n";
        return 2;
      }
      recording = arg;
      continue;
    }
    if (i + 1 >= argc) {
      *out += "pcmcompare: " + arg + " needs a value\n" + kUsage;
      return 2;
    }
    // The value is taken before it is looked at, so one that starts with a dash, as in
    // "--peak-dbfs -12", is not mistaken for an option.
    const char* value = argv[++i];
    if (arg == "--reference") {
      reference = value;
      continue;
    }
    bool known = false;
    for (const NumberOption& n : numbers) {
      if (arg != n.name) continue;
      known = true;
      if (!ParseNumber(value, n.value)) {
        *out += "pcmcompare: " + arg + " needs a number, not '" + value + "'\n";
        return 2;
      }
    }
    if (!known) {
      *out += "pcmcompare: unknown option " + arg + "\n" + kUsage;
      return 2;
    }
  }
  // Demands exactly one source for the expected signal: the two sides are equal both when neither
  // is given and when both are. A sine of 0 Hz or less counts as not given.
  if (recording.empty() || reference.empty() == (sine <= 0.0)) {
    *out += kUsage;
    return 2;
  }
  // Has to come before the casts below, since converting a double that doesn't fit into an int is
  // undefined. Fractions are cut off afterwards: a rate of 44100.7 becomes 44100.
  if (rate < 1 || rate > 1e6 || channels < 1 || channels > 32 || seconds <= 0.0 || seconds > 3600.0) {
    *out += "pcmcompare: rate, channels or seconds out of range\n";
    return 2;
  }
  const int irate = static_cast<int>(rate), ichannels = static_cast<int>(channels);
  std::string error;
  PcmSignal rec, exp;
  if (!LoadRawPcm(recording, irate, ichannels, &rec, &error)) {
    *out += "pcmcompare: " + error + "\n";
    return 2;
  }
  if (!reference.empty()) {
    if (!LoadRawPcm(reference, irate, ichannels, &exp, &error)) {
      *out += "pcmcompare: " + error + "\n";
      return 2;
    }
  } else {
    exp = MakeSine(sine, seconds, peak_dbfs, irate, ichannels);
  }
  const PcmComparison result = ComparePcm(rec, exp, tol);
  *out += result.report;
  return result.matched ? 0 : 1;
}

}  // namespace corvina_testkit
