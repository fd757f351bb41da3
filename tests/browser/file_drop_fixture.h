// A fresh song and a temporary folder for the tests of files put onto tracks: files are written
// there, the program's messages are recorded (and answered) instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/file_drop.h"
#include "browser/track_tools.h"
#include "samples/effect_files.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace drop_test {

struct Shown {
  std::string text;
  std::string title;
};

inline std::vector<Shown>& ShownMessages() {
  static std::vector<Shown> shown;
  return shown;
}
inline int& MessageAnswer() {
  static int answer = AnswerOk;
  return answer;
}
inline int RecordMessage(const char* text, const char* title, unsigned) {
  ShownMessages().push_back({text ? text : "", title ? title : ""});
  return MessageAnswer();
}

class DropFixture : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ShownMessages().clear();
    MessageAnswer() = AnswerOk;
    SetMessageAnswerHook(RecordMessage);
    FileDropMode = 0;
    TimestretchOnDrop = 0;
    DropKeepsPattern = 0;
    ClearUndoHistory();
  }
  void TearDown() override {
    ClearUndoHistory();
    SetMessageAnswerHook(nullptr);
    SongFixture::TearDown();
  }

  // Writes a file into the test folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(corvina_test::WriteWholeFile(path, bytes)) << path;
    return path;
  }
  // An audio effect file of a built-in effect kind (its index in the kind table).
  std::string EffectFile(const std::string& name, int kindIndex) {
    return Write(name, EffectFileBytes(kindIndex));
  }
  // The bytes of a built-in effect kind's default file.
  static std::string EffectFileBytes(int kindIndex) {
    AudioEffectFile file;
    DefaultAudioEffectFile(kindIndex, &file);
    uint8_t bytes[AudioEffectFileSize];
    WriteAudioEffectFileImage(file, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  static const std::vector<Shown>& Messages() { return ShownMessages(); }
  static std::string LastText() { return ShownMessages().empty() ? std::string() : ShownMessages().back().text; }

  static int UsedTracks() {
    int n = 0;
    for (int t = 0; t < SongHead.TrackCount; ++t) n += IsTrackUsed(t) ? 1 : 0;
    return n;
  }

  corvina_test::TempFolder folder_;
};

}  // namespace drop_test
