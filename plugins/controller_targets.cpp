// The 75 MIDI controller targets that controller automation of plug-in instruments is built on:
// 15 named targets, then 60 numbered controllers.
#include "plugins/plugin_tracks.h"

#include "plugins/plugin_table.h"

namespace {

// Controller numbers by target; 128 is pitch bend.
constexpr int kNamedControllers[15] = {7, 10, 128, 1, 11, 64, 66, 67, 71, 74, 73, 72, 84, 91, 93};
constexpr int kNamedTargets = 15;

int NumberedController(int i) {
  if (i < 18) return 14 + i;          // 14 to 31
  if (i < 42) return 71 + (i - 18);   // 71 to 94
  return 102 + (i - 42);              // 102 to 119
}

}  // namespace

int TargetIndexToController(int target) {
  if (target < 0 || target >= ControllerTargetCount) return -1;
  if (target < kNamedTargets) return kNamedControllers[target];
  return NumberedController(target - kNamedTargets);
}

int ControllerToTargetIndex(int controller) {
  if (controller == 127) controller = 128;
  // The named targets first, so that a controller both lists name gives its named target.
  for (int t = 0; t < ControllerTargetCount; ++t)
    if (TargetIndexToController(t) == controller) return t;
  return -1;
}
