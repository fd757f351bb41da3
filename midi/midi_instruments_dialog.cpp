// The Windows-free rules of the Midi Instruments dialog: what the effect fields show and store,
// the removal of an effect entry, the additional-devices question, and the creation and the
// completion of an imported instrument.
#include "midi/midi_instruments_dialog.h"

#include <cstdio>
#include <cstring>

#include "midi/midi_output.h"
#include "midi/sound_files.h"
#include "midi/sound_library.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"

namespace {

// Edits records of the MidiInstruments table in memory, without windows: it turns an effect entry
// into field values and back, closes the gap a removed entry leaves, and fills a free slot as a
// new instrument. An empty instrument name marks a slot as free, so creation writes the name first
// and clears it again on failure. An imported slot must already hold its name before it is
// completed.
void NameEntry(MidiEffectEntry& e, const char* name, int valueController, int level, int onOff) {
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.valueController = static_cast<int16_t>(valueController);
  e.defaultLevel = static_cast<int16_t>(level);
  e.onOffController = static_cast<int16_t>(onOff);
}

// Writes names and leaves the controllers and levels of these entries as they are, so it can run
// again after an import.
void FixedNames(int instrument) {
  MidiInstrument& r = MidiInstruments[instrument];
  std::snprintf(r.effects[MidiNoteSettingsEntry].name, sizeof r.effects[0].name, "Note Settings");
  std::snprintf(r.effects[MidiDelayEntry].name, sizeof r.effects[0].name, "Delay");
  std::snprintf(r.effects[MidiPitchBendEntry].name, sizeof r.effects[0].name, "Pitch Bend");
}

}  // namespace

int EffectControlType(const MidiEffectEntry& e) {
  if (!e.name[0]) return 0;
  if (e.onOffController == -2) return 2;
  if (e.onOffController < 0 || e.valueController < 0) return 0;
  return 1;
}

void EffectFieldValues(const MidiEffectEntry& e, int type, int* controller, int* number) {
  *controller = e.valueController;
  *number = type == 1 ? e.onOffController : e.defaultLevel;
}

// One number field serves two members, so type decides which gets it and the other is reset. Type
// 1 with controller 7 and number 80 stores on/off 80 and level -1; type 2 with the same fields
// stores on/off -2 and level 80.
void StoreEffectFields(MidiEffectEntry* e, const char* name, int controller, int number, int type) {
  std::snprintf(e->name, sizeof e->name, "%s", name ? name : "");
  const int16_t c = static_cast<int16_t>(controller >= 0 && controller <= 127 ? controller : -1);
  const int16_t n = static_cast<int16_t>(number >= 0 && number <= 127 ? number : -1);
  e->valueController = c;
  if (type == 1) {
    e->onOffController = n;
    e->defaultLevel = -1;
  } else {
    e->onOffController = static_cast<int16_t>(type == 2 ? -2 : -1);
    e->defaultLevel = n;
  }
}

void DeleteEffectEntry(int instrument, int effect) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots || effect < 0 || effect > 63) return;
  MidiInstrument& r = MidiInstruments[instrument];
  // Stops at 62 because it reads entry i + 1; for effect 63 nothing moves and the entry is just
  // cleared.
  for (int i = effect; i < 63; ++i) r.effects[i] = r.effects[i + 1];
  ClearEffectEntry(instrument, 63);
}

std::string AdditionalDevicesQuestion(int device, int count) {
  std::string text =
      "This option should only be selected if your soundcard uses additional midi devices to support more "
      "than 16 channels of identical sounds.\r\n\r\nThe currently selected configuration is as follows:\r\n\r\n";
  // Device 1 with count 2 lists port 1 as channels 1 to 16 and port 2 as 17 to 32; a count past
  // the last port is cut short.
  for (int i = 0; i < count && device + i < MidiOutPortCount; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "Midi Channel %d to %d   -   %s\r\n\r\n", 16 * i + 1, 16 * i + 16,
                  MidiOutputDeviceNames[device + i]);
    text += line;
  }
  return text + "If any of the devices listed above produce different sounds, these should be added as separate "
                "instruments.";
}

int UsedInstrumentCount() {
  int n = 0;
  while (n < MidiInstrumentSlots && MidiInstruments[n].name[0]) ++n;
  // Also the index of the first free slot, or MidiInstrumentSlots when the table is full.
  return n;
}

bool CreateNamedMidiInstrument(int instrument, const char* name) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots || !name || !name[0]) return false;
  MidiInstrument& r = MidiInstruments[instrument];
  std::snprintf(r.name, sizeof r.name, "%.31s", name);
  // The name must already stand in the slot here; emptying it on failure makes the slot free
  // again.
  if (!MakeUniqueInstrumentName(instrument, "")) {
    r.name[0] = 0;
    return false;
  }
  // In the MIDI standard controller 7 is volume and 10 is pan, so 127 is full and 64 the centre.
  // The -1 makes both entries "Variable".
  NameEntry(r.effects[0], "Volume", 7, 127, -1);
  NameEntry(r.effects[1], "Stereo", 10, 64, -1);
  FixedNames(instrument);
  char folder[260];
  GetDataFolder(folder);
  CreateFolderIfMissing(folder);
  if (GetInstrumentFolder(instrument, folder)) {
    const size_t n = std::strlen(folder);
    if (n && (folder[n - 1] == '\\' || folder[n - 1] == '/')) folder[n - 1] = 0;
    CreateFolderIfMissing(folder);
  }
  return true;
}

void CompleteImportedInstrument(int instrument) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots || !MidiInstruments[instrument].name[0]) return;
  SetXgEffectEntries(instrument);
  BuildDefaultSoundList(instrument, 3, 1);
  // Comes after the XG step so that the fixed names win in their slots.
  FixedNames(instrument);
  if (FindDefaultMidiInstrument() < 0) {
    MidiInstruments[instrument].defaultFlag = 1;
    BuildDefaultSoundList(instrument, 2, 1);
    BuildDefaultSoundList(instrument, 3, 1);
  }
}
