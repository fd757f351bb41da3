// The Midi Browser's lists: what the current sound is, and which sounds of the browser-enabled
// instruments and of the GM samples list are its equivalents.
#include "midi/midi_browser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "browser/file_browser.h"
#include "browser/preview_panel.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "midi/sound_library.h"
#include "samples/track_settings.h"
#include "sequencer/note_window.h"
#include "plugins/plugin_table.h"
#include "song/song_model.h"
#include "songview/button_commands.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/track_meters.h"
#include "ui/drawing.h"

char GmSamplesListPath[GmSamplesPathSize] = "";
// Items 0 to 2 are the preview modes that BrowserListMode can select, item 3 is a further button,
// item 4 the volume slider and item 5 the velocity slider.
uint8_t PreviewPanelItems[6] = {1, 1, 1, 0, 1, 0};
int16_t PreviewSliderFlags = 0;
// Picks the entry of PreviewVelocity in use: 1 goes with a Midi instrument, 2 with a plugin, 0
// with plain sounds.
int16_t PreviewSelectionKind = 0;

// Negative means no track is being served; choosing a sound then shows it in the file browser
// instead of assigning it.
int16_t MidiBrowserTrack = -1;
std::string MidiBrowserSound;
// A drum key below 0 marks a sound that is matched by program; from 0 up the key alone decides.
int16_t MidiBrowserProgram = 0, MidiBrowserDrumKey = -1;
bool MidiBrowserCanBrowse = false;

namespace {

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    // Backslash and slash count as equal, so list entries match paths written in either style.
    const bool separators = (x == '\\' || x == '/') && (y == '\\' || y == '/');
    if (!separators && std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y)))
      return false;
  }
  return true;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && SamePathIgnoringCase(s.substr(s.size() - n), tail);
}

std::string Stem(const std::string& file) {
  size_t start = file.find_last_of("\\/");
  start = start == std::string::npos ? 0 : start + 1;
  // A dot in a folder name must not cut the file name: in "a.b\kick" the last dot lies before the
  // start and the stem is "kick".
  const size_t dot = file.rfind('.');
  return file.substr(start, dot == std::string::npos || dot < start ? std::string::npos : dot - start);
}

std::string Folder(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  // The trailing separator is kept, so a file name can be appended directly.
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The lines of a sound list or the GM samples list: four numbers and a file.
struct ListLine {
  int program, msb, lsb, key;
  std::string file;
};

std::vector<ListLine> ReadList(const std::string& path) {
  std::vector<ListLine> lines;
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // A list that cannot be opened fails the first getline and gives an empty result; the count
  // limit bounds what a huge file can load.
  while (lines.size() < 100000 && std::getline(in, text)) {
    ListLine l{};
    char file[260] = "";
    // Lines without all five fields are skipped. The width 259 leaves room for the terminator in
    // file.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%259[^\n]", &l.program, &l.msb, &l.lsb, &l.key, file) != 5) continue;
    // The stream is binary, so a Windows line end leaves a carriage return on the name; ending the
    // string at control characters removes it.
    for (char* c = file; *c; ++c)
      if (static_cast<unsigned char>(*c) < 32) *c = 0;
    l.file = file;
    lines.push_back(l);
  }
  return lines;
}

// Whether a line is an equivalent of the current sound; kitTail names the kit lines of the list.
bool Equivalent(const ListLine& l, bool kitMode, const char* kitTail) {
  const bool kit = EndsWith(l.file, kitTail);
  // With a kit selected, the kit lines of the list are all equivalents, whatever their numbers
  // say.
  if (kitMode) return kit;
  if (kit) return false;
  // A melodic sound needs the same program and a line that is no drum; a drum sound below matches
  // by key and ignores the program.
  if (MidiBrowserDrumKey < 0) return l.program == MidiBrowserProgram && l.key < 0;
  return l.key == MidiBrowserDrumKey;
}

}  // namespace

std::vector<MidiBrowserItem> MidiBrowserItems() {
  std::vector<MidiBrowserItem> items;
  const bool kitMode = EndsWith(MidiBrowserSound, ".kit") || EndsWith(MidiBrowserSound, ".set");
  for (int i = 0; i < MidiInstrumentSlots; ++i) {
    const MidiInstrument& r = MidiInstruments[i];
    // Empty slots and instruments not enabled for the browser contribute nothing.
    if (!r.name[0] || !r.browserFlag) continue;
    char list[260], folder[260];
    SoundListPath(i, list);
    if (!GetInstrumentFolder(i, folder)) continue;
    std::string base = folder;
    // The folder loses its trailing separator and the file gains a leading one, so the joined path
    // has exactly one between them, however the list writes its files.
    if (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    for (const ListLine& l : ReadList(list)) {
      if (!Equivalent(l, kitMode, ".kit")) continue;
      std::string file = l.file;
      if (!file.empty() && file[0] != '\\' && file[0] != '/') file = "\\" + file;
      items.push_back({std::string(r.name) + " \t " + Stem(file), base + file});
    }
  }
  if (GmSamplesListPath[0]) {
    const std::string list = GmSamplesListPath, folder = Folder(list);
    // The GM list marks its kits with ".set" where instrument lists use ".kit". Its files are
    // relative to the list's own folder.
    for (const ListLine& l : ReadList(list))
      if (Equivalent(l, kitMode, ".set")) items.push_back({Stem(list) + " \t " + Stem(l.file), folder + l.file});
  }
  return items;
}

bool TakeMidiBrowserSound(const char* path) {
  // The old values are kept for the return value, which tells whether program or drum key changed.
  const int16_t program = MidiBrowserProgram, key = MidiBrowserDrumKey;
  MidiBrowserSound = path ? path : "";
  // Browsing starts as off and is switched on only by a branch that recognises the sound, so any
  // failed lookup leaves it off with program 0 and no drum key.
  MidiBrowserCanBrowse = false;
  MidiBrowserProgram = 0;
  MidiBrowserDrumKey = -1;
  const std::string p = MidiBrowserSound;
  // Kits set no program or key, because Equivalent matches them by file ending alone.
  if (EndsWith(p, ".kit")) {
    const int instrument = FindSoundFileInstrument(p.c_str());
    MidiBrowserCanBrowse = instrument >= 0 && MidiInstruments[instrument].browserFlag;
  } else if (EndsWith(p, ".mdf")) {
    MidiSoundValues v{};
    const int instrument = FindSoundFileInstrument(p.c_str());
    if (ReadMidiSoundFile(p.c_str(), &v) && instrument >= 0 && MidiInstruments[instrument].browserFlag) {
      MidiBrowserCanBrowse = true;
      MidiBrowserProgram = static_cast<int16_t>(v.program);
      MidiBrowserDrumKey = static_cast<int16_t>(v.drumKey);
    }
  } else if ((EndsWith(p, ".wav") || EndsWith(p, ".set")) && GmSamplesListPath[0]) {
    const std::string folder = Folder(GmSamplesListPath);
    for (const ListLine& l : ReadList(GmSamplesListPath)) {
      // A sample's program and key come from its line in the GM list, found by full path; a sample
      // missing from the list cannot be browsed.
      if (!SamePathIgnoringCase(folder + l.file, p)) continue;
      MidiBrowserCanBrowse = true;
      if (EndsWith(p, ".wav")) {
        MidiBrowserProgram = static_cast<int16_t>(l.program);
        MidiBrowserDrumKey = static_cast<int16_t>(l.key);
      }
      break;
    }
  }
  return program != MidiBrowserProgram || key != MidiBrowserDrumKey;
}

std::string MidiBrowserTitle() {
  if (MidiBrowserTrack < 0) return "Midi Browser";
  char text[48];
  // Tracks count from 0 inside and from 1 in the title.
  std::snprintf(text, sizeof text, "Midi Browser - Track %d", MidiBrowserTrack + 1);
  return text;
}

void AssignBrowserSoundToTrack(const char* path) {
  const int16_t t = MidiBrowserTrack;
  // The range is tested before IsTrackUsed is asked, so a stale track number from a longer song is
  // dropped first.
  if (!path || t < 0 || t >= SongHead.TrackCount || !IsTrackUsed(t)) return;
  std::snprintf(NewSamplePath, sizeof NewSamplePath, "%s", path);
  SetTrackSample(t);
  if (!IsSampleSetMidiTrack(t)) RequestTrackSoundRefresh(t);
}

// ---- The preview panel ------------------------------------------------------------------------------

int16_t& CurrentPreviewVelocity() {
  // An out-of-range kind falls back to the plain velocity, which keeps the index inside the four
  // entries. The result is a reference, so callers can also set the velocity through it.
  const int kind = PreviewSelectionKind >= 0 && PreviewSelectionKind < 4 ? PreviewSelectionKind : 0;
  return PreviewVelocity[kind];
}

namespace {

constexpr const char* kDefaultVelocitySection = "DefaultVelocity";

int16_t SliderFlagsOf(const uint8_t* items) {
  // The low byte stands for item 4 and the high byte for item 5; with just item 4 on, the flags
  // are 0x00FF.
  return static_cast<int16_t>((items[4] ? 0x00FF : 0) | (items[5] ? 0xFF00 : 0));
}

// The items of the panel follow the selection (steps 1 to 4): the kind, the plain sounds' velocity,
// the chosen preview mode when it is offered no more, and the repaint of what changed.
void UpdatePreviewPanel(const PreviewPanelFacts& facts) {
  const PreviewPanelState panel = PreviewPanelForSelection(facts);
  uint8_t old[6];
  // Copied before the new items overwrite it, since the repaint decisions at the end compare old
  // with new.
  std::memcpy(old, PreviewPanelItems, sizeof old);
  std::memcpy(PreviewPanelItems, panel.available, sizeof PreviewPanelItems);
  PreviewSelectionKind = panel.kind;
  bool velocityReset = false;
  if (panel.resetPlainVelocity) {
    // Noted before the reset, so the velocity slider is redrawn even when its visibility stays the
    // same but its value jumps to 64.
    velocityReset = PreviewVelocity[0] != 64;
    PreviewVelocity[0] = 64;
  }
  // When the chosen mode is no longer offered, the first one offered takes over; if there is none,
  // the choice stays.
  if (!facts.multiSampleEditor && BrowserListMode >= 0 && BrowserListMode < 3 && !PreviewPanelItems[BrowserListMode])
    for (int16_t i = 0; i < 3; ++i)
      if (PreviewPanelItems[i]) {
        BrowserListMode = i;
        break;
      }
  PreviewSliderFlags = SliderFlagsOf(PreviewPanelItems);
  // The song window's hit test offers what the panel shows.
  PaneFacts.browserVolumeSlider = PreviewPanelItems[4] != 0;
  PaneFacts.browserVelocitySlider = PreviewPanelItems[5] != 0;
  // One bit per button: items 1, 1, 1, 0 give 7.
  uint8_t buttons = 0;
  for (int i = 0; i < 4; ++i)
    if (PreviewPanelItems[i]) buttons = static_cast<uint8_t>(buttons | 1 << i);
  PaneFacts.browserButtonsShown = buttons;
  // The state above is updated in any case; only drawing depends on a docked browser in a running
  // program.
  if (!BrowserDocked || !AppRunning) return;
  // A change of item 2 redraws through this call alone and returns, skipping the partial repaints
  // below.
  if (old[2] != PreviewPanelItems[2]) {
    DrawOptionBar(nullptr, 0);
    return;
  }
  if (old[0] != PreviewPanelItems[0] || old[1] != PreviewPanelItems[1] || old[3] != PreviewPanelItems[3])
    DrawOptionBar(nullptr, 9);
  MainSurface s;
  if (!s) return;
  if (old[4] != PreviewPanelItems[4]) DrawPreviewSliderA(*s);
  if (old[5] != PreviewPanelItems[5] || velocityReset) DrawPreviewSliderB(*s);
}

}  // namespace

MidiBrowserRefill TakeBrowserSelection(const char* path) {
  const PreviewPanelFacts facts = BrowserPreviewPanelFacts(path ? path : "");
  UpdatePreviewPanel(facts);
  // Read before the selection is taken, because TakeMidiBrowserSound overwrites the flag.
  const bool couldBrowse = MidiBrowserCanBrowse;
  // Stays true when the sound is not examined, so a reselect is never reported on that path.
  bool changed = true;
  if (path && path[0] && !facts.multiSampleEditor) {
    changed = TakeMidiBrowserSound(path);
  } else {
    MidiBrowserSound = path ? path : "";
    MidiBrowserCanBrowse = false;
  }
  PaneFacts.browserSelectionHasMidiSound = MidiBrowserCanBrowse;
  if (couldBrowse != MidiBrowserCanBrowse && BrowserDocked && AppRunning) {
    MainSurface s;
    if (s) DrawLowerPaneTitle(*s);
  }
  if (!MidiBrowserCanBrowse) return MidiBrowserRefill::Close;
  // Moving between two sounds with the same program and drum key leaves the list as it is and
  // needs just a new selection in it; a list that was not browsable before must be filled.
  return couldBrowse && !changed ? MidiBrowserRefill::Reselect : MidiBrowserRefill::Refill;
}

void ChooseMidiBrowserSound(const std::string& path, bool doubleClick) {
  if (MidiBrowserTrack >= 0) {
    AssignBrowserSoundToTrack(path.c_str());
    return;
  }
  // The 1 is passed only for a double click while the browser has no target track.
  ShowBrowserFolderFile(path.c_str(), doubleClick && BrowserTargetTrack() < 0 ? 1 : 0);
}

// ---- The default preview velocities --------------------------------------------------------------------

void GetDefaultVelocityKey(char* out, size_t size) {
  if (!out || !size) return;
  // Ended first, so a selection without a usable instrument or plugin returns an empty name, which
  // the settings key treats as none.
  out[0] = '\0';
  if (PreviewSelectionKind == 1) {
    const TrackRecord* sound = PlayThroughTarget();
    const int i = sound ? static_cast<int>(sound->MidiInstrument) : -1;
    if (i >= 0 && i < MidiInstrumentSlots) std::snprintf(out, size, "%s", MidiInstruments[i].name);
  } else if (PreviewSelectionKind == 2) {
    const int plugin = PreviewInstance.Plugin;
    if (PluginTable && plugin >= 0 && plugin < PluginCount)
      std::snprintf(out, size, "%.*s", static_cast<int>(sizeof PluginTable[plugin].EffectName),
                    PluginTable[plugin].EffectName);
  }
}

namespace {

// The settings key of the current selection ("=" and "%" encoded, so that any name is one key).
bool DefaultVelocitySettingsKey(char* key, int size) {
  // Velocities are stored per instrument or plugin name, so the other kinds have no key and are
  // neither written nor read.
  if (PreviewSelectionKind != 1 && PreviewSelectionKind != 2) return false;
  char name[160];
  GetDefaultVelocityKey(name, sizeof name);
  if (!name[0]) return false;
  EncodeSettingsKey(name, key, size);
  return key[0] != '\0';
}

}  // namespace

void WriteDefaultVelocity() {
  char key[480];
  if (!DefaultVelocitySettingsKey(key, sizeof key)) return;
  char value[16];
  std::snprintf(value, sizeof value, "%d", CurrentPreviewVelocity());
  WriteProfileText(SettingsFilePath, kDefaultVelocitySection, key, value);
}

bool ReadDefaultVelocity() {
  char key[480];
  if (!DefaultVelocitySettingsKey(key, sizeof key)) return false;
  int v = ReadIniInt(kDefaultVelocitySection, key, 64, SettingsFilePath);
  // The settings file can hold any number, so the value is brought into the Midi range 0 to 127
  // before it is used.
  v = v < 0 ? 0 : v > 127 ? 127 : v;
  int16_t& velocity = CurrentPreviewVelocity();
  // Compared before the assignment; false means either no key or an unchanged velocity.
  const bool changed = velocity != v;
  velocity = static_cast<int16_t>(v);
  return changed;
}
