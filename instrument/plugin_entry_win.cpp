// The plug-in library's entry points on Windows: the module handle for the folder lookup, and the
// one export "main" (see orielsynth.def) that every host calls.
#include <windows.h>

#include "instrument/synth_plugin.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host) { return CreateSynthPlugin(host); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  InstrumentPluginBase::SetModuleHandle(instance);
  return TRUE;
}
