/*
 * Works out which edit commands apply to the current selection, clipboard and playback state, and
 * shows that in the main menu and in the context menus. Both start from one snapshot of the counts
 * and states, and the song grid's bar and track rules turn it into object names and greyed items.
 * The main menu writes straight to the platform side and skips relabelling the Edit items while
 * their cached state is unchanged. A context menu is first built as a plain model, then shown, and
 * the chosen id is carried out against that same model, because ids are shared between menu types
 * and only the type tells their meaning.
 */
#include "app/edit_menu.h"

#include <cstdio>
#include <cstring>

#include "browser/playlist.h"
#include "base/app_state.h"
#include "song/clipboard.h"
#include "base/file_io.h"
#include "song/grid_edit.h"
#include "app/menu_state.h"
#include "base/shell_services.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "midi/midi_monitor.h"
#include "mixer/mixer_windows.h"
#include "samples/mp3_emulator.h"
#include "mixer/song_mixer.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/mp3_encoder.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "songview/song_view.h"
#include "songview/track_conversions.h"
#include "ui/toolbar.h"
#include "ui/tooltip.h"

// 1 after the Edit items were labelled for bars, 0 after they were labelled for tracks. The note
// targets and an empty or ambiguous selection leave the earlier value in place.
uint8_t EditScope = 0;
// Nonzero makes the next UpdateMainMenu relabel the Edit items even when its cached values are
// unchanged. It is cleared only when that relabelling runs, so it stays set while there is no main
// menu.
int16_t MenuRefreshForced = 0;
// Holding type + 1 keeps the track menu, type 0, distinct from no menu at all.
int16_t ContextMenuShown = 0;
int16_t NoteLengthChoice = -1;

namespace {

// The context menus use these ids too. The bar header menu built during playback gives 40007 and
// 40008 other captions and commands.
enum : int {
  kCut = 40007,
  kCopy = 40008,
  kPaste = 40009,
  kClear = 40010,
  kExport = 40011,
  kInsert = 40021,
  kDelete = 40026,
  kSelectAll = 40093,
};

// The trailing space lets the object name follow directly. A letter without base text gives an
// empty string, so the caller passes the whole caption, as for Save with 'S'. 'A' has base text
// only in context menus, since in the main menu it is the shortcut letter of Redo.
const char* BaseText(char letter, bool mainMenu) {
  switch (letter) {
    case 'X': return "Cu&t ";
    case 'C': return "&Copy ";
    case 'V': return "&Paste ";
    case 'K': return "Clea&r ";
    case 'I': return "&Insert ";
    case 'D': return "&Delete ";
    case 'A': return mainMenu ? "" : "Select &All ";
    default: return "";
  }
}

// The edit state the Edit items were last relabelled for.
struct EditStateCache {
  // Same order as the array built in UpdateMainMenu, and the two are compared byte by byte, so a
  // new value needs both sizes changed together.
  int16_t values[13];
  // False until the first relabelling, so a starting state of all zeros is not mistaken for one
  // already shown.
  bool valid;
};
EditStateCache g_cache = {{}, false};

// Taken once per refresh or menu build, so that the rules work from the same counts.
struct Gathered {
  int16_t shownSelected;
  int16_t tracks;
  int16_t bars;
  int16_t target;
  NoteEditState note;
  int16_t clipboardTracks;
};

Gathered Gather() {
  Gathered g{};
  g.shownSelected = CountSelectedShownTracks();
  g.tracks = CountSelectedTracks();
  g.bars = CountSelectedBars();
  g.target = GetNoteEditTarget();
  g.note = GetNoteEditState();
  g.clipboardTracks = static_cast<int16_t>(CountClipboardTracks());
  return g;
}

void Item(int id, const char* text, bool enabled, char letter) {
  SetMenuItemWithShortcut(id, text, enabled ? 0 : 1, letter);
}

// Either mode makes context menu labels carry the object name. The bar rule itself looks at
// SelectedTracksOnly alone.
bool SoloModes() { return SelectedTracksOnly || SoloSelectedMode; }

// The pasted-bars text of the clipboard: "Bars" or "Bar" by its bar count.
const char* BarsWord(int count) { return count > 1 ? "Bars" : "Bar"; }

// The bar rules of the menu refresh; the object names and states, or false when none applies.
struct EditItems {
  const char* name;        // Cut, Copy, Clear, Delete
  const char* insertName;  // Insert
  const char* pasteName;   // null: Paste stays greyed
  bool selectAll;
};

// Expects b and t as ResolveGrid left them. One selected bar takes a paste of any held bar count,
// while several need an equal count: with 4 bars selected, 4 held bars give "Bars", but 3 give
// null and Paste stays greyed.
bool BarRule(const Gathered& g, int b, int t, EditItems* out) {
  bool barsHeld = GridClipboardKind == 1;
  int held = GridClipboardBars;
  if (SelectedTracksOnly && b > 0 && t > 0) {
    if (b == 1) {
      *out = {"Bar for Solo Tracks", "Bar for Solo Tracks",
              barsHeld ? (held > 1 ? "Bars for Solo Tracks" : "Bar for Solo Tracks") : nullptr,
              true};
    } else {
      *out = {"Bars for Solo Tracks", "Bars for Solo Tracks",
              barsHeld && held == b ? "Bars for Solo Tracks" : nullptr, true};
    }
    // Answered before the playback test below, so bars of solo tracks keep their commands while
    // the song plays.
    return true;
  }
  (void)g;
  // Without the solo pair, bars are offered only when stopped. False sends the main menu on to the
  // track rule.
  if (b == 0 || IsPlaying.load()) return false;
  if (b == 1)
    *out = {"Bar", "Bar", barsHeld ? BarsWord(held) : nullptr, true};
  else
    *out = {"Bars", "Bars", barsHeld && held == b ? "Bars" : nullptr, true};
  return true;
}

// Insert is named by the shown selected tracks, the other commands by t, so the two can differ in
// number.
bool TrackRule(const Gathered& g, int t, EditItems* out) {
  int n = g.clipboardTracks;
  const char* insertName = g.shownSelected == 1 ? "Track" : "Tracks";
  if (t == 1) {
    *out = {"Track", insertName, n > 0 ? (n > 1 ? "Tracks" : "Track") : nullptr, true};
    return true;
  }
  // Several tracks take a paste when the clipboard holds exactly as many and the selection has no
  // gaps, or when just one selected track is shown. With t = 3 and 2 held tracks, Paste is enabled
  // only in the second case.
  if (t > 1) {
    const char* paste = nullptr;
    if (n == t && IsContiguousTrackSelection())
      paste = "Tracks";
    else if (n > 0 && g.shownSelected == 1)
      paste = n > 1 ? "Tracks" : "Track";
    *out = {"Tracks", insertName, paste, true};
    return true;
  }
  return false;
}

// Writes all seven items, so nothing from the greyed reset shows through. A null paste name leaves
// the bare "Paste", greyed.
void ApplyItems(const EditItems& e) {
  Item(kCut, e.name, true, 'X');
  Item(kCopy, e.name, true, 'C');
  Item(kClear, e.name, true, 'K');
  Item(kDelete, e.name, true, 'D');
  Item(kInsert, e.insertName, true, 'I');
  Item(kSelectAll, "Select A&ll", e.selectAll, 0);
  Item(kPaste, e.pasteName ? e.pasteName : "", e.pasteName != nullptr, 'V');
}

// The song grid's choice of scope: which of bars and tracks the commands act on.
void ResolveGrid(const Gathered& g, int* b, int* t) {
  *b = g.bars;
  *t = g.tracks;
  // When both bars and tracks are selected, the last press decides: 3 bars and 2 tracks with a
  // press of 1 become b = 3, t = 0. Any other press value keeps both counts, which the main menu
  // treats as ambiguous.
  if (*b && *t && !SelectedTracksOnly) {
    if (LastSelectionPress == 1) *t = 0;
    else if (LastSelectionPress == 2) *b = 0;
  }
}

// Greys everything first and then enables what the state allows, so each early return below leaves
// the remaining items greyed. The note targets are tried before the song grid.
void RelabelEditItems(const Gathered& g) {
  // Reset.
  Item(kCut, "", false, 'X');
  Item(kCopy, "", false, 'C');
  Item(kClear, "", false, 'K');
  Item(kDelete, "", false, 'D');
  Item(kPaste, "", false, 'V');
  Item(kInsert, "", false, 'I');
  Item(kSelectAll, "Select A&ll", false, 0);
  // Export is never greyed here. It falls back to the whole song and is renamed further down only
  // when bars are the scope.
  SetMenuItemWithShortcut(kExport, "&Export Song to Audio / Midi File", 0, 'W');

  const NoteEditState& n = g.note;
  // This target gets no Delete or Insert; both stay greyed from the reset.
  if (g.target == 3) {
    const char* name = "Effects Bar Levels";
    Item(kClear, name, true, 'K');
    Item(kCut, name, true, 'X');
    Item(kCopy, name, true, 'C');
    Item(kSelectAll, "Select A&ll", true, 0);
    if (n.pasteState == 1) Item(kPaste, name, true, 'V');
    return;
  }
  if (g.target == 1 || g.target == 2 || g.target == 4) {
    const char* name = g.target == 1   ? (n.rangeWithoutNotes ? "Semitones" : "Notes")
                       : g.target == 4 ? (n.patternTrack ? "Pattern" : "Cutoffs")
                                       : "Effects Sequence";
    Item(kCut, name, true, 'X');
    Item(kCopy, name, true, 'C');
    Item(kClear, name, true, 'K');
    // Delete and Insert need selected notes, while Cut, Copy and Clear are offered for the target
    // regardless.
    if (n.notesSelected) {
      Item(kDelete, name, true, 'D');
      Item(kInsert, name, true, 'I');
    }
    Item(kSelectAll, "Select A&ll", !n.rangeWithoutNotes, 0);
    if (n.pasteState == 1) {
      Item(kPaste, name, true, 'V');
    } else if (n.pasteState > 1) {
      // Above 1, pasteState is a semitone count plus one: 2 reads "1 semitone" and 5 reads "4
      // semitones". The item stays greyed and only shows the number.
      char text[40];
      if (n.pasteState == 2)
        std::snprintf(text, sizeof text, "1 semitone");
      else
        std::snprintf(text, sizeof text, "%d semitones", n.pasteState - 1);
      Item(kPaste, text, false, 'V');
    }
    return;
  }
  int b, t;
  ResolveGrid(g, &b, &t);
  // Nothing selected, both bars and tracks without the solo mode, or the recording view: the Edit
  // items stay greyed and Export keeps its whole-song text.
  if ((b == 0 && t == 0) || (b && t && !SelectedTracksOnly) || n.recordingView) return;
  if (b > 0)
    SetMenuItemWithShortcut(kExport,
                            b == 1 ? "&Export Bar to Audio / Midi File"
                                   : "&Export Bars to Audio / Midi File",
                            0, 'W');
  EditItems items;
  // Bars are tried before tracks, so with both selected in the solo mode the bar rule wins and
  // sets the scope.
  if (BarRule(g, b, t, &items)) {
    EditScope = 1;
    ApplyItems(items);
    return;
  }
  if (TrackRule(g, t, &items)) {
    EditScope = 0;
    ApplyItems(items);
  }
}

}  // namespace

// Joins base text, text and shortcut: 'X' with "Bars" gives "Cu&t Bars", a tab and "Ctrl+X". The
// buffer must hold 80 bytes; a longer label is cut at its end, so the shortcut goes first. Letter
// 0 gives the text alone.
void ComposeMenuLabel(char* out, char letter, const char* text, bool withShortcut) {
  char shortcut[16] = "";
  if (withShortcut && letter) {
    if (letter == 'I')
      std::snprintf(shortcut, sizeof shortcut, "\tIns");
    else if (letter == 'D')
      std::snprintf(shortcut, sizeof shortcut, "\tDel");
    else
      std::snprintf(shortcut, sizeof shortcut, "\tCtrl+%c", letter);
  }
  std::snprintf(out, 80, "%s%s%s", BaseText(letter, withShortcut), text ? text : "", shortcut);
}

void SetMenuItemWithShortcut(int id, const char* text, int flags, char letter) {
  char label[80];
  ComposeMenuLabel(label, letter, text, true);
  edit_menu_platform::SetItem(id, label, flags);
}

void CheckMainMenuItem(int id, int on) { edit_menu_platform::CheckItem(id, on); }

// Everything above the cache comparison is written on each call, because those states are not all
// among the cached values. Only the Edit items and Export wait for a change.
void UpdateMainMenu() {
  Gathered g = Gather();
  // The toolbar's Save, Undo and Redo icons follow the same states as the menu.
  RefreshToolbar();
  // Tested after the toolbar refresh, so the icons stay current even when there is no main menu.
  if (!edit_menu_platform::MainMenuExists()) return;
  char text[96];
  std::snprintf(text, sizeof text, "&About %s...", ProductName);
  SetMenuItemWithShortcut(40015, text, 0, 0);
  SetMenuItemWithShortcut(40017, "Send &Error Report...", IsMailAvailable(nullptr) ? 0 : 1, 0);
  std::snprintf(text, sizeof text, "&%s Web Site...", ProductName);
  char browser[260];
  SetMenuItemWithShortcut(40145, text, IsWebBrowserAvailable(browser) ? 0 : 1, 0);
  // Save stays enabled on a write-protected song: it asks for a new name there, so the
  // protected file is never overwritten and the song can still be kept.
  SetMenuItemWithShortcut(40003, "&Save...", 0, 'S');
  char step[80];
  if (UndoStepExists()) {
    // Emptied first, so the label has a valid string even if the description writes nothing.
    step[0] = 0;
    DescribeUndoStep(step, 0);
    std::snprintf(text, sizeof text, "&Undo %s", step);
    SetMenuItemWithShortcut(40112, text, 0, 'Z');
  } else {
    SetMenuItemWithShortcut(40112, "&Undo", 1, 'Z');
  }
  if (RedoStepExists()) {
    step[0] = 0;
    DescribeUndoStep(step, 1);
    std::snprintf(text, sizeof text, "&Redo %s", step);
    SetMenuItemWithShortcut(40111, text, 0, 'A');
  } else {
    SetMenuItemWithShortcut(40111, "&Redo", 1, 'A');
  }
  CheckMainMenuItem(40196, IsMidiMonitorOpen() ? 1 : 0);
  SetMenuItemWithShortcut(40194, "MP3 &Emulator...", Mp3EncoderLoaded() ? 0 : 1, 0);
  CheckMainMenuItem(40194, IsMp3EmulatorOpen() ? 1 : 0);
  // Outside SongWindowsMode the playlist item is not touched at all.
  if (SongWindowsMode) CheckMainMenuItem(30101, IsPlaylistWindowOpen() ? 1 : 0);

  int16_t now[13] = {LastSelectionPress,
                     SelectedTracksOnly,
                     UndoRing.count,
                     RedoStack.count,
                     IsPlaying.load(),
                     g.note.notesSelected,
                     g.clipboardTracks,
                     g.target,
                     g.bars,
                     g.tracks,
                     g.note.pasteState,
                     g.note.recordingView,
                     g.note.gridMode};
  // Relabels when any of the thirteen values moved or a refresh was forced. A change that these
  // values do not carry reaches the menu only through MenuRefreshForced.
  if (g_cache.valid && !MenuRefreshForced && std::memcmp(now, g_cache.values, sizeof now) == 0)
    return;
  std::memcpy(g_cache.values, now, sizeof now);
  g_cache.valid = true;
  MenuRefreshForced = 0;
  RelabelEditItems(g);
}

// ---- Context menus ---------------------------------------------------------------------------

namespace {

// Items start greyed unless told otherwise, so a menu can list its commands first and enable them
// afterwards. Once 32 items are in, further ones are dropped without notice.
void Append(ContextMenuModel* m, int id, const char* text, bool greyed = true) {
  if (m->count >= ContextMenuCapacity) return;
  ContextMenuItem& item = m->items[m->count++];
  // The model is reused between menus, so the slot is cleared to lose an old check mark.
  item = ContextMenuItem{};
  item.id = id;
  std::snprintf(item.text, sizeof item.text, "%s", text ? text : "");
  item.greyed = greyed ? 1 : 0;
}

// Id 0 is also the result of a dismissed menu, so a separator can never stand for a command.
void Separator(ContextMenuModel* m) { Append(m, 0, "", false); }

ContextMenuItem* Find(ContextMenuModel* m, int id) {
  for (int i = 0; i < m->count; ++i)
    if (m->items[i].id == id) return &m->items[i];
  return nullptr;
}

// An id that was not appended is ignored, so callers need not know which standard items were left
// out. Without a text the caption stays as it was.
void Enable(ContextMenuModel* m, int id, const char* text = nullptr) {
  ContextMenuItem* item = Find(m, id);
  if (!item) return;
  item->greyed = 0;
  if (text) std::snprintf(item->text, sizeof item->text, "%s", text);
}

// A context item relabelled as the main menu's bar rule does.
void Label(ContextMenuModel* m, int id, const char* suffix, int flags, char letter) {
  ContextMenuItem* item = Find(m, id);
  if (!item) return;
  char label[80];
  // The object name appears only in a solo mode: "Cu&t Bars for Solo Tracks" there, a plain "Cu&t
  // " otherwise.
  bool solo = SoloModes() && letter != 'A';
  ComposeMenuLabel(label, letter, solo ? suffix : "", false);
  std::snprintf(item->text, sizeof item->text, "%s", label);
  item->greyed = flags ? 1 : 0;
}

// Lists the shared commands greyed; the function for the menu type enables them later. Only the
// note window shows the semitone count in Paste, so a pasteState of 5 reads "Paste 4 semitones"
// there.
void StandardItems(ContextMenuModel* m, int type, const Gathered& g) {
  Append(m, kCut, "Cut");
  Append(m, kCopy, "Copy");
  char paste[40] = "Paste";
  int p = g.note.pasteState;
  if (type == 2 && p > 1) {
    if (p == 2)
      std::snprintf(paste, sizeof paste, "Paste 1 semitone");
    else
      std::snprintf(paste, sizeof paste, "Paste %d semitones", p - 1);
  }
  Append(m, kPaste, paste);
  Separator(m);
  // The bar header lists Insert and Delete whatever the notes are. The other two types leave them
  // out without selected notes.
  bool withSelection = type == 1 || g.note.notesSelected;
  if (withSelection) Append(m, kInsert, "Insert");
  Append(m, kClear, "Clear");
  if (withSelection) Append(m, kDelete, "Delete");
  Separator(m);
  if (type != 2 || !g.note.rangeWithoutNotes) Append(m, kSelectAll, "Select All");
}

void BarHeaderItems(ContextMenuModel* m, const Gathered& g) {
  int b, t;
  ResolveGrid(g, &b, &t);
  EditItems items;
  // When no bar rule applies, the standard items stay greyed and only the bookmark item can be
  // chosen.
  if (BarRule(g, b, t, &items)) {
    bool soloPair = SelectedTracksOnly && b > 0 && t > 0;
    Label(m, kCut, items.name, 0, 'X');
    Label(m, kCopy, items.name, 0, 'C');
    Label(m, kClear, items.name, 0, 'K');
    Label(m, kDelete, items.name, 0, 'D');
    Label(m, kInsert, items.insertName, 0, 'I');
    Label(m, kSelectAll, "", 0, 'A');
    // Several bars with solo tracks keep Paste greyed in this menu, even where the rule supplied a
    // paste name.
    if (!(soloPair && b > 1)) {
      if (items.pasteName) Label(m, kPaste, items.pasteName, 0, 'V');
      else Label(m, kPaste, items.name, 1, 'V');
    } else {
      Label(m, kPaste, items.name, 1, 'V');
    }
  }
  Separator(m);
  char text[40];
  // Bars count from 0 internally and from 1 in the caption.
  std::snprintf(text, sizeof text, "Bar %d Bookmark...", SelectionFirstBar + 1);
  Append(m, 30005, text, false);
}

void NoteWindowItems(ContextMenuModel* m, const Gathered& g) {
  RefreshEffectsToolbox();
  const NoteEditState& n = g.note;
  Enable(m, kCut);
  Enable(m, kCopy);
  Enable(m, kClear);
  if (n.notesSelected) {
    Enable(m, kInsert);
    Enable(m, kDelete);
  }
  if (!n.rangeWithoutNotes) Enable(m, kSelectAll);
  if (n.pasteState == 1) Enable(m, kPaste);
  if (g.target == 1) {
    if (!n.rangeWithoutNotes) {
      Separator(m);
      // The bar header uses 30005 for its bookmark, so the menu type must go along with the
      // choice.
      Append(m, 30005, "&Double Playback Speed", false);
      Append(m, 30006, "&Half Playback Speed", false);
    }
    if (n.rangeFlag && n.trackTakesNotes && n.notesSelected) {
      Separator(m);
      Append(m, 30012, "&Reverse", false);
      Separator(m);
      Append(m, 30011, "Export to &Midi File...", false);
    }
  } else if (g.target == 2 && n.fineResolution != 384) {
    Separator(m);
    Append(m, 30009, "Apply Track &Quantise", false);
  }
}

void PatternEditorItems(ContextMenuModel* m, const Gathered& g) {
  const NoteEditState& n = g.note;
  Enable(m, kCut);
  Enable(m, kCopy);
  Enable(m, kClear);
  Enable(m, kSelectAll);
  if (n.notesSelected) {
    Enable(m, kDelete);
    Enable(m, kInsert);
  }
  if (n.pasteState == 1) Enable(m, kPaste);
  if (n.patternEditorOpen) {
    Separator(m);
    Append(m, 30005, "Double Playback &Speed", false);
    Append(m, 30006, "&Half Playback Speed", false);
    if (n.patternTakesNotes) {
      Separator(m);
      Append(m, 30011, "Export to &Midi File...", false);
    }
  }
}

// The note lengths of the note-length menu, 1/1920 bar, in item order 30016..30029.
const int kNoteLengths[14] = {30720, 15360, 7680, 3840, 1920, 640, 320,
                              160,   80,    960,  480,  240,  120,  60};

// Ids follow the index in the table, not the place in the menu: "1/3 Bar" is index 5, id 30021,
// and kNoteLengths[5] is 640, a third of 1920. Indexes 0 to 4 are shared, 5 to 8 belong to triplet
// tracks and 9 to 13 to the others.
void NoteLengthItems(ContextMenuModel* m, const Gathered& g) {
  static const char* const names[14] = {"16 Bars", "8 Bars",   "4 Bars",   "2 Bars",  "1 Bar",
                                        "1/3 Bar", "1/6 Bar",  "1/12 Bar", "1/24 Bar", "1/2 Bar",
                                        "1/4 Bar", "1/8 Bar",  "1/16 Bar", "1/32 Bar"};
  for (int i = 0; i < 5; ++i) Append(m, 30016 + i, names[i], false);
  int from = g.note.tripletTrack ? 5 : 9;
  int to = g.note.tripletTrack ? 9 : 14;
  for (int i = from; i < to; ++i) Append(m, 30016 + i, names[i], false);
  if (NoteLengthChoice >= 0) {
    // The last choice may belong to the other group, which is not listed now; then nothing is
    // checked.
    ContextMenuItem* item = Find(m, 30016 + NoteLengthChoice);
    if (item) item->checked = 1;
  }
}

// The track menu: the name editor and the conversions that apply to the clicked track.
constexpr int kTrackNameItem = 30039;
constexpr int kFirstConversionItem = 30040;

void TrackMenuItems(ContextMenuModel* m) {
  const int t = TrackMenuTrack;
  // A track out of range or unused leaves the menu empty, and an empty menu is not shown.
  if (t < 0 || t >= SongHead.TrackCount || !IsTrackUsed(t)) return;
  char text[TrackMenuTextSize];
  std::snprintf(text, sizeof text, Track(t).Kind == 4 ? "Track %d Section Name..." : "Track %d Name...", t + 1);
  Append(m, kTrackNameItem, text, false);
  bool separated = false;
  for (int choice = 0; choice < TrackMenuConversionCount; ++choice) {
    // A negative result means the conversion does not apply to this track. The id is built from
    // choice, so skipped entries do not shift the ids of later ones.
    if (TrackMenuCaption(t, text, choice) < 0) continue;
    if (!separated) Separator(m);
    separated = true;
    Append(m, kFirstConversionItem + choice, text, false);
  }
}

// The plug-in track of a plug-in window: an editor frame's, or the mixer's plug-in page's.
int16_t MenuPluginTrack(WindowHandle owner) {
  // The building and the carrying out of the menu both resolve the track here from the owner, so
  // they follow the same rule.
  const int16_t track = PluginWindowTrack(owner);
  if (track >= 0 || !owner || FindMixerSlot(owner) != 7) return track;
  return MixerWindowTrack(7);
}

void PluginPresetItems(ContextMenuModel* m, WindowHandle owner) {
  int16_t track = MenuPluginTrack(owner);
  if (track < 0 || !IsPluginTrack(track, 1)) return;
  char text[40];
  std::snprintf(text, sizeof text, "Reload Track %d Preset...", track + 1);
  Append(m, 40199, text, false);
  Separator(m);
  Append(m, 40197, "Save Preset...", false);
  if (IsTrackUsed(track) && Track(track).Kind == 2) {
    Separator(m);
    Append(m, 41349, "Edit Program Name...", false);
    Separator(m);
    Append(m, 41344, "Save Current Program...", false);
    Append(m, 41343, "Load Program...", false);
    // The bank commands need more than one program; a single program gets just its own save and
    // load.
    if (PluginProgramCount(track) > 1) {
      Separator(m);
      Append(m, 41346, "Save Bank...", false);
      Append(m, 41345, "Load Bank...", false);
      Separator(m);
      Append(m, 41350, "Save Bank as Presets...", false);
    }
  }
}

}  // namespace

// Builds the same label as the context menu model does, but sends it straight to the platform's
// menu item.
void SetEditMenuItemLabel(int id, const char* suffix, int flags, char letter) {
  char label[80];
  bool solo = SoloModes() && letter != 'A';
  ComposeMenuLabel(label, letter, solo ? suffix : "", false);
  edit_menu_platform::SetItem(id, label, flags);
}

void BuildEditContextMenu(int type, ContextMenuModel* m, WindowHandle owner) {
  m->count = 0;
  m->playing = IsPlaying.load() != 0;
  Gathered g = Gather();
  KeepTrackSelection = 0;
  // During playback the bar header gets a short menu with its own meaning for the ids of Cut and
  // Copy. The return keeps the standard items, which use the same ids, out of it.
  if (type == 1 && m->playing) {
    Append(m, 40008, "&Insert Copy", false);
    Append(m, 40007, "&Delete", false);
    Separator(m);
    char text[40];
    std::snprintf(text, sizeof text, "Bar %d Bookmark...", SelectionFirstBar + 1);
    Append(m, 30005, text, false);
    return;
  }
  // Must come before the switch, because the functions there enable items by finding them in the
  // list.
  if (type == 1 || type == 2 || type == 3) StandardItems(m, type, g);
  switch (type) {
    case 0: TrackMenuItems(m); break;
    case 1: BarHeaderItems(m, g); break;
    case 2: NoteWindowItems(m, g); break;
    case 3: PatternEditorItems(m, g); break;
    case 5: NoteLengthItems(m, g); break;
    case 6: PluginPresetItems(m, owner); break;
    default: break;
  }
}

void CarryOutContextChoice(const ContextMenuModel& model, int type, int choice, WindowHandle owner) {
  if (choice == 0) return;
  if (type == 0) {
    if (choice == kTrackNameItem) OpenNameEditor(TrackMenuTrack, -1);
    else if (choice >= kFirstConversionItem && choice < kFirstConversionItem + TrackMenuConversionCount)
      ChangeTrackKind(TrackMenuTrack, choice - kFirstConversionItem);
    return;
  }
  if (type == 1) {
    if (choice == 30005) {
      OpenNameEditor(-1, SelectionFirstBar);
      return;
    }
    // The live menu's ids are those of Cut and Copy: what the menu offered decides.
    if (model.playing) {
      if (choice == 40007) DeleteSelectedBars();
      if (choice == 40008) InsertBarsAtSelection();
      return;
    }
    switch (choice) {
      case kCut:
        // The calls with 1 and 0 bracket the edit, so any new exit between them must still make
        // the closing one.
        LockEngineForEdit(1);
        CutOrDeleteSelection(1, 1);
        LockEngineForEdit(0);
        break;
      case kCopy:
        CopySelectionToClipboard(1);
        break;
      case kPaste:
        LockEngineForEdit(1);
        PasteClipboard(1);
        LockEngineForEdit(0);
        break;
      case kClear:
        ClearSelection(1);
        break;
      case kInsert:
        LockEngineForEdit(1);
        InsertAtSelection(1);
        LockEngineForEdit(0);
        break;
      case kDelete:
        LockEngineForEdit(1);
        // Shares its routine with Cut; the first argument, 0 here and 1 there, tells the two
        // apart.
        CutOrDeleteSelection(0, 1);
        LockEngineForEdit(0);
        KeepTrackSelection = 0;
        break;
      case kSelectAll:
        SetSelectAll(1, 1);
        break;
      default:
        break;
    }
    return;
  }
  if (type == 2 || type == 3) {
    // These seven ids go to the shared edit commands of the window type. Any other id is one of
    // that window's own extra items.
    bool edit = choice == kCut || choice == kCopy || choice == kPaste || choice == kClear ||
                choice == kInsert || choice == kDelete || choice == kSelectAll;
    if (type == 2)
      edit ? EditNotesCommand(choice) : NoteWindowMenuCommand(choice);
    else
      edit ? EditPatternStepsCommand(choice) : PatternEditorMenuCommand(choice);
    return;
  }
  // The range test keeps the index inside the fourteen lengths. Choice 30019 becomes index 3,
  // which is 3840, two bars.
  if (type == 5 && choice >= 30016 && choice <= 30029) {
    NoteLengthChoice = static_cast<int16_t>(choice - 30016);
    SetNoteLengthChoice(kNoteLengths[choice - 30016]);
    return;
  }
  if (type == 6) HandlePluginMenuCommand(choice, MenuPluginTrack(owner), 1, owner);
}

void RunEditContextMenu(int type, int x, int y, WindowHandle owner) {
  // Static, so a nested call would overwrite the model that the outer one still needs for carrying
  // out its choice.
  static ContextMenuModel model;
  BuildEditContextMenu(type, &model, owner);
  if (model.count == 0) return;
  ContextMenuShown = static_cast<int16_t>(type + 1);
  int choice = edit_menu_platform::ShowContextMenu(model, x + 8, y + 16, owner);
  // Reset before the choice is carried out, so the command already runs with no menu marked as
  // shown. The hover and tooltip cleanup also happens after a dismissal.
  ContextMenuShown = 0;
  ClearHoverHighlight(0);
  CloseToolTip();
  CarryOutContextChoice(model, type, choice, owner);
}
