// The main timer: the 50 ms upkeep of the user-interface thread, the stall test the audio threads
// use, and the main window's title.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"
#include "app/transport.h"

constexpr unsigned MainTimerId = 1;
constexpr unsigned MainTimerPeriodMs = 50;

extern std::atomic<uint32_t> LastTimerTick;  // time of the end of the last tick, 0 none yet
extern uint32_t MidiInputRetryTime;      // when non-zero, the MIDI input is opened again then
extern char LastMainTitle[300];          // the title last set

// One tick of the timer (the timer procedure calls it on the user-interface thread).
void TimerTick();

// The clock the timer reads (timeGetTime on Windows); tests may put their own in place.
using TimerClockFn = uint32_t (*)();
void SetTimerClock(TimerClockFn clock);
uint32_t TimerNow();
uint32_t PlatformTimerNow();

// The parts of the main window's title, gathered before it is built.
struct MainTitleFacts {
  const char* songPath;   // the song's path or untitled name
  bool modified;          // the song is modified
  bool untitled;          // the song is untitled
  bool auditioning;       // a song file is auditioned from the browser
  bool halfSpeed;         // half-speed playback is on
  int positionMode;       // 0 none, 1 bar and beat, 2 minutes and seconds, 3 both
  int positionSeconds;
  int bar;                // 0-based
  int beat;               // 1 to 4
};
// Builds the title: "* " for a modified named song, the file name without a known extension, the
// state mark and the position.
void BuildMainTitle(const MainTitleFacts& facts, char* out, size_t size);

// Sets a window's caption only when its current text differs; the padded form puts a blank in
// front of the text.
void SetCaptionIfChanged(WindowHandle window, const char* text);
void SetPaddedCaption(WindowHandle window, const char* text);
// A window's caption (at most size - 1 characters) and the setting of one (platform calls).
void ReadWindowCaption(WindowHandle window, char* out, size_t size);
void WriteWindowCaption(WindowHandle window, const char* text);
