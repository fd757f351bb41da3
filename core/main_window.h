// The main window as the rest of the program sees it.
#pragma once

#include <cstdint>

// Set while the main window answers a power-suspend query.
extern int16_t AnsweringPowerQuery;

// The program's menu (an HMENU on Windows): the menu resource after pruning, drawn by the
// program's own menu bar. Its first menu is File, its fifth the Window menu.
extern void* MainMenuHandle;
