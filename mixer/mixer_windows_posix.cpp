// The native counterpart of the mixer windows: no window is made and the commands open nothing,
// but a test can open a slot in the table (OpenMixerSlotNatively) so that the Windows-free code
// that asks which mixer is open can be run.
#include <initializer_list>

#include "mixer/mixer_edit.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_posix.h"
#include "mixer/note_settings_view.h"
#include "mixer/song_mixer.h"

namespace {

// Only slots 0 and 3 can become true here, since OpenMixerSlotNatively turns the others away.
// ActiveSlot is the slot opened last, or -1 once that one is closed.
bool SlotOpen[MixerSlotCount];
int ActiveSlot = -1;

}  // namespace

bool IsMixerWindowOpen(int slot) { return slot >= 0 && slot < MixerSlotCount && SlotOpen[slot]; }
int ActiveMixerSlot() { return ActiveSlot; }
int FindMixerSlot(WindowHandle) { return -1; }
int16_t MixerWindowTrack(int) { return -1; }

void OpenMixerWindow(int, int16_t) {}
WindowHandle MixerWindowHandle(int) { return nullptr; }
void OpenNoteSettingsToolboxOfPage() {}
void RefreshNoteSettingsWindow(bool) {}
void ShowNoteSettingsPageInWindow() {}

void OpenMixerSlotNatively(int slot) {
  if (slot != TrackMixerSlot && slot != SongMixerSlot) return;
  if (SlotOpen[slot]) {
    CloseMixerWindow(slot);
    return;
  }
  SlotOpen[slot] = true;
  ActiveSlot = slot;
  if (slot == SongMixerSlot) CancelMidiLearnWaits();
  MixerSlots[slot].ItemCount = static_cast<int16_t>(CountMixerItems(slot));
  MixerSlots[slot].FirstVisible = 0;
  MixerSlots[slot].DragItem = -1;
  ResetSlotStripCache(slot);
}

void CloseMixerWindow(int slot) {
  // A slot that is not open returns before any state is touched, so CloseAllMixerWindows can run
  // over the whole table.
  if (slot < 0 || slot >= MixerSlotCount || !SlotOpen[slot]) return;
  SlotOpen[slot] = false;
  // The other mixer does not take over: with 0 opened, then 3, closing 3 leaves -1 although 0 is
  // still open.
  if (ActiveSlot == slot) ActiveSlot = -1;
  if (slot == SongMixerSlot) {
    SongMixerRecording = 0;
    CancelMidiLearnWaits();
  }
  MixerSlots[slot].DragItem = -1;
}

void CloseAllMixerWindows() {
  for (int s = 0; s < MixerSlotCount; ++s) CloseMixerWindow(s);
}

// The mode is ignored and only the item count is refreshed. A negative slot means both mixers; a
// closed one keeps its old count.
void LayoutMixerWindow(int slot, int) {
  for (int s : {0, 3})
    if ((slot < 0 || slot == s) && SlotOpen[s]) MixerSlots[s].ItemCount = static_cast<int16_t>(CountMixerItems(s));
}

void ShowMixerChoiceInWindow(int slot) { LayoutMixerWindow(slot, 1); }
void SetMixerTitles(int) {}
void RedrawMixerSlot(int) {}
void RepaintMixerStrip(int, int) {}
void RefreshMixerTrack(int16_t) {}
void SendMixerButtonUp(int slot) {
  if (IsMixerWindowOpen(slot)) MixerButtonUp(slot);
}
void ScrollMixerStrips(int delta, int slot) {
  if (slot < 0 || slot > 3) return;
  const int count = CountMixerItems(slot), visible = VisibleStripCount(slot);
  // The furthest first strip that still fills the view: 10 items with 8 visible give 2, so
  // scrolling from 1 by 5 stops at 2 and by -3 at 0. When everything fits it is 0, which undoes
  // any scroll.
  const int last = count > visible ? count - visible : 0;
  int first = MixerSlots[slot].FirstVisible + delta;
  MixerSlots[slot].FirstVisible = static_cast<int16_t>(first < 0 ? 0 : first > last ? last : first);
}
void UpdateMixerMeters(int, int, int, int) {}
