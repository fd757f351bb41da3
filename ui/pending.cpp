// Calls into the interface toolkit that is not built yet: each does the safe nothing.
#include "ui/value_edit.h"


// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/tooltip.h"

void CloseToolTip() {}
void ArmToolTip(WindowHandle, int, int, int) {}
WindowHandle ToolTipOwner() { return nullptr; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/colour_editor.h"

bool KeypadOpen() { return false; }
void ToggleColourSchemeEditor() {}

