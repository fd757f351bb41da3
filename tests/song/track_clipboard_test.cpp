/*
 * Copies, cuts, deletes and pastes tracks and bars in a test song, then compares the grid, the
 * track blocks, the messages and the undo history with the expected result. The last argument of
 * those calls picks the kind, 0 for tracks and 1 for bars, and the selection made beforehand says
 * where they act. Bars wait in the global grid clipboard, while tracks pass through the Windows
 * clipboard as one run of bytes, so the order of the copies matters. The last tests build such
 * bytes by hand, damage one value at a time and hand them to the parser or to a paste.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "song/clipboard_format.h"
#include "song/grid_edit.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "samples/sample_stream.h"
#include "tests/song/grid_edit_fixture.h"

namespace {

using grid_test::GridFixture;
using grid_test::Shown;

// The grid growth a test refuses, in bytes.
size_t g_refused_grid_bytes = 0;
// Returning true makes the allocation fail. One exact size is matched, so requests of other sizes
// still succeed, and a paste that asks for a different size is not stopped and fails the test's
// checks. The size is a global because a plain function pointer carries no state of its own.
bool RefuseTheGrownGrid(int, size_t bytes) { return bytes == g_refused_grid_bytes; }

// Holds the two halves of the out-of-memory tests: fill the clipboard, then paste with one
// allocation size refused. A failing ASSERT inside a helper leaves that helper alone, so the test
// body would still run on.
class TrackClipboardTest : public GridFixture {
 protected:
  // A song of the given bars whose first two are on the clipboard.
  static void CopyTheFirstTwoOf(int bars) {
    ASSERT_TRUE(ResizeBarGrid(bars, false));
    MakeTrack(0, 1, "a.mdf");
    // Of the two copied bars the first holds a start and the second is empty. The start at bar 3
    // sits where the paste goes in, so a shifted song would show there.
    Cells(0, {{0, 1}, {3, 1}});
    SelectBarRange(0, 1);
    ASSERT_EQ(CopySelectionToClipboard(1), 1);
  }

  // Pastes them at bar 3 with the grid's growth to the given bars refused.
  static void PasteAtBar3WithoutRoomFor(int bars) {
    SelectBarRange(3, 3);
    // This is the size of the whole enlarged grid, not of the added bars alone.
    g_refused_grid_bytes = static_cast<size_t>(bars) * GridRowBytes;
    SetHeapFailureHook(RefuseTheGrownGrid);
    PasteClipboard(1);
    // The hook is global and would outlive the test, so it is taken off before anything is
    // checked.
    SetHeapFailureHook(nullptr);
  }
};

// Each row has one 16-bit cell per copied track and 33 more behind them. The stride comes from the
// clipboard's own track count, not from the song's. With 10 tracks a row is 43 cells, so row 2
// starts at cell 86; rows count from the first copied bar.
const int16_t* ClipboardRow(int bar) {
  return reinterpret_cast<const int16_t*>(GridClipboard) +
         static_cast<ptrdiff_t>(bar) * (GridClipboardTracks + 33);
}

TEST_F(TrackClipboardTest, ACopyOfBarsStoresStartsAndStopsOnly) {
  ASSERT_TRUE(GrowTrackTable(8, false));
  ASSERT_EQ(SongHead.TrackCount, 10);
  ASSERT_TRUE(ResizeBarGrid(12, false));
  MakeTrack(0, 0, "loop.wav").Steps = 36;
  Cells(0, {{2, 1}, {3, 2}, {4, 3}, {5, 4}});
  MakeTrack(1, 1, "piano.mdf");
  Cells(1, {{4, 1}, {5, -2}});
  MakeTrack(2, 3, "").SubKind = 20;
  Cells(2, {{1, 140}, {4, 150}});
  GridRow(3)[GridTempoCell] = 12345;
  // Bars 3 to 5 become clipboard rows 0 to 2. Track 0 holds 2, 3 and 4 there, the continuation of
  // a run that began at bar 2, and these are stored as 0 because their start is not copied with
  // them.
  SelectBarRange(3, 5);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  EXPECT_EQ(GridClipboardKind, 1);
  EXPECT_EQ(GridClipboardBars, 3);
  EXPECT_EQ(GridClipboardTracks, 10);
  EXPECT_EQ(GridClipboardBytes, 3u * (10 + 33) * 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ClipboardRow(i)[0], 0) << "continuations stay home";
  EXPECT_EQ(ClipboardRow(1)[1], 1);
  EXPECT_EQ(ClipboardRow(2)[1], -2);
  EXPECT_EQ(ClipboardRow(1)[2], 150);
  // The tempo cell comes right behind the cells of the 10 tracks, hence index 10.
  EXPECT_EQ(ClipboardRow(0)[10], 12345);
  // The effect value in force at the first copied bar.
  EXPECT_EQ(EffectStartValues[2], 140);
  EXPECT_EQ(EffectStartValues[1], 0);
}

TEST_F(TrackClipboardTest, DeleteInsideARunLeavesTheRunRunning) {
  ASSERT_TRUE(ResizeBarGrid(12, false));
  MakeTrack(0, 0, "loop.wav").Steps = 38;  // six bars
  Cells(0, {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}});
  // The range covers the cells 3 and 4 of the run, while its start at bar 2 lies outside. The
  // column must still count from 1 to 6 without a gap or a jump.
  SelectBarRange(4, 5);
  CutOrDeleteSelection(0, 1);
  EXPECT_EQ(Column(0, 2, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0}));
}

TEST_F(TrackClipboardTest, DeleteOfAStopKeepsItAtTheBarAfterTheRange) {
  ASSERT_TRUE(ResizeBarGrid(12, false));
  MakeTrack(0, 0, "loop.wav").Steps = 33;
  Cells(0, {{1, 1}, {4, -2}});
  // The stop at bar 4 lies inside the deleted range and has to turn up in row 3. If it were lost,
  // the start at bar 1 would have no stop.
  SelectBarRange(3, 5);
  CutOrDeleteSelection(0, 1);
  EXPECT_EQ(GridRow(3)[0], -2);
  EXPECT_EQ(GridRow(1)[0], 1);
}

TEST_F(TrackClipboardTest, DeleteKeepsTheTrackThatMovesInSelectedAndCutDoesNot) {
  for (int t = 0; t < 4; ++t) MakeTrack(t, 1, "piano.mdf").Volume = static_cast<uint8_t>(t);
  SelectTracks({1});
  CutOrDeleteSelection(0, 0);
  // The volumes tell the tracks apart. With track 1 gone, the old track 2 takes its place and the
  // selection flag of that place stays set, so the same call without a new selection removes it
  // too and brings up volume 3.
  EXPECT_EQ(Track(1).Volume, 2);
  EXPECT_EQ(TrackSelectFlags[1], 1);
  CutOrDeleteSelection(0, 0);
  EXPECT_EQ(Track(1).Volume, 3);
  SelectTracks({0, 1});
  CutOrDeleteSelection(1, 0);
  // After two deletes the tracks with volumes 0 and 3 are left at places 0 and 1. The cut takes
  // both, and no selection remains.
  EXPECT_EQ(FirstSelectedTrack(), -1);
  EXPECT_FALSE(IsTrackUsed(0));
  // The cut tracks are on the clipboard.
  EXPECT_EQ(CountClipboardTracks(), 2);
}

TEST_F(TrackClipboardTest, TracksPasteWithEverythingTheyCarry) {
  MakeSong();
  Track(4).PluginExtraLength = 6;
  BlocksOfTrack(4).PluginExtra = HeapAllocZero(GeneralHeap, 6);
  // The 6 bytes are five letters and the closing zero, which lets the pasted block be compared as
  // a string.
  std::memcpy(BlocksOfTrack(4).PluginExtra, "names", 6);
  SelectTracks({1, 4});
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  EXPECT_EQ(CountClipboardTracks(), 2);
  // One selected track is enough as the destination. Tracks 1 and 4 are not neighbours, yet they
  // land side by side: 1 goes to 7 and 4 to 8.
  SelectTracks({7});
  PasteClipboard(0);
  EXPECT_TRUE(Shown().texts.empty()) << (Shown().texts.empty() ? "" : Shown().texts[0]);
  EXPECT_STREQ(Track(7).FileName, "piano.mdf");
  // The copied channel is not pasted: a MIDI track gets its own from the refresh of its sound,
  // whose file this song does not have (the MIDI tests show a pasted track playing).
  ASSERT_EQ(Track(7).NoteCount, 4);
  EXPECT_EQ(Notes(7)[3].time, 40);
  EXPECT_EQ(Column(7, 0, 7), Column(1, 0, 7));
  EXPECT_STREQ(Track(8).FileName, "synth.dll");
  ASSERT_EQ(GetTrackPluginStateSize(8), 24u);
  // The last of the 24 bytes shows that the contents came along to the end, not just the size.
  EXPECT_EQ(static_cast<uint8_t*>(BlocksOfTrack(8).PluginState)[23], 0x3C);
  ASSERT_EQ(GetTrackPluginExtraSize(8), 6u);
  EXPECT_STREQ(static_cast<char*>(BlocksOfTrack(8).PluginExtra), "names");
  EXPECT_EQ(Column(8, 0, 11), Column(4, 0, 11)) << "a run-exempt column comes whole";
  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Track Paste");
  // The Windows clipboard was read: the grid clipboard is empty afterwards.
  EXPECT_EQ(GridClipboardKind, 0);
}

TEST_F(TrackClipboardTest, PasteWithoutRoomSaysSoAndChangesNothing) {
  struct Case {
    int tracks;
    const char* text;
  } cases[] = {{1, "Not enough room to paste 1 track "}, {2, "Not enough room to paste 2 tracks"}};
  for (const Case& c : cases) {
    // Each case needs a fresh song and an empty message list, so the fixture is rebuilt inside the
    // test.
    TearDown();
    SetUp();
    MakeTrack(0, 1, "a.mdf");
    MakeTrack(1, 1, "b.mdf");
    // The type is spelled out on both sides because a bare brace list cannot stand in a
    // conditional expression.
    SelectTracks(c.tracks == 1 ? std::initializer_list<int>{0} : std::initializer_list<int>{0, 1});
    ASSERT_EQ(CopySelectionToClipboard(0), 1);
    GrowTrackTable(998, false);
    // With 999 places taken there is no room even for a single track. The copy was made before
    // this, while tracks 0 and 1 still had their own files.
    for (int t = 0; t < 999; ++t) MakeTrack(t, 1, "full.mdf");
    // A stream that must stay beside its track.
    TrackStreams[500].DataOffset = 777;
    UpdateLastUsedTrack();
  std::string before = song_file_test::ModelState();
    SelectTracks({500});
    PasteClipboard(0);
    ASSERT_EQ(Shown().texts.size(), 1u);
    // The text is compared exactly, including the space that ends the singular form.
    EXPECT_EQ(Shown().texts[0], c.text);
    EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::ModelState(), before), "same");
    EXPECT_EQ(TrackStreams[500].DataOffset, 777) << "the streams were not moved";
    TrackStreams[500].DataOffset = 0;
  }
}

TEST_F(TrackClipboardTest, PasteOfTheWrongKind) {
  MakeSong();
  SelectTracks({3});
  PasteClipboard(0);
  SelectBarRange(2, 2);
  PasteClipboard(1);
  // Nothing has been copied yet, so each kind of paste reports its own message, in the order of
  // the calls.
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"No tracks to paste.", "No bars to paste."}));
  // Tracks read from the Windows clipboard forget the bars the grid clipboard held.
  SelectBarRange(1, 2);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  SelectTracks({1});
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  SelectBarRange(1, 2);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  ASSERT_EQ(CountClipboardTracks(), 0) << "a copy empties the Windows clipboard";
  SelectTracks({1});
  // Now tracks are on the Windows clipboard while the grid clipboard still holds bars. The single
  // message expected below means that the track paste ran silently and the bar paste found
  // nothing.
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  SelectTracks({9});
  Shown() = grid_test::Messages{};
  PasteClipboard(0);
  SelectBarRange(5, 5);
  PasteClipboard(1);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"No bars to paste."}));
  // Without a destination track.
  SelectTracks({});
  Shown() = grid_test::Messages{};
  PasteClipboard(0);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"No destination track selected"}));
}

TEST_F(TrackClipboardTest, TheSecondBlockNeedsTheFirst) {
  TrackRecord& r = MakeTrack(0, 2, "synth.dll");
  BlocksOfTrack(0).PluginExtra = HeapAllocZero(GeneralHeap, 8);
  r.PluginExtraLength = 8;
  EXPECT_EQ(GetTrackPluginStateSize(0), 0u);
  EXPECT_EQ(GetTrackPluginExtraSize(0), 0u);
  // Up to here the second block has memory and a length of 8 but reports 0. Adding the first block
  // is what makes the same 8 visible.
  AddPluginBlock(0, 16, 1);
  EXPECT_EQ(GetTrackPluginExtraSize(0), 8u);
  // Kinds that keep no block report none.
  Track(0).Kind = 0;
  EXPECT_EQ(GetTrackPluginStateSize(0), 0u);
}

TEST_F(TrackClipboardTest, BarRowsStayAlignedWhenTheTableGrewSinceTheCopy) {
  ASSERT_TRUE(ResizeBarGrid(8, false));
  ASSERT_EQ(SongHead.TrackCount, 3);
  MakeTrack(0, 1, "a.mdf");
  MakeTrack(1, 1, "b.mdf");
  MakeTrack(2, 1, "c.mdf");
  Cells(0, {{1, 1}, {2, -2}});
  Cells(1, {{2, 1}});
  Cells(2, {{1, 1}});
  GridRow(1)[GridTempoCell] = 10000;
  GridRow(2)[GridTempoCell] = 10500;
  SelectBarRange(1, 2);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  // The copy has rows of 3 + 33 = 36 cells. A track at place 20 needs a table of at least 21,
  // where the same sum gives 54 or more, so a paste that used the song's present count would read
  // the second row from the wrong cell.
  MakeTrack(20, 1, "late.mdf");
  ASSERT_GT(SongHead.TrackCount, 3);
  SelectBarRange(4, 4);
  PasteClipboard(1);
  EXPECT_EQ(Column(0, 4, 5), (std::vector<int>{1, -2}));
  EXPECT_EQ(Column(1, 4, 5), (std::vector<int>{0, 1}));
  EXPECT_EQ(Column(2, 4, 5), (std::vector<int>{1, 0}));
  // In the copied rows the tempo sits at index 3. A row taken over cell for cell would put 10000
  // into the column of track 3.
  EXPECT_EQ(Column(3, 4, 5), (std::vector<int>{0, 0}));
  EXPECT_EQ(Column(20, 4, 5), (std::vector<int>{0, 0}));
  EXPECT_EQ(GridRow(4)[GridTempoCell], 10000);
  EXPECT_EQ(GridRow(5)[GridTempoCell], 10500);
}

TEST_F(TrackClipboardTest, PasteOfBarsMakesRoomAndBringsTheCopiedSongCells) {
  ASSERT_TRUE(ResizeBarGrid(8, false));
  MakeTrack(0, 1, "a.mdf");
  Cells(0, {{0, 1}, {3, 1}, {4, 1}});
  GridRow(3)[GridTempoCell] = 9000;
  GridRow(5)[GridTempoCell] = 11000;
  SelectBarRange(0, 0);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  SelectBarRange(3, 3);
  PasteClipboard(1);
  // The copied start goes in at bar 3, and the old starts of bars 3 and 4 move to 4 and 5.
  EXPECT_EQ(Column(0, 0, 6), (std::vector<int>{1, 0, 0, 1, 1, 1, 0}));
  // The pasted bar brings its own song cells over those of bar 3; the bars after it move on.
  EXPECT_EQ(GridRow(3)[GridTempoCell], 0);
  EXPECT_EQ(GridRow(4)[GridTempoCell], 0);
  EXPECT_EQ(GridRow(6)[GridTempoCell], 11000);
  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Bar Paste");
}

// A bar paste the grid has no room for says so and leaves the song and the history as they were.
TEST_F(TrackClipboardTest, ABarPasteWithoutMemoryLeavesNoUndoStep) {
  CopyTheFirstTwoOf(8);
  // This finished change gives the history a newest step. Its text and the step count are noted,
  // and the failed paste must leave both the same.
  BeginUndoableChange(0, 4);
  Track(0).Volume = 50;
  CommitUndoableChange(0);
  char text[80] = "";
  DescribeUndoStep(text, 0);
  const std::string stepBefore = text;
  const int16_t countBefore = UndoRing.count;
  // The clipboard holds two bars and the paste asks for one more, so 8 bars grow to 11.
  PasteAtBar3WithoutRoomFor(SongHead.BarCount + 2 + 1);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"Not enough memory to paste!"}));
  EXPECT_EQ(Column(0, 0, 5), (std::vector<int>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(UndoRing.count, countBefore);
  DescribeUndoStep(text, 0);
  EXPECT_EQ(text, stepBefore) << "the step before the paste is the newest again";
}

// Recording the paste's step rounds an odd bar count up by an empty bar; when the paste then
// stops, the song keeps the bar count it had.
TEST_F(TrackClipboardTest, ABarPasteWithoutMemoryOnAnOddBarCountAddsNoBar) {
  CopyTheFirstTwoOf(7);
  // The even count the step asks for, then the paste's growth by two bars and one.
  PasteAtBar3WithoutRoomFor(7 + 1 + 2 + 1);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"Not enough memory to paste!"}));
  EXPECT_EQ(SongHead.BarCount, 7) << "the failed paste added a bar";
  EXPECT_EQ(Column(0, 0, 6), (std::vector<int>{1, 0, 0, 1, 0, 0, 0}));
  // The history was empty before the paste, so the step it began must be gone again.
  EXPECT_EQ(UndoRing.count, 0);
}

// ---- The private clipboard data as outside input ----------------------------------------------

std::string OneTrackData() {
  TrackRecord r;
  SetTrackRecordDefaults(r);
  r.Kind = 2;
  std::strcpy(r.FileName, "synth.dll");
  r.NoteCount = 1;
  r.NoteCapacity = 16;
  r.ControlCount = 1;
  r.ControlCapacity = 16;
  r.PluginStateLength = 10;
  // The data starts with the track count and the bar count, two bytes each with the low byte
  // first. The record image follows, then notes, controls, plug-in state and the track's grid
  // column.
  std::string data(4, '\0');
  data[0] = 1;
  data[2] = 3;  // three bars
  uint8_t image[TrackRecordSize];
  WriteTrackRecordImage(r, image);
  data.append(reinterpret_cast<char*>(image), TrackRecordSize);
  // Space is laid out for the capacity, not the count: 16 notes of 6 bytes and 16 controls of 26
  // bytes, though one of each is in use.
  data.append(6 * 16, '\0');
  data.append(26 * 16, '\0');
  data.append(10, 'p');
  // Three 16-bit cells, 1, 0 and 2, one per bar. The length is passed because the zeros would
  // otherwise end the string.
  data.append("\x01\x00\x00\x00\x02\x00", 6);
  return data;
}

// Rewrites the record in place behind the 4-byte header. The total length and the blocks after the
// record stay as they were, so a changed size no longer agrees with the data.
void PatchRecord(std::string& data, void (*patch)(TrackRecord&)) {
  TrackRecord r;
  ReadTrackRecordImage(reinterpret_cast<const uint8_t*>(data.data()) + 4, r);
  patch(r);
  uint8_t image[TrackRecordSize];
  WriteTrackRecordImage(r, image);
  data.replace(4, TrackRecordSize, reinterpret_cast<char*>(image), TrackRecordSize);
}

TEST(TrackClipboardFormatTest, TheReaderChecksEverySizeAgainstTheData) {
  std::string good = OneTrackData();
  uint16_t bars = 0;
  TrackClipboardBlock block{};
  ASSERT_EQ(ParseTrackClipboard(reinterpret_cast<const uint8_t*>(good.data()), good.size(),
                                &bars, &block),
            1);
  EXPECT_EQ(bars, 3);
  EXPECT_EQ(block.stateSize, 10u);
  EXPECT_EQ(block.noteCapacity, 16);
  // What follows the last block (the writer's spare bytes) is ignored.
  std::string spare = good + std::string(5, '\x7f');
  EXPECT_EQ(ParseTrackClipboard(reinterpret_cast<const uint8_t*>(spare.data()), spare.size(),
                                nullptr, nullptr),
            1);

  struct Bad {
    const char* name;
    std::string data;
  };
  std::vector<Bad> bad;
  bad.push_back({"empty", ""});
  bad.push_back({"header only", good.substr(0, 4)});
  bad.push_back({"the last byte missing", good.substr(0, good.size() - 1)});
  // The explicit length keeps the zero bytes; without it the string would be empty and repeat the
  // first case.
  bad.push_back({"no tracks", std::string("\0\0\3\0", 4)});
  {
    std::string d = good;
    d[0] = 2;
    bad.push_back({"a count beyond the data", d});
  }
  {
    std::string d = good;
    // 0xE8 is 232, and 3 * 256 more make 1000.
    d[0] = '\xe8';
    d[1] = 3;  // 1000 tracks
    bad.push_back({"more tracks than a song holds", d});
  }
  {
    std::string d = good;
    // 50 bars need 100 bytes of cells where 6 are present.
    d[2] = 50;
    bad.push_back({"a bar count beyond the data", d});
  }
  auto patched = [&](const char* name, void (*patch)(TrackRecord&)) {
    std::string d = good;
    PatchRecord(d, patch);
    bad.push_back({name, d});
  };
  patched("a negative note capacity", [](TrackRecord& r) { r.NoteCapacity = -16; });
  // In 32-bit arithmetic 0x7FFFFFF0 * 6 wraps to -96, and the control case below, times 26, wraps
  // to -416. A wrapped size would pass a plain comparison with the bytes left, so the reader has
  // to refuse the capacity itself or calculate wider.
  patched("a huge note capacity", [](TrackRecord& r) { r.NoteCapacity = 0x7FFFFFF0; });
  patched("a huge control capacity", [](TrackRecord& r) { r.ControlCapacity = 0x7FFFFFF0; });
  patched("more notes than capacity", [](TrackRecord& r) { r.NoteCount = 17; });
  patched("more controls than capacity", [](TrackRecord& r) { r.ControlCount = 17; });
  patched("a negative control count", [](TrackRecord& r) { r.ControlCount = -1; });
  patched("a plug-in block beyond the data", [](TrackRecord& r) { r.PluginStateLength = 4000; });
  // The record already has a first block of 10 bytes, so the second one counts and claims 100
  // bytes.
  patched("a second block beyond the data", [](TrackRecord& r) { r.PluginExtraLength = 100; });
  for (const Bad& b : bad)
    EXPECT_EQ(ParseTrackClipboard(reinterpret_cast<const uint8_t*>(b.data.data()), b.data.size(),
                                  nullptr, nullptr),
              0)
        << b.name;
}

TEST_F(TrackClipboardTest, DamagedClipboardDataIsRefusedWithTheSongUnchanged) {
  MakeSong();
  std::string data = OneTrackData();
  // 200 notes against a capacity of 16 make the whole block unreadable, and the paste answers as
  // if there were no tracks.
  PatchRecord(data, [](TrackRecord& r) { r.NoteCount = 200; });
  ASSERT_TRUE(PutTrackClipboardData(reinterpret_cast<const uint8_t*>(data.data()),
                                    static_cast<uint32_t>(data.size())));
  UpdateLastUsedTrack();
  std::string before = song_file_test::ModelState();
  SelectTracks({3});
  PasteClipboard(0);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"No tracks to paste."}));
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::ModelState(), before), "same");
  EXPECT_FALSE(UndoStepExists());
  // Well-formed data from elsewhere pastes.
  data = OneTrackData();
  ASSERT_TRUE(PutTrackClipboardData(reinterpret_cast<const uint8_t*>(data.data()),
                                    static_cast<uint32_t>(data.size())));
  // Track 3 is still selected from the refused paste, so the good data lands there, with the first
  // cell of its column in bar 0.
  PasteClipboard(0);
  EXPECT_STREQ(Track(3).FileName, "synth.dll");
  EXPECT_EQ(Track(3).NoteCount, 1);
  EXPECT_EQ(GetTrackPluginStateSize(3), 10u);
  EXPECT_EQ(GridRow(0)[3], 1);
}

}  // namespace
