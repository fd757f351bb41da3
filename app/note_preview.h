// The note preview (a short note on the current track's sound), the delayed preview of the
// browser's selection, and the refresh after a change of a track's settings.
#pragma once

#include <cstdint>

extern int16_t NotePreviewActive;          // a note preview runs
extern uint32_t PreviewEndTime;            // when the running preview stops, 0 no limit
extern int PreviewNoteSent;                // its note-on went to a MIDI output
extern uint32_t LastPreviewNoteMessage;    // the last preview note-on (status, note, velocity)
extern uint32_t HeldPreviewNotes[128];     // the last note-on per note number (play-through)
extern int16_t InternalPreviewStop;        // a stop in order to start another preview
extern uint32_t DelayedPreviewTime;        // when the browser's selection is previewed, 0 none
extern int16_t DelayedPreviewPosted;       // DelayedPreviewMessage is on its way

// Plays a key row on the current track (velocity below 1: the default; column: the note index of
// a simple trigger track, or -1).
void PreviewNote(int row, int velocity, int fromKeyboard, int column);
// A key row let go: a preset audition's note of that row ends (other previews play out).
void ReleasePreviewNote(int row);
// Stops a running preview and plays row 36 (or the preview toolbox's octave).
void PreviewDefaultNote(int fromKeyboard, int useToolboxOctave);
// Stops the note preview; CancelPreview does so in order to start another.
void StopPreview();
void CancelPreview();
// A note preview sounds.
bool NotePreviewRunning();
// The timer's note preview time-out and its delayed browser preview check.
void CheckPreviewTimeout();
void CheckDelayedPreview();
// The handler of DelayedPreviewMessage (1036): previews the browser selection.
void RunDelayedPreview();

// The note a key row plays: the song's base note + (5 - half speed) x 12 + row + the keyboard
// window's octave shift (setting 0..4: +24 .. -24; -1 none) - 36.
int PreviewNoteNumber(int baseNote, int halfSpeed, int row, int keyboardOctave);
// How long a preview lasts: a step of the track (a trigger track's note by its own length), else
// the preview toolbox's length in bars (1 to 4), else 2000 ms; never less than 500 ms.
uint32_t PreviewLengthMs(int16_t track, int column, int toolboxLength);

// How a preview note reaches a MIDI port (tests put their own in place; null: the MIDI outputs).
using PreviewMidiSendFn = void (*)(int port, uint32_t message);
void SetPreviewMidiSend(PreviewMidiSendFn send);

// Applies a changed track setting: commits the pending undo snapshot, marks the song modified
// and reloads (mode 1) or re-levels (mode 2) the track's sound; SelectTrack is mode 1.
void SelectTrack(int16_t track);
void SelectTrackAndReload(int16_t track, int mode);
// After a track setting changed: recomputes the highest used track, marks the song modified and
// refreshes the track's effect state and, while playing, its coming bars.
void ApplyTrackChange(int16_t track);
// After a track's sound or effects were edited: its cache, effects, row and coming bars.
void RefreshTrackAfterEdit(int16_t track);
