// Plug-in editor windows: a floating frame ("QXPLUGIN") per instance with a strip of controls
// (mode, program, an instrument's output) above the plug-in's own editor view, opened and closed
// from the track, and the commands its strip and menu issue.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

constexpr int EditorStripHeight = 24;

// Commands of the strip and the plug-in menu.
enum : int {
  CommandFirstOutput = 40224,
  CommandProgramChosen = 40325,
  CommandRenameProgram = 41349,
  CommandImportFxp = 41343,
  CommandExportFxp = 41344,
  CommandImportFxb = 41345,
  CommandExportFxb = 41346,
  CommandExportPrograms = 41350,
  CommandSavePreset = 40197,
  CommandTrackSettings = 40220,
  CommandAutomation = 40218,
  CommandReloadPreset = 40199,
};

// Owner track of the active plug-in editor window, -1 none.
extern int16_t ActiveEditorTrack;

// ---- Windows of the platform side ----------------------------------------------------------------
// Creates the hidden frame window of an instance's editor with its child and strip controls and
// opens the plug-in's editor in the child; null when it cannot be made.
void* CreatePluginEditorWindow(PluginInstance* instance);
// Destroys an editor frame window (the plug-in's editor was closed first).
void DestroyPluginEditorWindow(void* frame);
// Gives the main window the keyboard focus (an editor frame was made or went).
void FocusMainWindow();
// Shows or hides the frame.
void ShowPluginEditorFrame(PluginInstance* instance, bool show);
// The left or the right mouse button is held down now.
bool EditorMouseButtonsDown();
// Some window of the program holds the mouse capture (a control in a plug-in's editor being
// dragged).
bool EditorMouseCaptured();
// Sizes the frame around an editor of width x height (the plug-in asked for it); false without a
// frame.
bool ResizePluginEditor(PluginInstance* instance, int width, int height);
// The caption and, with refresh, the strip controls of the track's open editor.
void UpdatePluginWindowTitle(int16_t track, int refresh);
// Fills a combo box with the instance's programs ("%d: %s") and selects the track's.
void FillProgramChoices(void* combo, PluginInstance* instance, int16_t track);
// The caption of a track's plug-in window: "Track %d - %s - %s" with the plug-in's and the
// program's names, or "Track %d - %s" when the program has none of its own.
// Started with "-pluginid" a VST plug-in's caption ends " - < %08x : %s >" with the scrambled
// identifier and the library's file name; following recorded automation, the caption (cut to 64
// characters) ends " - Bar %d" or " - Bars %d to %d". An effect track with its own audio routing
// is named by it instead: "Track %d - Preview Output" (99), "Track %d - %s Input Monitor" (input
// slot -n) or "Track %d - %s Direct Output" (output slot n), with the slot's device name.
void BuildPluginWindowTitle(int16_t track, char* out, int size);
// The identifier of the "-pluginid" caption: its eight hexadecimal digits reordered and each
// replaced by a fixed rule (a one-to-one map, so that the identifier can be read back).
uint32_t ScramblePluginId(uint32_t id);
// The program shown in the strip's program combo.
void SelectEditorProgram(PluginInstance* instance, int program);
// The strip's menu button: with the mode "Track Settings" a small button at (8, 6), drawn pressed
// while the pointer holds it, else a filled square; a press at x, y of the frame's client area
// within the strip's band answers true, and within the button (in mode "Track Settings") holds it.
void PaintPluginColourSwatch(void* deviceContext, PluginInstance* instance);
bool HitPluginMenuButton(void* frame, int x, int y, PluginInstance* instance);
// The strip's text colour: element 14's without a colour of the editor's own, else white on a dark
// colour (red + green + blue below 384) and black on a light one.
uint32_t PluginTextColour(const PluginInstance* instance);
// Shows the program-name box over the program combo with the track's name of the program.
void BeginProgramRename(PluginInstance* instance, int16_t track);
// The program-name box takes at most this many characters.
constexpr int ProgramNameEditLimit = 24;
// Takes the text of the instance's program-name box (size bytes at most) and hides it, showing
// the program combo again; false when the box is not shown.
bool TakeProgramNameEdit(PluginInstance* instance, char* out, int size);

// Where the frame goes on a desktop of W x H for an editor of w x h (the editor's corner; the
// frame stands 4 pixels to its left).
void PlaceEditor(int desktopWidth, int desktopHeight, int width, int height, int* x, int* y);
// The editor's size from the rectangle the plug-in gave: false for none or an empty or inverted
// one.
bool EditorSizeFromRect(const ERect* rect, int* width, int* height);
// The entries of an instrument's output choice: "Stereo", "Mono" for one pair; for n pairs
// "%d x 2 Out" (i) and "%d x 1 Out" (2i) for i = 1 to n. out holds count entries of 16 bytes.
int OutputChoiceEntries(int pairs, char (*out)[16], int count);

// ---- Opening and closing ---------------------------------------------------------------------
// Opens the editor of the track's plug-in, or closes it when it is open: 1 opened, 0 otherwise.
int16_t OpenTrackPluginEditor(int16_t track, int audition);
// Closes one instance's editor; 0 when it was not open.
int CloseInstanceEditor(PluginInstance* instance);
// Closes an instance's open editor window (the host's unload and reconcile paths).
void ClosePluginInstanceEditor(PluginInstance* instance);

// ---- The strip's commands --------------------------------------------------------------------
// Which strip control was closed up: 0 the mode combo, 1 the output combo, 2 the program combo;
// selection the entry chosen (-1 none). The command it maps to, 0 none.
int MapEditorStripCommand(PluginInstance* instance, int control, int selection);
// A press into the plug-in's own editor below the strip begins a gesture: the owner track's undo
// snapshot is taken and the editor marked changed, so that what the plug-in reports until the
// button is let go is kept (and recorded, in automation mode).
void BeginEditorGesture(PluginInstance* instance);
// The program chosen in the program combo (set by the platform side before 40325 is handled).
extern int32_t EditorChosenProgram;
// The track whose program name is being edited, -1 none.
extern int16_t ProgramRenameTrack;
