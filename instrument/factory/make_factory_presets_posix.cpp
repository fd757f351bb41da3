// Writes the factory presets: make_factory_presets FOLDER (instrument/factory holds the copies
// delivered with the plug-in; a test checks that they are what this writes).
#include <cstdio>

#include "instrument/factory_presets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_factory_presets FOLDER\n");
    return 2;
  }
  return WriteFactoryPresets(argv[1]) ? 0 : 1;
}
