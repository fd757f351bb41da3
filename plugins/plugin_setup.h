// The plug-in set-up dialog as the rest of the sequencer sees it.
#pragma once

#include "base/app_state.h"

// The open plug-in set-up dialog (base/app_state.h: PluginSetupDialog).
