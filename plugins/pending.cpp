// Calls into plug-in hosting that is not built yet: each does the safe nothing.
#include "plugins/plugin_tracks.h"


// ---- Engine neighbours: the engine load -------------------------------------------------------
#include "plugins/plugin_host.h"

std::atomic<int16_t> PluginHostLoadShare{0};
void AlignTrackAutomation(int16_t) {}


// ---- Application shell neighbours ---------------------------------------------------------
// DirectX hosting (OLE, the filter graph) is not built: there is nothing to open.
void OpenComLibrary() {}

// ---- Rendering, editors, programs and track state of the host -----------------------------------
#include "plugins/plugin_editor.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_track_state.h"

// DirectX hosting (its streams) is not built: a DirectX preset's state is not taken.
bool RestoreDxPluginStream(PluginInstance*, const uint8_t*, uint32_t) { return false; }
void DrainDxEffectTail(PluginInstance* instance) {
  if (instance) instance->TailCount = 0;
}

// ---- Effect chain neighbours: editors and DirectX hosting are not built ---------------------
#include "plugins/plugin_host.h"

bool IsDirectXPlugin(int16_t) { return false; }

// ---- Engine neighbours: instrument tracks stay silent until the host renders them ---------------
#include "plugins/plugin_host.h"

// ---- Grid edit and Edit menu neighbours ------------------------------------------------------
#include "plugins/plugin_host.h"

// ---- MIDI neighbours: the notes of instrument tracks ---------------------------------------------
#include "plugins/plugin_render.h"

// ---- Song window neighbours ----------------------------------------------------------------------
#include "plugins/plugin_host.h"

