// Calls into parts of the core that are not built yet: each does the safe nothing.
#include <cstdint>

#include "base/preferences.h"
#include "song/song_load.h"
#include "app/transport.h"





// ---- Song model neighbours: open songs, undo, song files, transport, refresh --------------
#include <cctype>
#include <cstring>

#include "app/main_window.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/track_grouping.h"




// ---- Song file neighbours -------------------------------------------------------------------
#include "song/track_clipboard.h"
#include "plugins/plugin_tracks.h"

// ---- Application shell neighbours ---------------------------------------------------------
#include "app/menu_bar.h"
#include "app/shortcuts.h"
#include "app/menu_state.h"
#include "base/settings_store.h"


// ---- Application shell neighbours: previews and follow-play --------------------------------


// ---- Application shell neighbours ---------------------------------------------------------
#include "song/grid_edit.h"



// ---- Engine neighbours: the position display ---------------------------------------------------
std::atomic<int16_t> CueWaiting{0};
int16_t KeyboardStart = 0;
