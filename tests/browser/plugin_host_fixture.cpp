// The plug-in host tests' set-up, shared with the tests of presets dropped onto tracks.
#include "tests/plugins/host_fixture.cpp"  // NOLINT(bugprone-suspicious-include)
