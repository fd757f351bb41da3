// Plug-in state moved between an instance and its track, as the rest of the host calls it.
#pragma once

#include <cstdint>

// Brings a track's stored plug-in state into its instance (and sets the instance's owner).
void RestoreTrackPluginState(int16_t track, int force);
// Stores an instance's state into its track.
void SaveTrackPluginState(int16_t track, int force);
// Asks for a sound refresh of an instrument track after its parameters changed, unless a note is
// held on the instance or the plug-in names its keys.
struct PluginInstance;
void RefreshSoundIfNoNotesHeld(PluginInstance* instance, int16_t track);
// Hands a DirectX plug-in the state it saved through its stream interface; false when it did not
// take it.
bool RestoreDxPluginStream(PluginInstance* instance, const uint8_t* state, uint32_t size);
// A DirectX track's state: the instance's present state stored into the track's block (resized
// to what the plug-in asks for), and the same telling whether it differs from the block before.
void SaveDxTrackState(int16_t track, PluginInstance* instance);
bool DxTrackStateChanged(int16_t track, PluginInstance* instance);
