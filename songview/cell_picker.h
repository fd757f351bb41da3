// The cell value pop-up: one modeless list shown beside a pressed track-list cell (or a grid cell
// of a program-automation track), from which a MIDI channel, cutoff kind, sustain mode, track
// type, effect setting, step size, timing length, play mode or a dropped file's channel is chosen.
// This half is the lists and what a choice does; the window itself is cell_picker_win.cpp (and a
// stand-in natively, cell_picker_posix.cpp).
#pragma once

#include <cstdint>
#include <vector>

// The state of the pop-ups beside the song window's cells (the list kind is ValueListKind).
struct CellPopupStateRecord {
  void* pickerWindow = nullptr;
  int16_t popupTrack = -1;     // the track whose cell opened the list
  void* ownerWindow = nullptr;
  int16_t keepOpen = 0;        // a changed choice keeps the list open
  int16_t keyNavigation = 0;   // the selection moved by a key: the next change keeps it open
  int16_t currentValue = 0;    // the value the caller hands in (the cutoff code of kind 12)
  int16_t chosenValue = -1;    // item data of the chosen entry
  int16_t firstChoice = 0;     // 0 until the first selection change since the window was made
  int16_t rememberedX = -1, rememberedY = -1;
  int32_t listWidth = 153;
  int16_t listHeight = 0;
  int32_t checkBoxShown = 0;
  int16_t helpTopic = 179;
  int32_t pressedBar = -1, pressedTrack = -1;  // the grid cell of kind 18
  // The name editor.
  void* editorWindow = nullptr;
  int16_t editorTrack = -1;
  int16_t editorBar = -1;
};
extern CellPopupStateRecord CellPopupState;

// List kinds.
enum : int {
  PickerStepSizes = 6,
  PickerMidiChannels = 7,
  PickerTimingLengths = 9,
  PickerTrackTypes = 11,
  PickerCutoffKinds = 12,
  PickerPlayModes = 14,
  PickerEffectSettings = 15,
  PickerSustainModes = 17,
  PickerAutomationValues = 18,
};

// One entry of the list: its text and item data.
struct PickerEntry {
  char text[260];
  int16_t data;
};

// What the window shows, computed from the model by LayoutTrackCellPicker.
struct PickerLayout {
  char caption[300] = "";
  char checkBoxText[32] = "";
  int checkBoxChecked = 0;
  std::vector<PickerEntry> entries;
  int selected = -1;  // entry index, -1 none
  int width = 153;    // client width
  int height = 0;     // client height before the caption
};

// Entry n of the current kind for the pop-up track; false past the end of the list.
bool AddListEntry(int n, PickerEntry* entry);
// The entry index that matches the track's current value (-1 none); it becomes the chosen value.
int SelectCurrentListEntry(const PickerLayout& layout);
// Caption, help topic, pop-up code, check box, entries, selection and size (position flag: the
// window goes beside the last mouse point).
void LayoutTrackCellPicker(PickerLayout* layout);

// The list reported a selection change to the entry with item data value; doubleClick when it
// came from a double click. Applies the choice by kind and closes the pop-up by the close rule.
void ChooseCellPickerValue(int value, bool doubleClick);
// The check box under the list was pressed.
void PressCellPickerCheckBox();

// When the pop-up shows the track, selects again the entry of its current value.
void RefillCellPickerForTrack(int track);
// Repaints the cells drawn pressed for an open pop-up (track -1: all) and clears their codes.
void RedrawPendingTrackCells(int track);

// The selection moved by the Up or Down key.
void NoteCellPickerKeyNavigation();

// ---- The lists of the step, timing and play-mode kinds ----------------------------------------
// The step setting and divisor of the step list's entry for the track; false past the end.
bool StepSizeForEntry(int track, int entry, int* steps, int* divisor);
// The inverse, for the preselection.
int EntryForStepSize(int track, int steps, int divisor);
// The timing length (1/128 or 1/96 bar) of entry n of the timing list of the track.
int TimingLengthForEntry(int track, int entry);

bool AddStepSizeEntry(int track, int n, PickerEntry* entry);
bool AddTimingEntry(int track, int n, PickerEntry* entry);
bool AddPlayModeEntry(int track, int n, PickerEntry* entry);
int CurrentStepSizeEntry(int track);
int CurrentTimingEntry(int track);
int CurrentPlayModeEntry(int track);
void ChooseStepSize(int track, int entry);
void ChooseTimingLength(int track, int entry);
void ChoosePlayMode(int track, int entry, int previous);
// Caption, help topic and check box of kinds 6, 9 and 14 (caption holds 300 bytes).
void DescribeTimingPicker(int kind, int track, char* caption, int* help, char* checkBox, int* checked);
void PressTimingCheckBox(int kind, int track);
// Which timing list a note track's timing column opens: 2 intro, 3 quantise, else a delay.
int TimingListMode(int track);

// ---- The lists of the track types and effect settings ------------------------------------------
bool AddTrackTypeEntry(int track, int n, PickerEntry* entry);
bool AddEffectSettingEntry(int track, int n, PickerEntry* entry);
int CurrentEffectSettingValue(int track);
void DescribeEffectSettingPicker(int track, char* caption, int* help);
void ChooseTrackType(int track, int entry);
void ChooseEffectSetting(int track, int value);

// ---- The window -------------------------------------------------------------------------------
// Makes the window (create) or shows the layout again in the one there is; position: move it
// beside the last mouse point (else it stays where it is).
void ShowCellPickerWindow(const PickerLayout& layout, bool create, bool position);
void DestroyCellPickerWindow();
// The width of an entry's text in the list's font (tab stops expanded).
int CellPickerTextWidth(const char* text);
// Native tests: the layout the window shows now.
const PickerLayout& ShownCellPicker();
