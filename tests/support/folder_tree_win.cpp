/*
 * Finds the tree view inside a folder picker and reads or changes its selection with window
 * messages alone. The tree is looked up afresh on each call, and its caret item is where the work
 * starts. A picker without a tree or without a selection therefore gives an empty name or false.
 */
#include "tests/support/folder_tree_win.h"

#include <commctrl.h>

namespace corvina_test {
namespace {

BOOL CALLBACK TakeTree(HWND child, LPARAM data) {
  char cls[64] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (std::string(cls) != "SysTreeView32") return TRUE;
  *reinterpret_cast<HWND*>(data) = child;
  return FALSE;
}

// The item in `relation` (TVGN_CARET, TVGN_PARENT, TVGN_CHILD, TVGN_NEXT) to `item`.
HTREEITEM Item(HWND tree, WPARAM relation, HTREEITEM item = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

std::string ItemText(HWND tree, HTREEITEM item) {
  char buffer[260] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = buffer;
  tv.cchTextMax = sizeof buffer;
  // The tree writes the text through this pointer, so it has to live in the test's own process.
  if (!item || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return "";
  return buffer;
}

}  // namespace

HWND PickerTree(HWND picker) {
  HWND tree = nullptr;
  EnumChildWindows(picker, TakeTree, reinterpret_cast<LPARAM>(&tree));
  return tree;
}

std::string SelectedFolderName(HWND picker) {
  HWND tree = PickerTree(picker);
  return tree ? ItemText(tree, Item(tree, TVGN_CARET)) : "";
}

bool SelectSiblingFolder(HWND picker, const char* name) {
  HWND tree = PickerTree(picker);
  HTREEITEM item = tree ? Item(tree, TVGN_CARET) : nullptr;
  HTREEITEM parent = item ? Item(tree, TVGN_PARENT, item) : nullptr;
  // A root item has no parent, so its siblings are not searched.
  if (!parent) return false;
  for (HTREEITEM child = Item(tree, TVGN_CHILD, parent); child; child = Item(tree, TVGN_NEXT, child)) {
    if (ItemText(tree, child) == name) {
      SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
      return true;
    }
  }
  return false;
}

}  // namespace corvina_test
