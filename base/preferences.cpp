// The values of the preferences, read everywhere; the shell reads them from the settings file at
// start-up and writes them back at exit (app/preferences_file.cpp).
#include "base/preferences.h"

// ---- The values ----------------------------------------------------------------------------

int16_t MessageBold = 0;
// These variables start from constants, so their values are in place before another file's
// run-time initialisers can read them.
int16_t MenuBold = 0;
// Zero would be a valid screen coordinate, so -1 marks a position or size that has not been
// stored.
int16_t MainWindowX = -1;
int16_t MainWindowY = -1;
int16_t MainWindowWidth = -1;
int16_t MainWindowHeight = -1;
int16_t MainWindowMaximised = 0;
int16_t CueSongSetting = 0;
// An index into NoteMenuLengths, not a length: 4 picks 1920, which is one whole bar.
int16_t NoteMenuChoice = 4;
int16_t TitlePositionMode = 0;
int16_t RestoreStartSetting = 0;
int16_t ReloadPluginsSetting = 0;
WindowPosition ToolsWindowPos = {-1, -1};
// The saved setting is an index into this table, so moving an entry changes what an existing
// settings file selects. The run is not sorted: indices 0 to 4 go from 16 bars (30720 / 1920) down
// to 1, 5 to 8 from a third of a bar (640) to a twenty-fourth (80), and 9 to 13 from a half (960)
// to a thirty-second (60). A 32-bar entry, 61440, would not fit int16_t.
const int16_t NoteMenuLengths[NoteMenuChoiceCount] = {30720, 15360, 7680, 3840, 1920, 640, 320,
                                                      160,   80,    960,  480,  240,  120, 60};

int16_t SliderButtonSetting = 1;
int16_t SliderBarSetting = 1;
int32_t AppearanceColours[16] = {};
int32_t CustomColours[16] = {};
int16_t ZoomScale = 0;
int16_t KeypadSetting = 1;
int16_t PlayPositionMode = 0;

WindowPosition TrackPickerPos = {-1, -1};
// Each element is spelled out because one left off the list would become {0, 0}, a real position
// instead of the unset mark.
WindowPosition NavigatorPositions[4] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
int16_t TSizeSetting = 5;
int16_t PButtonSetting = 0;
int16_t GridTypeSetting = 2;
int16_t FileWindowTypeSetting = 0;
int16_t NoteShapeSetting = 0;
int16_t DefaultVelocities[4] = {64, 64, 64, 64};
int16_t ToolTipsSetting = 1;
int16_t FxEditMode = 2;
int16_t SbEditMode = 1;
int16_t MixColumnMode = 0;
int16_t TimingColumnMode = 1;
int16_t TrackDetailsHidden = 0;
// Indexed by MixColumnMode, whose default 0 is "Volume/Pan"; a row inserted in the middle would
// renumber the modes already saved.
const char* const MixColumnModeNames[MixColumnModeCount] = {"Volume/Pan", "Velocity",
                                                             "Bass/Treble", "Attack/Release",
                                                             "Meters"};
const char* const TimingColumnModeNames[TimingColumnModeCount] = {"Offset", "Delay", "Intro",
                                                                   "Quantise"};

int16_t KeyboardOffsetSetting = 0;
int16_t ControllerDriftSetting = 0;
int16_t MidiKeyboardOn = 0;
int32_t KeyboardVelocity = 0;

WindowPosition KeyboardWindowPos = {-1, -1};
WindowPosition NoteWindowPos = {-1, -1};
WindowPosition NoteWindowMaxPos = {-1, -1};
WindowPosition EffectsToolboxPos = {-1, -1};
WindowPosition PatternEditorPos[8] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
                                      {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
int16_t NotesMaximisedSetting = 0;
int16_t NotesBarsSetting = 1;
int16_t StepSizeSetting[2] = {7, 0};
int16_t PSizeSetting[2] = {0, 6};
int16_t EffectsShape = 0;
int16_t EffectsLengthChoices[4] = {};
int16_t PatternEnvelopeSetting = 0;
int16_t PatternBarsSetting = 0;
int16_t PatternNotesSetting = 0;
// A number of keys, not a choice index.
int16_t KeyboardGridSize = 25;
int16_t PCKeyboardSetting = 0;
int16_t IntroSetting = 0;
int16_t MetronomeLevelSetting = 1;
int16_t MetronomePitchSetting = 0;
int16_t KeyboardSize = 0;
int16_t NoteShadingSetting = 0;
int16_t NoteLengthsSetting = 1;
int16_t PatternTypeSetting = 0;
int16_t NoteTypeSetting = 0;
int16_t NoteLengthSetting = 0;
int16_t NoteType2Setting = 0;

WindowPosition Mp3EmulatorPos = {-1, -1};
// The top of the 0..127 range, so output starts at full level.
int16_t MainVolume = 127;
int16_t ExportSaveMix = 0;
int16_t ExportWholeBars = 0;
int16_t ExportLoop = 0;
int16_t ExportChannelsIndex = 0;
int16_t ExportMp3ModeIndex = 0;
int16_t ExportRateIndex = 3;
int16_t ExportBitsIndex = 1;
int16_t ExportMp3RateIndex = 4;

WindowPosition RecordWindowPos = {-1, -1};
int16_t RecordDelaySetting = 50;
int16_t AudioIntro = 0;
int16_t RestartPreviewSetting = 0;
int16_t WholeBarPlayback = 0;
int16_t MonoInputs = 0;
int16_t PlaybackBits = 16;
int16_t RecordBits = 16;
int16_t FPPlayback = 0;
int16_t FPRecording = 0;

int16_t VstKnobModeSetting = 0;

WindowPosition MixerWindowPos[8] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
                                    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
int16_t LevelMixerTracksSetting = 16;
int16_t SongMixerTracksSetting = 16;
int16_t LevelMixerVTracksSetting = 24;
int16_t MixerMidiRelative = 0;
int16_t MixerBaseNote = 24;
int16_t TrackMixerModeSetting = 0;
int16_t MixerKeyMode = 0;

WindowPosition PlaylistWindowPos = {-1, -1};
WindowPosition PreviewToolboxPos = {-1, -1};
int16_t MidiPatchImportSetting = 0;
int16_t BrowserExtSetting = 0;
int16_t BrowserTipsSetting = 0;
int16_t BrowserHoverSetting = 0;
int16_t BrowserSClickSetting = 0;
int16_t ExportFormatIndex = 1;
int16_t FileWindowLoopSetting = 0;
// The first index is the digit after "Browser" in the key and the second is one less than the last
// digit, so [1][0] belongs to "Browser11".
int16_t BrowserValues[2][3] = {};
int16_t PreviewType = 2;

int16_t PriorityClassLevels = 0;
