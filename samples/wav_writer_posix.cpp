/*
 * Makes one folder with mkdir; the process umask narrows 0777.
 */
#include <sys/stat.h>

#include "samples/wav_writer.h"

namespace wav_platform {
void MakeFolder(const char* path) { mkdir(path, 0777); }
}  // namespace wav_platform
