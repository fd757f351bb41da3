// Value-to-text helpers for parameter displays: eight-character texts as hosts show them.
// Every text buffer must hold at least 9 characters (8 and the terminator).
#pragma once

#include <cstdint>

// An 8-character fixed-point text: the integer part, a point, then as many fraction digits as
// fit ("1.500000", "-2.25000"); " Huge!  " when the value cannot be shown.
void float2string(float value, char* text);

// The value right-aligned in 7 characters ("      5"); " Huge!  " from 100000000 up.
void long2string(int32_t value, char* text);

// A linear gain as decibels; "  -oo   " for a gain of 0 or below.
void dB2string(float value, char* text);

// A period in samples as a frequency at the given sample rate; a period of 0 shows 0.
void Hz2string(float samples, float sampleRate, char* text);

// A length in samples as milliseconds at the given sample rate.
void ms2string(float samples, float sampleRate, char* text);
