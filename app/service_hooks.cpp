// What the services ask of the layers above them, answered by the shell: the message functions'
// steps around a message (the browser's autocue, a value entry, the song window's pending
// refresh) and the exception report's view of the engine (its mode mark, the stop of playback
// before the report shows). The services call up only through these hooks.
#include "app/service_hooks.h"

#include "app/transport.h"
#include "base/app_state.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "browser/autocue.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "ui/value_edit.h"

namespace {

void BeforeAppMessage() {
  if (AppRunning && MainWindow) {
    // The pointer goes to the message, so the cell it stood on is plain again.
    ClearHoverHighlight(0);
    EndValueEdit();
    SongWindowControlAction();
  }
  if (ArrangementRefreshPending) {
    UpdateMainTitle(-1);
    RedrawTrackRowsFrom(nullptr, -1);
    RedrawBarRange(-1, -1);
    ArrangementRefreshPending = 0;
  }
}

bool LatencyTestRunning() { return LatencyTestActive != 0; }

void ReadEngineMode(unsigned* buffersInEffect, unsigned* mixBuffersPerBar, int* outputDevices) {
  *buffersInEffect = BuffersPerBar();
  *mixBuffersPerBar = MixBuffersPerBar;
  *outputDevices = OutputSlotsInUse;
}

void HaltEngineForReport() {
  StopPlay(0);
  StopAllPreviews();
  HaltWorkerThreadsForReport();
}

}  // namespace

void InstallServiceHooks() {
  SetMessageHooks({&StopAutoCue, &BeforeAppMessage, &LatencyTestRunning});
  SetExceptionReportHooks({&ReadEngineMode, &HaltEngineForReport});
}
