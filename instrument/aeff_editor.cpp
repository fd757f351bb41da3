/*
 * Building an editor attaches it to its plug-in; opening keeps the host's window pointer until
 * close clears it, and getRect hands out a pointer into the editor that lives no longer than it
 * does.
 */
#include "instrument/aeff_editor.h"

#include "instrument/audio_effect.h"

AEffEditor::AEffEditor(AudioEffect* owner)
    : effect(owner), systemWindow(nullptr), updateFlag(false), rect{0, 0, 0, 0} {
  if (effect) effect->setEditor(this);
}

bool AEffEditor::getRect(ERect** out) {
  if (!out) return false;
  *out = &rect;
  return true;
}

bool AEffEditor::open(void* window) {
  systemWindow = window;
  return true;
}

void AEffEditor::close() { systemWindow = nullptr; }

void AEffEditor::idle() {}

int32_t AEffEditor::onKeyDown(VstKeyCode&) { return 0; }

int32_t AEffEditor::onKeyUp(VstKeyCode&) { return 0; }

bool AEffEditor::setKnobMode(int32_t) { return false; }
