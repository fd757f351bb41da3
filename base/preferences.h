// Preferences: the values the program keeps in the settings file between runs. They are read at
// start-up (LoadPreferences, and LoadStartupPreferences while the first song is set up) and
// written back at exit (SavePreferences). Each value belongs to the window or subsystem that uses
// it; they are declared here, grouped by their owner, so that the reading and the writing stay in
// one table. A few live with their owners already: LastRecordLoopBars (song/song_model.h),
// NoteWindowTriggerLength (sequencer/note_window.h), PlaybackRateIndex and RecordRateIndex
// (engine/transport_timing.h) and SongWindowsMode (base/app_state.h).
#pragma once

#include <cstdint>

// A window's remembered left and top; -1 when not stored yet.
struct WindowPosition {
  int16_t x;
  int16_t y;
};

// ---- Core: main window, menus, message dialog, transport ----------------------------------
extern int16_t MessageBold;        // [Defaults] "MessageBold": bold font of the message dialog
extern int16_t MenuBold;           // [Defaults] "MenuBold": bold menu font
extern int16_t MainWindowX;        // [Windowpos] "mainx", "mainy", "mainw", "mainh"
extern int16_t MainWindowY;
extern int16_t MainWindowWidth;
extern int16_t MainWindowHeight;
extern int16_t MainWindowMaximised;  // "mainmax"; 1 when no position is stored
extern int16_t CueSongSetting;       // [Defaults] "CueSong"
extern int16_t NoteMenuChoice;       // [Defaults] "NoteMenu": note length of the context menu, 0..13
extern int16_t TitlePositionMode;    // [Defaults] "TitlePlayPos"
extern int16_t RestoreStartSetting;  // [Audio] "RestoreStart": reopen the songs of the last run
extern int16_t ReloadPluginsSetting; // [Audio] "ReloadPlugins": release plug-ins on a song switch
extern WindowPosition ToolsWindowPos;  // [Windowpos] "toolsx", "toolsy": kept and written back

// The trigger lengths the "NoteMenu" choices give new notes, in 1/1920 of a bar.
constexpr int NoteMenuChoiceCount = 14;
extern const int16_t NoteMenuLengths[NoteMenuChoiceCount];

// ---- Interface toolkit ---------------------------------------------------------------------
extern int16_t SliderButtonSetting;  // [Defaults] "SliderButton"
extern int16_t SliderBarSetting;     // [Defaults] "SliderBar"
extern int32_t AppearanceColours[16];  // [Appearance] "color%d"
extern int32_t CustomColours[16];      // [Appearance] "customcolor%d": the colour picker's own
extern int16_t ZoomScale;            // [Defaults] "ZoomScale"
extern int16_t KeypadSetting;        // [Audio] "Keypad": keypad pop-up of value entry
extern int16_t PlayPositionMode;     // [Defaults] "PlayPos": what the time display shows

// ---- Song window ---------------------------------------------------------------------------
extern WindowPosition TrackPickerPos;         // [Windowpos] "listx", "listy"
extern WindowPosition NavigatorPositions[4];  // [Windowpos] "zoombrowse%dx", "zoombrowse%dy"
extern int16_t TSizeSetting;          // [Defaults] "TSize": size of the track cell picker
extern int16_t PButtonSetting;        // [Defaults] "PButton"
extern int16_t GridTypeSetting;       // [Defaults] "GridType"
extern int16_t FileWindowTypeSetting; // [Defaults] "FileWindowType"
extern int16_t NoteShapeSetting;      // [Defaults] "NoteShape"
extern int16_t DefaultVelocities[4];  // [Windowpos] "velocity%dx", 0..127
extern int16_t ToolTipsSetting;       // [Audio] "ToolTips"
extern int16_t FxEditMode;            // [Audio] "FXEdit"
extern int16_t SbEditMode;            // [Audio] "SBEdit"
extern int16_t MixColumnMode;         // [Audio] "Leveltype": the level column's type
extern int16_t TimingColumnMode;      // [Audio] "Delaytype": the delay column's type
extern int16_t TrackDetailsHidden;    // [Defaults] "TrackDetails" read as text: "0..." hides

// The rows of the level and delay column list boxes, in the order of their values.
constexpr int MixColumnModeCount = 5;
extern const char* const MixColumnModeNames[MixColumnModeCount];
constexpr int TimingColumnModeCount = 4;
extern const char* const TimingColumnModeNames[TimingColumnModeCount];

// ---- MIDI ----------------------------------------------------------------------------------
extern int16_t KeyboardOffsetSetting;  // [Defaults] "KeyboardOffset"
extern int16_t ControllerDriftSetting; // [Defaults] "ControllerDrift"
extern int16_t MidiKeyboardOn;         // [MIDI] "Keyboard"
extern int32_t KeyboardVelocity;       // [MIDI] "KeyboardVelocity"

// ---- Note and pattern sequencers -----------------------------------------------------------
extern WindowPosition KeyboardWindowPos;     // [Windowpos] "keyboardx", "keyboardy"
extern WindowPosition NoteWindowPos;         // "notex", "notey"
extern WindowPosition NoteWindowMaxPos;      // "maxnotex", "maxnotey"
extern WindowPosition EffectsToolboxPos;     // "patternx", "patterny"
extern WindowPosition PatternEditorPos[8];   // "pattern%dx", "pattern%dy"
extern int16_t NotesMaximisedSetting;  // [Defaults] "NotesMaximised"
extern int16_t NotesBarsSetting;       // [Defaults] "NotesBars"
extern int16_t StepSizeSetting[2];     // [Defaults] "StepSize0", "StepSize1"
extern int16_t PSizeSetting[2];        // [Defaults] "PSize0", "PSize1"
extern int16_t EffectsShape;           // [EffectsPattern] "wavetype"
extern int16_t EffectsLengthChoices[4];  // [EffectsPattern] "length1" to "length4"
extern int16_t PatternEnvelopeSetting; // [EffectsPattern] "envelope"
extern int16_t PatternBarsSetting;     // [EffectsPattern] "bars"
extern int16_t PatternNotesSetting;    // [EffectsPattern] "notes"
extern int16_t KeyboardGridSize;       // [Defaults] "GridSize": 13, 25 or 73 keys
extern int16_t PCKeyboardSetting;      // [Defaults] "PCKeyboard"
extern int16_t IntroSetting;           // [Defaults] "Intro": count-in of note recording
extern int16_t MetronomeLevelSetting;  // [Defaults] "MetronomeLevel"
extern int16_t MetronomePitchSetting;  // [Defaults] "MetronomePitch"
extern int16_t KeyboardSize;           // [Defaults] "KeyboardSize"
extern int16_t NoteShadingSetting;     // [Defaults] "NoteShading"
extern int16_t NoteLengthsSetting;     // [Defaults] "NoteLengths"
extern int16_t PatternTypeSetting;     // [EffectsPattern] "PatternType", 0..8
extern int16_t NoteTypeSetting;        // [EffectsPattern] "NoteType", 0..7
extern int16_t NoteLengthSetting;      // [EffectsPattern] "NoteLength", 0..10
extern int16_t NoteType2Setting;       // [EffectsPattern] "NoteType2", 0..7

// ---- Samples and export --------------------------------------------------------------------
extern WindowPosition Mp3EmulatorPos;  // [Windowpos] "mp3x", "mp3y"
extern int16_t MainVolume;             // [Windowpos] "volume": master output level 0..127
extern int16_t ExportSaveMix;          // [Defaults] "SaveWavMix"
extern int16_t ExportWholeBars;        // [Defaults] "SaveWavBars"
extern int16_t ExportLoop;             // [Defaults] "SaveWavLoop"
extern int16_t ExportChannelsIndex;    // [Defaults] "SaveWavType"
extern int16_t ExportMp3ModeIndex;     // [Defaults] "SaveMP3Type"
extern int16_t ExportRateIndex;        // [Defaults] "SaveWavFreq", 0..7
extern int16_t ExportBitsIndex;        // [Defaults] "SaveWavBits"
extern int16_t ExportMp3RateIndex;     // [Defaults] "Savemp3Bits"

// ---- Audio engine and recording ------------------------------------------------------------
extern WindowPosition RecordWindowPos;  // [Windowpos] "arecx", "arecy"
extern int16_t RecordDelaySetting;      // [Audio] "RecordDelay", milliseconds
extern int16_t AudioIntro;              // [Defaults] "AudioIntro": count-in of audio recording
extern int16_t RestartPreviewSetting;   // [Audio] "RestartPreview"
extern int16_t WholeBarPlayback;        // [Audio] "WholebarPlayback"
extern int16_t MonoInputs;              // [Audio] "MonoInputs"
extern int16_t PlaybackBits;            // [Audio] "PlaybackBits": 8, 16, 24 or 32
extern int16_t RecordBits;              // [Audio] "RecordBits"
extern int16_t FPPlayback;              // [Audio] "FPPlayback": 32-bit playback is float
extern int16_t FPRecording;             // [Audio] "FPRecording"

// ---- Plug-in hosting -----------------------------------------------------------------------
extern int16_t VstKnobModeSetting;  // [Defaults] "VSTKnobMode"

// ---- Mixer ---------------------------------------------------------------------------------
extern WindowPosition MixerWindowPos[8];  // [Windowpos] "mixer%dx", "mixer%dy"
extern int16_t LevelMixerTracksSetting;   // [Defaults] "LevelMixerTracks"
extern int16_t SongMixerTracksSetting;    // [Defaults] "SongMixerTracks"
extern int16_t LevelMixerVTracksSetting;  // [Defaults] "LevelMixerVTracks"
extern int16_t MixerMidiRelative;         // [Defaults] "ControllerType"
extern int16_t MixerBaseNote;             // [Defaults] "KeyboardStart"
extern int16_t TrackMixerModeSetting;     // [Defaults] "TrackMixerMode"
extern int16_t MixerKeyMode;              // [Audio] "MixerInput"

// ---- Browser, playlist and options ---------------------------------------------------------
extern WindowPosition PlaylistWindowPos;   // [Windowpos] "playlistx", "playlisty"
extern WindowPosition PreviewToolboxPos;   // [Windowpos] "cuex", "cuey"
extern int16_t MidiPatchImportSetting;     // [Defaults] "MidiPatchImport"
extern int16_t BrowserExtSetting;          // [Defaults] "BrowserExt"
extern int16_t BrowserTipsSetting;         // [Defaults] "BrowserTips"
extern int16_t BrowserHoverSetting;        // [Defaults] "BrowserHover"
extern int16_t BrowserSClickSetting;       // [Defaults] "BrowserSClick"
extern int16_t ExportFormatIndex;          // [Defaults] "SaveWavIndex"
extern int16_t FileWindowLoopSetting;      // [Defaults] "FileWindowLoop"
extern int16_t BrowserValues[2][3];        // [Defaults] "Browser0%d", "Browser1%d" (1 to 3)
extern int16_t PreviewType;                // [Defaults] "PreviewType"

// 5 when the system keeps the finer priority classes, 3 when it offers only three; 0 before the
// first ApplyProcessPriority.
extern int16_t PriorityClassLevels;
