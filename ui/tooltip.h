// The hover tooltip.
#pragma once

#include "base/app_state.h"

// Closes the tooltip popup and forgets the hover point.
void CloseToolTip();
// Records a hover point and kind for an owner window; the popup shows after a second without movement.
void ArmToolTip(WindowHandle owner, int kind, int x, int y);
// The window the tooltip belongs to, null when none.
WindowHandle ToolTipOwner();
// Removes the hover highlight from the toolbar.
void ClearToolbarHighlight(int value);
