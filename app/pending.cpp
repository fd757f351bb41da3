// Calls into parts of the core that are not built yet: each does the safe nothing.
#include <cstdint>

#include "core/preferences.h"
#include "core/song_load.h"
#include "core/transport.h"





// ---- Song model neighbours: open songs, undo, song files, transport, refresh --------------
#include <cctype>
#include <cstring>

#include "core/main_window.h"
#include "core/message_dialog.h"
#include "core/note_preview.h"
#include "core/open_songs.h"
#include "core/song_file.h"
#include "core/song_model.h"
#include "core/undo_history.h"
#include "songview/track_grouping.h"




// ---- Song file neighbours -------------------------------------------------------------------
#include "core/track_clipboard.h"
#include "plugins/plugin_tracks.h"

// ---- Application shell neighbours ---------------------------------------------------------
#include "core/menu_bar.h"
#include "core/shortcuts.h"
#include "core/menu_state.h"
#include "core/settings_store.h"


// ---- Application shell neighbours: previews and follow-play --------------------------------


// ---- Application shell neighbours ---------------------------------------------------------
#include "core/grid_edit.h"



// ---- Engine neighbours: the position display ---------------------------------------------------
std::atomic<int16_t> CueWaiting{0};
int16_t KeyboardStart = 0;
