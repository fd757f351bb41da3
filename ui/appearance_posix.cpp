// Native side of the appearance: no fonts or GDI objects exist here; the flags keep creation and
// freeing as idempotent as on Windows so that the portable sequence can be followed in tests.
#include "ui/appearance.h"
#include "ui/scheme_bitmaps.h"

int16_t LargeFontsFlag = 0;
int FontSmoothingAtStart = 0;

namespace {
int fontsCreated = 0;
int objectsCreated = 0;
}  // namespace

void CreateUiFonts() { fontsCreated = 1; }
void DeleteUiFonts() { fontsCreated = 0; }

void CreateSchemeObjects() {
  if (objectsCreated) return;
  ReadDefaultColourBitmaps();
  objectsCreated = 1;
}

void FreeSchemeObjects() { objectsCreated = 0; }

void ReloadAppearance() {
  FreeSchemeObjects();
  FreeSchemeBitmaps();
  CreateSchemeObjects();
  LoadControlBitmaps();
}

void RedrawSchemeElement(int) {}
void* ListBoxBrush() { return nullptr; }

ColourValue StatusTextColour = 0;
int StatusObjectsDepth = 0;
void* GetElementBrushObject(int, ElementBrush) { return nullptr; }
void* GetTextPenObject() { return nullptr; }
void* GetButtonTextPenObject(int) { return nullptr; }
void* GetSharedObject(SharedObject) { return nullptr; }
void* GetStatusObject(StatusObject) { return nullptr; }
void* CreateTrackShadeBrush(int, int) { return nullptr; }
void* CreateLevelRedBrush(int) { return nullptr; }
