// Plug-in editor windows natively: there is no window system, so no frame is made and an
// instance works without one.
#include "plugins/plugin_editor.h"

void* CreatePluginEditorWindow(PluginInstance*) { return nullptr; }
void DestroyPluginEditorWindow(void*) {}
void ShowPluginEditorFrame(PluginInstance*, bool) {}
void FocusMainWindow() {}
bool EditorMouseButtonsDown() { return false; }
bool EditorMouseCaptured() { return false; }
bool ResizePluginEditor(PluginInstance*, int, int) { return false; }
void UpdatePluginWindowTitle(int16_t, int) {}
void FillProgramChoices(void*, PluginInstance*, int16_t) {}
void SelectEditorProgram(PluginInstance*, int) {}
void BeginProgramRename(PluginInstance*, int16_t) {}
bool TakeProgramNameEdit(PluginInstance*, char*, int) { return false; }
void PaintPluginColourSwatch(void*, PluginInstance*) {}
bool HitPluginMenuButton(void*, int, int, PluginInstance*) { return false; }
int16_t PluginWindowTrack(void*) { return -1; }
