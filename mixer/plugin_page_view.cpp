// The plug-in page drawn and dragged: a row per parameter with its name, a fader over the range
// the host's parameter service gives and the plug-in's own value text.
#include "mixer/plugin_page_view.h"

#include <algorithm>
#include <cstdio>

#include "app/note_preview.h"
#include "app/transport.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_windows.h"
#include "mixer/track_pages.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_values.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/palette.h"

namespace {

// Draws a plug-in's parameters as fader rows and turns presses, moves and the release into
// parameter changes. Painting, hit testing and sizing share the first visible parameter, the row
// count and the test that the page still has a live plug-in and track. A press stores its
// parameter in the slot's DragItem, moves keep writing to that one, and the release clears it and
// stores the result. The header button takes its own path through PressedHeaderButton, and its
// release is answered with true.
constexpr int kPageFaderX = 162, kPageFaderLength = 128, kValueWidth = 56;

// The order matters: the instance is tested before its Effect is read, and PageTrack's range
// before it reaches IsTrackUsed.
bool PageLive() {
  return MixerPluginInstance && MixerPluginInstance->Effect && PageTrack >= 0 && PageTrack < SongHead.TrackCount &&
         IsTrackUsed(PageTrack);
}

// Without the label, the fill starts 4 pixels left of the fader, so the name already drawn stays.
// A parameter whose info can't be had draws nothing.
void DrawParameterRow(DrawSurface& s, int parameter, int top, bool withLabel) {
  const int element = MixerSlotElement(PluginPageSlot);
  const int K = MixerKnobWidth(PluginPageSlot);
  char name[64] = "", display[64] = "";
  int minimum = 0, maximum = 127, value = 0;
  if (!GetMixerParameterInfo(parameter, name, &minimum, &maximum, &value, display)) return;
  const int valueX = kPageFaderX + kPageFaderLength + 8 + K;
  if (withLabel) {
    FillElementRect(s, 0, top, valueX + kValueWidth, top + 24, element);
    s.Text(name, UiRect{6, top, kPageFaderX - 6, top + 22}, TextLeft | TextVCentre | TextSingleLine | TextNoPrefix,
           UiFont::Small, GetTextColour(element));
  }
  FillElementRect(s, kPageFaderX - 4, top + 2, valueX + kValueWidth, top + 22, element);
  // A value outside the reported range is held at its nearest end for the fader, while the text
  // shows what the plug-in gave.
  DrawSlider(s, std::clamp(value, minimum, maximum), kPageFaderX, top + 8, 0, minimum, maximum, kPageFaderLength,
             element, -1, 0, 0);
  s.Text(display, UiRect{valueX, top + 2, valueX + kValueWidth, top + 22},
         TextLeft | TextVCentre | TextSingleLine | TextNoPrefix, UiFont::Small, GetTextColour(element));
}

}  // namespace

int PluginPageItemCount() { return PageLive() ? MixerPluginParamCount() : 0; }

MixerClientSize PluginPageClientSize() {
  const int K = MixerKnobWidth(PluginPageSlot);
  const int items = PluginPageItemCount();
  const int shown = std::min(items, PluginPageVisibleRows);
  const int width = (items > PluginPageVisibleRows ? 324 : 300) + 48 + K;
  // Three items give 72 + 32 - 26 + 24 = 102 pixels; 20 items count as 16 rows and give 414; none
  // gives 54.
  const int height = (items ? 24 * shown + 32 : 56) - 26 + PluginPageHeaderHeight;
  return {width, height};
}

int PluginPageRowTop(int shownRow) { return PluginPageHeaderHeight + 12 + 24 * shownRow; }

void PaintPluginPage(DrawSurface& s, int only) {
  // PluginPageButtonUp sets CommitRunning while it captures values and selects the track, so a
  // repaint in that time draws nothing.
  if (!PageLive() || CommitRunning) return;
  const int element = MixerSlotElement(PluginPageSlot);
  const MixerClientSize size = PluginPageClientSize();
  const int first = MixerSlots[PluginPageSlot].FirstVisible;
  const int items = PluginPageItemCount();
  if (only >= 0) {
    // A parameter index, not a row: with FirstVisible 3, parameter 5 is row 2. One scrolled out of
    // view is skipped.
    const int shown = only - first;
    if (only < items && shown >= 0 && shown < PluginPageVisibleRows) DrawParameterRow(s, only, PluginPageRowTop(shown), false);
    return;
  }
  FillElementRect(s, 0, 0, size.width, size.height, element);
  DrawBevelEdge(s, UiRect{0, 0, size.width, PluginPageHeaderHeight + 4}, 1, 2, element);
  DrawPluginPageSwatch(s);
  for (int i = 0; i < PluginPageVisibleRows && first + i < items; ++i) {
    s.YieldToEngine();
    DrawParameterRow(s, first + i, PluginPageRowTop(i), true);
  }
}

void DrawPluginPageSwatch(DrawSurface& s) {
  if (!PageLive()) return;
  const int element = MixerSlotElement(PluginPageSlot);
  // A negative colour means the instance has none of its own.
  const int32_t own = MixerPluginInstance->Colour;
  FillElementRect(s, 4, 2, 26, 24, element);
  if (MixerPluginInstance->AutomationMode == 0) {
    UiRect r{8, 6, 20, 18};
    const bool pressed = PressedHeaderButton == PluginMenuButtonCode;
    DrawButtonFace(s, r, pressed ? 1 : 0, element, 1);
    if (own >= 0) {
      const int d = pressed ? 1 : 0;
      s.FillRect(UiRect{11 + d, 9 + d, 17 + d, 15 + d}, static_cast<ColourValue>(own));
    }
  } else {
    s.Rectangle(UiRect{6, 4, 22, 20}, TextPenColour(),
                own >= 0 ? static_cast<ColourValue>(own) : GetBackgroundColour(element));
  }
}

int DragPluginPage(int x, int y, int mode) {
  if (!PageLive()) return -1;
  MixerSlotState& st = MixerSlots[PluginPageSlot];
  // The header's strip: the menu button takes a press in "Track Settings" mode, and nothing else
  // on the strip's height reaches the rows.
  if (mode == 0 && y >= 6 && y <= 22) {
    if (x >= 6 && x <= 22 && MixerPluginInstance->AutomationMode == 0) {
      PressedHeaderButton = PluginMenuButtonCode;
      RedrawMixerSlot(PluginPageSlot);
    }
    return -1;
  }
  const int K = MixerKnobWidth(PluginPageSlot);
  x -= 40 + 16;
  y -= PluginPageHeaderHeight + 4;
  // A press outside the fader's span is refused, but a move beyond it is clamped to the nearest
  // end, so a drag can overshoot.
  if (mode == 0 && (x < 80 || x > K / 2 + 227)) return -1;
  x = std::clamp(x, K / 2 + 90, K / 2 + 217);
  int parameter = st.DragItem;
  // A move keeps the pressed parameter even when the pointer strays over another row.
  if (mode != 1 || parameter < 0) {
    if (y < 0 || y % 24 < 4) return -1;
    const int shown = y / 24;
    if (shown >= PluginPageVisibleRows) return -1;
    parameter = st.FirstVisible + shown;
  }
  if (parameter < 0 || parameter >= PluginPageItemCount()) return -1;
  // The undo step opens before the first write below, so it holds the value from before the drag.
  if (mode == 0) {
    const bool instrument = MixerPluginInstance->Owner && MixerPluginInstance->Owner->Kind == PluginKindVstInstrument;
    BeginUndoableChange(PageTrack, static_cast<int16_t>(instrument ? 208 : 206));
    st.DragItem = static_cast<int16_t>(parameter);
  }
  // The position passed is 0 to 127 whatever the parameter's own range: with K 20, client x 176
  // becomes 120, less 100 gives 20.
  SetParameterFromMixer(parameter, x - K / 2 - 90, mode == 1 ? 1 : 0);
  return parameter;
}

bool PluginPageButtonUp() {
  MixerSlotState& st = MixerSlots[PluginPageSlot];
  if (PressedHeaderButton == PluginMenuButtonCode) {
    PressedHeaderButton = 0;
    RedrawMixerSlot(PluginPageSlot);
    return PageLive() && MixerPluginInstance->AutomationMode == 0;
  }
  const int parameter = st.DragItem;
  // Cleared before the checks below, so the drag ends even if the plug-in has gone.
  st.DragItem = -1;
  if (parameter < 0 || !PageLive()) return false;
  const int16_t track = PageTrack;
  CommitRunning = 1;
  // The capture comes before SelectTrack, which commits the undo step, so the step includes the
  // dragged values. Automation mode 1 skips the capture.
  if (MixerPluginInstance->AutomationMode != 1) CaptureAllPluginValues(track);
  SelectTrack(track);
  CommitRunning = 0;
  const bool instrument = MixerPluginInstance->Owner && MixerPluginInstance->Owner->Kind == PluginKindVstInstrument;
  if (instrument && !IsPlaying.load()) RequestTrackSoundRefresh(track);
  return false;
}
