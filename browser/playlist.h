// The playlist window.
#pragma once

// Updates the playlist's list and caption after a change of the open songs.
void RefillPlaylist(int rebuild);
// The playlist window is open.
bool IsPlaylistWindowOpen();
