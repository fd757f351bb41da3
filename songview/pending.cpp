// Calls into the song window that is not built yet: each does the safe nothing.
#include "songview/arrangement_refresh.h"

int16_t ArrangementRefreshPending = 0;

// ---- Right-button neighbours ---------------------------------------------------------------------
#include "songview/song_view.h"
void HandleMixerCommand(int, int) {}

#include "song/song_model.h"
#include "songview/song_view.h"
#include "songview/track_lists.h"
#include <cstdio>
// ---- Song model neighbours ------------------------------------------------------------------



// ---- Plug-in host and mixer neighbours: the names of automation targets ---------------------
#include "songview/effect_settings.h"



// ---- Application shell neighbours ---------------------------------------------------------
#include "songview/song_view.h"


// ---- Application shell neighbours ---------------------------------------------------------
#include "songview/song_view.h"


// ---- Application shell neighbours ---------------------------------------------------------
#include "songview/song_view.h"

int16_t ControlCursorMode = 0;
int16_t SplitterPressActive = 0;
int16_t KeepTrackSelection = 0;

// ---- Engine neighbours: the position display's track meters -------------------------------------
#include "songview/song_view.h"

int16_t SongSelectionFlag = 0;

// ---- Track activation neighbours --------------------------------------------------------------
#include "songview/song_view.h"


// ---- Open songs neighbours ------------------------------------------------------------------
#include "songview/song_view.h"


// ---- Colour chooser, overview and navigators -------------------------------------------------
