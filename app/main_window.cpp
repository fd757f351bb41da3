/*
 * Defines the main window's shared state with its load values; the application counts as active
 * from the start.
 */
#include "app/main_window.h"

int16_t AnsweringPowerQuery = 0;
void* MainMenuHandle = nullptr;
int AppActive = 1;
int DisplayChangeActive = 0;
int PlayThroughStopped = 0;
int MainWindowPainting = 0;
int SavedScreenSaver = 0;
unsigned QueryCancelAutoPlayMessage = 0;
int MidiInputInProgress = 0;
int WindowMenuFirst = 0;
MainWindowTestHook MainWindowHandlerHook = nullptr;
