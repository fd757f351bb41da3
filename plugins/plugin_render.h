// Rendering plug-ins for the audio engine, as the rest of the host calls it.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// Sends note-offs for every note held on the instance and clears the held-note table.
void ReleaseHeldNotes(PluginInstance* instance);
// Renders one block of tail after the track stopped (instruments with their events); mark names
// the caller in the breadcrumbs.
void RenderPluginTail(PluginInstance* instance, int withEvents, int mark);
// Drains one block of a DirectX effect's tail.
void DrainDxEffectTail(PluginInstance* instance);

// A note of an instrument track for its plug-in: key, velocity, start and length in ms, channel.
void QueuePluginNote(int16_t track, int key, int velocity, int64_t time, int64_t length, int channel);
