// The automation of one render of a plug-in track: which parameters and controller targets the
// bar automates, their curves, and the values applied tick by tick. Fixed areas, one per thread
// that renders (the "Mixer" thread, the ASIO driver's, the "Preview" thread), so that no render
// reaches the heap.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"
#include "plugins/plugin_values.h"
#include "samples/effect_curves.h"

// Parameters a render automates at most (the first ones of a plug-in with more) and curves it
// holds at once (parameters and controller targets together).
constexpr int RenderAutomatedParams = 16384;
constexpr int RenderCurveSlots = 128;

struct RenderAutomation {
  uint8_t paramFlags[RenderAutomatedParams];
  uint8_t controllerFlags[ControllerSlotCount];
  int16_t paramSlot[RenderAutomatedParams];      // curve slot, -1 none
  int16_t controllerSlot[ControllerSlotCount];
  float curves[RenderCurveSlots][EffectCurveTicks];
  int paramHighest;
  int controllerHighest;
  int slotsUsed;
  bool anyCurve;      // some curve of the bar has a value: the render goes tick by tick
};

enum RenderContext { RenderOnMixer = 0, RenderOnAsio = 1, RenderOnPreview = 2 };
RenderAutomation& AutomationArea(RenderContext context);

// Collects the bar's automation of the instance's track, applies preset or program automation at
// the grid row, brings the parameters without automation back to their chosen values (unless the
// track's editor is the active one or a preset applied) and loads the curves of songBar.
void PrepareRenderAutomation(RenderAutomation& a, PluginInstance* instance, int16_t track, int row, int songBar);
// The automated parameters take their curve value at a tick (value / 127) or go back to their
// chosen value where the curve has none.
void ApplyParameterAutomation(RenderAutomation& a, PluginInstance* instance, int tick);
// The changed controller events at a tick, into queue (cleared first); their number.
int QueueRenderControllers(RenderAutomation& a, PluginInstance* instance, int tick, int queue);
