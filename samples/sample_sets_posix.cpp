// Without drive letters every letter counts as a drive; the file test alone decides.
#include "samples/sample_sets.h"

bool SampleDriveExists(char letter) {
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}
