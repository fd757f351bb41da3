// Rendering plug-ins for the audio engine, as the rest of the host calls it.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// ---- The host's event queues ------------------------------------------------------------------
// Queues by purpose: 0 the notes of the instrument track being mixed ("Mixer" thread), 1 the
// preview notes, 2..5 controller automation of the renders, 6 controller resets.
constexpr int EventQueueCount_ = 8;
// Events one queue holds; an event beyond it is dropped (the queues are fixed areas, so that the
// Mixer path never reaches the heap).
constexpr int EventQueueCapacity = 4096;

int EventQueueCount(int queue);
// The event at index (null outside the queue's area).
VstMidiEvent* EventQueueSlot(int queue, int index);
// Appends one MIDI event; false when the queue is full or unknown.
bool QueueMidiEvent(int status, int data1, int data2, int32_t deltaFrames, int32_t noteLength, int queue);

// A note of an instrument track for its plug-in: key, velocity, start and length in ms, channel.
void QueuePluginNote(int16_t track, int key, int velocity, int64_t time, int64_t length, int channel);
// The same in frames: the note-on and note-off go to queue 0; a later note of the same key cuts
// the note short, and an earlier one ends one frame before it starts.
void QueuePluginNoteFrames(int key, int velocity, int64_t start, int64_t length, int channel);

// ---- Rendering -------------------------------------------------------------------------------------
// The processing areas: the frames of one call into the plug-in at most, and the outputs used.
constexpr int32_t PluginRenderBlockFrames = 4096;
constexpr int PluginRenderMaxOutputs = 64;

// Adds a plug-in's outputs (frames of them) into a mix buffer of stereo float pairs at frame
// offset. layout 1: every pair into the one stereo section; 2 or more: the n-th pair into section
// n (2n with mono), sections of sectionFrames frames end to end. outputChoice: the last pair
// played (pairs from 0). A plug-in of one output sounds on both sides.
void MixPluginOutputs(const float* const* outputs, int numOutputs, int32_t frames, float* mix, int32_t sectionFrames,
                      int32_t offset, int layout, int mono, int outputChoice, float leftGain, float rightGain);

struct PluginRenderRequest {
  int16_t track;
  float* mix;            // stereo float pairs, layout sections of frames frames
  int32_t frames;
  int layout;            // stereo sections in mix (1: one)
  int mono;              // the track's mono flag
  int outputChoice;      // the last output pair played
  float leftGain;        // output scale to the mix (16-bit scale: x 32000 for unity)
  float rightGain;
  int32_t firstFrame;    // the buffer's first frame, counted from the bar start of queue 0
  int32_t subBlock;      // frames per call into the plug-in, 0 for its block size
  // Still the plug-in of the track between sub-blocks (null: no check).
  bool (*stillPlays)(int16_t track, PluginInstance* instance);
  // The automation of the track's bar: songBar -1 renders without; row is its grid row, the
  // buffer covers ticks [firstTick, firstTick + ticks) of the bar's 384.
  int songBar = -1;
  int row = -1;
  int firstTick = 0;
  int ticks = 384;
};

// One mix buffer of a VST instrument: queue 0's events at their frames, the plug-in run in
// sub-blocks and its outputs added into the mix. 1 normally, 0 when the render was cut short (the
// engine's abort, or the track no longer plays this plug-in); the mix holds what was mixed.
int RenderPluginBlock(PluginInstance* instance, const PluginRenderRequest& request);

// Sends note-offs for every note held on the instance and All Notes Off on every channel that
// played, then one block so that the plug-in takes them.
void ReleaseHeldNotes(PluginInstance* instance);
// Releases the held notes of every live instance of every VST instrument (the stop of playback).
void SilenceAllInstruments();
// Renders tail blocks of silence after the track stopped (withEvents: an empty event list before
// each); mark -1 renders one block. TailCount ends at 0 once the output is silent.
void RenderPluginTail(PluginInstance* instance, int withEvents, int mark);
// Drains one block of a DirectX effect's tail.
void DrainDxEffectTail(PluginInstance* instance);
