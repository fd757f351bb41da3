// Calls into the interface toolkit that is not built yet: each does the safe nothing.
#include "ui/value_edit.h"

int EndValueEdit() { return 1; }

// ---- Colour elements, until the appearance is built ------------------------------------------
#include "ui/colours.h"

ColourElement ColourElements[ColourElementCount] = {};
char CurrentSchemeName[256] = "";

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/appearance.h"
#include "ui/tooltip.h"

void LoadAppearance() { AppRunning = 1; }
void ReloadAppearance() {}
void DeleteUiFonts() {}
void FreeSchemeObjects() {}
void RedrawSchemeElement(int) {}
void CloseToolTip() {}
void ArmToolTip(WindowHandle, int, int, int) {}
WindowHandle ToolTipOwner() { return nullptr; }
void ClearToolbarHighlight(int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/drawing.h"

void DrawTimeDisplay(DrawContext, int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "ui/value_edit.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/colour_editor.h"

int16_t ValueEditKey(int) { return 0; }
bool KeypadOpen() { return false; }
void RedrawPlayButton() {}
void DrawOptionBar(DrawContext, int) {}
void ToggleColourSchemeEditor() {}
// ---- Engine neighbours: the position display ----------------------------------------------------
#include "ui/meters.h"

void DrawLevelMeters(DrawContext, const int16_t*, const int16_t*, int, int, int) {}
