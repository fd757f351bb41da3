// Calls into the interface toolkit that is not built yet: each does the safe nothing.
#include "ui/value_edit.h"

int EndValueEdit() { return 1; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/tooltip.h"

void CloseToolTip() {}
void ArmToolTip(WindowHandle, int, int, int) {}
WindowHandle ToolTipOwner() { return nullptr; }
void ClearToolbarHighlight(int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/drawing.h"

void DrawTimeDisplay(DrawContext, int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/colour_editor.h"

int16_t ValueEditKey(int) { return 0; }
bool KeypadOpen() { return false; }
void RedrawPlayButton() {}
void DrawOptionBar(DrawContext, int) {}
void ToggleColourSchemeEditor() {}
// ---- Engine neighbours: the position display ----------------------------------------------------
#include "ui/meters.h"

void DrawLevelMeters(DrawContext, const int16_t*, const int16_t*, int, int, int) {}
