// The appearance start-up: the colour elements from the colour scheme settings file.
#include "ui/appearance.h"

#include <cstdio>
#include <cstring>

#include "song/clipboard.h"
#include "base/file_io.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "engine/memory_budget.h"
#include "ui/colour_scheme_file.h"
#include "ui/colours.h"
#include "ui/scheme_bitmaps.h"

namespace {

// Brings up the look of the interface at start-up. LoadAppearance picks one settings file, has
// ReadAppearanceSettings fill the shared ColourElements table from it, and then creates the
// drawing objects and control bitmaps. A scheme file is loaded on top only when the scheme folder
// has no settings file. AppRunning is set last, once the other steps are done.
const char kAppearanceSection[] = "Appearance";

int32_t ReadColour(const char* file, const char* form, int element, int def) {
  char key[32];
  std::snprintf(key, sizeof key, form, element);
  return ReadIniInt(kAppearanceSection, key, def, file);
}

}  // namespace

// Background keys count from 1 and colour keys from 0: element 0 reads Background41 but wcolor40.
void ReadAppearanceSettings(const char* file) {
  for (int n = 0; n < ColourElementCount; ++n) {
    ColourElement& e = ColourElements[n];
    char key[32];
    std::snprintf(key, sizeof key, "Background4%d", n + 1);
    char name[257] = "";
    ReadProfileText(file, kAppearanceSection, key, "", name, sizeof name);
    // A name that does not fit the element would name another file once cut: leave it out.
    if (std::strlen(name) >= sizeof e.background) name[0] = 0;
    // Clearing the whole field supplies the terminating zero, since memcpy copies only the
    // characters of the name.
    std::memset(e.background, 0, sizeof e.background);
    std::memcpy(e.background, name, std::strlen(name));
    RelocateSchemeBitmapPath(e.background, sizeof e.background);
    // Blanked before the wcolor test below, so in a plug-in scan child these elements keep their
    // stored window colour.
    if (PluginScanChild && n != 6 && n != 12 && n != 15) e.background[0] = 0;
    e.wcolor = ReadColour(file, "wcolor4%d", n, UseDefaultColour);
    // A background bitmap takes the place of the window colour, so the value just read is dropped.
    if (e.background[0]) e.wcolor = UseDefaultColour;
    e.tcolor = ReadColour(file, "tcolor4%d", n, UseDefaultColour);
    e.btcolor = ReadColour(file, "btcolor4%d", n, UseDefaultColour);
    e.bbcolor = ReadColour(file, "bbcolor4%d", n, UseDefaultColour);
    e.dscolor = ReadColour(file, "dscolor4%d", n, UseDefaultColour);
    e.hcolor = ReadColour(file, "hcolor4%d", n, UseDefaultColour);
    e.htcolor = ReadColour(file, "htcolor4%d", n, UseDefaultColour);
    e.gcolor = ReadColour(file, "gcolor4%d", n, UseDefaultColour);
    e.ecolor = ReadColour(file, "ecolor4%d", n, UseDefaultColour);
    e.scolor = ReadColour(file, "scolor4%d", n, UseDefaultColour);
    // 99 stands for a missing key; the shadow colour then follows scolor, which has to be read
    // first.
    e.shcolor = ReadColour(file, "shcolor4%d", n, 99);
    if (e.shcolor == 99) e.shcolor = e.scolor;
    e.version = ColourElementVersion;
  }
  // Settings written before the track and bar windows had elements of their own.
  if (ReadIniInt(kAppearanceSection, "bbcolor40", 99, file) == 99) DeriveTrackAndBarElements();
}

void LoadAppearance() {
  char path[320];
  std::snprintf(path, sizeof path, "%sColour Schemes\\settings.ini", ProgramFolder);
  // Tested once and kept, because the same answer chooses the source and later decides whether the
  // default scheme is loaded.
  const bool haveSettings = FileExists(path) != 0;
  const char* source = haveSettings ? path : SettingsFilePath;
  CreateUiFonts();
  ReadAppearanceSettings(source);
  CreateSchemeObjects();
  LoadControlBitmaps();
  ReadProfileText(source, "Defaults", "Colours", "", CurrentSchemeName, sizeof CurrentSchemeName);
  if (!haveSettings) {
    char scheme[320];
    std::snprintf(scheme, sizeof scheme, "%sColour Schemes\\default settings.qxc", ProgramFolder);
    if (FileExists(scheme)) LoadColourScheme(scheme);
  }
  ComputeAudioMemoryBudget();
  // Tracks on the clipboard travel between running copies under this name.
  RegisterTrackClipboardFormat();
  AppRunning = 1;
}
