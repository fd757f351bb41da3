// Closing a track's windows: the pattern editors, the plug-in editors and the note window of the
// track (or of every track from one on, as an insertion or a removal there needs, or of every
// track but one) close, those of the other tracks stay, and the input target is chosen again when
// the window that had the keys went. The mixer's pages of a track close too (tests/mixer, under
// Windows).
#include <gtest/gtest.h>

#include <string>

#include "base/heaps.h"
#include "midi/midi_input.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/track_windows.h"
#include "song/song_model.h"
#include "tests/sequencer/pattern_fixture.h"

namespace {

using corvina_test::PatternFixture;

class TrackWindowsTest : public PatternFixture {
 protected:
  void TearDown() override {
    CloseNoteWindow();
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    PatternFixture::TearDown();
  }
  static std::string Editors() {
    std::string shown;
    for (int t = 0; t <= 8; ++t)
      if (IsTrackInPatternEditor(static_cast<int16_t>(t))) shown += std::to_string(t);
    return shown;
  }
};

TEST_F(TrackWindowsTest, FromATrackOnTheWindowsOfTheTracksBelowCloseAndThoseAboveStay) {
  for (int t : {1, 3, 5, 7}) ASSERT_GE(OpenOn(t), 0);
  ASSERT_EQ(Editors(), "1357");
  CloseTrackWindowsFrom(4);
  EXPECT_EQ(Editors(), "13");
  CloseTrackWindows(2);
  EXPECT_EQ(Editors(), "13") << "a track without windows";
  CloseTrackWindows(3);
  EXPECT_EQ(Editors(), "1");
  CloseTrackWindowsFrom(0);
  EXPECT_EQ(Editors(), "");
  // Every track, by either name.
  OpenOn(2);
  CloseTrackWindows(AllTrackWindows);
  EXPECT_EQ(Editors(), "");
  // Every track but one (a track whose sound the browser chooses keeps its own).
  for (int t : {0, 3, 6}) ASSERT_GE(OpenOn(t), 0);
  CloseOtherTrackWindows(3);
  EXPECT_EQ(Editors(), "3");
  CloseOtherTrackWindows(5);
  EXPECT_EQ(Editors(), "");
}

// The note window takes the keys when it opens on a track that takes notes; closing another
// track's windows leaves them there, closing its own chooses again.
TEST_F(TrackWindowsTest, ClosingTheWindowThatHadTheKeysChoosesTheInputTargetAgain) {
  TrackRecord& r = Track(4);
  r.OnePitch = 0;
  OpenNoteWindow(4, 0);
  ASSERT_EQ(NoteWindowTrack, 4);
  EXPECT_EQ(InputTarget.mode, 5) << "the note window took the keys as it opened";
  ASSERT_EQ(InputTarget.track, 4);
  CloseTrackWindows(5);
  EXPECT_EQ(NoteWindowTrack, 4);
  EXPECT_EQ(InputTarget.mode, 5);
  CloseTrackWindowsFrom(5);
  EXPECT_EQ(NoteWindowTrack, 4) << "the note window's track lies above";
  CloseTrackWindowsFrom(4);
  EXPECT_EQ(NoteWindowTrack, -1);
  EXPECT_EQ(InputTarget.mode, -1) << "no window has the keys any more";
  EXPECT_EQ(InputTarget.track, -1);

  OpenNoteWindow(4, 0);
  ASSERT_EQ(InputTarget.mode, 5);
  CloseTrackWindows(4);
  EXPECT_EQ(NoteWindowTrack, -1);
  EXPECT_EQ(InputTarget.mode, -1);
}

#ifdef CORVINA_TEST_PLUGINS

std::string SynthLibrary() {
#if defined(_WIN32)
  std::string path = std::string(CORVINA_TEST_PLUGINS) + "/corvina_test_synthplain.dll";
  for (char& c : path)
    if (c == '/') c = '\\';
#else
  std::string path = std::string(CORVINA_TEST_PLUGINS) + "/corvina_test_synthplain.so";
#endif
  return path;
}

// Two instrument tracks on one of the host's test plug-ins, each with its editor open.
class TrackPluginWindowsTest : public PatternFixture {
 protected:
  void SetUp() override {
    PatternFixture::SetUp();
    PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo)));
    ASSERT_NE(PluginTable, nullptr);
    const std::string library = SynthLibrary();
    CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, library.c_str());
    PluginTable[0].Kind = PluginKindVstInstrument;
    PluginCount = 1;
    for (int t : {2, 6}) {
      TrackRecord& r = MakeTrack(t, 2);
      r.PluginIndex = 0;
      r.InstanceIndex = -1;
    }
    ReconcilePluginInstances();
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(FindTrackPluginInstance(static_cast<int16_t>(i ? 6 : 2), nullptr, &in_[i], nullptr))
          << library << " did not load";
      in_[i]->EditorOpen = 1;
      in_[i]->AutomationMode = 0;
    }
  }
  void TearDown() override {
    for (PluginInstance* in : in_)
      if (in) in->EditorOpen = 0;
    for (int t : {2, 6})
      if (Track(t).InstanceIndex >= 0) ReleasePluginInstance(&PluginTable[0], Track(t).InstanceIndex);
    FreePluginTable();
    PluginCount = 0;
    PatternFixture::TearDown();
  }
  PluginInstance* in_[2] = {nullptr, nullptr};
};

TEST_F(TrackPluginWindowsTest, ThePluginEditorsOfTheTracksFromTheFirstOnClose) {
  CloseTrackWindowsFrom(3);
  EXPECT_EQ(in_[0]->EditorOpen, 1) << "track 2 lies above";
  EXPECT_EQ(in_[1]->EditorOpen, 0);
  CloseTrackWindows(6);
  EXPECT_EQ(in_[0]->EditorOpen, 1);
  CloseTrackWindows(2);
  EXPECT_EQ(in_[0]->EditorOpen, 0);
  in_[0]->EditorOpen = in_[1]->EditorOpen = 1;
  CloseTrackWindows(-1);
  EXPECT_EQ(in_[0]->EditorOpen, 0);
  EXPECT_EQ(in_[1]->EditorOpen, 0);
}

#endif

}  // namespace
