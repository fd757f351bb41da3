// The colour scheme editor natively: no window; the layout and clicks are plain code.
#include "ui/colour_editor.h"

void RepaintColourEditor(int) {}
void CloseColourSchemeEditor() { ColourEditorState.window = nullptr; }
void ToggleColourSchemeEditor() {}
