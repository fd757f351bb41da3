// A song with one sample track, "Piano" (track 0, "Grand Piano.wav"), as the keyboard window's
// sound: the window's geometry of 14-pixel keys from C, the transpose "Off", and everything the
// window and its recording leave put back after each test.
#pragma once

#include <cstdio>
#include <string>

#include "midi/midi_input.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "song/song_model.h"
#include "tests/support/song_fixture.h"

namespace corvina_test {

// The client point a person clicks on a key: a white key's lower part, a black key's middle.
inline void KeyboardKeyClickPoint(int key, int* x, int* y) {
  int l = 0, t = 0, r = 0, b = 0;
  bool black = false;
  KeyboardKeyRect(key, &l, &t, &r, &b, &black);
  *x = (l + r) / 2;
  *y = KeyboardKeyAreaTop(InputTarget.mode) + (black ? b / 2 : b - 6);
}

class KeyboardWindowFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    KeyboardWindowState.keyWidth = 14;
    KeyboardWindowState.transpose = 2;
    KeyboardWindowState.keyNamesShown = 0;
    BuildKeyboardLayout(0);
    SetKeyboardSoundSource(Sound);
    HasSound() = true;
    MakeTrack(0, 0, "C:\\Sounds\\Grand Piano.wav");
    std::snprintf(Track(0).Name, sizeof Track(0).Name, "%s", "Piano");
  }
  void TearDown() override {
    DestroyKeyboardWindow();
    SetKeyboardSoundSource(nullptr);
    InputTarget.mode = -1;
    InputTarget.track = -1;
    KeyboardRecordFlag = 0;
    SongFixture::TearDown();
  }
  // Whether the keyboard has its sound (the browser's selection) at the moment.
  static bool& HasSound() {
    static bool has = true;
    return has;
  }
  static bool Sound(char* path, int size, int16_t* track) {
    *track = 0;
    if (!HasSound()) return false;
    std::snprintf(path, static_cast<size_t>(size), "%s", "C:\\Sounds\\Grand Piano.wav");
    return true;
  }
  static std::string Title() {
    char out[400];
    FormatKeyboardTitle(out, sizeof out);
    return out;
  }
};

}  // namespace corvina_test
