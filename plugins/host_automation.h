// Recording of plug-in automation while the user works in a plug-in's editor.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"
#include "vst2/vst2.h"

// A parameter change reported while a note audition sounds: the preset audition's note slots are
// reset.
void NotePreviewDuringEdit(PluginInstance* instance);
// A parameter reported by the active editor's plug-in while it follows recorded automation.
void RecordEditorParameter(PluginInstance* instance, int32_t parameter, float value);
// Controller and pitch-bend messages a plug-in sends back, recorded as controller automation.
void RecordControllerEvents(PluginInstance* instance, const VstEvents* events);
