// The native test build of the plug-in: the same instrument as a Linux VST 2 library, for hosts
// we did not write. Hosts look up "VSTPluginMain", older ones "main".
#include "instrument/synth_plugin.h"

#define ORIEL_EXPORT extern "C" __attribute__((visibility("default")))

ORIEL_EXPORT AEffect* VSTPluginMain(audioMasterCallback host);
ORIEL_EXPORT AEffect* OrielMainEntry(audioMasterCallback host) __asm__("main");

AEffect* VSTPluginMain(audioMasterCallback host) {
  // Any address inside the library tells where the library was loaded from.
  InstrumentPluginBase::SetModuleHandle(reinterpret_cast<void*>(&VSTPluginMain));
  return CreateSynthPlugin(host);
}

AEffect* OrielMainEntry(audioMasterCallback host) { return VSTPluginMain(host); }
