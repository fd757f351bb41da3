// Natively there is no shell: no help viewer, no mail program, no programs to start.
#include "base/shell_services.h"

void ShowHelpTopic(uint16_t, int, bool) {}
void ShutdownHelp() {}
int IsWebBrowserAvailable(char* programPath) {
  // Emptied so that the caller can read the buffer as a string although nothing was found.
  if (programPath) programPath[0] = '\0';
  return 0;
}
int OpenWebPage(const char*) { return 0; }
int OpenHomePage() { return 0; }
int IsMailAvailable(char* programPath) {
  if (programPath) programPath[0] = '\0';
  // Moves the state from -1, not yet known, to a settled 0.
  MailAvailable = 0;
  return 0;
}
int SendMail(const char*, const char*, const char*, const char*) { return 0; }
int RunProgramAndWait(const char*, const char*, int) { return 0; }
int StartProgram(const char*, const char*, int) { return 0; }
int ReadShellFolderPath(void*, char* out, const char*) {
  if (out) out[0] = '\0';
  return 0;
}
void AddToRecentDocuments(const char*) {}
void RegisterFileType(const char*, int, const char*) {}
void RegisterShellFileTypes() {}
// The source is dropped, so IsMailAvailable still answers 0 after one has been set.
void SetMailCommandSource(MailCommandSource) {}
