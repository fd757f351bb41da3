// Natively the pattern editors have no windows to prepare for the tests of pattern_fixture.h.
#include "tests/sequencer/pattern_fixture.h"

namespace corvina_test {

void PreparePatternWindows() {}
void ReleasePatternWindows() {}

}  // namespace corvina_test
