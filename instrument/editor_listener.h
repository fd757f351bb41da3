// What the plug-in and the free views tell the editor: a value changed in a free view, a full
// refresh, one parameter row to redraw, a note played. The editor draws on the host's window
// thread; the calls from the plug-in's threads only queue work for it.
#pragma once

#include <cstdint>

class KitSurface;
class KitControl;

class EditorListener {
 public:
  virtual void ViewValueChanged(KitSurface* context, KitControl* control) = 0;
  // The element that shows a parameter; -1: none.
  virtual int32_t FindParamElement(int32_t param) = 0;
  virtual void RequestRefresh(int32_t arg) = 0;
  virtual void ParamTouched(int32_t a, int32_t b) = 0;
  virtual void RefreshAll() = 0;
  virtual void QueueParamRefresh(int32_t row) = 0;
  virtual void ShowPlayedNote(int32_t note, int32_t velocity) = 0;
  virtual void RefreshAllElements() = 0;
  virtual void RefreshElement(int32_t n) = 0;

 protected:
  ~EditorListener() = default;
};
