// The appearance: colour elements, fonts, drawing objects and control bitmaps brought up at
// start-up, replaced when a colour scheme is loaded and freed at shut-down.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "ui/palette.h"

// The start-up step: reads the colour scheme settings, creates the fonts, drawing objects and
// bitmaps, and sets the application-running flag.
void LoadAppearance();
// Closes the windows that hold drawing objects and loads the drawing objects and bitmaps again.
void ReloadAppearance();
// Creates and frees the interface fonts (once per run).
void CreateUiFonts();
void DeleteUiFonts();
// Creates and frees the element drawing objects and the fixed status objects; each does nothing
// while they already exist (or do not).
void CreateSchemeObjects();
void FreeSchemeObjects();
// The drawing objects while they exist (HBRUSH and HPEN handles; null before CreateSchemeObjects,
// after FreeSchemeObjects and where the element has none). Painters select them and never delete
// them.
void* GetElementBrushObject(int element, ElementBrush brush);
void* GetTextPenObject();
void* GetButtonTextPenObject(int element);
void* GetSharedObject(SharedObject object);
void* GetStatusObject(StatusObject object);
// Brushes made for one painting (the caller deletes them): a track's shade at a level (its own
// colour lifted by 64 - level, or the default blue shade) and a level's red.
void* CreateTrackShadeBrush(int level, int track);
void* CreateLevelRedBrush(int level);
// The system window-text colour as it was when the objects were made.
extern ColourValue StatusTextColour;
// The desktop's bits per pixel when the objects were made (0 before).
extern int StatusObjectsDepth;

// Repaints the windows that use a colour element (15: all).
void RedrawSchemeElement(int element);

// 1 when dialog base units are at least 10 pixels wide (large fonts).
extern int16_t LargeFontsFlag;
// The system's font smoothing was on at start-up; fonts are made with the quality asked for
// instead of switching the system setting.
extern int FontSmoothingAtStart;

// The list box brush of the appearance (an HBRUSH).
void* ListBoxBrush();
