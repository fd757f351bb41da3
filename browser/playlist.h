// The playlist window.
#pragma once

#include <cstdint>

// Updates the playlist's list and caption after a change of the open songs.
void RefillPlaylist(int rebuild);
// The playlist window is open.
bool IsPlaylistWindowOpen();
// The playlist window (an HWND), null while it is closed.
extern void* PlaylistWindowHandle;

// The playlist plays all songs (1), is switching songs (-1), or not (0).
extern int16_t PlaylistPlayAll;
// Opens and closes the playlist window.
void OpenPlaylistWindow();
void ClosePlaylistWindow();
// Advances the playlist to the next song (posts PlaylistAdvanceMessage).
void AdvancePlaylist();
// Closes every song window and forgets the playlist's file name.
void CloseAllPlaylistSongs();
// Repaints the playlist window.
void RepaintPlaylistWindow();
