// The editor face the dispatcher talks to: rectangle, open on the host's window, close, idle,
// keys and knob mode. Built for one plug-in, it registers itself as that plug-in's editor; the
// plug-in deletes it.
#pragma once

#include <cstdint>

#include "vst2/vst2.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect);
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  // Hands out the editor's rectangle.
  virtual bool getRect(ERect** rect);
  // Opens on the host's window; remembers the window.
  virtual bool open(void* window);
  virtual void close();
  virtual void idle();
  // Key presses the host forwards; 0 when not handled.
  virtual int32_t onKeyDown(VstKeyCode& keyCode);
  virtual int32_t onKeyUp(VstKeyCode& keyCode);
  virtual bool setKnobMode(int32_t mode);

 protected:
  AudioEffect* effect;
  void* systemWindow;
  bool updateFlag;
  ERect rect;
};
