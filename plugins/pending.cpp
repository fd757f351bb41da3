// Calls into plug-in hosting that is not built yet: each does the safe nothing.
#include "plugins/plugin_tracks.h"


// ---- Engine neighbours: the engine load -------------------------------------------------------
#include "plugins/plugin_host.h"

std::atomic<int16_t> PluginHostLoadShare{0};
void AlignTrackAutomation(int16_t) {}


// ---- Rendering, editors, programs and track state of the host -----------------------------------
#include "plugins/plugin_editor.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_track_state.h"

// ---- Engine neighbours: instrument tracks stay silent until the host renders them ---------------
#include "plugins/plugin_host.h"

// ---- Grid edit and Edit menu neighbours ------------------------------------------------------
#include "plugins/plugin_host.h"

// ---- MIDI neighbours: the notes of instrument tracks ---------------------------------------------
#include "plugins/plugin_render.h"

// ---- Song window neighbours ----------------------------------------------------------------------
#include "plugins/plugin_host.h"

