// The "Midi Instruments" dialog on Windows (template 215): the instrument list, its name field and
// buttons, and the three pages of the selected instrument. The table is reread from "midi.cfg"
// as the dialog opens and written as it closes.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_instruments_dialog.h"
#include "midi/midi_output.h"
#include "midi/sound_files.h"
#include "midi/sound_library.h"
#include "midi/sysex_file.h"
#include "plugins/preset_files.h"
#include "sequencer/track_windows.h"
#include "ui/element_dialog_win.h"

namespace {

// Runs the dialog as an editor over the MidiInstruments table: opening reads the configuration and
// fills the controls, OnCommand carries changes into the table, and closing stores what is left
// and writes the file. The globals below say which instrument, effect, page and control type the
// controls stand for. Some fields reach the table at once, others when the selection moves or the
// dialog closes. So the store functions must run before g_instrument or g_effect changes, or the
// old field contents land in the wrong record.
HWND g_dialog = nullptr;
// Can also be the first free slot, when the "<New Instrument>" row is selected; Used() is false
// then.
int g_instrument = 0;  // the selected list position (= the table index)
int g_effect = 0;      // the selected effect entry, 0..63
int g_page = 0;        // 0 Midi Connection, 1 Effects, 2 Sound Files, 3 a new instrument
// Kept apart from the entry, because the entry can't always express it: "Variable+On/Off" with an
// empty number field stores on/off -1, which EffectControlType reads as 0.
int g_type = 0;        // the control type the effect fields show

enum : int {
  IdList = 1069, IdName = 1071, IdCreate = 1083, IdImport = 1084, IdExport = 1081, IdDelete = 1082,
  IdTabs = 1080, IdDevice = 1168, IdMore = 1006, IdSync = 1123, IdConnection = 1169, IdNoteEcho = 1251,
  IdControllerEcho = 1252, IdReset = 1309, IdEffects = 1070, IdEffectName = 1007, IdType = 1013,
  IdController = 1011, IdNumber = 1012, IdNumberLabel = 1085, IdDeleteEffect = 1234, IdXg = 1008,
  IdDefault = 1113, IdBrowser = 1166, IdEditSounds = 1093, IdGmSamples = 1236, IdSend = 1172,
  IdReceive = 1173, IdNewFrame = 1094,
};

// The controls of each page (their labels and frames with them).
const int kConnection[] = {1089, 1168, 1006, 1174, 1123, 1170, 1169, 1249, 1251, 1250, 1252, 1310,
                           1309, 1246, 1144, 1145, 1090, 1091, 1120, 1124, 1133};
const int kEffectsPage[] = {1070, 1088, 1007, 1095, 1013, 1087, 1011, 1085, 1012, 1234, 1112, 1008};
const int kSoundsPage[] = {1113, 1166, 1093, 1236, 1171, 1116, 1119, 1117, 1247, 1172, 1173};

HWND Item(int id) { return GetDlgItem(g_dialog, id); }
// Gives -1 (CB_ERR) when nothing is selected, so callers that store the result as a setting turn
// that into 0; for the device, -1 means none.
int Selection(int id) { return static_cast<int>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }
// Index -1 clears the selection. Windows sends no CBN_SELCHANGE for a selection set this way, so
// filling the controls does not run the handlers in OnCommand.
void Select(int id, int index) { SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
void Check(int id, bool on) { SendMessageA(Item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
bool Checked(int id) { return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void AddTo(int id, const char* text) { SendMessageA(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

// Hidden controls are disabled too, because the keyboard shortcut of a hidden but enabled button
// would still work from another page.
void ShowControl(int id, bool on) {
  HWND c = Item(id);
  if (!c) return;
  ShowWindow(c, on ? SW_SHOW : SW_HIDE);
  EnableWindow(c, on);
}

// Checks the range before the name, so it can be asked about an index just past the table.
bool Used(int i) { return i >= 0 && i < MidiInstrumentSlots && MidiInstruments[i].name[0]; }

// The number in an edit field, -1 when it holds none.
int FieldNumber(int id) {
  char text[16] = "";
  GetWindowTextA(Item(id), text, sizeof text);
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Text that starts with digits counts, so "12x" gives 12, while "" and "x" give -1. Values
  // outside 0 to 127 pass through here and become -1 in StoreEffectFields.
  return end == text ? -1 : static_cast<int>(v);
}

void SetFieldNumber(int id, int value) {
  char text[16] = "";
  if (value >= 0) std::snprintf(text, sizeof text, "%d", value);
  SetWindowTextA(Item(id), text);
}

void ShowSoundCounts() {
  if (!Used(g_instrument)) return;
  const MidiInstrument& r = MidiInstruments[g_instrument];
  char text[48];
  std::snprintf(text, sizeof text, "%d Note Sounds", r.noteSoundCount);
  SetDlgItemTextA(g_dialog, 1116, text);
  std::snprintf(text, sizeof text, "%d Drum Sounds", r.drumSoundCount);
  SetDlgItemTextA(g_dialog, 1119, text);
  std::snprintf(text, sizeof text, "%d Drum Kits", r.drumKitCount);
  SetDlgItemTextA(g_dialog, 1117, text);
}

// Page 3 matches none of the three lists, so their controls are hidden and the create and import
// buttons take the place of the tabs. The instrument list and the name field are in no list and
// stay visible on every page.
void ShowPage(int page) {
  if (page < 0) return;
  g_page = page;
  for (int id : kConnection) ShowControl(id, page == 0);
  for (int id : kEffectsPage) ShowControl(id, page == 1);
  for (int id : kSoundsPage) ShowControl(id, page == 2);
  const bool fresh = page == 3;
  ShowControl(IdNewFrame, fresh);
  ShowControl(IdCreate, fresh);
  ShowControl(IdImport, fresh);
  ShowControl(IdTabs, !fresh);
  ShowControl(IdExport, !fresh);
  ShowControl(IdDelete, !fresh);
  if (page == 2 && Used(g_instrument)) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "&Send to %s...", MidiInstruments[g_instrument].name);
    SetDlgItemTextA(g_dialog, IdSend, caption);
    SetDlgItemTextA(g_dialog, IdReceive, "&Receive from Midi Input...");
    // Must follow the loops above, since ShowControl has just enabled this button along with the
    // rest of its page.
    EnableWindow(Item(IdReceive), midiInGetNumDevs() > 0);
  }
  ShowSoundCounts();
}

void ShowEffectFields(int type) {
  // Set before the early return, so the next store uses the type on show; label, shown number and
  // stored number must agree on it.
  g_type = type;
  SetDlgItemTextA(g_dialog, IdNumberLabel, type == 1 ? "On/Off Ctrl No." : "Default Level");
  if (!Used(g_instrument)) return;
  int controller = -1, number = -1;
  EffectFieldValues(MidiInstruments[g_instrument].effects[g_effect], type, &controller, &number);
  SetFieldNumber(IdController, controller);
  SetFieldNumber(IdNumber, number);
}

void ShowEffectEntry() {
  if (!Used(g_instrument)) return;
  const MidiEffectEntry& e = MidiInstruments[g_instrument].effects[g_effect];
  char name[33];
  std::snprintf(name, sizeof name, "%.32s", e.name);
  SetDlgItemTextA(g_dialog, IdEffectName, name);
  const int type = EffectControlType(e);
  // Takes the type from the entry and sets g_type through ShowEffectFields, so a following store
  // writes the fields back under the type they were shown with.
  ShowEffectFields(type);
  Select(IdType, type);
}

void StoreEffectEntry() {
  if (!Used(g_instrument)) return;
  char name[40] = "";
  GetDlgItemTextA(g_dialog, IdEffectName, name, sizeof name);
  // Cuts the text to 31 characters and the terminator, although the buffer takes more.
  name[31] = 0;
  StoreEffectFields(&MidiInstruments[g_instrument].effects[g_effect], name, FieldNumber(IdController),
                    FieldNumber(IdNumber), g_type);
}

void FillEffectList() {
  SendMessageA(Item(IdEffects), LB_RESETCONTENT, 0, 0);
  if (!Used(g_instrument)) return;
  int named = 0;
  for (int e = 0; e < 64; ++e) {
    const MidiEffectEntry& x = MidiInstruments[g_instrument].effects[e];
    if (!x.name[0]) continue;
    char name[33];
    std::snprintf(name, sizeof name, "%.32s", x.name);
    SendMessageA(Item(IdEffects), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ++named;
  }
  // With 5 named entries at the front, this row has position 5 and selecting it points g_effect at
  // the free entry 5. At 64 names there is no free entry and no such row.
  if (named < 64) SendMessageA(Item(IdEffects), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("<New Effect>"));
  // Uses the entry index as the list position. The two agree as long as no unnamed entry lies
  // before it, because unnamed entries get no row.
  SendMessageA(Item(IdEffects), LB_SETCURSEL, static_cast<WPARAM>(g_effect), 0);
}

void FillAdditionalDevices() {
  SendMessageA(Item(IdMore), CB_RESETCONTENT, 0, 0);
  int device = Selection(IdDevice);
  if (device < 0) device = 0;
  int count = 0;
  // Counts the named ports in a row from the chosen device on. With four named ports and device 1
  // the count is 3, giving "x 1" to "x 3"; with none, "x 1" still appears. Index 0 therefore means
  // the device alone, and additionalDevices holds this index.
  for (int d = device; d < MidiOutPortCount && MidiOutputDeviceNames[d][0]; ++d) ++count;
  for (int i = 1; i <= (count > 0 ? count : 1); ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "x %d", i);
    AddTo(IdMore, text);
  }
}

// Loads the controls from the table and stores nothing, so edits must be stored beforehand. The
// tabs are rebuilt when the whole dialog is filled; a plain change of instrument leaves them alone
// and so keeps the selected tab.
void ShowInstrument(bool rebuildTabs) {
  if (rebuildTabs) {
    HWND tabs = Item(IdTabs);
    TabCtrl_DeleteAllItems(tabs);
    const char* names[] = {"Midi Connection", "Effects", "Sound Files"};
    for (int i = 0; i < 3; ++i) {
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char*>(names[i]);
      SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
  }
  const bool used = Used(g_instrument);
  // The index is limited so that the reference stays inside the table; for an unused slot the
  // record is not read, as used is false.
  const MidiInstrument& r = MidiInstruments[g_instrument < MidiInstrumentSlots ? g_instrument : 0];
  Select(IdDevice, used ? r.deviceIndex : -1);
  SetDlgItemTextA(g_dialog, IdName, used ? r.name : "");
  // Needs the device selected above, and must come before the selection of the count, which would
  // find no rows otherwise.
  FillAdditionalDevices();
  Select(IdMore, used ? r.additionalDevices : 0);
  Select(IdSync, used ? r.outputSync : 0);
  Check(IdDefault, used && r.defaultFlag);
  Check(IdBrowser, used && r.browserFlag);
  Check(IdReset, used && r.resetNotes);
  for (int c = 0; c < 16; ++c) {
    Check(1040 + c, used && r.noteChannels[c] == 1);
    Check(1096 + c, used && r.drumChannels[c] == 1);
  }
  FillEffectList();
  Select(IdXg, used ? r.xgEffects : 0);
  Select(IdConnection, used ? r.connectionType : 0);
  Select(IdNoteEcho, used ? r.noteEcho : 0);
  Select(IdControllerEcho, used ? r.controllerEcho : 0);
  ShowEffectEntry();
}

// Writes the device, sync, channel, reset and effect fields. The name, XG, connection, echo,
// default and browser settings are left out, because their handlers write them to the table
// directly.
void StoreInstrument() {
  if (!Used(g_instrument)) return;
  MidiInstrument& r = MidiInstruments[g_instrument];
  const int device = Selection(IdDevice);
  r.deviceIndex = static_cast<int16_t>(device);
  // The name is kept beside the index. With no device selected the index becomes -1 and the
  // earlier name stays.
  if (device >= 0 && device < MidiOutPortCount)
    std::snprintf(r.deviceName, sizeof r.deviceName, "%.31s", MidiOutputDeviceNames[device]);
  r.outputSync = static_cast<int16_t>(Selection(IdSync) < 0 ? 0 : Selection(IdSync));
  r.additionalDevices = static_cast<int16_t>(Selection(IdMore) < 0 ? 0 : Selection(IdMore));
  for (int c = 0; c < 16; ++c) {
    r.noteChannels[c] = Checked(1040 + c) ? 1 : 0;
    r.drumChannels[c] = Checked(1096 + c) ? 1 : 0;
  }
  r.resetNotes = static_cast<int16_t>(Checked(IdReset) ? 1 : 0);
  StoreEffectEntry();
}

void FillInstrumentDialog(int instrument) {
  SendMessageA(Item(IdList), LB_RESETCONTENT, 0, 0);
  const int used = UsedInstrumentCount();
  for (int i = 0; i < used; ++i)
    SendMessageA(Item(IdList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MidiInstruments[i].name));
  if (used < MidiInstrumentSlots)
    SendMessageA(Item(IdList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("<New Instrument>"));
  // With 3 used instruments an index of 5 becomes 3, the "<New Instrument>" row. After a deletion
  // this keeps the selection on an existing row.
  g_instrument = instrument > used ? used : instrument;
  SendMessageA(Item(IdList), LB_SETCURSEL, static_cast<WPARAM>(g_instrument), 0);
  // The position of a text is the value stored in the instrument, so the order must not change.
  // The two echo settings run opposite ways: 0 is "On" for note echo but "Off" for controller
  // echo. The IdType rows follow the results of EffectControlType.
  static const struct {
    int id;
    const char* items[6];
    int count;
  } combos[] = {
      {IdType, {"Variable", "Variable+On/Off", "Initialise Only"}, 3},
      {IdXg, {"<None>", "XG System Effects", "XG System + AD Effects"}, 3},
      {IdConnection, {"Standby", "Active"}, 2},
      {IdNoteEcho, {"On", "Off"}, 2},
      {IdControllerEcho, {"Off", "On"}, 2},
      {IdSync, {"None", "Midi Clock", "MTC 24 Frame", "MTC 25 Frame", "MTC 30 Frame", "Midi Start/Stop"}, 6},
  };
  for (const auto& c : combos) {
    SendMessageA(Item(c.id), CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < c.count; ++i) AddTo(c.id, c.items[i]);
  }
  SendMessageA(Item(IdDevice), CB_RESETCONTENT, 0, 0);
  for (int d = 0; d < MidiOutPortCount; ++d)
    if (MidiOutputDeviceNames[d][0]) AddTo(IdDevice, MidiOutputDeviceNames[d]);
  g_effect = 0;
  ShowInstrument(true);
  ShowPage(Used(g_instrument) ? 0 : 3);
}

void ShowCurrentTab() {
  // Gives -1 when no tab is selected, which counts as the first page; an unused slot shows page 3
  // whatever the tab.
  const int tab = static_cast<int>(SendMessageA(Item(IdTabs), TCM_GETCURSEL, 0, 0));
  ShowPage(Used(g_instrument) ? (tab < 0 ? 0 : tab) : 3);
}

void RebuildSoundLists() {
  BuildDefaultSoundList(g_instrument, 2, 1);
  BuildDefaultSoundList(g_instrument, 3, 1);
}

void OnCreate() {
  char name[64] = "";
  GetDlgItemTextA(g_dialog, IdName, name, sizeof name);
  // An empty or refused name changes nothing on screen but the focus, so the user can correct the
  // text and try again.
  if (!name[0] || !CreateNamedMidiInstrument(g_instrument, name)) {
    SetFocus(Item(IdName));
    return;
  }
  FillInstrumentDialog(g_instrument);
  ShowCurrentTab();
}

void OnImport() {
  MidiInstrument& r = MidiInstruments[g_instrument];
  char name[64] = "";
  GetDlgItemTextA(g_dialog, IdName, name, sizeof name);
  // The slot takes the name before the file is chosen, so it counts as used during the file dialog
  // and the import.
  std::snprintf(r.name, sizeof r.name, "%.31s", name);
  // The import runs after a confirmed choice, when ChosenFilePath has been set. Cancelling and a
  // failed import end the same way: the emptied name frees the slot again.
  if (!RunFileDialog(66, g_instrument, g_dialog, 0) || !ImportMidiInstrumentFrom(g_instrument, ChosenFilePath)) {
    r.name[0] = 0;
    SetDlgItemTextA(g_dialog, IdName, "");
    SetFocus(Item(IdName));
    return;
  }
  CompleteImportedInstrument(g_instrument);
  // The index stays valid here, since the filled slot now counts as used, and r still refers to
  // the same record.
  FillInstrumentDialog(g_instrument);
  ShowCurrentTab();
  if (r.deviceIndex < 0) {
    ShowAppMessage(g_dialog, "Please select a midi device for this instrument", "Midi Instrument Setup", 0x40);
    SetFocus(Item(IdDevice));
  }
}

void OnCommand(int id, int code) {
  switch (id) {
    // Posted rather than sent, so this command handler has returned before the dialog closes.
    case IDCANCEL: PostMessageA(g_dialog, WM_CLOSE, 0, 0); return;
    case IdList:
      if (code == LBN_SELCHANGE) {
        const int chosen = static_cast<int>(SendMessageA(Item(IdList), LB_GETCURSEL, 0, 0));
        if (chosen < 0 || chosen == g_instrument) return;
        // Stores under the old index; after the next line the same fields would overwrite the
        // newly chosen instrument. The effect then restarts at 0.
        StoreInstrument();
        g_instrument = chosen;
        g_effect = 0;
        ShowInstrument(false);
        if (Used(g_instrument)) ShowCurrentTab();
        else ShowPage(3);
      }
      return;
    case IdEffects:
      if (code == LBN_SELCHANGE) {
        const int chosen = static_cast<int>(SendMessageA(Item(IdEffects), LB_GETCURSEL, 0, 0));
        if (chosen < 0 || chosen == g_effect || chosen > 63) return;
        // The same order as for the instrument: the fields belong to the old g_effect until they
        // are stored.
        StoreEffectEntry();
        g_effect = chosen;
        ShowEffectEntry();
        ShowPage(1);
      }
      return;
    case IdEffectName:
      if (code == EN_KILLFOCUS && Used(g_instrument)) {
        MidiEffectEntry& e = MidiInstruments[g_instrument].effects[g_effect];
        char name[40] = "";
        GetDlgItemTextA(g_dialog, IdEffectName, name, sizeof name);
        name[31] = 0;
        MakeFileSafeName(name, 0);
        if (!name[0]) {
          char old[33];
          std::snprintf(old, sizeof old, "%.32s", e.name);
          SetDlgItemTextA(g_dialog, IdEffectName, old);
          return;
        }
        // Stores the number fields together with the raw text of the name field; the next line
        // then replaces that name with the cleaned one. Swapped, the raw text would win.
        StoreEffectEntry();
        std::snprintf(e.name, sizeof e.name, "%s", name);
        FillEffectList();
      }
      return;
    case IdType:
      if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) {
        // Saves under the old type, shows the numbers of the new type, then saves again so the
        // entry takes the new type. From "Variable" with level 127 to "Initialise Only", the level
        // stays 127 and on/off becomes -2. To "Variable+On/Off", the number shows on/off -1 as an
        // empty field and the second store sets the level to -1.
        StoreEffectEntry();
        ShowEffectFields(Selection(IdType) < 0 ? 0 : Selection(IdType));
        StoreEffectEntry();
        ShowPage(1);
      }
      return;
    case IdDeleteEffect:
      DeleteEffectEntry(g_instrument, g_effect);
      // Reloads the fields without a store in between: they still show the removed entry, and
      // storing them would overwrite the one that moved up into its place.
      ShowInstrument(false);
      ShowPage(1);
      return;
    case IdXg:
    case IdConnection:
    case IdNoteEcho:
    case IdControllerEcho:
      if ((code == CBN_CLOSEUP || code == CBN_SELCHANGE) && Used(g_instrument)) {
        MidiInstrument& r = MidiInstruments[g_instrument];
        // The combo position goes straight into the table, and the XG entries are set again after
        // it for all four controls.
        const int v = Selection(id) < 0 ? 0 : Selection(id);
        if (id == IdXg) r.xgEffects = static_cast<int16_t>(v);
        else if (id == IdConnection) r.connectionType = static_cast<int16_t>(v);
        else if (id == IdNoteEcho) r.noteEcho = static_cast<int16_t>(v);
        else r.controllerEcho = static_cast<int16_t>(v);
        SetXgEffectEntries(g_instrument);
      }
      return;
    case IdDevice:
      if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) {
        FillAdditionalDevices();
        // The list has just been rebuilt for another device and may be shorter, so the choice goes
        // back to "x 1".
        Select(IdMore, 0);
      }
      return;
    case IdMore:
      // Position 0 is a single device and needs no question. "x 3" is position 2, so the question
      // lists 3 devices, and any answer but OK returns to "x 1".
      if ((code == CBN_CLOSEUP || code == CBN_SELCHANGE) && Selection(IdMore) >= 1) {
        const std::string text = AdditionalDevicesQuestion(Selection(IdDevice), Selection(IdMore) + 1);
        if (ShowAppMessage(g_dialog, text.c_str(), "Additional Midi Devices", MB_OKCANCEL | MB_ICONEXCLAMATION) !=
            IDOK)
          Select(IdMore, 0);
      }
      return;
    case IdCreate: OnCreate(); return;
    case IdImport: OnImport(); return;
    case IdExport:
      if (Used(g_instrument) && RunFileDialog(65, g_instrument, g_dialog, 0))
        ExportMidiInstrumentTo(g_instrument, ChosenFilePath);
      return;
    case IdDelete:
      if (Used(g_instrument) && DeleteMidiInstrument(g_instrument)) FillInstrumentDialog(g_instrument);
      return;
    case IdEditSounds:
      if (!Used(g_instrument)) return;
      // Cleared first, so that a set flag afterwards comes from this run of the sound editor. The
      // full rebuild needs such a change and an instrument that is the default or shown in the
      // browser; otherwise one list is built.
      MidiSoundsChanged = 0;
      RunFileDialog(59, g_instrument, g_dialog, 0);
      if (MidiSoundsChanged && (MidiInstruments[g_instrument].defaultFlag || MidiInstruments[g_instrument].browserFlag))
        RebuildSoundLists();
      else
        BuildDefaultSoundList(g_instrument, 3, 1);
      ShowSoundCounts();
      return;
    case IdDefault:
      if (!Used(g_instrument)) return;
      MidiInstruments[g_instrument].defaultFlag = static_cast<int16_t>(Checked(IdDefault) ? 1 : 0);
      if (Checked(IdDefault)) {
        // At most one instrument is the default, so ticking it here takes the flag from the
        // others. The browser flag has no such limit.
        for (int i = 0; i < MidiInstrumentSlots; ++i)
          if (i != g_instrument) MidiInstruments[i].defaultFlag = 0;
        // The default and browser flags each rebuild the lists when the other is not set, so
        // ticking the second one does not repeat the work.
        if (!MidiInstruments[g_instrument].browserFlag) RebuildSoundLists();
      }
      ShowSoundCounts();
      return;
    case IdBrowser:
      if (!Used(g_instrument)) return;
      MidiInstruments[g_instrument].browserFlag = static_cast<int16_t>(Checked(IdBrowser) ? 1 : 0);
      if (Checked(IdBrowser) && !MidiInstruments[g_instrument].defaultFlag) RebuildSoundLists();
      ShowSoundCounts();
      return;
    case IdSend:
      if (Used(g_instrument) && MidiInstruments[g_instrument].deviceIndex >= 0)
        SendSysExFile(MidiInstruments[g_instrument].deviceIndex, g_dialog);
      return;
    case IdReceive:
      // The program's own midi input is closed while the dump is received and opened again
      // afterwards, whatever the outcome.
      CloseMidiInput();
      ReceiveSysExFile(g_dialog);
      OpenMidiInput();
      return;
    case IdGmSamples:
      // Belongs to no instrument, hence the -1, and goes to the settings at once instead of
      // waiting for the dialog to close.
      if (RunFileDialog(62, -1, g_dialog, 0)) WriteProfileText(SettingsFilePath, "Defaults", "GMSamples", ChosenFilePath);
      return;
    default: return;
  }
}

void CloseDialog() {
  // Reads the controls through g_dialog, so it must run before that is cleared, and before the
  // file is written or the last edits would be lost.
  StoreInstrument();
  WriteMidiConfig();
  StopAndResetPlayback(1);
  HWND dialog = g_dialog;
  // Cleared before EndDialog, so the helpers reach no control while the window goes down; the
  // local copy keeps the handle for the call.
  g_dialog = nullptr;
  EndDialog(dialog, 1);
}

// The dialog's colour element: its background, its controls' colours and its tab control's.
constexpr int kDialogElement = 6;

INT_PTR CALLBACK MidiInstrumentsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR coloured = 0;
  // Colour handling goes first, and a message it takes does not reach the switch below.
  if (ColourElementDialogMessage(dialog, message, wParam, lParam, kDialogElement, &coloured)) return coloured;
  switch (message) {
    case WM_INITDIALOG:
      PaintTabsAsDialog(GetDlgItem(dialog, IdTabs));
      // Must be set before the filling below, since Item() and the other helpers find their
      // controls through it.
      g_dialog = dialog;
      g_instrument = 0;
      // Replaces the table in memory before the first row is shown, so the dialog starts from the
      // saved state.
      ReadMidiConfig();
      FillInstrumentDialog(0);
      if (Used(0)) SetFocus(Item(IdList));
      // FALSE tells Windows not to set its default focus, so the focus set above stays.
      return FALSE;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->idFrom == IdTabs && reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE) {
        // Drawing is off while the controls of the pages are swapped, to avoid flicker; the full
        // repaint afterwards is needed because turning it on again does not paint what changed.
        SendMessageA(dialog, WM_SETREDRAW, FALSE, 0);
        ShowCurrentTab();
        SendMessageA(dialog, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(dialog, nullptr, TRUE);
      }
      return TRUE;
    case WM_NCRBUTTONDOWN: return TRUE;
    case WM_NCRBUTTONUP:
    // Releasing the right button on the window frame closes and saves just as the close command
    // does.
    case WM_CLOSE: CloseDialog(); return TRUE;
    default: return FALSE;
  }
}

HINSTANCE DialogInstance() { return AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr); }

}  // namespace

void OpenMidiInstrumentsDialog() {
  CloseTrackWindows(-1);
  CloseBrowserPanes();
  // Modal: the call returns after CloseDialog has ended the dialog, so the track sounds below are
  // refreshed from the edited table.
  DialogBoxParamA(DialogInstance(), MAKEINTRESOURCEA(215), static_cast<HWND>(MainWindow), MidiInstrumentsDialogProc,
                  0);
  // Covers a dialog that could not be created too; CloseDialog has otherwise cleared it already.
  g_dialog = nullptr;
  RefreshTrackMidiSounds(-1);
}

// Returns at once with the window open. It shares the globals above with the modal dialog, so one
// of them can be open at a time.
WindowHandle CreateMidiInstrumentsDialogForTest(WindowHandle owner) {
  return CreateDialogParamA(DialogInstance(), MAKEINTRESOURCEA(215), static_cast<HWND>(owner),
                            MidiInstrumentsDialogProc, 0);
}
