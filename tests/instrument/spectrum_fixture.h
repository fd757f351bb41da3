// Spectrum measurements shared by the instrument's tests.
#pragma once

#include <vector>

namespace oriel_test {

// Amplitude of the component that completes `cycles` periods over the n samples of x (a single
// bin of a discrete Fourier transform, scaled so that a sine of amplitude 1 gives 1).
double ComponentAmplitude(const float* x, int n, double cycles);

// Signed amplitude of the sine part of that component (the cosine part is ignored).
double SineComponent(const float* x, int n, double cycles);

// Frequency in Hz of the strongest component between lowHz and highHz, refined by searching
// fractional bins; good to a small fraction of a bin.
double PeakFrequency(const std::vector<float>& x, double rate, double lowHz, double highHz);

}  // namespace oriel_test
