// The name editor: a small modeless pop-up with one edit field in which a track's name, a
// section's name or a bar's bookmark is typed. Enter, closing it, or opening it elsewhere stores
// the text; an unchanged text stores nothing. Track and section names are undoable, bookmarks
// are characters in the bar's grid row. The window is name_editor_win.cpp (a stand-in natively).
#pragma once

#include <cstddef>

// The longest name the editor takes.
constexpr int NameEditorLimit = 30;
// Bytes a bookmark needs with its terminator.
constexpr int BookmarkTextSize = 33;

// OpenNameEditor (track, bar) and SetBarBookmark (bar, text) are declared with the song view
// (songview/song_view.h).
// Stores the text and closes the editor; nothing when none is open.
void CommitNameEditor();
// The editor is open on this section track's name.
bool IsSectionNameEditorOpen(int track);
// The bar's bookmark into out (BookmarkTextSize bytes), terminated; "" outside the grid.
void GetBarBookmark(int bar, char* out);
// Removes the control characters (codes below 32) from a name; other bytes stay, so that the
// letters of the system's code page above 127 are kept.
void StripNameControlCharacters(char* name);

// ---- The window ------------------------------------------------------------------------------
void CreateNameEditorWindow(const char* caption, const char* text);
// The text typed so far (at most NameEditorLimit characters).
void ReadNameEditorText(char* out, size_t size);
void DestroyNameEditorWindow();
// Native tests: the caption and the text the window was made with, and a typed text.
const char* NameEditorCaption();
void TypeIntoNameEditor(const char* text);
