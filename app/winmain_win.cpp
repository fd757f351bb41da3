// Program entry of the sequencer.
#include <windows.h>

#include "app/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showState) {
  return RunProgram(instance, commandLine, showState);
}
