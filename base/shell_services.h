// Links to the world outside the sequencer: the help file, the web browser, the mail program,
// other programs it starts, the shell's special folders and the program's file types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/app_state.h"

// ---- Help -----------------------------------------------------------------------------------

// What a help request opens: nothing, the file's default page, or a context id.
struct HelpRequest {
  enum Kind { None, DefaultPage, Context } kind;
  uint32_t context;
};
// The request for a topic: contextMode 0 opens the topic as a context id; otherwise 104 and 1001
// open the default page, 100 context 9 (10 while note recording runs), 101 context 15, 102
// context 6, and any other topic nothing.
HelpRequest ResolveHelpTopic(uint16_t topic, int contextMode, bool noteRecording);
// Opens the help file beside the program at a topic; "Error loading Help file." when it cannot.
void ShowHelpTopic(uint16_t topic, int contextMode, bool noteRecording);
// Ends the help system when it was started in this run.
void ShutdownHelp();

// ---- Web pages and mail ------------------------------------------------------------------------

// Cuts a registered command line down to its program path, in place: the text between a leading
// double quote and the next one, else the text before the first blank.
void ExtractProgramPath(char* text);

// 1 when a program is registered for ".htm" pages; the out buffer (260 bytes) gets its path.
int IsWebBrowserAvailable(char* programPath);
// Starts the web browser with an address or a local page.
int OpenWebPage(const char* address);
// The product's home page (command 40145).
int OpenHomePage();
extern const char* HomePageAddress;

// Mail availability as last checked: -1 not yet known, 0 none, 1 usable.
extern int16_t MailAvailable;
// 1 when a mail program is registered for "mailto" links with a "%1" in its command, else 0; with
// an out buffer (at least 260 bytes) it also receives the program's path, empty when there is
// none.
int IsMailAvailable(char* programPath);
// Where the mail program's registered command comes from: the registry (null, the default) or,
// in tests, a source of their own; false when none is registered.
using MailCommandSource = bool (*)(char* command, size_t size);
void SetMailCommandSource(MailCommandSource source);

// Opens a new mail in the registered mail program; 1 when the program was started, else 0.
int SendMail(const char* address, const char* cc, const char* subject, const char* body);

// The mailto text of a mail: "mailto:" + address + "?subject=" ... with every character of the
// address, subject, cc and body that is not a letter, a digit or one of "-._~" (and "@" in the
// addresses) written as "%" and two upper-case hex digits, so that the text carries no blank,
// quote or other character that a command line could split or end on.
std::string ComposeMailtoText(const char* address, const char* cc, const char* subject,
                              const char* body);
// The mail program's command line: the registered template with its first "%1" replaced by the
// mailto text. Empty when the template has no "%1".
std::string ComposeMailCommand(const char* commandTemplate, const std::string& mailto);

// ---- Outside programs ----------------------------------------------------------------------------

// The command line of a program start: the program's path between double quotes, then the
// arguments (as given; callers quote paths among them with QuoteArgument).
std::string BuildCommandLine(const char* program, const char* arguments);
// An argument between double quotes (a path with blanks stays one argument).
std::string QuoteArgument(const char* argument);

// Starts a program given by its exact path (never searched for), with its arguments; when wait is
// set waits until it is ready for input and brings its window to the front. 1 when it started.
int RunProgramAndWait(const char* program, const char* arguments, int wait);
// Starts a program by its exact path with a show state, without waiting; 1 when it started.
int StartProgram(const char* program, const char* arguments, int showCommand);

// ---- Shell folders and file types ---------------------------------------------------------------

// Reads a special folder of root (an HKEY: the current user's or the machine's) from the shell's
// folder list; non-zero when a path was read. out holds at least 256 bytes.
int ReadShellFolderPath(void* rootKey, char* out, const char* valueName);

// Adds a file to the shell's recent documents (natively: nothing).
void AddToRecentDocuments(const char* path);

// One file type the program registers: extension without the point, description, icon index.
struct ShellFileType {
  const char* extension;
  const char* description;  // null: the product name + suffix
  const char* suffix;       // appended to the product name when description is null
  int iconIndex;
};
constexpr int ShellFileTypeCount = 19;
extern const ShellFileType ShellFileTypes[ShellFileTypeCount];

// Writes one file type's class keys (description and icon).
void RegisterFileType(const char* extension, int iconIndex, const char* description);
// Checks the song type's registration and registers every type when it is missing or stale.
void RegisterShellFileTypes();
