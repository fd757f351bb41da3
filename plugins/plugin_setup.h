// The plug-in set-up dialog as the rest of the sequencer sees it.
#pragma once

#include "core/app_state.h"

// The open plug-in set-up dialog, null when it is not open; it owns message boxes that name no
// owner, and its thread's windows are the ones a modal message disables.
extern WindowHandle PluginSetupDialog;
