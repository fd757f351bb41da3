// The Options dialog.
#pragma once

#include "base/app_state.h"

// Runs the modal Options dialog.
void OpenOptionsDialog(WindowHandle owner);
