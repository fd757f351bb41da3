#include "tests/instrument/spectrum_fixture.h"

#include <cmath>

namespace oriel_test {

namespace {
const double kPi = 3.14159265358979323846;

// The sine and cosine of w * i come from turning the previous ones by w, computed afresh every
// 256 samples so that the rounding of the turns never adds up: a sine and a cosine per sample
// would be most of the time of the tests that measure spectra (the Windows runtime's are slow).
void Correlate(const float* x, int n, double cycles, double* sinePart, double* cosinePart) {
  double s = 0.0;
  double c = 0.0;
  const double w = 2.0 * kPi * cycles / n;
  const double turnCos = std::cos(w);
  const double turnSin = std::sin(w);
  double sinI = 0.0;
  double cosI = 1.0;
  for (int i = 0; i < n; ++i) {
    if (i % 256 == 0) {
      sinI = std::sin(w * i);
      cosI = std::cos(w * i);
    }
    s += x[i] * sinI;
    c += x[i] * cosI;
    const double nextCos = cosI * turnCos - sinI * turnSin;
    sinI = sinI * turnCos + cosI * turnSin;
    cosI = nextCos;
  }
  *sinePart = 2.0 * s / n;
  *cosinePart = 2.0 * c / n;
}
}  // namespace

double ComponentAmplitude(const float* x, int n, double cycles) {
  double s, c;
  Correlate(x, n, cycles, &s, &c);
  return std::sqrt(s * s + c * c);
}

double SineComponent(const float* x, int n, double cycles) {
  double s, c;
  Correlate(x, n, cycles, &s, &c);
  return s;
}

double PeakFrequency(const std::vector<float>& x, double rate, double lowHz, double highHz) {
  const int n = static_cast<int>(x.size());
  // A Hann window keeps the leakage of a non-integer number of cycles small.
  std::vector<float> w(x.size());
  for (int i = 0; i < n; ++i) w[i] = x[i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / n));
  const double binHz = rate / n;
  double best = lowHz;
  double bestAmp = -1.0;
  for (double step = binHz; step > binHz / 2000; step /= 10) {
    const double from = bestAmp < 0 ? lowHz : best - 10 * step;
    const double to = bestAmp < 0 ? highHz : best + 10 * step;
    for (double f = from; f <= to; f += step) {
      const double a = ComponentAmplitude(w.data(), n, f / binHz);
      if (a > bestAmp) {
        bestAmp = a;
        best = f;
      }
    }
  }
  return best;
}

}  // namespace oriel_test
