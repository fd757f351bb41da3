// Upgrades of songs saved in older format versions, applied by the loader after it has read
// the records and notes, and after the whole file.
#pragma once

#include <cstddef>

// The record upgrades that follow the notes, for every track in use.
void UpgradeLoadedRecords(int version);
// The upgrades that follow the whole file. False (after its message) when a song older than
// version 300 holds MIDI tracks and no MIDI instrument is the default.
bool ApplyLateUpgrades(int version, int trackCount, int barCount);

namespace upgrade_platform {
// Rewrites the file-name part of an absolute path in the case the disk holds it; false when
// the file is not found (the path is then unchanged).
bool MatchNameCaseOnDisk(char* path, size_t size);
}  // namespace upgrade_platform
