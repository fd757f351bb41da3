// The browser bar's folder controls in the window: the favourites list, the favourites button,
// the "Left" and "Right" buttons and the preview button, drawn and answered here.
#pragma once

#include "base/app_state.h"

// The bar's controls (the "DRAGFILEOPEN" template).
enum : int {
  BrowserButtonAutoCue = 1024,
  BrowserButtonFavourite = 1025,
  BrowserButtonLeft = 1026,
  BrowserButtonRight = 1027,
  BrowserFolderCombo = 1138,
};

// Fills the favourites list of the bar and selects the current folder's entry (with reset the
// list is emptied first and the selection cleared when no favourite is the current folder).
void RefillFolderCombo(WindowHandle bar, bool reset);
// The favourites button: adds the current folder as the first favourite, or removes the
// selected one.
void ToggleFavouriteFolder(WindowHandle bar);
// "Left" and "Right" are enabled when the current folder has a neighbour.
void EnableNeighbourButtons(WindowHandle bar);
bool HasNeighbourFolder();
// Goes to the previous (next 0) or next folder or drive; with query only names it in out.
bool GoToNeighbourFolder(int next, int query, char* out, int size);
// Makes a drive current (0 = A) when it exists; its index, or -1.
int SetCurrentDrive(int index);
// Repaints one of the bar's buttons.
void RedrawBrowserBarButton(int id);
// A command of the bar's controls.
void BrowserBarCommand(WindowHandle bar, int id, int code);
// Draws one of the bar's buttons; false for other items.
bool DrawBrowserBarButton(WindowHandle bar, const void* drawItem);
