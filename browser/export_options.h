// The format controls of the audio export dialogs ("WAVOPEN1" and "WAVOPEN"): what each combo box
// lists, which of them a format shows, and the entries of the "Audio Output" list.
#pragma once

#include <cstddef>

enum : int {
  ExportOutputCombo = 1006,
  ExportRateCombo = 1174,
  ExportBitsCombo = 1007,
  ExportChannelsCombo = 1005,
  ExportMp3RateCombo = 1245,
  ExportMp3ModeCombo = 1244,
};

// The entries of one of the five format combo boxes (null-ended), or null for another control.
const char* const* ExportComboEntries(int control);
// The number of entries of a format combo box.
int ExportComboCount(int control);
// Whether a format (1 WAV, 2 MP3, 3 MIDI) shows a format combo box: WAV the rate, bits and
// channels, MP3 its bit rate and mode, MIDI none.
bool ExportComboShown(int control, int format);
// The MP3 bit rate of entry i in kb/s (8 to 320), 0 past the table.
int ExportMp3Rate(int index);
// Entry i of the "Audio Output" list for a number of output devices: "Merged Output", then
// "%d.  %s" per device (a device that shares device 1 "%d.  Shared %s" with device 1's name);
// with fewer than two devices the one entry "Single Device". False past the list.
bool ExportOutputEntry(int index, int devices, const char* const* names, const bool* shared, char* out, size_t size);
