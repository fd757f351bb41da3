// Natively there is no volume control to start.
#include "engine/volume_control.h"

int OpenDeviceVolumeControl(int, int) { return 0; }
