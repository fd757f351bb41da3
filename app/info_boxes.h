// The About box (command 40015) and the Bar Times box (command 40142).
#pragma once

#include <cstddef>
#include <cstdint>

void ShowAboutBox();
void ShowBarTimes();

// The Bar Times text: the milliseconds of 1/2 to 1/96 bar of a bar of framesPerBar frames.
void FormatBarTimes(int64_t framesPerBar, uint32_t rate, char* out, size_t size);
// "Bar Times" for bar -1 (the fixed song tempo), else "Bar %d Times (%0.2f bpm)".
void FormatBarTimesTitle(int bar, uint16_t tempo, char* out, size_t size);
// The About text, with the saving version of the current song when it is another one.
void FormatAboutText(unsigned savedByVersion, char* out, size_t size);
