// The option globals of the file dialogs' templates.
#include "browser/dialog_options.h"

int16_t TrackFileRateIndex = 3;
int16_t TrackFileBitsIndex = 1;
int16_t TrackFileChannelsIndex = 0;
int16_t TrackFileMp3RateIndex = 15;
int16_t TrackFileMp3ModeIndex = 1;
int16_t TrackFileFormatIndex = 1;
int16_t CopySamplesToSubfolder = 0;
int16_t TrackToolAlwaysOnTop = 1;
int16_t TrackToolWaveEditor = 0;
