/*
 * Keeps the table of MIDI instruments in memory, in "midi.cfg" and as folders of small files in
 * the data folder. ReadMidiConfig checks a whole file image before it replaces the table, then
 * finds the output devices again by name; WriteMidiConfig stores the table and rewrites the effect
 * files. An empty name marks an unused slot, and the lookups and file loops skip such slots. The
 * port array and the XG variables are derived from the table, so a change to a name, device or XG
 * setting reaches them only through RefreshMidiInstrumentPorts and UpdateXgInstrument, which both
 * reading and writing call.
 */
#include "midi/midi_instruments.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/folder_list.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/profile_store.h"
#include "base/message_dialog.h"
#include "base/safe_replace.h"
#include "midi/midi_output.h"
#include "midi/sound_files.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"
#include "samples/effect_files.h"

// Static storage starts zeroed, so every slot is unused until it is read or created. Its
// deviceIndex is then 0 and not -1, so a device index means something only once the name has been
// tested.
MidiInstrument MidiInstruments[MidiInstrumentSlots];
// These three are results of UpdateXgInstrument and are not stored in the file; a value set by
// hand is lost at the next read or write of the configuration.
int16_t XgInstrumentIndex = -1;
int16_t XgEffectsOn = 0;
int16_t XgAdEffectsOn = 0;
// Each -1 is written out because 0 is a real port. If the count grew without more values here, the
// added ports would start as port 0.
int16_t MidiInstrumentPorts[MidiInstrumentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// RefreshMidiInstrumentPorts runs over MidiInstrumentSlots while the array is sized by
// MidiInstrumentCount, so a difference would write past the array or leave ports stale.
static_assert(MidiInstrumentCount == MidiInstrumentSlots, "one port per instrument");

// The index is the key minus GmDrumFirstKey: "Closed HH" at index 7 is key 42, and the last name,
// at index 46, is key 81. The names are also used as file names, so they may hold only characters
// a file name allows.
const char* const GmDrumNames[GmDrumNameCount] = {
    "Acoustic BD",  "Bass Drum 1",   "Side Stick",    "Snare 1",     "Clap",          "Snare 2",
    "Low Tom 2",    "Closed HH",     "Low Tom 1",     "Pedal HH",    "Mid Tom 2",     "Open HH",
    "Mid Tom 1",    "High Tom 2",    "Crash 1",       "High Tom 1",  "Ride 1",        "Chinese Cym",
    "Ride Bell",    "Tambourine",    "Splash Cym",    "Cowbell",     "Crash 2",       "Vibraslap",
    "Ride 2",       "High Bongo",    "Low Bongo",     "Mute Conga",  "Open Conga",    "Low Conga",
    "High Timbale", "Low Timbale",   "High Agogo",    "Low Agogo",   "Cabasa",        "Maracas",
    "Short Whistle", "Long Whistle", "Short Guiro",   "Long Guiro",  "Claves",        "Hi WoodBlock",
    "Low WoodBlock", "Mute Cuica",   "Open Cuica",    "Mute Triangle", "Open Triangle"};

// The index is the program number. The part before the backslash is a folder from kCategoryFolders
// and the rest is the file's name, so a new category must be added there too or its files have no
// folder to go into.
const char* const GmProgramNames[128] = {
    "Piano\\Acoustic Piano", "Piano\\Bright Piano", "Piano\\Electric Piano",
    "Piano\\Honky-tonk Piano", "Piano\\Rhodes Piano", "Piano\\Chorused Piano", "Piano\\Harpsichord",
    "Piano\\Clavinet", "Percussion\\Celesta", "Percussion\\Glockenspiel", "Percussion\\Music Box",
    "Percussion\\Vibraphone", "Percussion\\Marimba", "Percussion\\Xylophone",
    "Percussion\\Tubular Bells", "Percussion\\Dulcimer", "Organ\\Hammond Organ",
    "Organ\\Percussive Organ", "Organ\\Rock Organ", "Organ\\Church Organ", "Organ\\Reed Organ",
    "Organ\\Accordion", "Organ\\Harmonica", "Organ\\Tango Accordion", "Guitar\\Nylon Guitar",
    "Guitar\\Steel Guitar", "Guitar\\Jazz Guitar", "Guitar\\Clean Guitar", "Guitar\\Muted Guitar",
    "Guitar\\Overdriven Guitar", "Guitar\\Distortion Guitar", "Guitar\\Guitar Harmonics",
    "Bass\\Acoustic Bass", "Bass\\Fingered Bass", "Bass\\Picked Bass", "Bass\\Fretless Bass",
    "Bass\\Slap Bass 1", "Bass\\Slap Bass 2", "Bass\\Synth Bass 1", "Bass\\Synth Bass 2",
    "Strings\\Violin", "Strings\\Viola", "Strings\\Cello", "Strings\\Contrabass",
    "Strings\\Tremolo Strings", "Strings\\Pizzicato Strings", "Strings\\Harp", "Strings\\Timpani",
    "Ensemble\\Strings 1", "Ensemble\\Strings 2", "Ensemble\\Synth Strings 1",
    "Ensemble\\Synth Strings 2", "Ensemble\\Choir Aahs", "Ensemble\\Voice Oohs", "Ensemble\\Syn Vox",
    "Ensemble\\Orchestra Hit", "Brass\\Trumpet", "Brass\\Trombone", "Brass\\Tuba",
    "Brass\\Muted Trumpet", "Brass\\French Horn", "Brass\\Brass Section", "Brass\\Synth Brass 1",
    "Brass\\Synth Brass 2", "Reed\\Soprano Sax", "Reed\\Alto Sax", "Reed\\Tenor Sax",
    "Reed\\Baritone Sax", "Reed\\Oboe", "Reed\\English Horn", "Reed\\Bassoon", "Reed\\Clarinet",
    "Pipe\\Piccolo", "Pipe\\Flute", "Pipe\\Recorder", "Pipe\\Pan Flute", "Pipe\\Bottle Blow",
    "Pipe\\Shakuhachi", "Pipe\\Whistle", "Pipe\\Ocarina", "Synth Lead\\Square Wave",
    "Synth Lead\\Sawtooth Wave", "Synth Lead\\Syn Calliope", "Synth Lead\\Chiff Lead",
    "Synth Lead\\Charang", "Synth Lead\\Solo Vox", "Synth Lead\\Fifths Saw Wave",
    "Synth Lead\\Bass and Lead", "Synth Pad\\New Age Pad", "Synth Pad\\Warm Pad",
    "Synth Pad\\Polysynth Pad", "Synth Pad\\Choir Pad", "Synth Pad\\Bowed Glass",
    "Synth Pad\\Metallic Pad", "Synth Pad\\Halo Pad", "Synth Pad\\Sweep Pad",
    "Synth Effects\\Rain", "Synth Effects\\Soundtrack", "Synth Effects\\Crystal",
    "Synth Effects\\Atmosphere", "Synth Effects\\Brightness", "Synth Effects\\Goblins",
    "Synth Effects\\Echoes", "Synth Effects\\Sci Fi", "Ethnic\\Sitar", "Ethnic\\Banjo",
    "Ethnic\\Shamisen", "Ethnic\\Koto", "Ethnic\\Kalimba", "Ethnic\\Bagpipe", "Ethnic\\Fiddle",
    "Ethnic\\Shanai", "Percussive\\Tinkle Bell", "Percussive\\Agogo", "Percussive\\Steel Drums",
    "Percussive\\Woodblock", "Percussive\\Taiko Drum", "Percussive\\Melodic Tom",
    "Percussive\\Synth Drum", "Percussive\\Reverse Cymbal", "Sound Effects\\Guitar Fret",
    "Sound Effects\\Breath Noise", "Sound Effects\\Seashore", "Sound Effects\\Bird Tweet",
    "Sound Effects\\Telephone", "Sound Effects\\Helicopter", "Sound Effects\\Applause",
    "Sound Effects\\Gunshot"};

namespace {

// Created before the program files are written. The set has to cover each category that occurs in
// GmProgramNames; "Percussion" and "Percussive" are two different ones.
const char* const kCategoryFolders[16] = {
    "Bass",       "Brass",      "Ensemble", "Ethnic",  "Guitar",        "Organ",
    "Percussion", "Percussive", "Piano",    "Pipe",    "Reed",          "Sound Effects",
    "Strings",    "Synth Effects", "Synth Lead", "Synth Pad"};

bool ValidIndex(int instrument) { return instrument >= 0 && instrument < MidiInstrumentSlots; }

void Terminate(char* text, size_t size) { text[size - 1] = 0; }

// Copies with a cut to fit: 40 characters into a 32-byte field leave 31 and the terminator. size
// must be at least 1. memmove is used so that the source may overlap the destination.
void CopyText(char* out, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memmove(out, text, n);
  out[n] = 0;
}

// The casts matter: tolower is undefined for a negative char, which names with accented letters
// can hold.
bool SameTextNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // The loop ends when either text does, so the two are equal only if both ended here; "Piano" and
  // "Piano 2" differ at this point.
  return *a == *b;
}

// A number of the file that indexes something: kept when inside [low, high], else `none`.
int16_t InRange(int16_t value, int low, int high, int16_t none) {
  return value >= low && value <= high ? value : none;
}

// Makes one record of a read file safe to use: texts terminated and file-safe, device and port
// range inside the 16 ports, channel flags 0 or 1, controllers and levels inside the MIDI range.
void SanitiseRecord(MidiInstrument& r) {
  Terminate(r.name, sizeof r.name);
  Terminate(r.deviceName, sizeof r.deviceName);
  // An empty name means an unused slot and has to stay empty, so it does not go through the
  // file-name conversion.
  if (r.name[0]) {
    char safe[MidiInstrumentNameSize];
    MakeSafePathComponent(r.name, safe, sizeof safe);
    CopyText(r.name, sizeof r.name, safe);
  }
  for (int c = 0; c < 16; ++c) {
    r.noteChannels[c] = r.noteChannels[c] ? 1 : 0;
    r.drumChannels[c] = r.drumChannels[c] ? 1 : 0;
  }
  r.xgEffects = InRange(r.xgEffects, 0, 2, 0);
  r.deviceIndex = InRange(r.deviceIndex, -1, MidiOutPortCount - 1, -1);
  // The instrument's further devices follow its first one, so they must fit above it: with 16
  // ports and device 13, at most 2 more (14 and 15). Without a device the limit is 15. A larger
  // number from the file becomes 0 here, not the limit.
  const int spare = r.deviceIndex >= 0 ? MidiOutPortCount - 1 - r.deviceIndex : MidiOutPortCount - 1;
  r.additionalDevices = InRange(r.additionalDevices, 0, spare, 0);
  r.outputSync = InRange(r.outputSync, 0, 5, 0);
  r.connectionType = r.connectionType ? 1 : 0;
  for (MidiEffectEntry& e : r.effects) {
    Terminate(e.name, sizeof e.name);
    // The lower limit is -2 here and -1 for the other two, because -2 is a setting of its own for
    // the on/off controller. Values outside the range turn into -1, none.
    e.onOffController = InRange(e.onOffController, -2, 127, -1);
    e.valueController = InRange(e.valueController, -1, 127, -1);
    e.defaultLevel = InRange(e.defaultLevel, -1, 127, -1);
  }
}

// The callers append a name directly, so they count on the folder ending with its separator.
std::string DataFolder() {
  char folder[260];
  GetDataFolder(folder);
  return folder;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Writes a small text file; false when it cannot be created.
bool WriteTextFile(const std::string& path, const char* text) {
  FileHandle f = OpenFileHandle(path.c_str(), FileModeCreate, 0);
  if (f == InvalidFileHandle) return false;
  const uint32_t n = static_cast<uint32_t>(std::strlen(text));
  // A partial write counts as a failure. The terminating zero is not part of the count and does
  // not go into the file.
  const bool ok = WriteFileBytes(f, text, n) == n;
  CloseFileHandle(f);
  return ok;
}

// The answer is ListFolder's own result; the callback takes no interest in the entries.
bool FolderExists(const std::string& path) {
  return ListFolder(path.c_str(), "", [](void*, const char*, bool) { return false; }, nullptr);
}

// A whole file written beside its place and put there only when every byte is on the disk: a
// failed write leaves the file that was there. False on any failure.
bool ReplaceWholeFile(const std::string& path, const void* bytes, uint32_t count) {
  SafeFileWrite file;
  if (!BeginSafeFileWrite(&file, path.c_str())) return false;
  SafeWriteBytes(&file, bytes, count);
  return CommitSafeFileWrite(&file);
}

// The effect file of an entry: 300 as 16 bits and the instrument's name in 128 bytes.
void WriteEffectFile(const std::string& path, const char* instrumentName) {
  // Zeroed first, so what follows the name in its field is zeros and not leftover memory. snprintf
  // cuts the name so that it ends with a terminator inside the 128 bytes.
  uint8_t image[MidiEffectFileSize] = {};
  image[0] = MidiConfigVersion & 0xFF;
  image[1] = MidiConfigVersion >> 8;
  std::snprintf(reinterpret_cast<char*>(image + 2), 128, "%s", instrumentName);
  ReplaceWholeFile(path, image, sizeof image);
}

void ShowInstrumentMessage(const char* text) {
  ShowAppMessage(MainWindow, text, "Midi Instruments", MessageOk | MessageIconExclamation);
}

}  // namespace

// ---- The file image ------------------------------------------------------------------------------

MidiConfigStatus ParseMidiConfig(const uint8_t* data, size_t size, MidiInstrument* table) {
  // The size must match exactly, which also guarantees that the version bytes and the table copy
  // below stay inside data.
  if (!data || size != MidiConfigFileBytes) return MidiConfigStatus::WrongSize;
  // Low byte first: 300 is stored as 0x2C, 0x01.
  const uint16_t version = static_cast<uint16_t>(data[0] | (data[1] << 8));
  if (version != MidiConfigVersion) return MidiConfigStatus::WrongVersion;
  // Read into a zeroed table of our own; the caller's table changes only once all is checked.
  std::vector<MidiInstrument> read(MidiInstrumentSlots);
  // memcpy and not a cast, since the records start 2 bytes into the image and data comes with no
  // promise of alignment. The copy is right only while MidiInstrument keeps the file's layout,
  // which the header's assertions hold in place.
  std::memcpy(read.data(), data + 2, MidiConfigTableBytes);
  for (MidiInstrument& r : read) SanitiseRecord(r);
  std::memcpy(table, read.data(), MidiConfigTableBytes);
  return MidiConfigStatus::Ok;
}

// image must have room for MidiConfigFileBytes. The table is copied as it stands, so texts and
// numbers are not checked on the way out, only when they are read back by ParseMidiConfig.
void WriteMidiConfigImage(const MidiInstrument* table, uint8_t* image) {
  image[0] = MidiConfigVersion & 0xFF;
  image[1] = MidiConfigVersion >> 8;
  std::memcpy(image + 2, table, MidiConfigTableBytes);
}

// ---- Records -------------------------------------------------------------------------------------

void ClearEffectEntry(int instrument, int entry) {
  if (!ValidIndex(instrument) || entry < 0 || entry >= MidiEffectEntryCount) return;
  MidiEffectEntry& e = MidiInstruments[instrument].effects[entry];
  e.name[0] = 0;
  // -1 and not 0, because 0 is itself a valid controller number and a valid level.
  e.onOffController = -1;
  e.valueController = -1;
  e.defaultLevel = -1;
  std::memset(e.reserved40, 0, sizeof e.reserved40);
}

void ClearMidiInstrument(int instrument) {
  if (!ValidIndex(instrument)) return;
  MidiInstrument& r = MidiInstruments[instrument];
  r.name[0] = 0;
  r.deviceIndex = -1;
  r.additionalDevices = 0;
  r.xgEffects = 0;
  r.browserFlag = 0;
  r.defaultFlag = 0;
  r.noteSoundCount = r.drumSoundCount = r.drumKitCount = 0;
  r.outputSync = 0;
  for (int c = 0; c < 16; ++c) {
    // Index 9 is channel 10, the General MIDI drum channel: it alone plays drums, and the other 15
    // play notes.
    r.noteChannels[c] = c == 9 ? 0 : 1;
    r.drumChannels[c] = c == 9 ? 1 : 0;
  }
  std::memset(r.reserved7390, 0, sizeof r.reserved7390);
  for (int e = 0; e < MidiEffectEntryCount; ++e) ClearEffectEntry(instrument, e);
}

// Fills entries 0 to 7 and names three of the fixed entries; other entries keep what they hold.
// On/off controllers are not touched either, nor the controllers of the three fixed entries, so
// for a fresh instrument ClearMidiInstrument has to run first to set them to -1.
void SetDefaultInstrumentEffects(int instrument) {
  if (!ValidIndex(instrument)) return;
  struct Standard {
    const char* name;
    int16_t controller;
    int16_t level;
  };
  // Name, controller number and starting level. Entry 7, for instance, becomes "Pan" on controller
  // 10 at 64, the centre, and entry 6 "Volume" on controller 7 at full level.
  static const Standard kStandard[8] = {{"Modulation", 1, 0},  {"Expression", 11, 100},
                                        {"Sustain", 64, 0},    {"Soft Pedal", 67, 0},
                                        {"Reverb", 91, 0},     {"Chorus", 93, 0},
                                        {"Volume", 7, 127},    {"Pan", 10, 64}};
  MidiInstrument& r = MidiInstruments[instrument];
  for (int i = 0; i < 8; ++i) {
    CopyText(r.effects[i].name, sizeof r.effects[i].name, kStandard[i].name);
    r.effects[i].valueController = kStandard[i].controller;
    r.effects[i].defaultLevel = kStandard[i].level;
  }
  CopyText(r.effects[MidiNoteSettingsEntry].name, 32, "Note Settings");
  CopyText(r.effects[MidiDelayEntry].name, 32, "Delay");
  CopyText(r.effects[MidiPitchBendEntry].name, 32, "Pitch Bend");
}

namespace {

void EmptyXgEntries(MidiInstrument& r) {
  for (int i = MidiXgFirstEntry; i < MidiXgFirstEntry + 5; ++i) {
    r.effects[i].name[0] = 0;
    r.effects[i].valueController = -1;
    r.effects[i].defaultLevel = -1;
  }
}

}  // namespace

// Brings entries 64 to 68 in line with the instrument's xgEffects, which the caller sets
// beforehand. Both non-zero modes give the same five entries. The XG variables are not changed
// here; they follow at the next UpdateXgInstrument.
void SetXgEffectEntries(int instrument) {
  if (!ValidIndex(instrument)) return;
  MidiInstrument& r = MidiInstruments[instrument];
  if (r.xgEffects == 0) {
    EmptyXgEntries(r);
    return;
  }
  static const char* const kNames[5] = {"XG Reverb", "XG Chorus", "XG Variation", "XG Insertion 1",
                                        "XG Insertion 2"};
  static const int16_t kControllers[5] = {91, 93, 94, 16, 17};
  for (int i = 0; i < 5; ++i) {
    MidiEffectEntry& e = r.effects[MidiXgFirstEntry + i];
    CopyText(e.name, sizeof e.name, kNames[i]);
    e.valueController = kControllers[i];
    e.defaultLevel = 0;
  }
  // Only one instrument may have XG effects at a time, so turning them on here turns them off in
  // every other slot and empties its five entries. Turning them off returns above and leaves the
  // others alone.
  for (int other = 0; other < MidiInstrumentSlots; ++other) {
    if (other == instrument || MidiInstruments[other].xgEffects == 0) continue;
    MidiInstruments[other].xgEffects = 0;
    EmptyXgEntries(MidiInstruments[other]);
  }
}

// The first slot with both XG effects and a device wins. Everything is reset first, so with no
// such slot the index is -1 and both flags are 0. Mode 1 sets XgEffectsOn alone; mode 2 sets
// XgAdEffectsOn as well.
void UpdateXgInstrument() {
  XgInstrumentIndex = -1;
  XgEffectsOn = 0;
  XgAdEffectsOn = 0;
  for (int i = 0; i < MidiInstrumentSlots; ++i) {
    const MidiInstrument& r = MidiInstruments[i];
    if (r.xgEffects != 0 && r.deviceIndex >= 0) {
      XgInstrumentIndex = static_cast<int16_t>(i);
      XgEffectsOn = 1;
      XgAdEffectsOn = r.xgEffects == 2 ? 1 : 0;
      break;
    }
  }
}

// An unused slot gets -1 whatever its deviceIndex says, because that field may still hold 0 or an
// old device.
void RefreshMidiInstrumentPorts() {
  for (int i = 0; i < MidiInstrumentSlots; ++i)
    MidiInstrumentPorts[i] = MidiInstruments[i].name[0] ? MidiInstruments[i].deviceIndex : -1;
}

bool IsUsedMidiInstrument(int instrument) {
  return ValidIndex(instrument) && MidiInstruments[instrument].name[0] != 0;
}

int GetInstrumentFolder(int instrument, char* out) {
  if (!out) return 0;
  out[0] = 0;
  // out is already an empty text at this point, so a caller that ignores the result has no stale
  // path in its buffer.
  if (!IsUsedMidiInstrument(instrument)) return 0;
  std::snprintf(out, 260, "%s%s%c", DataFolder().c_str(), MidiInstruments[instrument].name,
                PathSeparator);
  return 1;
}

// Compares the start of path with the data folder, ignoring case and treating both slashes alike,
// then examines what is left. With the data folder "C:\Data\", the path "c:/data/Piano/" leaves
// "Piano" and passes, while "C:\Data\Piano\Effects" leaves a separator inside and is refused. The
// text alone is compared; nothing is looked up on the disk.
bool IsDirectChildOfDataFolder(const char* path) {
  if (!path) return false;
  const std::string data = DataFolder();
  const size_t n = data.size();
  // The data folder itself is not its own child, so an equal or shorter path is refused. This also
  // keeps the loop below inside path.
  if (std::strlen(path) <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = data[i], b = path[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
  }
  // Trailing separators are dropped before the tests, so "..\" is caught as "..". A colon is
  // refused too, since on Windows it can introduce a drive or a stream.
  std::string rest = path + n;
  while (!rest.empty() && IsSeparator(rest.back())) rest.pop_back();
  if (rest.empty() || rest == "." || rest == "..") return false;
  for (char c : rest)
    if (IsSeparator(c) || c == ':') return false;
  return true;
}

int16_t FindDefaultMidiInstrument() {
  for (int i = 0; i < MidiInstrumentSlots; ++i)
    if (MidiInstruments[i].defaultFlag) return static_cast<int16_t>(i);
  return -1;
}

// Works on the name already typed into the record: blank check, conversion to a file-safe form,
// numbering, then the folder check. previousName must be the caller's own copy, since the record
// holds the new text by now. The record's name changes only at the end or in refuse.
int MakeUniqueInstrumentName(int instrument, const char* previousName) {
  if (!ValidIndex(instrument)) return 0;
  MidiInstrument& r = MidiInstruments[instrument];
  Terminate(r.name, sizeof r.name);
  char typed[MidiInstrumentNameSize];
  CopyText(typed, sizeof typed, r.name);
  // Every refusal goes through here, so the message, the restored name and the result 0 always
  // come together.
  auto refuse = [&](const char* text) {
    ShowInstrumentMessage(text);
    CopyText(r.name, sizeof r.name, previousName ? previousName : "");
    return 0;
  };
  // A name that is nothing but blanks and dots names no folder of its own.
  bool onlyDots = true;
  // An empty text never enters the loop, so onlyDots stays true and it is refused with the same
  // message.
  for (const char* p = typed; *p; ++p)
    if (*p != '.' && *p != ' ') onlyDots = false;
  if (onlyDots) return refuse("Please enter a name for the midi instrument.");
  char safe[MidiInstrumentNameSize];
  MakeSafePathComponent(typed, safe, sizeof safe);
  // Case is ignored because names that differ only in case would share one folder on a file system
  // such as that of Windows.
  auto taken = [&](const char* name) {
    for (int i = 0; i < instrument; ++i)
      if (SameTextNoCase(MidiInstruments[i].name, name)) return true;
    return false;
  };
  char chosen[MidiInstrumentNameSize];
  CopyText(chosen, sizeof chosen, safe);
  if (taken(chosen)) {
    bool found = false;
    // Example: with "Piano" and "Piano (2)" in earlier slots, a third "Piano" finds number 2 taken
    // and becomes "Piano (3)".
    for (int n = 2; n <= 8 && !found; ++n) {
      char candidate[64];
      std::snprintf(candidate, sizeof candidate, "%s (%d)", safe, n);
      // Cut to the field's length before the test, so that what is compared is exactly what would
      // be stored. A 31-character name loses the whole number this way, stays equal to the taken
      // one and ends in the refusal.
      candidate[MidiInstrumentNameSize - 1] = 0;
      if (!taken(candidate)) {
        CopyText(chosen, sizeof chosen, candidate);
        found = true;
      }
    }
    if (!found) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "The name '%s' is used by too many midi instruments.\r\n\r\nPlease choose "
                    "another name.",
                    safe);
      return refuse(text);
    }
  }
  // A new name must not take over a folder that is there already (another instrument's leftover
  // or one of the program's own folders): its files would become the instrument's.
  const bool renamed = previousName && !SameTextNoCase(previousName, chosen);
  if (renamed && FolderExists(DataFolder() + chosen)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "A folder named '%s' already exists in the sounds folder.\r\n\r\nPlease choose "
                  "another name.",
                  chosen);
    return refuse(text);
  }
  CopyText(r.name, sizeof r.name, chosen);
  return 1;
}

// ---- Lookups ------------------------------------------------------------------------------------

const char* MidiInstrumentControllerName(int instrument, int controller) {
  // Despite its name, controller is an entry index here and not a MIDI controller number. The
  // pointer returned leads into the table, so its text changes when the entry does.
  if (!IsUsedMidiInstrument(instrument) || controller < 0 || controller >= MidiEffectEntryCount)
    return nullptr;
  const char* name = MidiInstruments[instrument].effects[controller].name;
  return name[0] ? name : nullptr;
}

bool GetMidiEffectEntry(int instrument, int entry, char* name, int size, int16_t* valueController) {
  // The outputs are set before the checks, so they are defined on a false result too. Either
  // pointer may be null. An entry without a name in a used slot still gives true, with an empty
  // name.
  if (name && size > 0) name[0] = 0;
  if (valueController) *valueController = -1;
  if (!IsUsedMidiInstrument(instrument) || entry < 0 || entry >= MidiEffectEntryCount) return false;
  const MidiEffectEntry& e = MidiInstruments[instrument].effects[entry];
  if (name && size > 0) std::snprintf(name, static_cast<size_t>(size), "%s", e.name);
  if (valueController) *valueController = e.valueController;
  return true;
}

int16_t MidiEffectEntryController(int instrument, int entry) {
  if (!IsUsedMidiInstrument(instrument) || entry < 0 || entry >= MidiEffectEntryCount) return -1;
  return MidiInstruments[instrument].effects[entry].valueController;
}

// Never null: an unused slot or a bad index gives an empty text. Otherwise the pointer leads into
// the table and shows later renames.
const char* MidiInstrumentName(int instrument) {
  return IsUsedMidiInstrument(instrument) ? MidiInstruments[instrument].name : "";
}

// ---- Reading and writing ---------------------------------------------------------------------------

void ReadSoundsFolderSetting() {
  // The program folder's path serves as the key, so copies of the program in different folders
  // each keep a sounds folder of their own.
  ReadProfileText(SettingsFilePath, "Default Folders", ProgramFolder, "", SoundsFolder, sizeof SoundsFolder);
  SoundsFolder[sizeof SoundsFolder - 1] = 0;
}

// MidiOutputDeviceNames has to be filled before this runs, or no stored device name finds a match
// and those instruments end without a port. Each way out refreshes the ports and the XG state, so
// they agree with the table even when nothing was read.
void ReadMidiConfig() {
  const std::string path = DataFolder() + MidiConfigFileName;
  FileHandle f = OpenFileHandle(path.c_str(), FileModeRead, 0);
  if (f == InvalidFileHandle) {
    ClearMidiInstrument(0);
    // A missing file leads to the default instrument only on a first run. Later it leaves slot 0
    // cleared, so an instrument set is not created again.
    if (IsFirstRun()) {
      CreateDefaultGeneralMidiInstrument();
      AddFavouriteFolder((DataFolder() + "General Midi").c_str());
    }
    RefreshMidiInstrumentPorts();
    UpdateXgInstrument();
    return;
  }
  // One byte more than a whole file: a longer file is as damaged as a shorter one.
  std::vector<uint8_t> image(MidiConfigFileBytes + 1);
  uint32_t got = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the buffer is full or
  // nothing more comes. A file that is too long fills the extra byte and fails the exact size test
  // in ParseMidiConfig.
  while (got < image.size()) {
    const uint32_t n = ReadFileBytes(f, image.data() + got, static_cast<uint32_t>(image.size() - got));
    if (n == 0) break;
    got += n;
  }
  CloseFileHandle(f);
  if (ParseMidiConfig(image.data(), got, MidiInstruments) != MidiConfigStatus::Ok) {
    ShowAppMessage(MainWindow, "Invalid midi configuration file.\r\n", "Midi Instruments",
                   MessageOk | MessageIconExclamation);
    RefreshMidiInstrumentPorts();
    UpdateXgInstrument();
    return;
  }
  for (MidiInstrument& r : MidiInstruments) {
    if (!r.name[0]) continue;
    CopyText(r.effects[MidiNoteSettingsEntry].name, 32, "Note Settings");
    // Device numbers can shift when hardware is added or removed, so a stored name outranks the
    // stored index. If no device matches, the index becomes -1 but the name stays in the record. A
    // record without a device name keeps its index.
    if (r.deviceName[0]) {
      r.deviceIndex = -1;
      for (int d = 0; d < MidiOutPortCount; ++d) {
        char device[MidiDeviceNameSize + 1];
        std::memcpy(device, MidiOutputDeviceNames[d], MidiDeviceNameSize);
        device[MidiDeviceNameSize] = 0;
        if (device[0] && SameTextNoCase(device, r.deviceName)) {
          r.deviceIndex = static_cast<int16_t>(d);
          break;
        }
      }
      // The device may have moved up since the save: an instrument stored on device 2 with 3 more
      // that is now found on device 14 has room for 1 only. Unlike the check in SanitiseRecord,
      // this one lowers the number to the limit.
      const int spare = r.deviceIndex >= 0 ? MidiOutPortCount - 1 - r.deviceIndex : MidiOutPortCount - 1;
      if (r.additionalDevices > spare) r.additionalDevices = static_cast<int16_t>(spare);
    }
    for (int i = 0; i < 64; ++i) {
      MidiEffectEntry& e = r.effects[i];
      if (e.name[0]) {
        char safe[32];
        MakeSafePathComponent(e.name, safe, sizeof safe);
        CopyText(e.name, sizeof e.name, safe);
      }
      // Entries that had only an on/off controller become value entries: 64 with no value
      // controller turns into value controller 64, on/off -1 and level 0. An on/off setting of -2
      // is left alone. Repeating this changes nothing, as the on/off controller is then -1.
      if (e.onOffController >= 0 && e.valueController < 0) {
        e.valueController = e.onOffController;
        e.onOffController = -1;
        e.defaultLevel = 0;
      }
    }
  }
  RefreshMidiInstrumentPorts();
  UpdateXgInstrument();
}

void WriteMidiConfig() {
  // The derived state is brought up to date first, so callers that edit the table need only this
  // one call to have it saved and in effect.
  UpdateXgInstrument();
  RefreshMidiInstrumentPorts();
  for (MidiInstrument& r : MidiInstruments) {
    if (!r.name[0]) continue;
    // The device name travels with the record so that the index can be found again.
    if (r.deviceIndex >= 0 && r.deviceIndex < MidiOutPortCount) {
      // Done only for a valid index, so an instrument whose device is missing today keeps the old
      // name, and a later start can match it again.
      std::memcpy(r.deviceName, MidiOutputDeviceNames[r.deviceIndex], MidiDeviceNameSize);
      r.deviceName[MidiDeviceNameSize - 1] = 0;
    }
  }
  const std::string path = DataFolder() + MidiConfigFileName;
  std::vector<uint8_t> image(MidiConfigFileBytes);
  WriteMidiConfigImage(MidiInstruments, image.data());
  // A short write (a full disk) keeps the file as it was, and is reported as the file layer
  // reports a file it cannot create.
  if (!ReplaceWholeFile(path, image.data(), static_cast<uint32_t>(image.size())))
    ShowAppMessage(MainWindow, path.c_str(), "Error Creating File", MessageIconExclamation);
  WriteInstrumentEffectFiles();
}

// Replaces the ".qx4" files in each used instrument's "Effects" folder with one file per named
// entry. Other files are not touched. Deleting first removes the files of effects that were
// renamed or cleared.
void WriteInstrumentEffectFiles() {
  CreateDefaultFiles(1);
  for (int i = 0; i < MidiInstrumentSlots; ++i) {
    const MidiInstrument& r = MidiInstruments[i];
    if (!r.name[0]) continue;
    char folder[260];
    if (!GetInstrumentFolder(i, folder)) continue;
    // Only a folder directly in the data folder is touched, whatever the name held.
    if (!IsDirectChildOfDataFolder(folder)) continue;
    const std::string effects = std::string(folder) + "Effects";
    // The names are collected first and deleted afterwards, so the folder does not change while it
    // is being listed.
    struct Listing {
      std::vector<std::string> files;
    } listing;
    ListFolder(effects.c_str(), ".qx4",
               [](void* context, const char* name, bool isFolder) {
                 if (!isFolder) static_cast<Listing*>(context)->files.push_back(name);
                 return true;
               },
               &listing);
    for (const std::string& name : listing.files)
      DeleteFileAt((effects + PathSeparator + name).c_str());
    bool made = false;
    for (const MidiEffectEntry& e : r.effects) {
      if (!e.name[0]) continue;
      // The folders are made at the first named entry, parent before child, so an instrument
      // without effects gets none.
      if (!made) {
        std::string own = folder;
        while (!own.empty() && IsSeparator(own.back())) own.pop_back();
        CreateFolderIfMissing(own.c_str());
        CreateFolderIfMissing(effects.c_str());
        made = true;
      }
      char safe[32];
      // Two entries with the same name share one file. Nothing is lost, as the content depends on
      // the instrument's name alone.
      MakeSafePathComponent(e.name, safe, sizeof safe);
      WriteEffectFile(effects + PathSeparator + safe + ".qx4", r.name);
    }
  }
}

// Overwrites slot 0, then builds the folder tree with its sound files and saves. Slot 0 is filled
// before WriteMidiConfig, which stores the record and, through its name, finds the folder for the
// effect files.
void CreateDefaultGeneralMidiInstrument() {
  ClearMidiInstrument(0);
  MidiInstrument& r = MidiInstruments[0];
  CopyText(r.name, sizeof r.name, "General Midi");
  for (int c = 0; c < 16; ++c) {
    r.noteChannels[c] = c == 9 ? 0 : 1;
    r.drumChannels[c] = c == 9 ? 1 : 0;
  }
  r.xgEffects = 0;
  r.outputSync = 0;
  r.browserFlag = 0;
  r.defaultFlag = 1;
  r.deviceIndex = 0;
  SetDefaultInstrumentEffects(0);

  const std::string data = DataFolder();
  const std::string gm = data + "General Midi";
  const std::string sep(1, PathSeparator);
  // Parents come before children: the data folder, the instrument's folder, then the kit and the
  // categories that the files below go into.
  CreateFolderIfMissing(data.c_str());
  CreateFolderIfMissing(gm.c_str());
  const std::string kit = gm + sep + "Standard Kit";
  CreateFolderIfMissing(kit.c_str());
  char line[32];
  for (int i = 0; i < GmDrumNameCount; ++i) {
    // For a drum the key goes in the last field and the first is 0: "Closed HH" gives
    // "0,-1,-1,42".
    std::snprintf(line, sizeof line, "0,-1,-1,%d\r\n", GmDrumFirstKey + i);
    WriteTextFile(kit + sep + GmDrumNames[i] + ".mdf", line);
  }
  for (const char* category : kCategoryFolders) CreateFolderIfMissing((gm + sep + category).c_str());
  for (int program = 0; program < 128; ++program) {
    std::string relative = GmProgramNames[program];
    for (char& c : relative)
      if (c == '\\') c = PathSeparator;
    // For a program its number goes in the first field and the last is -1: "Piano\Bright Piano"
    // gives "1,-1,-1,-1" in the folder "Piano". The backslash was changed to the platform's
    // separator just above, so that the path works elsewhere too.
    std::snprintf(line, sizeof line, "%d,-1,-1,-1\r\n", program);
    WriteTextFile(gm + sep + relative + ".mdf", line);
  }
  BuildDefaultSoundList(0, 2, 0);
  BuildDefaultSoundList(0, 3, 0);
  WriteMidiConfig();
}

int FirstMidiInstrumentEffect(int instrument, char* name, size_t size) {
  if (name && size) name[0] = 0;
  if (instrument < 0 || instrument >= MidiInstrumentSlots || !MidiInstruments[instrument].name[0]) return -1;
  for (int e = 0; e < MidiEffectEntryCount; ++e) {
    const MidiEffectEntry& entry = MidiInstruments[instrument].effects[e];
    if (!entry.name[0]) continue;
    // The precision stops the read at the end of the 32-byte field even if the stored name fills
    // it without a terminator. Pass a null name or size 0 when only the index is wanted.
    if (name && size) std::snprintf(name, size, "%.*s", static_cast<int>(sizeof entry.name), entry.name);
    return e;
  }
  return -1;
}
