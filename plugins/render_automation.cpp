// The automation of one render of a plug-in track, in fixed areas.
#include "plugins/render_automation.h"

#include <cstring>

#include "plugins/plugin_editor.h"
#include "plugins/plugin_tracks.h"

namespace {

RenderAutomation g_areas[3];

// An empty curve must not cost a slot, so PrepareRenderAutomation asks this before it advances
// slotsUsed; one tick with a value is enough.
bool HasValue(const float* curve) {
  for (int i = 0; i < EffectCurveTicks; ++i)
    if (curve[i] != EffectCurveNone) return true;
  return false;
}

// Callback for QueueControllerAutomation, with the area as its context; null means the controller
// has no curve. Entries of controllerSlot above controllerHighest may be left over from an earlier
// render.
const float* ControllerCurve(void* context, int index) {
  RenderAutomation* a = static_cast<RenderAutomation*>(context);
  if (index < 0 || index >= ControllerSlotCount) return nullptr;
  const int slot = a->controllerSlot[index];
  return slot >= 0 ? a->curves[slot] : nullptr;
}

}  // namespace

RenderAutomation& AutomationArea(RenderContext context) {
  return g_areas[context >= 0 && context < 3 ? context : 0];
}

void PrepareRenderAutomation(RenderAutomation& a, PluginInstance* in, int16_t track, int row, int songBar) {
  // Reset before the early return: with paramHighest at -1, ApplyParameterAutomation does nothing,
  // whatever flags the area still holds.
  a.slotsUsed = 0;
  a.anyCurve = false;
  a.paramHighest = -1;
  a.controllerHighest = -1;
  if (!in || !in->Effect) return;
  const int params = in->Effect->numParams < RenderAutomatedParams ? in->Effect->numParams : RenderAutomatedParams;
  int count = 0;
  a.paramHighest = CollectParameterAutomation(a.paramFlags, track, true, params > 0 ? params : 0, &count);
  a.controllerHighest = CollectControllerAutomation(in, a.controllerFlags, track, true, &count);
  const bool preset = ApplyPresetAutomation(in, row) != 0;
  if (!preset) ApplyProgramAutomation(in, row);
  // Parameters from params upwards have no flag, so p >= params is tested first to keep the read
  // inside paramFlags.
  if (track != ActiveEditorTrack && !preset)
    for (int p = 0; p < in->Effect->numParams; ++p)
      if (p >= params || !a.paramFlags[p]) RestoreParameter(in, p);
  // Each curve is loaded into the next free slot and kept only if it has a value. With parameters
  // 3 and 7 flagged and the curve of 3 empty, 7 overwrites it in slot 0.
  for (int p = 0; p <= a.paramHighest; ++p) {
    a.paramSlot[p] = -1;
    if (!a.paramFlags[p] || a.slotsUsed >= RenderCurveSlots) continue;
    float* curve = a.curves[a.slotsUsed];
    GetAutomationCurve(track, songBar, curve, p, false);
    if (!HasValue(curve)) continue;
    a.paramSlot[p] = static_cast<int16_t>(a.slotsUsed++);
    a.anyCurve = true;
  }
  // Controllers get the slots the parameters left: after 120 parameter curves, eight remain.
  for (int i = 0; i <= a.controllerHighest && i < ControllerSlotCount; ++i) {
    a.controllerSlot[i] = -1;
    if (!a.controllerFlags[i] || a.slotsUsed >= RenderCurveSlots) continue;
    float* curve = a.curves[a.slotsUsed];
    GetAutomationCurve(track, songBar, curve, i, true);
    if (!HasValue(curve)) continue;
    a.controllerSlot[i] = static_cast<int16_t>(a.slotsUsed++);
    a.anyCurve = true;
  }
}

void ApplyParameterAutomation(RenderAutomation& a, PluginInstance* in, int tick) {
  if (!in || a.paramHighest < 0) return;
  if (tick < 0) tick = 0;
  if (tick >= EffectCurveTicks) tick = EffectCurveTicks - 1;
  for (int p = 0; p <= a.paramHighest; ++p) {
    if (!a.paramFlags[p]) continue;
    const int slot = a.paramSlot[p];
    // A flagged parameter without a slot counts as having no value at every tick, so it is
    // restored.
    const float v = slot >= 0 ? a.curves[slot][tick] : EffectCurveNone;
    if (v != EffectCurveNone)
      SetPluginParameter(in, p, v / 127.0f);
    else
      RestoreParameter(in, p);
  }
}

int QueueRenderControllers(RenderAutomation& a, PluginInstance* in, int tick, int queue) {
  return QueueControllerAutomation(in, a.controllerFlags, a.controllerHighest, ControllerCurve, &a, tick, queue);
}
