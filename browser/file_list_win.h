// The shell's list inside the file dialogs as the sequencer shows it: the installation's own
// folders left out, the browser's labels without known extensions, Track Tool files shown with
// their programs' icons, and the items drawn in the colour scheme's list colours. Window handles
// and notification records pass as opaque pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// Deletes the installation's special folders from a dialog's list of folder (mode: the dialog's
// mode, 98 keeps "Bitmaps"); the number of items deleted. A list whose items the shell keeps
// itself (owner data) is left alone.
int RemoveSpecialFolders(WindowHandle list, const char* folder, int mode);

// Deletes from a track's browser list the files its owner has no use for (filterKind as the
// browser's type filter: 0 general use deletes none; folders always stay); the number deleted.
// For the dialogs whose list cannot be filtered by a typed pattern.
int RemoveFilteredFiles(WindowHandle list, const char* folder, int filterKind);

// The name in folder (with its extension) of a list item: from the shell's item data, else the
// label when it names a file or folder there, else the only file whose name is the label with
// an extension. False when none is found.
bool ListItemFileName(WindowHandle list, int item, const char* folder, char* out, size_t size);

// Sets the label of every file of the list to its name without a known extension (wav, mp3 and
// mid keep theirs with showAudioExtensions); true when a label changed.
bool RewriteListLabels(WindowHandle list, const char* folder, bool showAudioExtensions);

// In the data folder's "Track Tools", shows every ".qx8" item with its program's first icon (the
// shell's own image of the program, which its image lists keep for the next time; a program
// without icons leaves the shell's image); the number of items that got one. Other folders: 0.
int SetTrackToolIcons(WindowHandle list, const char* folder);

// The browser's upkeep of its list for its folder: the special folders, the Track Tool icons and
// the labels.
void UpdateBrowserListItems(WindowHandle list, const char* folder, int mode, bool showAudioExtensions);

// NM_CUSTOMDRAW of the list (the NMLVCUSTOMDRAW record, which it changes): the selected item in
// the scheme's selection colour with its text colour, the others in the list colours; the value
// the list's parent returns.
intptr_t BrowserListCustomDraw(void* customDraw);

// The shell's list view inside a file dialog, or null.
WindowHandle FindDialogList(WindowHandle dialog);

// The list item of a file of folder (name with its extension, ignoring case), or -1.
int FindListItemByName(WindowHandle list, const char* folder, const char* name);

// The image a dragged list item shows: its small icon and its label on one line (the label's
// width + 24 by 16 pixels, the grey around them transparent), as an image list of one image to
// be destroyed by the caller; null when the item cannot be drawn.
void* MakeListDragImage(WindowHandle list, int item);

// The browser options of the list's look and clicks: file info tips, hover highlight (the item
// under the pointer selected) and a click on the selected item opening it, each one of the list's
// extended styles (1024, 8 and 128); the others stay as the shell set them.
void ApplyBrowserListStyles(WindowHandle list, bool infoTips, bool hoverHighlight, bool singleClick);

// The list's column header is hidden unless the list shows its details view (the shell may leave
// it standing over the items of another view); true when it was hidden now.
bool HideListHeaderUnlessShown(WindowHandle list);
