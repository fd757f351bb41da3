// The program's switches: which text selects which mode, flag or file.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"

namespace {

// One row holds the text to parse and the value each checked field must have afterwards. Rows are
// filled by position, so the member order here must match the table's columns.
struct SwitchCase {
  const char* text;
  StartupMode mode;
  // A number that the switch refuses is still expected here: "-test 9" leaves 9 in testMode and
  // also turns into the file "-test 9".
  int testMode;
  int debugLevel;
  bool testMessage;
  bool vista, pluginIds, noLoadError, noBufferGuard;
  const char* file;
};

constexpr StartupMode N = StartupMode::Normal;

// An oversized number saturates instead of wrapping, giving 2147483647, the largest 32-bit int.
// "-asiotest" is expected to change none of the compared fields, yet it must not end up as a file
// name either.
const SwitchCase kCases[] = {
    // text                               mode                       test dbg  msg    vis    pid    nle    nbg    file
    {"", N, 0, 0, false, false, false, false, false, ""},
    {"-test 3", N, 3, 0, true, false, false, false, false, ""},
    {"-TEST 6", N, 6, 0, true, false, false, false, false, ""},
    {"-test 9", N, 9, 0, false, false, false, false, false, "-test 9"},
    {"-test", N, 0, 0, false, false, false, false, false, "-test"},
    {"-test 0", N, 0, 0, false, false, false, false, false, "-test 0"},
    {"-test -2", N, -2, 0, false, false, false, false, false, "-test -2"},
    {"-test 99999999999999", N, 2147483647, 0, false, false, false, false, false,
     "-test 99999999999999"},
    {"-debug 1", N, 0, 1, false, false, false, false, false, ""},
    {"-Debug 2", N, 0, 2, false, false, false, false, false, ""},
    {"-debug 3", N, 0, 3, false, false, false, false, false, "-debug 3"},
    {"-vista", N, 0, 0, false, true, false, false, false, ""},
    {"-PluginId", N, 0, 0, false, false, true, false, false, ""},
    {"-asiotest", N, 0, 0, false, false, false, false, false, ""},
    {"-noloaderror", N, 0, 0, false, false, false, true, false, ""},
    {"-NOBUFFERGUARD", N, 0, 0, false, false, false, false, true, ""},
    // Only a whole-text match counts: two switches together, or a switch with more after it,
    // form a file name.
    {"-noloaderror -nobufferguard", N, 0, 0, false, false, false, false, false,
     "-noloaderror -nobufferguard"},
    {"-vista2", N, 0, 0, false, false, false, false, false, "-vista2"},
    {"-uninstall now", N, 0, 0, false, false, false, false, false, "-uninstall now"},
    {"-uninstall", StartupMode::Uninstall, 0, 0, false, false, false, false, false, ""},
    {"/AUTORUN", StartupMode::Autorun, 0, 0, false, false, false, false, false, ""},
    {"-pluginsetup", StartupMode::PluginSetup, 0, 0, false, false, false, false, false, ""},
    // Files, with spaces, quotes and a launcher's program path in front.
    {"C:\\My Songs\\demo song.trk", N, 0, 0, false, false, false, false, false,
     "C:\\My Songs\\demo song.trk"},
    {"\"C:\\My Songs\\demo.trk\"", N, 0, 0, false, false, false, false, false,
     "C:\\My Songs\\demo.trk"},
    {"C:\\Corvina\\Corvina.exe C:\\songs\\a.trk", N, 0, 0, false, false, false, false, false,
     "C:\\songs\\a.trk"},
    {"C:\\Corvina\\Corvina.exe -test 3", N, 3, 0, true, false, false, false, false, ""},
    {"launcher.exe -noloaderror", N, 0, 0, false, false, false, true, false, ""},
    {"C:\\Corvina\\Corvina.exe ", N, 0, 0, false, false, false, false, false, ""},
};

// Each row checks all the table's fields, so a switch that also disturbs an unrelated one fails.
// The parent and flags of the plug-in setup mode are left to the next test.
TEST(CommandLine, SwitchTable) {
  for (const SwitchCase& c : kCases) {
    SCOPED_TRACE(std::string("text: ") + c.text);
    CommandLineSwitches s;
    ParseCommandLine(c.text, &s);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.testMode, c.testMode);
    EXPECT_EQ(s.debugLevel, c.debugLevel);
    EXPECT_EQ(s.showTestModeMessage, c.testMessage);
    EXPECT_EQ(s.vista, c.vista);
    EXPECT_EQ(s.pluginIds, c.pluginIds);
    EXPECT_EQ(s.noLoadError, c.noLoadError);
    EXPECT_EQ(s.noBufferGuard, c.noBufferGuard);
    EXPECT_STREQ(s.fileArgument, c.file);
  }
}

// The parent is read as hexadecimal, at most eight digits. For "123456789 7" those are 12345678,
// the leftover 9 becomes the flags, and the 7 after it is not used. Unreadable or absent numbers
// give 0 without changing the mode.
TEST(CommandLine, PluginSetupReadsParentAndFlags) {
  struct {
    const char* text;
    uint32_t parent;
    int flags;
  } cases[] = {
      {"-pluginsetup 0001a2b3 5", 0x0001a2b3u, 5},
      {"-pluginsetup FFFFFFFF 0", 0xffffffffu, 0},
      {"-pluginsetup 123456789 7", 0x12345678u, 9},  // eight digits only; the ninth starts the flags
      {"-pluginsetup", 0, 0},
      {"-pluginsetup zz", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CommandLineSwitches s;
    ParseCommandLine(c.text, &s);
    EXPECT_EQ(s.mode, StartupMode::PluginSetup);
    EXPECT_EQ(s.pluginSetupParent, c.parent);
    EXPECT_EQ(s.pluginSetupFlags, c.flags);
    // Text after this switch belongs to it and must not become a file, unlike "-uninstall now" in
    // the table above.
    EXPECT_STREQ(s.fileArgument, "");
  }
}

// The buffer needs one place for the terminating zero, so CommandFileArgumentSize - 1 characters
// is the longest text that fits, and one more must yield an empty argument.
TEST(CommandLine, OverlongFileArgumentIsDroppedNotCut) {
  std::string longest(CommandFileArgumentSize - 1, 'a');
  CommandLineSwitches s;
  ParseCommandLine(longest.c_str(), &s);
  EXPECT_EQ(std::string(s.fileArgument), longest);
  std::string path(CommandFileArgumentSize, 'a');
  // The same object still holds the longest text, so an empty result also shows that the earlier
  // argument was cleared.
  ParseCommandLine(path.c_str(), &s);
  EXPECT_STREQ(s.fileArgument, "");
}

TEST(CommandLine, NullTextIsNoArgument) {
  CommandLineSwitches s;
  // Preset to a non-zero value so that the check below proves a null text resets the field.
  s.testMode = 4;
  ParseCommandLine(nullptr, &s);
  EXPECT_EQ(s.testMode, 0);
  EXPECT_STREQ(s.fileArgument, "");
}

}  // namespace
