// Crash guards for plug-ins and ASIO drivers: a marker file written before a risky load and
// deleted after it names the culprit when the process dies during the load.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CrashMarkerFieldSize = 256;
constexpr size_t CrashMarkerSize = 2 * CrashMarkerFieldSize;

void WritePluginCrashMarker(const char* key, const char* displayName);
void RemovePluginCrashMarker();
// Reads and deletes "plugerr.dat"; a marker with both fields reports and disables its plug-in.
// True when a plug-in was reported.
bool CheckPluginCrashMarker();
bool PluginCrashMarkerExists();

void WriteAsioCrashMarker(const char* key, const char* displayName);
void RemoveAsioCrashMarker();
void CheckAsioCrashMarker();

// Reads the two fields of a marker's bytes, each terminated inside its field (outside input).
// False when the bytes are too short for the fields.
bool ParseCrashMarker(const uint8_t* bytes, size_t size, char* key, char* displayName);

// 1 keep the plug-in out of the scan, 0 load it.
int AskRetryFailedPlugin(const char* key, const char* displayName, int vst);
// Forgets the answer that keeps every failed plug-in out (the start of a scan).
void ResetRetryQuestions();

// False for the program's own libraries ("nlame", "libmad") that may lie in the plug-in folder.
bool IsLoadablePluginName(const char* path);
