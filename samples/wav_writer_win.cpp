/*
 * Makes one folder with CreateDirectoryA; null attributes give default security.
 */
#include <windows.h>

#include "samples/wav_writer.h"

namespace wav_platform {
void MakeFolder(const char* path) { CreateDirectoryA(path, nullptr); }
}  // namespace wav_platform
