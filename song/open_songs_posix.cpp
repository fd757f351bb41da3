// Natively there is no menu: the Window menu's items are only prepared.
#include "song/open_songs.h"

namespace open_songs_platform {

void FillWindowMenu(const WindowMenuItem*, int) {}

}  // namespace open_songs_platform
