// The playlist window ("QXPLAYLIST"): with song windows on, the open songs in order with their
// lengths, play-all from song to song, the playlist file buttons, moving and closing the current
// song, and the export of the open songs' sound files as an ASX media playlist.
//
// The texts, play-all and the export are plain work (playlist.cpp); the window, its buttons and
// its list box are playlist_win.cpp, the media player's lookup and file times the platform's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Updates the playlist's list and caption after a change of the open songs (rebuild: the number
// of songs may have changed).
void RefillPlaylist(int rebuild);
// The playlist window is open.
bool IsPlaylistWindowOpen();
// The playlist window (an HWND), null while it is closed.
extern void* PlaylistWindowHandle;

// The playlist plays all songs (1), is switching songs (-1), or not (0).
extern int16_t PlaylistPlayAll;
// Opens the playlist window, or closes it when it is open (the menu command).
void OpenPlaylistWindow();
// Gives the main window the focus when the playlist had it, destroys the window and ends
// play-all.
void ClosePlaylistWindow();
// A song ended: during play-all the next song is switched to and started (posts
// PlaylistAdvanceMessage), after the last one play-all ends.
void AdvancePlaylist();
// Closes every open song with the save prompts and forgets the playlist's name (button 1 and the
// main menu command; only with song windows on).
void CloseAllPlaylistSongs();
// Repaints the playlist window's buttons.
void RepaintPlaylistWindow();

// Play-all on (stop) or off (start playback of the current song, or go on playing it).
void TogglePlayAll();
// The list's selection changed to song index: it becomes the current song, and it plays when a
// song was playing.
void PlaySelectedSong(int index);
// Up (-1) and Down (1) step the selection; false when there is no song that way.
bool StepPlaylist(int step);
// The playlist's buttons, numbered as the window draws them.
enum PlaylistButton : int {
  PlaylistButtonNone = 0,
  PlaylistButtonNew = 1,
  PlaylistButtonLoad = 2,
  PlaylistButtonSave = 3,
  PlaylistButtonUp = 4,
  PlaylistButtonDown = 5,
  PlaylistButtonClose = 6,
  PlaylistButtonPlayAll = 7,
  PlaylistButtonExport = 8,
};
// The button whose hit area holds the client point (x, y), else PlaylistButtonNone.
int PlaylistButtonAt(int x, int y);
// The action of a released button.
void RunPlaylistButton(int button);
// Buttons 4 and 5 are enabled: the current song is not the first (not the last).
bool PlaylistButtonEnabled(int button);

// The button held down (drawn pressed), PlaylistButtonNone when none.
extern int16_t PlaylistPressedButton;
class DrawSurface;
// Paints the buttons and the total over the window's background.
void PaintPlaylistButtons(DrawSurface& s);
// A file dropped on the window: a song file not open yet is opened as a new open song.
void DropSongOnPlaylist(const char* path);

// ---- Texts -------------------------------------------------------------------------------------

// An open song's entry: "%02d:%02d - " and its list name (OpenSongListName).
void PlaylistEntryText(int index, char* out, size_t size);
// "Total = %02d:%02d": the sum of every open song's length.
void PlaylistTotalText(char* out, size_t size);
// "Playlist", or "Playlist - " and the playlist's name.
void PlaylistCaptionText(char* out, size_t size);

// ---- The media playlist --------------------------------------------------------------------

// Whether an open song takes part in the export: true with the sound file it was last exported
// to (from "LastCopyName"), else false with the reason ("unsaved song", "song modified", "song
// saved since midi file exported", "song saved since audio file exported", "audio / midi file not
// exported").
bool MediaPlaylistEntryFor(int index, char* soundPath, size_t pathSize, const char** reason);

struct MediaPlaylistItem {
  std::string path;    // the sound file
  std::string title;   // the song's file name without extension
  int32_t seconds;     // the song's length
};
// Characters that XML gives a meaning ("&", "<", ">", '"', "'") written as entities.
std::string XmlEscape(const char* text);
// The ASX 3.0 text of a playlist: name, then one entry per item.
std::string BuildMediaPlaylist(const char* name, const MediaPlaylistItem* items, int count);
// The Export button: lists which songs take part, asks for the file, writes it and offers it to
// the system's media player.
void MediaPlaylistExport();

// The last-write time of a file in seconds: -1 when it does not exist, 0 when it cannot be read
// or is negative.
int32_t GetFileModTime(const char* path);

namespace playlist_platform {
// The media player registered with the system: its path (an existing ".exe") and its friendly
// name; false when there is none.
bool FindMediaPlayer(char* path, size_t pathSize, char* friendlyName, size_t nameSize);
// Selects an entry of the window's list.
void SelectListEntry(int index);
// Posts a menu command to the main window.
void PostCommand(int command);
}  // namespace playlist_platform
