// The Options dialog.
#pragma once

#include "core/app_state.h"

// Runs the modal Options dialog.
void OpenOptionsDialog(WindowHandle owner);
