// The colour scheme reader over arbitrary bytes. Besides what the sanitizers catch, the reader's
// promises are checked: every part it accepts lies inside the file, every background name ends
// inside its field, every record comes out at version 7 or above, and control bitmap names are
// plain file names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/colour_scheme_file.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "scheme reader promise broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SchemeFileContents contents;
  const char* problem = ParseColourSchemeFile(data, size, &contents);
  if (problem) return 0;
  Check(size >= SchemeRecordsSize, "accepted a file shorter than its records");
  for (const ColourElement& e : contents.records) {
    Check(std::memchr(e.background, 0, sizeof e.background) != nullptr, "name not terminated");
    Check(e.version >= 7, "record not upgraded");
  }
  for (const SchemeFileContents::Part& p : contents.backgrounds)
    Check(static_cast<uint64_t>(p.offset) + p.size <= size, "background past the end");
  for (const SchemeFileContents::Control& c : contents.controls) {
    Check(static_cast<uint64_t>(c.part.offset) + c.part.size <= size, "control past the end");
    Check(!c.name.empty() && c.name.find('\\') == std::string::npos &&
              c.name.find('/') == std::string::npos && c.name != "..",
          "control name is a path");
  }
  return 0;
}
