// Natively the name editor has no window: it keeps the caption and the text it was made with,
// and tests type into it.
#include <cstdio>

#include "songview/cell_picker.h"
#include "songview/name_editor.h"

namespace {

char g_nativeCaption[64];
char g_nativeText[NameEditorLimit + 1];
int g_nativeEditor;

}  // namespace

void CreateNameEditorWindow(const char* caption, const char* text) {
  std::snprintf(g_nativeCaption, sizeof g_nativeCaption, "%s", caption);
  std::snprintf(g_nativeText, sizeof g_nativeText, "%s", text);
  CellPopupState.editorWindow = &g_nativeEditor;
}

void ReadNameEditorText(char* out, size_t size) { std::snprintf(out, size, "%s", g_nativeText); }

void DestroyNameEditorWindow() { g_nativeCaption[0] = 0; }

const char* NameEditorCaption() { return g_nativeCaption; }

void TypeIntoNameEditor(const char* text) { std::snprintf(g_nativeText, sizeof g_nativeText, "%s", text); }
