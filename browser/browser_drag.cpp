// The browser's drag targets by window class, and which files each takes.
#include "browser/browser_drag.h"

#include <cctype>

#include "base/app_state.h"
#include "base/file_io.h"

namespace {

// Turns a window's class name into a drag target, which the second function then checks against
// the file's extension. Class names are compared in full and without regard to letter case, so
// "qxnote" matches the note window and "QXNOTE2" does not.
bool SameClassName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  // Equal only when both names ended together; a mere prefix fails here.
  return *a == *b;
}

}  // namespace

BrowserDragTarget BrowserDragTargetOfClass(const char* className) {
  if (!className || !className[0]) return DragTargetNone;
  struct Entry {
    const char* name;
    BrowserDragTarget target;
  };
  static const Entry kTargets[] = {
      {"QXKEYBOARD", DragTargetKeyboard},   {"QXPEDIT", DragTargetPatternEditor}, {"QXNOTE", DragTargetNoteWindow},
      {"QXPLUGIN", DragTargetPluginWindow}, {"QXPLAYLIST", DragTargetPlaylist},
  };
  // The main window's class is the product name, so it is compared apart from the fixed table.
  if (SameClassName(className, ProductName)) return DragTargetSongWindow;
  for (const Entry& e : kTargets)
    if (SameClassName(className, e.name)) return e.target;
  return DragTargetNone;
}

bool BrowserDragTargetTakes(BrowserDragTarget target, const char* path) {
  if (!path || !path[0]) return false;
  switch (target) {
    case DragTargetSongWindow: return !HasExtension(path, "trk");
    case DragTargetPluginWindow: return HasExtension(path, "mid") != 0;
    case DragTargetPlaylist: return HasExtension(path, "trk") != 0;
    case DragTargetKeyboard:
    case DragTargetPatternEditor:
    case DragTargetNoteWindow: return true;
    default: return false;
  }
}
