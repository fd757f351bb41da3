// Natively there is no browser to bring back beside the MultiSample Editor.
#include "sequencer/multisample_editor.h"

void ScheduleMultiSampleBrowser() {}
