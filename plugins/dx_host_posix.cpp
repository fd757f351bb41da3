// DirectX hosting natively: there is no COM, so it never opens and every call does the safe
// nothing (a DirectX plug-in of the table cannot be created).
#include "plugins/dx_host.h"

#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_track_state.h"

int16_t PageLoadFailed = 0;

bool DxComOpen() { return false; }
void OpenComLibrary() {}
void CloseDxCom() {}
int CreateDxInstance(PluginInfo*, int, int) { return 0; }
// Nothing to undo, since CreateDxInstance above never hands out an instance.
void ReleaseDxInstance(PluginInfo*, int) {}
// The buffer is left as it came, and 0 is also what the DirectShow build answers while COM is
// closed.
int16_t RenderDxSynthBlock(int16_t, float*, int, int, int32_t) { return 0; }
int16_t ApplyDxPluginEffect(int16_t, float*, const float*, int32_t, int32_t, int, int, int) { return 0; }
void ForgetDxEffectChains() {}
bool BeginDxSynthNotes(int16_t, int) { return false; }
bool QueueDxSynthNote(int, int, int64_t, int64_t) { return false; }
void EndDxSynthNotes() {}
// The answer is -1 and not 0, so that a missing state cannot be taken for an empty one.
int32_t DxStateSize(PluginInstance*) { return -1; }
bool SaveDxState(PluginInstance*, uint8_t*, uint32_t) { return false; }
bool LoadDxState(PluginInstance*, const uint8_t*, uint32_t) { return false; }
bool DxStateDirty(PluginInstance*) { return false; }
bool RestoreDxPluginStream(PluginInstance*, const uint8_t*, uint32_t) { return false; }
void DrainDxEffectTail(PluginInstance* instance) {
  // No filter can ring on here, so the tail ends at once instead of being counted down call by
  // call.
  if (instance) instance->TailCount = 0;
}
int DxPresetCount(PluginInstance*) { return 0; }
bool DxPresetName(PluginInstance*, int, char* out, int size) {
  // The name is terminated although the call fails, so a caller that ignores the result reads an
  // empty string.
  if (out && size > 0) out[0] = '\0';
  return false;
}
bool SelectDxPreset(PluginInstance*, int) { return false; }
bool OpenDxPropertyPage(PluginInstance*, void*, int*, int*) { return false; }
void CloseDxPropertyPage(PluginInstance*) {}
// A count of -1 means that no list could be made; 0 would mean a search that found nothing.
int ListDxFilters(DxFilterFound, void*) { return -1; }
bool FindDxPluginServer(const char*) { return false; }
bool IsDxSoftSynthClass(const char*) { return false; }
