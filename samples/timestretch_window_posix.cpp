// Natively the time-stretch window has no window: opening it only keeps the track it would edit
// (and switches time-stretch on as the window does), so that its callers run the same everywhere.
#include "samples/timestretch_window.h"

void OpenTimestretchWindow(int track, int toggleOnly) {
  const int edited = PrepareTimestretchOpen(track, toggleOnly);
  if (edited != TimestretchNone) TimestretchWindowTrack = edited;
}

void CloseTimestretchWindow(int track) {
  if (TimestretchCloseMatches(track)) TimestretchWindowTrack = TimestretchNone;
}

void RefreshTimestretchWindow(int) {}

WindowHandle TimestretchWindowHandle() { return nullptr; }
