// The key handler that the tool windows share (declared with the note window's calls): the note
// keys of the computer keyboard and what the handler asks of the platform.
#pragma once

#include <cstdint>

// The "PC Keyboard" layouts: 0 "Chromatic", 1 "Major Scale", 2 "Minor Scale", 3 "Blues Scale".
// Position i of a layout plays note row 36 + i; 0 is a blank position.
constexpr int PcKeyPositions = 25;
extern const uint8_t PcKeyboardLayouts[4][PcKeyPositions];
// The layout chosen in the Options dialog is used while the input target takes it (the input
// target clears this for the MultiSample Editor and the note window's step entry).
extern int16_t PcKeyboardLayoutInUse;
// The octave shift each key position started its note with (set at key down, read at key up).
extern int16_t KeyOctaveShift[PcKeyPositions];
// Set while HandleCommonKeyDown runs; the pump of note keys does nothing meanwhile.
extern int16_t InCommonKeyHandler;

// The key position of a virtual key in a layout (the layout in force when layout is -1), -1 none.
int PcKeyPosition(int key, int layout);
// The work of the handler; fromPump 1 when the plug-in host's pump asks (only note keys count,
// auto-repeats are swallowed).
int CommonKeyAction(int key, int down, intptr_t keyData, int fromPump);

// Where the note keys go: DispatchNoteInput (note, down, -1, 2) unless a test put its own in place.
using PcNoteSink = void (*)(int note, int down);
void SetPcNoteSink(PcNoteSink sink);

// The Ctrl and Shift keys are held while the key message is handled.
bool CommonKeyCtrlHeld();
bool CommonKeyShiftHeld();
// The main window is the active window.
bool CommonKeyMainWindowActive();
