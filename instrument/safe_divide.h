// Divisions that never trap: a zero divisor gives a large fixed result instead.
#pragma once

#include <cstdint>

inline float SafeDivide(float a, float b) { return b == 0.0f ? 1e9f : a / b; }

inline double SafeDivideDouble(double a, double b) { return b == 0.0 ? 999999999.9 : a / b; }

inline int32_t SafeDivideInt(int32_t a, int32_t b) {
  if (b == 0) return 999999999;
  if (b == -1) return a == INT32_MIN ? INT32_MAX : -a;
  return a / b;
}

// Divides by b, or by c when b is 0; the large result when both are 0.
inline float SafeDivide(float a, float b, float c) {
  if (b != 0.0f) return a / b;
  return c != 0.0f ? a / c : 1e9f;
}

inline int32_t SafeDivideInt(int32_t a, int32_t b, int32_t c) {
  if (b != 0) return SafeDivideInt(a, b);
  return c != 0 ? SafeDivideInt(a, c) : 999999999;
}
