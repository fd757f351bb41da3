// A fresh song with two open songs (the current one first) for the file dialog tests; the
// dialogs' and messages' answering hooks are taken away again after each test.
#pragma once

#include <cstring>
#include <string>

#include "browser/file_dialog.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "tests/support/song_fixture.h"

class TwoOpenSongs : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    std::memset(songs_, 0, sizeof songs_);
    OpenSongTable = songs_;
    OpenSongCount = 2;
    CurrentSongIndex = 0;
    std::strcpy(ChosenFilePath, "before");
  }
  void TearDown() override {
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    SongWindowsMode = 0;
    SongFixture::TearDown();
  }
  void SetSongPath(int i, const std::string& path) {
    std::memset(songs_[i].songPath, 0, sizeof songs_[i].songPath);
    std::strncpy(songs_[i].songPath, path.c_str(), sizeof songs_[i].songPath - 1);
  }
  OpenSong songs_[2];
};
