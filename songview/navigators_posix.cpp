// Natively a navigator is a stand-in handle that remembers its place and what its list holds.
#include <cstdio>

#include "songview/navigators.h"

namespace {
struct NativeNavigator {
  int x = 0, y = 0;
  std::vector<NavigatorEntry> entries;
  std::string caption;
};
// The address of a slot serves as the window handle, so it stays valid for the whole run and
// nothing is allocated or freed per dialog. Slot 0 is never handed out.
NativeNavigator g_navigators[4];
}  // namespace

WindowHandle CreateNavigatorDialog(int mode, int x, int y) {
  if (mode < 1 || mode > 3) return nullptr;
  g_navigators[mode].x = x;
  g_navigators[mode].y = y;
  return &g_navigators[mode];
}

// Just the place is read back; the entries and caption remain in the slot until the next fill
// replaces them.
void DestroyNavigatorDialog(WindowHandle dialog, int* left, int* top) {
  const NativeNavigator* n = static_cast<const NativeNavigator*>(dialog);
  *left = n->x;
  *top = n->y;
}

void FillNavigatorList(WindowHandle dialog, int mode) {
  NativeNavigator* n = static_cast<NativeNavigator*>(dialog);
  n->entries = NavigatorEntries(mode);
  n->caption = NavigatorCaption(mode);
}

void NavigatorDesktopSize(int* width, int* height) {
  *width = 1280;
  *height = 1024;
}
