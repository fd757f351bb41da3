// Calls into parts of the core that are not built yet: each does the safe nothing.
#include "core/shell_services.h"
#include "core/transport.h"

int16_t IsPlaying = 0;
int16_t CurrentBar = 0;
void StopPlay(int) {}

int IsMailAvailable(char* programPath) {
  if (programPath) programPath[0] = '\0';
  return 0;
}
int SendMail(const char*, const char*, const char*, const char*) { return 0; }
