// The preset audition: a preset file played through the preview instance (or a track's own
// instance, borrowed) on the "Preview" thread without touching the song, and the preview state
// the engine, the keyboard window and the MIDI input share with it.
#pragma once

#include <atomic>
#include <cstdint>

// ---- The preview state --------------------------------------------------------------------------
enum : int16_t {
  AuditionOff = 0,
  AuditionRunning = 1,
  AuditionSettingUp = 2,
};
extern std::atomic<int16_t> PresetAuditionMode;
// The track whose settings (channel, gains, outputs, pitch) the preview plays with, -1 none.
extern std::atomic<int16_t> PresetAuditionTrack;
// The multimedia time before which the "Preview" thread starts no preview notes, 0 none.
extern std::atomic<uint32_t> PreviewNoteTimeout;

// One slot per key from 24: the first word is the state (0 idle, positive sounding, negative
// pending), the second the velocity.
constexpr int PreviewNoteSlotCount = 128;
constexpr int PreviewNoteFirstKey = 24;
struct PreviewNoteSlot {
  std::atomic<int16_t> State;
  std::atomic<int16_t> Velocity;
  uint8_t Reserved[396];
};
static_assert(sizeof(PreviewNoteSlot) == 400, "preview note slot");
extern PreviewNoteSlot PreviewNoteSlots[PreviewNoteSlotCount];

// Starts (start set) or switches the audition of a preset file: ".qxs" on the plug-in it names,
// ".qxx" on the DirectX instrument of its name, or on the enabled track's own instance. With
// keepOutput the preview output is left as it is. 1 auditioning, 0 not (the mode is off again).
int StartPresetAudition(const char* path, int16_t track, int keepOutput, int start);
// Starts the audition of an instrument track's own instrument as it stands: an enabled track's
// live instance, borrowed, without its preset file put into it (that would undo the changes made
// to the instrument since the preset was chosen); a switched-off track, which has no live
// instance, is heard from its preset file on the preview's own instance. 1 auditioning, 0 not.
int StartTrackInstrumentAudition(int16_t track, int keepOutput);
// Ends a running audition: held notes released, the preview threads disabled, the instance left
// to the idle pass to drain.
void EndPresetAudition();
// 1 a preview note sounds, -1 one is pending, 0 none.
int AnyPreviewNoteActive();
// A note preview on a running audition: the note-slot of the MIDI key held (velocity 1 to 127) or
// let go (velocity 0). The key is the one to be heard before the track's pitch: the keyboard
// window's transposition the render adds is taken off here. Out of range: nothing.
void SetPresetAuditionKey(int key, int velocity);
// The audition is being set up (the idle pass leaves every plug-in alone meanwhile).
bool IsPresetAuditionSettingUp();

// ---- The preview's rendering ("Preview" thread) -------------------------------------------------
// One buffer of the preview instrument into 16-bit stereo frames: the note slots become note-ons
// and note-offs, the plug-in runs in calls of at most its block size, and its outputs are added
// with the preview track's gains (a plug-in of one output sets both sides).
void RenderPreviewInstrument(int16_t* buffer, int32_t frames);
// The host's load share after a render pass that took elapsedMs for renderedMs of sound: the load
// (elapsed x 100 / (rendered + 0.5), at most 100) when it is at least the share was, else the
// share less one.
int16_t NextHostLoadShare(int16_t was, double elapsedMs, double renderedMs);
