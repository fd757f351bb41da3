// The native form of the "main" export: a symbol named main in the shared library, which a host
// looks up with dlsym like any other entry point.
#include "vst2/vst2.h"

extern "C" AEffect* TestPluginMain(audioMasterCallback host);

extern "C" __attribute__((visibility("default"))) AEffect* TestPluginEntryMain(audioMasterCallback host)
    __asm__("main");
extern "C" AEffect* TestPluginEntryMain(audioMasterCallback host) { return TestPluginMain(host); }
