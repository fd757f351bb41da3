// The MIDI instruments of "midi.cfg": 24 descriptions of sound modules reached through the MIDI
// output devices (device, note and drum channels, effects, XG, sync), each with a folder of MIDI
// sound files named after it in the data folder. The table is stored whole in "midi.cfg".
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"
#include "song/track_record.h"  // LeInt32

constexpr int MidiInstrumentSlots = 24;
constexpr int MidiEffectEntryCount = 128;
constexpr int MidiInstrumentNameSize = 32;
constexpr uint16_t MidiConfigVersion = 300;

// Effect entry indices with fixed uses.
enum : int {
  MidiXgFirstEntry = 64,           // 64..68 the five XG effects while XG effects are on
  MidiNoteSettingsEntry = 121,     // "Note Settings"
  MidiDelayEntry = 125,            // "Delay"
  MidiPitchBendEntry = 127,        // "Pitch Bend", sent as pitch bend
};

// One effect of an instrument: the controllers an effect track drives (56 bytes).
struct MidiEffectEntry {
  char name[32];             // empty: unused entry
  int16_t onOffController;   // -1 none, -2 "Initialise Only", 0..127 sent 127 / 0 with the level
  int16_t valueController;   // -1 none, else the controller that carries the level
  int16_t defaultLevel;      // -1 none
  uint8_t reserved38[2];
  LeInt32 reserved40[4];
};

// One instrument (7,602 bytes), the same bytes in memory and in "midi.cfg" (little-endian). The
// 32-bit fields are byte arrays: records lie 7,602 bytes apart, so they are not 4-byte aligned.
struct MidiInstrument {
  char name[MidiInstrumentNameSize];  // empty = unused slot; also the folder's name
  LeInt32 noteChannels[16];           // 1: channel n+1 may play note sounds
  LeInt32 drumChannels[16];           // 1: channel n+1 may play drum sounds
  int16_t xgEffects;                  // 0 "<None>", 1 "XG System Effects", 2 "XG System + AD Effects"
  int16_t browserFlag;                // "Enable Browser"
  int16_t defaultFlag;                // "Default GM Instrument"
  int16_t deviceIndex;                // output device, -1 none
  MidiEffectEntry effects[MidiEffectEntryCount];
  int16_t noteSoundCount;
  int16_t drumSoundCount;
  int16_t drumKitCount;
  int16_t reserved7342;
  int16_t outputSync;                 // 0 "None", 1 "Midi Clock", 2..4 "MTC 24/25/30 Frame", 5 "Midi Start/Stop"
  int16_t connectionType;             // 0 "Standby", 1 "Active"
  int16_t playThrough;                // run-time: play-through opened the port while playing
  int16_t additionalDevices;          // further consecutive devices carrying channels 17-32, ...
  char deviceName[32];                // the device chosen at the last save
  int16_t noteEcho;                   // 0 "On", 1 "Off"
  int16_t controllerEcho;             // 0 "Off", 1 "On"
  int16_t resetNotes;                 // "Reset Notes": All Notes Off at stop
  uint8_t reserved7390[212];
};

static_assert(sizeof(MidiEffectEntry) == 56, "MidiEffectEntry is 56 bytes");
static_assert(offsetof(MidiEffectEntry, onOffController) == 32, "effect entry layout");
static_assert(offsetof(MidiEffectEntry, reserved40) == 40, "effect entry layout");
static_assert(sizeof(MidiInstrument) == 7602, "MidiInstrument is 7,602 bytes");
static_assert(alignof(MidiInstrument) == 2, "records pack without gaps");
static_assert(offsetof(MidiInstrument, noteChannels) == 32, "instrument layout");
static_assert(offsetof(MidiInstrument, drumChannels) == 96, "instrument layout");
static_assert(offsetof(MidiInstrument, xgEffects) == 160, "instrument layout");
static_assert(offsetof(MidiInstrument, deviceIndex) == 166, "instrument layout");
static_assert(offsetof(MidiInstrument, effects) == 168, "instrument layout");
static_assert(offsetof(MidiInstrument, noteSoundCount) == 7336, "instrument layout");
static_assert(offsetof(MidiInstrument, outputSync) == 7344, "instrument layout");
static_assert(offsetof(MidiInstrument, additionalDevices) == 7350, "instrument layout");
static_assert(offsetof(MidiInstrument, deviceName) == 7352, "instrument layout");
static_assert(offsetof(MidiInstrument, resetNotes) == 7388, "instrument layout");
static_assert(offsetof(MidiInstrument, reserved7390) == 7390, "instrument layout");

// "midi.cfg": a 16-bit version (300) and the 24 records.
constexpr size_t MidiConfigTableBytes = sizeof(MidiInstrument) * MidiInstrumentSlots;  // 182,448
constexpr size_t MidiConfigFileBytes = 2 + MidiConfigTableBytes;                     // 182,450
constexpr const char* MidiConfigFileName = "midi.cfg";

// The instrument table and the XG choice beside it.
extern MidiInstrument MidiInstruments[MidiInstrumentSlots];
extern int16_t XgInstrumentIndex;  // the instrument that receives XG effects, -1 none
extern int16_t XgEffectsOn;
extern int16_t XgAdEffectsOn;

// The General MIDI names: drums for keys 35..81, programs 0..127 as "Category\Name".
constexpr int GmDrumFirstKey = 35;
constexpr int GmDrumNameCount = 47;
extern const char* const GmDrumNames[GmDrumNameCount];
extern const char* const GmProgramNames[128];

// ---- The instrument file ----------------------------------------------------------------------

// What a "midi.cfg" image holds.
enum class MidiConfigStatus { Ok, WrongSize, WrongVersion };
// Reads an image of "midi.cfg" into table (24 records). Only a whole file of the right size and
// version is taken; the records are read into a zeroed table, every text is terminated, names are
// made file-safe and numbers that index ports, channels or controllers are brought into range,
// and only then copied to table. On any other status table is left as it was.
MidiConfigStatus ParseMidiConfig(const uint8_t* data, size_t size, MidiInstrument* table);
// The 182,450 bytes of "midi.cfg" for a table.
void WriteMidiConfigImage(const MidiInstrument* table, uint8_t* image);

// Fills the table from "midi.cfg" in the data folder (or creates the "General Midi" instrument on
// a first run), resolves the devices by name, upgrades old effect entries and updates the XG
// state. A damaged file is refused whole with "Invalid midi configuration file.\r\n".
void ReadMidiConfig();
// Updates the XG state, writes "midi.cfg" and rewrites the instrument effect files.
void WriteMidiConfig();
void WriteInstrumentEffectFiles();

void ClearMidiInstrument(int instrument);
void ClearEffectEntry(int instrument, int entry);
void CreateDefaultGeneralMidiInstrument();
void SetDefaultInstrumentEffects(int instrument);
void SetXgEffectEntries(int instrument);
void UpdateXgInstrument();
// Makes the instrument's name file-safe and unique among the instruments before it ("%s (%d)"
// with 2 to 8). Refuses, with a message, a name that is empty, "." or "..", one for which all
// seven numbered forms are taken, and (when previousName is given and the name differs from it:
// a rename or a new instrument) one that names a folder already in the data folder; the name
// then goes back to previousName (or is emptied when none is given).
// 1 when the name was taken.
int MakeUniqueInstrumentName(int instrument, const char* previousName = nullptr);
// 1 with the data folder followed by the instrument's name (and a separator), 0 with "" for an
// unused slot or an invalid index. out holds 260 bytes.
int GetInstrumentFolder(int instrument, char* out);
// True when path names an entry directly inside the data folder (no "." or ".." part, no deeper
// level): the only folders an instrument may delete.
bool IsDirectChildOfDataFolder(const char* path);
// The first defined effect entry (0..127) of an instrument, its name copied into name (size
// bytes, terminated); -1 when the slot is unused or defines none.
int FirstMidiInstrumentEffect(int instrument, char* name, size_t size);
// The index of the first instrument with its default flag, -1 when none.
int16_t FindDefaultMidiInstrument();
// An instrument is a used slot (0..23 with a name).
bool IsUsedMidiInstrument(int instrument);
// The output port of each MIDI instrument, kept in step with the table (-1 none).
void RefreshMidiInstrumentPorts();

// The sounds folder (with its trailing separator; empty until one is chosen or read).
extern char SoundsFolder[260];
// The sounds-folder command of the main window's menu.
void ChooseSoundsFolder();
// At start-up: the sounds folder chosen before, from the settings' "Default Folders" entry under
// the program folder's path (empty when there is none).
void ReadSoundsFolderSetting();
// The MIDI instruments dialog.
void OpenMidiInstrumentsDialog();

// The GM samples list the Midi Browser offers ([Defaults] "GMSamples", read by every new song);
// empty when none is set.
constexpr int GmSamplesPathSize = 256;
extern char GmSamplesListPath[GmSamplesPathSize];

// ---- Lookups for other subsystems --------------------------------------------------------------
// The name of an effect entry (0..127) of a MIDI instrument, or null when it has none.
const char* MidiInstrumentControllerName(int instrument, int controller);
// An effect entry (0..127) of a MIDI instrument: its name (empty: unused) and value controller.
// False when the instrument or entry does not exist.
bool GetMidiEffectEntry(int instrument, int entry, char* name, int size, int16_t* valueController);
// The value controller of an effect entry, -1 when there is none.
int16_t MidiEffectEntryController(int instrument, int entry);
// The name of a MIDI instrument, empty when there is none.
const char* MidiInstrumentName(int instrument);
// Assigns the MIDI sounds of one track (-1 every track) again.
void RefreshTrackMidiSounds(int16_t track);
// Reloads the sample set of every track that holds one.
void ReloadAllSampleSets();
// A signed offset around 64 through a logarithmic curve, -63..+63 (0 stays 0).
int16_t ScaleControllerLog(int value);
// The inverse curve: 64 stays 64.
int16_t ScaleControllerExp(int value);
