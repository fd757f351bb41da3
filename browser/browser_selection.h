// What the file browser makes of a selected file, worked out without a window: the kinds of
// file by extension, which files a track's browser takes, the type filter the list shows, and
// when a selection is previewed.
#pragma once

#include <cstdint>

// The sounds the browser previews and puts on tracks: wav, mp3, mdf, qxx, set, kit and qxs.
bool IsBrowserSoundFile(const char* path);
// The path ends in a dot and three letters (or digits).
bool PathHasThreeLetterExtension(const char* path);
// A Track Tool file (.qx1, .qx2, .qx8) or an effect file (.qx3, .qx4, .qx5, .qx6).
bool IsTrackOrEffectFile(const char* path);
// A track's browser takes the file: an effect track ".qx3", ".qx4", ".qx5" and ".qx6"; every
// other track wav, mp3, set, mdf, kit, qxs and qxx.
bool TrackTakesBrowserFile(const char* path, bool effectTrack);
// The type filter of the list: general use (kind 0), a note track (1), an audio effect track (2),
// a MIDI effect track (3).
const char* BrowserTypeFilter(int kind);
// The type-filter kind of the browser's owner: -1 general use is kind 0.
int BrowserFilterKindOfTrack(int track);
// Where the dialog's list cannot be filtered by a typed pattern, a track's browser deletes the
// files it has no use for from the list instead: true when a file of that name is left out for
// the filter kind (general use, kind 0, keeps every file).
bool TypeFilterHidesFile(const char* name, int kind);

// When a general-use selection is previewed: 20 ms after the selection, plus half the
// double-click time when the previous audition was of another kind (a MIDI file after a sound or
// the other way round); 0 (never) while the song plays or for a right-button selection.
uint32_t BrowserPreviewDelay(const char* path, const char* previous, uint32_t doubleClickTime, bool playing,
                             bool rightButton);
