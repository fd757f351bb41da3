// Natively the wave editor has no window: a stand-in handle opens it, and painting goes to the
// surface tests hand in.
#include "samples/wave_editor.h"


namespace {
int WaveStandIn = 0;
}

WindowHandle CreateWaveEditorWindow(int, int, int, int) { return &WaveStandIn; }
void DestroyWaveEditorWindow(WindowHandle) {}
void MoveWaveEditorWindow(WindowHandle, int, int, int, int) {}
DrawSurface* WaveEditorSurface() { return NativeWaveEditorSurface; }
void ReleaseWaveEditorSurface(DrawSurface*) {}
void ReturnWaveEditorFocus() {}
