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

// A live-automation track after the plug-in track takes the value as a step: 1 when one did.
int ForwardAutomationToLinkedTrack(int16_t track, int32_t parameter, float value);
// The bars recorded automation writes to: the selection while the song mixer records or the
// selection loops, or while stopped outside it; else the current bar alone.
void GetAutomationRange(int* firstBar, int* barCount);
// Writes an automation value for a plug-in track that follows recorded automation: controller -1
// a parameter target with a value from 0 to 1 (-1.0 unset, written as a stop), else a MIDI
// controller target (0..74) with the controller value 0..127. Mode 2 only finds the track; modes
// 0 and 1 write (a parameter track is inserted when the plug-in has none). The automation track,
// or -1.
int RecordAutomationValue(int16_t track, int32_t target, float value, int mode, int controller);
// The plug-in's automation track of a target kind (0 a parameter, 1 a controller target) and
// index after the plug-in track, -1 none.
int FindPluginAutomationTrack(int16_t track, int kind, int32_t target);
