// The Options dialog (template 1236, "Options"): the user-interface preferences on six tabs
// ("Song", "Display", "Edit", "Browser", "Metronome", "Inputs"). Most controls take effect the
// moment they change, refreshing whatever shows the setting; the others are read when the dialog
// closes. The values live in the preference globals; the dialog writes the keys that are not
// saved with all preferences at exit itself.
//
// This header holds the Windows-free half: the table of the controls, what each shows and what
// a change does. The dialog itself is options_dialog_win.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// Runs the modal Options dialog: closes the track windows, the mixers and the browser panes first.
void OpenOptionsDialog(WindowHandle owner);
// The dialog created modeless with its own procedure, for tests that drive it message by message.
WindowHandle CreateOptionsDialogForTest(WindowHandle owner);

// The tabs in their order.
enum : int16_t {
  OptionsTabSong = 0,
  OptionsTabDisplay = 1,
  OptionsTabEdit = 2,
  OptionsTabBrowser = 3,
  OptionsTabMetronome = 4,
  OptionsTabInputs = 5,
  OptionsTabCount = 6,
};
extern const char* const OptionsTabNames[OptionsTabCount];
// The tab shown, kept while the program runs.
extern int16_t OptionsTab;
// The dialog while it is open, else null.
extern WindowHandle OptionsDialogWindow;

// Control identifiers of the template.
enum : int {
  IdOptionsTabs = 1080,
  IdSongKeyType = 1141,
  IdTitleBars = 1118,
  IdTitleSeconds = 1119,
  IdSongWindows = 1244,
  IdReloadAtStartup = 1245,
  IdFixedSongTempo = 1299,
  IdShowTrackDetails = 1144,
  IdPcKeyboard = 1147,
  IdCueOnSongStart = 1117,
  IdDefaultNoteLengths = 1248,
  IdGridSize = 1140,
  IdMenuFont = 1262,
  IdMessageFont = 1263,
  IdNoteShading = 1264,
  IdKeyboardSize = 1265,
  IdSliderBars = 1269,
  IdSliderButtons = 1270,
  IdShowToolTips = 1139,
  IdNoteBars = 1253,
  IdShowFunctionKeys = 1142,
  IdTrackSettingsEdit = 1277,
  IdEffectsLevelsEdit = 1279,
  IdSingleBarEdit = 1281,
  IdOneBarPattern = 1138,
  IdMousePreview = 1055,
  IdVstKnobMode = 1266,
  IdFileExtensions = 1254,
  IdFileInfoTips = 1256,
  IdFileHighlight = 1258,
  IdFileSelect = 1260,
  IdNoteRecordingIntro = 1242,
  IdAudioRecordingIntro = 1307,
  IdMetronomeLevel = 1272,
  IdMetronomePitch = 1273,
  IdMetronomeSound = 1239,
  IdMidiDevice = 1149,
  IdVelocitySensitive = 1150,
  IdCentreNote = 1237,
  IdStartNote = 1268,
  IdControllerDrift = 1154,
  IdMixerInput = 1151,
  IdMixerMidiControls = 1155,
};
// A control's caption beside it has the control's number plus this.
constexpr int OptionLabelOffset = 2000;

enum OptionKind : uint8_t { OptionCombo, OptionCheck, OptionButton };

struct OptionControl {
  int16_t id;
  int8_t tab;
  uint8_t kind;
  bool now;                     // takes effect when changed; else read when the dialog closes
  const char* label;            // the caption beside it (or the button's or check box's text)
  const char* const* entries;   // a combo's entries in order (the MIDI devices are filled apart)
  int8_t entryCount;
};
extern const OptionControl OptionControls[];
extern const int OptionControlCount;
// The control of an identifier, null for another number.
const OptionControl* FindOptionControl(int id);

// The state a control shows: a combo's entry, a check box's 0 or 1.
int OptionValue(int id);
// A "now" control changed to value: the setting takes it and its windows are refreshed.
// Returns the value the control is to show (a refused change gives the old one).
int ApplyOptionNow(int id, int value);
// A "close" control's value when the dialog closes.
void SaveOptionValue(int id, int value);

// Fixed Song Tempo switched: off stores the song tempo in the first bar's tempo cell; on clears
// every bar's tempo cell, after asking when any bar after the first holds one. Returns the state
// the option is left in.
int SetFixedSongTempo(int on);
// "Multiple Windows + Playlist" read at close. Turning it off with several songs open asks to
// save each modified one and keeps only the first; a cancel leaves it on. Returns the mode kept.
int ApplySongWindowsOption(int on);
// The MIDI input device chosen (entry 0 "<None>", entry n device n - 1); the same device again
// does nothing.
void ChooseMidiInputDevice(int entry);
// The entry of the MIDI device list that shows the device in use.
int MidiDeviceEntry();
// The Metronome Sound... button: the open dialog of the metronome file; a choice becomes the
// metronome file and its sounds are loaded again.
void ChooseMetronomeSound();
// The buttons' captions: the metronome file's name and "...", or "<None>" when the file does
// not exist; "Centre Note - %s"; "Start Note - C%d".
void MetronomeButtonText(char* out, size_t size);
void CentreNoteButtonText(char* out, size_t size);
void StartNoteButtonText(char* out, size_t size);
// The metronome file ([Defaults] "Metronome", else the examples' "bongo.wav").
void GetMetronomeFile(char* out, size_t size);
// The help topic of a tab: 147 on the first, 148 + the tab on the others.
int OptionsHelpTopic(int tab);
// Whether a control shows on the current tab (Start Note only with the MIDI keyboard as the
// mixer's input).
bool OptionShown(const OptionControl& c);

namespace options_platform {
// Rebuilds the menu bar with the current fonts and repaints it.
void RebuildMenuBar();
// Repaints the main window now.
void RepaintMainWindow();
// Hides the open dialog (while the songs are put aside).
void HideDialog();
}  // namespace options_platform
