/*
 * Builds each factory preset by running a plug-in instance and letting it write its own program
 * file. A static table gives the file name, the program name and the parameter rows to set.
 * WriteFactoryPresets creates an instance on a stub host for each entry, applies the rows, sets
 * the name and then saves.
 */
#include "instrument/factory_presets.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "instrument/synth_plugin.h"

namespace {

struct RowValue {
  int row;
  int value;
};

// Rows not listed keep the plug-in's defaults. Rows are addressed by position, so reordering the
// parameter table changes what these presets mean.
struct Preset {
  const char* file;
  const char* name;
  std::vector<RowValue> values;
};

// Rows of the parameter table (see the plug-in's table); values in the parameters' own units.
const std::vector<Preset>& Presets() {
  static const std::vector<Preset> presets = {
      // The first one is what a new instance plays: the plain defaults.
      {"01 Init.fxp", "Init", {}},
      {"02 Warm Pad.fxp", "Warm Pad",
       {{0, 2}, {1, 2}, {11, 3500}, {12, 20}, {15, 900}, {17, 1500}, {19, 800}, {23, 1800},
        {16, 1200}, {18, 2000}, {20, 300}, {13, 60}, {49, 80}, {54, 80}, {55, 300}, {44, -25}}},
      {"03 Saw Lead.fxp", "Saw Lead",
       {{0, 2}, {1, 2}, {11, 6000}, {12, 35}, {15, 5}, {17, 400}, {19, 700}, {23, 120}, {13, 40},
        {46, 3}, {45, 60}, {49, 25}, {57, 20}, {54, 30}}},
      {"04 Round Bass.fxp", "Round Bass",
       {{0, 3}, {1, 0}, {4, -1}, {10, 1}, {11, 900}, {12, 30}, {15, 2}, {17, 250}, {19, 500},
        {23, 60}, {16, 2}, {18, 300}, {20, 0}, {13, 70}, {52, 1}, {54, 0}}},
      {"05 Glass Bell.fxp", "Glass Bell",
       {{0, 0}, {1, 1}, {5, 1}, {15, 2}, {17, 2500}, {19, 0}, {23, 2500}, {11, 12000}, {49, 150},
        {54, 50}}},
  };
  return presets;
}

intptr_t QuietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

bool WriteFactoryPresets(const std::string& folder) {
  bool ok = true;
  for (const Preset& preset : Presets()) {
    // A new instance per preset keeps one preset's rows from carrying over into the next.
    std::unique_ptr<SynthPlugin> plugin(static_cast<SynthPlugin*>(CreateSynthPlugin(QuietHost)->object));
    for (const RowValue& v : preset.values) {
      plugin->SetVstParamValue(v.row, v.value);
      Module* module = plugin->Row(v.row).module;
      plugin->HandleParamChange(0, module, plugin->Row(v.row).moduleParameter);
    }
    char name[32];
    std::snprintf(name, sizeof name, "%s", preset.name);
    plugin->setProgramName(name);
    const std::string path = folder + "/" + preset.file;
    // The write stands before the && so that later presets are still written after one has failed.
    ok = plugin->WriteFxpFile(path.c_str()) && ok;
  }
  return ok;
}
