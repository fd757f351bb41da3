// Calls into plug-in hosting that is not built yet: each does the safe nothing.
#include "plugins/plugin_setup.h"

WindowHandle PluginSetupDialog = nullptr;
