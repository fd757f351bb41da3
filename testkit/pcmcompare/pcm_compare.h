// Compares a recorded stretch of raw PCM with the signal a test expected to hear: finds where the
// expected signal starts in the recording (which begins with an unknown stretch of silence and
// latency), then measures correlation, level per channel, the length of the sounding part and the
// dominant frequency, and says in plain figures what was outside tolerance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvina_testkit {

// Interleaved samples scaled to [-1, 1).
struct PcmSignal {
  int rate = 44100;
  int channels = 2;
  std::vector<float> samples;

  int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
  double seconds() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0.0; }
  float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * channels + channel)]; }
};

// Reads a raw s16le file. A trailing partial frame (a recorder stopped mid-write) is dropped.
// False with a message in *error when the file cannot be read.
bool LoadRawPcm(const std::string& path, int rate, int channels, PcmSignal* out, std::string* error);
bool SaveRawPcm(const std::string& path, const PcmSignal& signal, std::string* error);

// A sine starting at phase 0, the same on every channel; peak level in dBFS (0 = full scale).
PcmSignal MakeSine(double frequency, double seconds, double peak_dbfs, int rate = 44100, int channels = 2);
// Silence of the given length.
PcmSignal MakeSilence(double seconds, int rate = 44100, int channels = 2);

struct PcmTolerance {
  double level_db = 1.0;          // each channel's RMS level against the expected one
  double min_correlation = 0.98;  // normalised correlation of each channel at the alignment
  double duration_seconds = 0.05; // sounding length against the expected one; < 0: not checked
  double frequency_fraction = 0.01;  // dominant frequency, relative; < 0: not checked
  // Runs of digital silence inside the recorded sound (playback underruns, which delay the rest
  // without losing any of it) that may be closed up before comparing, in seconds all told; only
  // where the expected sound has no such run itself. 0: a dropout is a mismatch like any other.
  double dropout_seconds = 0.0;
};

struct ChannelFigures {
  double correlation = 0.0;
  double level_db = 0.0;       // recorded RMS over expected RMS in the aligned window
  double recorded_rms_dbfs = 0.0;
  double expected_rms_dbfs = 0.0;
  bool expected_silent = false;
};

struct PcmComparison {
  bool matched = false;
  std::vector<std::string> failures;  // one line per check that failed
  int64_t offset_frames = -1;         // where the expected signal starts in the recording
  double offset_seconds = 0.0;
  double correlation = 0.0;           // all channels together
  std::vector<ChannelFigures> channels;
  double recorded_seconds = 0.0;      // length of the whole recording
  double recorded_peak_dbfs = 0.0;
  double sounding_seconds = 0.0;      // first to last sounding 5 ms block of the recording
  double expected_sounding_seconds = 0.0;
  double recorded_frequency = 0.0;    // dominant frequency in the aligned window
  double expected_frequency = 0.0;
  int dropouts = 0;                   // runs of silence closed up (see PcmTolerance)
  double dropout_seconds = 0.0;
  std::string report;                 // every figure, one per line, and the verdict
};

PcmComparison ComparePcm(const PcmSignal& recording, const PcmSignal& expected,
                         const PcmTolerance& tolerance = PcmTolerance());

// The command-line tool's body: pcmcompare RECORDING (--reference FILE | --sine HZ) [options].
// Prints the report to *out; returns 0 on a match, 1 on a mismatch, 2 on bad arguments or files.
int RunPcmCompareTool(int argc, const char* const* argv, std::string* out);

}  // namespace corvina_testkit
