// The allowed range of each kind of typed value, and the message that refuses one outside it.
#pragma once

// What decides a value's range: the value kind (a control code), the edited track's kind and
// effect code, and the mix column's mode.
struct RangeCheckFacts {
  int kind = 0;
  int trackKind = 0;
  int effectCode = 255;
  int mixMode = 0;
};
// Tests the two readings of the typed text (r the real number, n the whole one); 1 when the
// value may be stored, else 0 with the message in out.
int CheckValueRange(const RangeCheckFacts& facts, double r, long n, char* out, int size);
