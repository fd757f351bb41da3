// Natively the pattern editors and their toolbox have no windows: each open editor stands for a
// handle of its own, and the repaints and menus asked for are counted for the tests.
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_toolbox.h"

int32_t PatternEditorRepaints = 0;

namespace {

// Distinct non-null handles for the editors and the toolbox.
char g_nativeEditorHandles[PatternEditorSlots + 1];
int16_t g_nativeFocusSlot = -1;

}  // namespace

WindowHandle CreatePatternEditorWindow(int slot, int, int) { return &g_nativeEditorHandles[slot]; }
void DestroyPatternEditorWindow(WindowHandle window) {
  if (g_nativeFocusSlot >= 0 && window == &g_nativeEditorHandles[g_nativeFocusSlot]) g_nativeFocusSlot = -1;
}
void RepaintPatternEditor(int, int) { ++PatternEditorRepaints; }
void SetPatternEditorWindowCaption(WindowHandle, const char*) {}
void RunPatternEditorMenu(int, int, int) {}
void FocusPatternEditor(int slot) { g_nativeFocusSlot = static_cast<int16_t>(slot); }
bool PatternEditorHasFocus(int slot) { return g_nativeFocusSlot == slot; }

WindowHandle CreatePatternToolboxWindow(int) { return &g_nativeEditorHandles[PatternEditorSlots]; }
void DestroyPatternToolboxWindow(WindowHandle, WindowHandle) {}
void ShowPatternToolboxWindow(WindowHandle, int) {}
void RepaintPatternToolboxButton(WindowHandle) {}
