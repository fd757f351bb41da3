// Where a file dragged out of the browser's list may be let go, worked out without a window: the
// windows that take such a drop (by their window class) and the files each of them takes.
#pragma once

enum BrowserDragTarget : int {
  DragTargetNone = 0,
  DragTargetSongWindow,    // the song window's rows (the main window)
  DragTargetKeyboard,      // the keyboard window
  DragTargetPatternEditor, // a pattern editor
  DragTargetNoteWindow,    // the note window
  DragTargetPluginWindow,  // a plug-in editor window
  DragTargetPlaylist,      // the playlist window
};

// The target a window of a class is; DragTargetNone for every other window.
BrowserDragTarget BrowserDragTargetOfClass(const char* className);
// The target takes the dragged file: the song window anything but a song (".trk"), a plug-in
// window only MIDI files, the playlist only songs; the keyboard, pattern and note windows decide
// by their own rules when it lands.
bool BrowserDragTargetTakes(BrowserDragTarget target, const char* path);
