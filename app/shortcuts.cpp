// The shared shortcut keys: which window kind does what with a key, and which command a Ctrl key
// posts under which condition.
#include "app/shortcuts.h"

#include "app/transport.h"

namespace {

// Decides what a key press does in a given kind of window and carries it out through the installed
// host, which supplies key states, conditions and actions. HandleShortcutKey settles repeats, F1,
// playing editors and held buttons first, then routes the key by window kind. Only a key outside
// those tables goes on to the Ctrl commands, which are posted if their condition holds. Until a
// host is set HandleShortcutKey takes no key, while the two lookup functions need none.
const ShortcutHost* Host = nullptr;

using M = ShortcutMove;
using R = ShortcutRoute;

constexpr R NotTaken{R::NotTaken, M::None};
constexpr R Taken{R::Taken, M::None};
constexpr R Go(M move) { return R{R::Move, move}; }

constexpr int KindCount = 6;

// The keys that need no Ctrl, by window kind 0 to 5.
struct KeyRow {
  int key;
  // Each row must fill all six places: one left out would be zero, which is NotInTable, and would
  // let the key fall through to the Ctrl commands.
  R byKind[KindCount];
};

const KeyRow kKeyTable[] = {
    {VirtualKeyHome, {Go(M::TracksHome), Taken, Taken, Taken, Taken, Taken}},
    {VirtualKeyEnd, {Go(M::TracksEnd), Taken, Taken, Taken, Taken, Taken}},
    {VirtualKeyPageUp,
     {Go(M::TracksPageUp), Go(M::NoteCursorPageUp), Taken, Go(M::MixerKey), Taken, Taken}},
    {VirtualKeyPageDown,
     {Go(M::TracksPageDown), Go(M::NoteCursorPageDown), Taken, Go(M::MixerKey), Taken, Taken}},
    {VirtualKeyUp,
     {Go(M::SelectPreviousTrack), Go(M::NoteCursorUp), NotTaken, Go(M::MixerKey), NotTaken,
      NotTaken}},
    {VirtualKeyDown,
     {Go(M::SelectNextTrack), Go(M::NoteCursorDown), NotTaken, Go(M::MixerKey), NotTaken,
      NotTaken}},
    {VirtualKeyLeft,
     {Go(M::BarsLeft), Go(M::NoteCursorLeft), NotTaken, Go(M::MixerBarsLeft), NotTaken,
      Go(M::SelectionLeft)}},
    {VirtualKeyRight,
     {Go(M::BarsRight), Go(M::NoteCursorRight), NotTaken, Go(M::MixerBarsRight), NotTaken,
      Go(M::SelectionRight)}},
};

const R kTabForward[KindCount] = {Go(M::NextSong), Go(M::NextNoteTrack), Go(M::NextPatternEditor),
                                  Go(M::NextMixerWindow), Taken, Taken};
const R kTabBackward[KindCount] = {Go(M::PreviousSong), Go(M::PreviousNoteTrack),
                                   Go(M::PreviousPatternEditor), Go(M::NextMixerWindow), Taken,
                                   Taken};

bool IsArrowKey(int key) {
  return key == VirtualKeyLeft || key == VirtualKeyUp || key == VirtualKeyRight ||
         key == VirtualKeyDown;
}

bool ConditionHolds(ShortcutCondition condition, int command) {
  switch (condition) {
    case ShortcutCondition::None:
      return true;
    case ShortcutCondition::UnlessGreyed:
      return !Host->CommandGreyed(command);
    case ShortcutCondition::RedoExists:
      return Host->RedoExists();
    case ShortcutCondition::UndoExists:
      return Host->UndoExists();
    case ShortcutCondition::EditorTargetUnlessGreyed:
      return Host->EditorIsTarget() && !Host->CommandGreyed(command);
    case ShortcutCondition::SongWindows:
      return SongWindowsMode != 0;
    case ShortcutCondition::NotWriteProtected:
      return !Host->SongWriteProtected();
  }
  // Reached only by a value outside the enumeration, which then refuses the command.
  return false;
}

int16_t SpaceKey() {
  Host->StopNotePreview();
  Host->CloseTrackPopups();
  // Space still counts as taken here, though playback neither starts nor stops; the preview and
  // the popups have already been closed.
  if (Host->EditorsPlaying() || Host->KeyboardCapturesKeys()) return 1;
  if (IsPlaying) {
    Host->StopPlayback();
  } else {
    Host->CloseTrackPopups();
    Host->StartPlaybackFromKeyboard();
  }
  return 1;
}

}  // namespace

ShortcutRoute RouteShortcutKey(int key, int windowKind, bool shift) {
  // Space comes before the range test, so it reaches the transport from a window of any kind, even
  // one outside 0 to 5.
  if (key == VirtualKeySpace) return R{R::Space, M::None};
  // Keeps the index inside the six columns: kind 6 gives NotInTable even for Home, which then has
  // no Ctrl command either.
  if (windowKind < 0 || windowKind >= KindCount) return R{R::NotInTable, M::None};
  if (key == VirtualKeyTab) return shift ? kTabBackward[windowKind] : kTabForward[windowKind];
  for (const KeyRow& row : kKeyTable)
    if (row.key == key) return row.byKind[windowKind];
  return R{R::NotInTable, M::None};
}

ShortcutCommand ShortcutCommandForKey(int key) {
  using C = ShortcutCondition;
  switch (key) {
    case VirtualKeyInsert:
    case 'I': return {CommandInsert, C::UnlessGreyed};
    case VirtualKeyDelete: return {CommandDelete, C::UnlessGreyed};
    // Ctrl+A is Redo; Select All has no shortcut.
    case 'A': return {CommandRedo, C::RedoExists};
    case 'C': return {CommandCopy, C::UnlessGreyed};
    case 'E': return {CommandTidyUp, C::None};
    case 'H': return {CommandCopyToWav, C::EditorTargetUnlessGreyed};
    case 'K': return {CommandClear, C::UnlessGreyed};
    case 'N': return {CommandNew, C::None};
    case 'O': return {CommandOpen, C::None};
    case 'P': return {CommandPlaylist, C::SongWindows};
    case 'S': return {CommandSave, C::NotWriteProtected};
    case 'V': return {CommandPaste, C::UnlessGreyed};
    case 'W': return {CommandCopyToWav, C::UnlessGreyed};
    case 'X': return {CommandCut, C::UnlessGreyed};
    case 'Z': return {CommandUndo, C::UndoExists};
    default: return {0, C::None};
  }
}

void SetShortcutHost(const ShortcutHost* host) { Host = host; }
const ShortcutHost* GetShortcutHost() { return Host; }

int16_t HandleShortcutKey(int key, int ctrlImplied, WindowHandle window, int kind, intptr_t keyData,
                          int ignoreButtons) {
  if (!Host) return 0;
  // A held key repeats only the arrows: Space or Ctrl+Z held down act once.
  if ((keyData & KeyRepeatBit) && !IsArrowKey(key)) return 0;
  // F1 is served ahead of the tests below, so it brings up help even while an editor plays or a
  // mouse button is held.
  if (key == VirtualKeyF1) {
    Host->StopPlayback();
    Host->EndValueEdit();
    if (Host->WaveEditorOpen())
      Host->ShowHelp(HelpTopicWaveEditor, 0);
    else
      Host->ShowHelp(HelpTopicGeneral, 1);
    return 1;
  }
  Host->CloseToolTip();
  if (Host->EditorsPlaying()) return 0;
  // A drag in progress keeps its keys.
  if (!ignoreButtons && Host->ButtonsHeld()) return 0;

  // Ctrl has not been looked at yet, so Ctrl+Left is routed just as Left is. A move the host
  // refuses returns 0 and never reaches the Ctrl commands.
  ShortcutRoute route = RouteShortcutKey(key, kind, Host->ShiftHeld());
  switch (route.kind) {
    case ShortcutRoute::NotTaken: return 0;
    case ShortcutRoute::Taken: return 1;
    case ShortcutRoute::Move: return Host->Move(route.move, window) ? 1 : 0;
    case ShortcutRoute::Space: return SpaceKey();
    case ShortcutRoute::NotInTable: break;
  }

  bool ctrl = ctrlImplied || Host->CtrlHeld();
  // Insert and Delete pass without Ctrl; a plain C stops here with 0.
  if (!ctrl && key != VirtualKeyInsert && key != VirtualKeyDelete) return 0;
  Host->StopNotePreview();
  ShortcutCommand c = ShortcutCommandForKey(key);
  // Command 0 is tested first, so no condition is asked for a key without a command. Ctrl+Z with
  // no undo step finds CommandUndo, fails UndoExists and returns 0 with nothing posted.
  if (c.command == 0 || !ConditionHolds(c.condition, c.command)) return 0;
  Host->PostCommand(c.command);
  return 1;
}
