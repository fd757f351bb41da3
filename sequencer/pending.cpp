// Parts of the note and pattern sequencers that are not built yet: each does the safe nothing.
#include "sequencer/note_window.h"

// ---- Engine neighbours: the "Preview" thread, note recording ---------------------------------
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"


// ---- Application shell neighbours ---------------------------------------------------------
#include "sequencer/pattern_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window.h"
#include "sequencer/metronome.h"
#include "samples/wave_editor.h"
#include "browser/multisample_mode.h"

// ---- Application shell neighbours ---------------------------------------------------------
#include "sequencer/note_window.h"


// ---- Application shell neighbours ---------------------------------------------------------
#include "sequencer/note_window.h"





// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "sequencer/note_window.h"

// ---- Note preview neighbours ----------------------------------------------------------------
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"

// ---- Song window neighbours ----------------------------------------------------------------------
#include "sequencer/note_window.h"

#include "sequencer/keyboard_window.h"
