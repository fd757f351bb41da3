// A song with sound runs, notes, an effect track, a plug-in block, a tempo change and a
// bookmark, for the tests of the grid commands, the clipboard and the undo of both.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "song/clipboard.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/undo_history.h"
#include "sequencer/note_lists.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "tests/song/song_file_state.h"
#include "tests/support/song_fixture.h"

namespace grid_test {

// Scripted answers to the questions and the texts of every message shown.
struct Messages {
  std::deque<int> answers;
  std::vector<std::string> texts;
};
// One instance lives for the whole process, so the hook and the test bodies see the same queue and
// texts, and they carry over between tests until SetUp assigns a fresh Messages.
inline Messages& Shown() {
  static Messages m;
  return m;
}
// Records the text first, then takes the next scripted answer from the front. With the queue empty
// it gives AnswerOk, so a test scripts answers only up to the last one that must differ from OK.
inline int Answer(const char* text, const char*, unsigned) {
  Shown().texts.push_back(text);
  if (Shown().answers.empty()) return AnswerOk;
  int a = Shown().answers.front();
  Shown().answers.pop_front();
  return a;
}

class GridFixture : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SetMessageAnswerHook(Answer);
    Shown() = Messages{};
    ClearUndoHistory();
    UndoMemoryBudget = 256u << 20;
    EmptySystemClipboard();
    GridClipboardKind = 0;
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    SelectionFirstBar = SelectionLastBar = -1;
  }
  void TearDown() override {
    ClearUndoHistory();
    EmptySystemClipboard();
    GridClipboardKind = 0;
    SetMessageAnswerHook(nullptr);
    SongFixture::TearDown();
  }

  // Each pair is a bar and its value. Only the listed bars are written; the others keep what they
  // held, and every bar must lie inside the grid.
  static void Cells(int track, std::initializer_list<std::pair<int, int>> cells) {
    for (auto [bar, v] : cells) GridRow(bar)[track] = static_cast<int16_t>(v);
  }
  // Both ends are included: from 1 to 3 gives three values, and a range with to below from gives
  // none.
  static std::vector<int> Column(int track, int from, int to) {
    std::vector<int> out;
    for (int b = from; b <= to; ++b) out.push_back(GridRow(b)[track]);
    return out;
  }
  // Replaces the selection rather than adding to it, so an empty list deselects every track.
  static void SelectTracks(std::initializer_list<int> tracks) {
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    for (int t : tracks) TrackSelectFlags[t] = 1;
  }
  static void SelectBarRange(int first, int last) {
    SelectionFirstBar = static_cast<int16_t>(first);
    SelectionLastBar = static_cast<int16_t>(last);
  }
  // The block and its recorded length are set together, since the length is kept apart from the
  // bytes.
  static void AddPluginBlock(int track, int size, uint8_t fill) {
    BlocksOfTrack(track).PluginState = HeapAllocZero(GeneralHeap, static_cast<size_t>(size));
    std::memset(BlocksOfTrack(track).PluginState, fill, static_cast<size_t>(size));
    Track(track).PluginStateLength = size;
  }

  // The arrangement every table test starts from.
  void MakeSong() {
    // The grid is sized before any cell is written, as the rows used below reach bar 10.
    ASSERT_TRUE(ResizeBarGrid(12, false));
    TrackRecord& loop = MakeTrack(0, 0, "loop.wav");
    loop.Steps = 34;  // a sound of two bars
    Cells(0, {{1, 1}, {2, 2}, {5, 1}, {6, 2}, {8, -2}});
    MakeTrack(1, 1, "piano.mdf");
    SetNotes(1, {{0, 36}, {4, 40}, {8, 36}, {40, 40}});
    Cells(1, {{0, 1}, {2, 1}, {3, 1}, {7, 1}});
    TrackRecord& fx = MakeTrack(2, 3, "");
    fx.SubKind = 20;
    Cells(2, {{2, 129 + 64}, {6, 127}, {9, 129 + 20}});
    // Track 3 is skipped, which leaves a gap between the used tracks.
    TrackRecord& synth = MakeTrack(4, 2, "synth.dll");
    synth.SingleBarEdit = 1;
    AddPluginBlock(4, 24, 0x3C);
    Cells(4, {{4, 5}, {5, 6}, {10, 2}});
    MakeTrack(5, 1, "bass.mdf");
    Cells(5, {{3, 1}, {9, 1}});
    // The tempo sits in the bar's own row, beside the track cells.
    GridRow(3)[GridTempoCell] = 13000;
    SetBarBookmark(4, "Verse\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
    UpdateLastUsedTrack();
  }
};

}  // namespace grid_test
