// Natively the cell pop-up has no window: it keeps the layout it would show, which the tests read
// and choose from.
#include <cstring>

#include "songview/cell_picker.h"

namespace {

PickerLayout g_shownPicker;
int g_nativePicker;

}  // namespace

void ShowCellPickerWindow(const PickerLayout& layout, bool, bool) {
  g_shownPicker = layout;
  CellPopupState.pickerWindow = &g_nativePicker;
}

void DestroyCellPickerWindow() { g_shownPicker = PickerLayout{}; }

int CellPickerTextWidth(const char* text) { return 6 * static_cast<int>(std::strlen(text)); }

const PickerLayout& ShownCellPicker() { return g_shownPicker; }
