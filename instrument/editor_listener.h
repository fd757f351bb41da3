// What the plug-in tells its editor: a full refresh, one parameter row to redraw, a note played.
// The editor draws on the host's window thread; these calls only queue work for it.
#pragma once

#include <cstdint>

class EditorListener {
 public:
  virtual void RefreshAll() = 0;
  virtual void QueueParamRefresh(int32_t row) = 0;
  virtual void ShowPlayedNote(int32_t note, int32_t velocity) = 0;

 protected:
  ~EditorListener() = default;
};
