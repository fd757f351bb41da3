// Option globals that the file dialogs' templates show: each is read when its dialog opens and
// written when its control changes; the caller reads them once the dialog returned.
#pragma once

#include <cstdint>

// The track file selection dialog ("Save track %d file selection"): rate, bits, channels, MP3
// bit rate and mode indexes; the filter index is TrackFileFormatIndex of the dialog code.
extern int16_t TrackFileRateIndex;
extern int16_t TrackFileBitsIndex;
extern int16_t TrackFileChannelsIndex;
extern int16_t TrackFileMp3RateIndex;
extern int16_t TrackFileMp3ModeIndex;
extern int16_t TrackFileFormatIndex;
// The multisample save dialog's "Copy Samples to subfolder" (cleared each time a dialog opens).
extern int16_t CopySamplesToSubfolder;
// The "New Track Tool" dialog's "Always on Top" and "Wave Editor".
extern int16_t TrackToolAlwaysOnTop;
extern int16_t TrackToolWaveEditor;
