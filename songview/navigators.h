// The navigators: three small modeless dialogs that list places in the song (the section tracks,
// the bookmarked bars, the bars with a tempo change) and move the arrangement view there when an
// entry is picked. They share dialog template 1022 and keep their screen positions between runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/app_state.h"

enum : int { NavigatorSections = 1, NavigatorBookmarks = 2, NavigatorTempo = 3 };

// Per mode the open dialog (slot 0 never holds one).
extern WindowHandle NavigatorWindows[4];
// Their places are kept in NavigatorPositions (base/preferences.h): -1 not placed yet.

struct NavigatorEntry {
  std::string text;
  int target;  // a track (sections) or a bar
};
// The entries and caption of a mode.
std::vector<NavigatorEntry> NavigatorEntries(int mode);
const char* NavigatorCaption(int mode);
// Where a navigator first opens: the desktop's centre shifted by 32 x mode.
void DefaultNavigatorPosition(int mode, int desktopWidth, int desktopHeight, int* x, int* y);
// An entry was picked: the view (or the bar selection) moves there.
void JumpToNavigatorTarget(int mode, int target);

// Opens the navigator of a mode 1..3, or closes it when open; mode 0 steps the overview's zoom.
void OpenNavigator(int mode);
// Closes one navigator, or all with -1, remembering their places.
void CloseNavigators(int mode);
// Refills every open navigator.
void RefillNavigators();

// ---- Window side -------------------------------------------------------------------------------
// Creates the dialog from template 1022 at a place (kept on screen) and shows it; destroys it.
WindowHandle CreateNavigatorDialog(int mode, int x, int y);
void DestroyNavigatorDialog(WindowHandle dialog, int* left, int* top);
// Refills a dialog's list and sets its caption when it differs.
void FillNavigatorList(WindowHandle dialog, int mode);
// The desktop's size.
void NavigatorDesktopSize(int* width, int* height);
