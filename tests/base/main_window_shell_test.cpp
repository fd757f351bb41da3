// The shell links: help topics, registered program paths, mail texts and program command lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/shell_services.h"

namespace {

// With a non-zero context some topics map to another id: 100 gives 9, or 10 with the recording
// flag. Topic 191 gives nothing there, but with context 0 it is passed on under its own number.
TEST(ShellHelp, TopicTable) {
  struct {
    uint16_t topic;
    int context;
    bool recording;
    HelpRequest::Kind kind;
    uint32_t id;
  } cases[] = {
      {104, 1, false, HelpRequest::DefaultPage, 0},
      {1001, 1, false, HelpRequest::DefaultPage, 0},
      {100, 1, false, HelpRequest::Context, 9},
      {100, 1, true, HelpRequest::Context, 10},
      {101, 1, false, HelpRequest::Context, 15},
      {102, 1, false, HelpRequest::Context, 6},
      {103, 1, false, HelpRequest::None, 0},
      {191, 1, false, HelpRequest::None, 0},
      {191, 0, false, HelpRequest::Context, 191},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.topic) + (c.context ? " context" : ""));
    HelpRequest r = ResolveHelpTopic(c.topic, c.context, c.recording);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.context, c.id);
  }
}

// A quoted command ends at its closing quote and an unquoted one at the first space. If the
// closing quote is missing, the rest of the line is kept, switches included.
TEST(ShellPrograms, ExtractProgramPath) {
  struct {
    const char* command;
    const char* path;
  } cases[] = {
      {"\"C:\\Program Files\\Browser\\browse.exe\" -nohome \"%1\"", "C:\\Program Files\\Browser\\browse.exe"},
      {"C:\\mail\\mail.exe /m %1", "C:\\mail\\mail.exe"},
      {"\"C:\\Program Files\\x.exe -open", "C:\\Program Files\\x.exe -open"},
      {"single.exe", "single.exe"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The path is cut out in place, so each literal is copied to a writable buffer first.
    char text[300];
    std::strcpy(text, c.command);
    ExtractProgramPath(text);
    EXPECT_STREQ(text, c.path);
  }
}

TEST(ShellMail, MailtoTextIsEncodedWhole) {
  // An empty cc is left out altogether, while an empty body still leaves its "&body=" behind.
  EXPECT_EQ(ComposeMailtoText("support@corvina.example", "", "Corvina v5.42 Error Report", ""),
            "mailto:support@corvina.example?subject=Corvina%20v5.42%20Error%20Report&body=");
  EXPECT_EQ(ComposeMailtoText("a@b", "c@d", "s", "line 1\nline 2"),
            "mailto:a@b?subject=s&cc=c@d&body=line%201%0Aline%202");
  // Characters that would end a quoted argument, start another or chain a command stay inside.
  std::string hostile = ComposeMailtoText("x@y\" & calc", "", "\"q\" %1 | ^ & <>", "\xe9\t?=&");
  EXPECT_EQ(hostile.find_first_of(" \"&|<>^\t"), hostile.find('&'));
  // The percent sign is encoded too: "%1" becomes "%251", which no longer contains the placeholder
  // that ComposeMailCommand replaces.
  EXPECT_EQ(hostile,
            "mailto:x@y%22%20%26%20calc?subject=%22q%22%20%251%20%7C%20%5E%20%26%20%3C%3E"
            "&body=%E9%09%3F%3D%26");
}

TEST(ShellMail, CommandFromTemplate) {
  std::string mailto = ComposeMailtoText("a@b", "", "s", "b");
  EXPECT_EQ(ComposeMailCommand("\"C:\\Mail\\mail.exe\" -compose \"%1\"", mailto),
            "\"C:\\Mail\\mail.exe\" -compose \"" + mailto + "\"");
  // Only the first placeholder is filled in; a template without one yields an empty command.
  EXPECT_EQ(ComposeMailCommand("mail.exe %1 %1", mailto), "mail.exe " + mailto + " %1");
  EXPECT_EQ(ComposeMailCommand("mail.exe", mailto), "");
  // A long body is never cut: the command is sized from the text.
  std::string body(5000, '\n');
  // "m " gives 2 characters, the fixed mailto part 26, and each line break grows to the three of
  // "%0A": 2 + 26 + 15000 = 15028.
  EXPECT_EQ(ComposeMailCommand("m %1", ComposeMailtoText("a@b", "", "s", body.c_str())).size(),
            2 + std::strlen("mailto:a@b?subject=s&body=") + 3 * body.size());
}

TEST(ShellPrograms, CommandLineQuotesTheProgram) {
  EXPECT_EQ(BuildCommandLine("C:\\Program Files\\Tool\\tool.exe", ""), "\"C:\\Program Files\\Tool\\tool.exe\"");
  EXPECT_EQ(BuildCommandLine("C:\\a b\\t.exe", QuoteArgument("C:\\My Songs\\x.trk").c_str()),
            "\"C:\\a b\\t.exe\" \"C:\\My Songs\\x.trk\"");
  // The embedded quote is dropped, so the argument cannot end early and the "&" stays between the
  // outer quotes.
  EXPECT_EQ(QuoteArgument("C:\\x\" & del *"), "\"C:\\x & del *\"");
}

TEST(ShellFileTypes, TableOrderAndIcons) {
  const char* order[] = {"trk", "set", "kit", "mdf", "seq", "qxc", "qxi", "qxs", "qxx", "tkl",
                         "gms", "qx1", "qx2", "qx8", "qx3", "qx4", "qxp", "qx5", "qx6"};
  // Runs parallel to the order above, 19 entries each. The loop goes up to ShellFileTypeCount, so
  // a new file type needs an entry in both arrays.
  const int icons[] = {0, 1, 1, 2, 4, 5, 3, 3, 3, 0, 3, 7, 8, 9, 6, 6, 10, 6, 6};
  for (int i = 0; i < ShellFileTypeCount; ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_STREQ(ShellFileTypes[i].extension, order[i]);
    EXPECT_EQ(ShellFileTypes[i].iconIndex, icons[i]);
  }
}

}  // namespace
