// The Notes Toolbox's combos: filled from the toolbox's lists, brought in line with its state
// (root and type as the marked keys name them, the notes and length combos shown or hidden),
// and read when a list closes on an item.
#include "sequencer/notes_toolbox_win.h"

#include "sequencer/note_view.h"

namespace {

// Holds the combo handles by NotesToolboxCombo, null until bound or when a combo is gone. The
// loops below skip null entries.
HWND g_notesCombos[NotesComboCount] = {};

int StateChoice(int combo) {
  switch (combo) {
    case NotesComboRoot: return NotesToolbox.root;
    case NotesComboType: return NotesToolbox.type;
    case NotesComboNotes: return NotesToolbox.notesMode;
    case NotesComboRhythm: return NotesToolbox.rhythm;
    default: return NotesToolbox.lengthIndex;
  }
}

bool ComboShown(int combo) {
  if (combo == NotesComboNotes) return NotesToolbox.notesComboShown != 0;
  if (combo == NotesComboLength) return NotesLengthComboShown();
  return true;
}

}  // namespace

void BindNotesToolboxCombos(HWND root, HWND type, HWND notes, HWND rhythm, HWND length) {
  g_notesCombos[NotesComboRoot] = root;
  g_notesCombos[NotesComboType] = type;
  g_notesCombos[NotesComboNotes] = notes;
  g_notesCombos[NotesComboRhythm] = rhythm;
  g_notesCombos[NotesComboLength] = length;
}

void FillNotesToolboxCombos() {
  const bool triplet = NoteView.columns == 24;
  for (int combo = 0; combo < NotesComboCount; ++combo) {
    HWND box = g_notesCombos[combo];
    if (!box) continue;
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // One buffer serves every item, since CB_ADDSTRING has taken the text before the next name is
    // written into it.
    char name[16];
    for (int i = 0; i < NotesToolboxItemCount(combo); ++i)
      SendMessageA(box, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(NotesToolboxItem(combo, i, triplet, name, static_cast<int>(sizeof name))));
  }
  SyncNotesToolboxCombos();
}

void SyncNotesToolboxCombos() {
  for (int combo = 0; combo < NotesComboCount; ++combo) {
    HWND box = g_notesCombos[combo];
    // A handle can outlive its window, so IsWindow is asked as well as null.
    if (!box || !IsWindow(box)) continue;
    const int choice = StateChoice(combo);
    // A root or type of -1 reaches the combo as -1, which clears its selection and leaves it
    // blank.
    SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    // SW_SHOWNA shows a combo without taking the focus. While the toolbox is inactive, visibility
    // is left as it stands.
    if (NotesToolbox.active) ShowWindow(box, ComboShown(combo) ? SW_SHOWNA : SW_HIDE);
  }
}

bool NotesToolboxCommand(WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(lParam);
  for (int combo = 0; combo < NotesComboCount; ++combo) {
    // Menu commands carry a null lParam, which would otherwise match an unbound combo's null
    // entry.
    if (!from || g_notesCombos[combo] != from) continue;
    // The choice is read when the list closes, not at each highlighted item. Other notifications
    // of a bound combo change nothing but still return true.
    if (HIWORD(wParam) == CBN_CLOSEUP) {
      const LRESULT index = SendMessageA(from, CB_GETCURSEL, 0, 0);
      if (index != CB_ERR) NotesToolboxComboChosen(combo, static_cast<int>(index));
    }
    return true;
  }
  return false;
}
