// The drives the file search may try: those Windows reports as present.
#include <windows.h>

#include "samples/sample_sets.h"

bool SampleDriveExists(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  return (GetLogicalDrives() >> (letter - 'A')) & 1u;
}
