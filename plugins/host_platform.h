// The few operating-system services the plug-in host needs, behind plain calls: libraries,
// the floating-point unit, short sleeps, the plug-in idle event and folder listings. The Windows
// bodies use LoadLibrary and the Win32 file search; the native bodies use dlopen and readdir, so
// the host core is tested natively against real plug-ins.
#pragma once

#include <atomic>
#include <cstdint>

// The one place where libraries are loaded and freed (ASIO drivers and the MP3 encoder binding
// use it too). Null when the library cannot be loaded.
void* LoadLibraryWrapper(const char* path);
void FreeLibraryWrapper(void* module);
// An exported symbol of a loaded library, null when it has none.
void* FindLibraryEntry(void* module, const char* name);
// Libraries loaded and freed through the wrappers since the start (tests read them).
extern int32_t LibrariesLoaded;
extern int32_t LibrariesFreed;

// Puts the floating-point unit back into the program's state around a call into plug-in code.
void ResetFloatingPoint();
void SleepMilliseconds(uint32_t ms);
// Sleeps taken through SleepMilliseconds since the start (tests read it: the audio paths take none).
extern std::atomic<int32_t> HostSleepCount;
// Signals (true) or resets (false) the plug-in idle event that HoldEngine waits on.
void SetPluginIdleEvent(bool signalled);

// The extension of plug-in libraries on this platform (".dll"; natively ".so").
extern const char* const PluginLibraryExtension;
// The folder separator of this platform's paths.
extern const char PathSeparator;

// Lists a folder: calls entry for every sub-folder (isFolder true; "." and ".." and reparse
// points such as junctions and links left out) and every file whose name ends in extension
// (compared without case). Stops when entry answers false. False when the folder cannot be read.
using FolderEntryFn = bool (*)(void* context, const char* name, bool isFolder);
bool ListFolder(const char* folder, const char* extension, FolderEntryFn entry, void* context);
// A file the system marks hidden or as its own (natively: none).
bool IsHiddenOrSystemFile(const char* path);
// Creates a folder when it does not exist yet.
void CreateFolderIfMissing(const char* folder);
// Deletes a file; false when it was not there or could not be deleted.
bool DeleteFileAt(const char* path);
