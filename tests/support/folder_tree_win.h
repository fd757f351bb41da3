// The tree of the shell's folder picker, driven as a person would from a test's second thread.
#pragma once

#include <windows.h>

#include <string>

namespace corvina_test {

// The picker's folder tree; null when it has none.
HWND PickerTree(HWND picker);
// The text of the tree's selected item; empty when there is none.
std::string SelectedFolderName(HWND picker);
// Selects the sibling named `name` of the tree's selected item, as a click on it would: for a
// picker that has not taken a selection it was sent. False when there is no such sibling.
bool SelectSiblingFolder(HWND picker, const char* name);

}  // namespace corvina_test
