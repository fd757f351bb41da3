// The song grid's Cut, Copy, Paste and Delete of whole bars and whole tracks, the grid
// clipboard that carries them, and the plug-in block sizes of a track.
#pragma once

#include <cstdint>

// The length of the track's plug-in state block; 0 when the track is not in use, has no block
// or is not of a kind that keeps one (an instrument track, a plug-in effect track, an effect
// track without effect, a program automation track).
uint32_t GetTrackPluginStateSize(int16_t track);
// The length of the second block; 0 when there is no first block or no second one.
uint32_t GetTrackPluginExtraSize(int16_t track);
// A used effect track with a loaded plug-in and no owner track above it.
bool IsStandaloneEffectTrack(int16_t track);

// What the grid clipboard holds besides GridClipboardKind and its buffer.
extern uint16_t GridClipboardBars;     // bars copied, or the BarCount the tracks came from
extern uint16_t GridClipboardTracks;   // tracks copied, or the track count the bar rows hold
extern uint32_t GridClipboardBytes;    // bytes of the buffer in use
extern int16_t EffectStartValues[999]; // bars: the effect value in force at the first bar
extern int16_t TrackPasteInProgress;   // the pasted track blocks are being read
extern int16_t CutOrDeleteUnderWay;

// mode 1 copies the selected bars, any other value the selected tracks; 1 on success, 0 when
// memory ran out. The Windows clipboard is emptied first.
int16_t CopySelectionToClipboard(int16_t mode);
// bars 1 removes the selected bars, any other value the selected tracks; with cut the
// selection is copied first and nothing is removed when that fails.
void CutOrDeleteSelection(int16_t cut, int16_t bars);
// what 0 pastes tracks at the first selected track, 1 bars at the first selected bar.
void PasteClipboard(int16_t what);
