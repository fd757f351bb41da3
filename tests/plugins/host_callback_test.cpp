// The host callback's answers, opcode by opcode, and the time information it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_state.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "plugins/host_callback.h"
#include "plugins/host_time.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace {

// Checks what HostCallback answers a plug-in, first with no live instance behind the effect, then
// with one, and last the arithmetic of FillHostTimeInfo on its own. The fixture puts the
// transport, tempo and selection globals in a known state and sends requests through Call, with
// effect_ as the caller. HostCallbackInstanceTest adds a plug-in table record whose instance
// points at the same effect_, so block size, folder, output pins and display updates come from
// that instance and its track. Many answers come from process-wide variables, so a test sets them
// before it calls.
class HostCallbackTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Zeroing leaves the function pointers null: the host can recognise this effect and read its
    // counts, but must not call into it.
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.numParams = 7;
    // Tempos are in hundredths of a BPM, so 12000 is 120 BPM. The test that uses the grid's tempo
    // cells clears the fixed-tempo flag first.
    SongSettings.SongTempo = 12000;
    SongHead.FixedTempoFlag = 1;
    // Bars count from 0 and beats from 1, so this pair is the very start of the song.
    CurrentBar = 0;
    CurrentBeat = 1;
    IsPlaying.store(0);
    SelectionFirstBar = -1;
    SelectionLastBar = -1;
    LoopButtonState = 0;
  }
  intptr_t Call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return HostCallback(&effect_, opcode, index, value, ptr, opt);
  }
  // The callback answers the address of a VstTimeInfo as an integer. The reference is to the
  // host's own storage, not a copy, so read it before the next request and free nothing.
  const VstTimeInfo& Time(int32_t request) {
    return *reinterpret_cast<const VstTimeInfo*>(Call(audioMasterGetTime, 0, request));
  }
  AEffect effect_;
};

// One opcode -> answer for a plug-in the host has no live instance of (the state during its
// entry call and effOpen).
TEST_F(HostCallbackTest, EachOpcodeGetsItsAnswer) {
  struct Case {
    int32_t opcode;
    intptr_t answer;
  };
  // Tempo is answered in ten-thousandths of a BPM: 12000 hundredths times 100 gives 1200000. The 7
  // is the numParams from SetUp, and 1024 is the block size without an instance. For the pin
  // question 0 means connected. The bare numbers 5, 50 and 9999 get the 0 of an opcode the host
  // does not serve.
  const Case cases[] = {
      {audioMasterAutomate, 0},
      {audioMasterVersion, 2300},
      {audioMasterCurrentId, 0},
      {audioMasterIdle, 0},
      {audioMasterPinConnected, 0},
      {5, 0},
      {audioMasterWantMidi, 1},
      {audioMasterProcessEvents, 0},
      {audioMasterSetTime, 0},
      {audioMasterTempoAt, 1200000},
      {audioMasterGetNumAutomatableParameters, 7},
      {audioMasterGetParameterQuantization, 1},
      {audioMasterIOChanged, 0},
      {audioMasterNeedIdle, 0},
      {audioMasterSizeWindow, 0},
      {audioMasterGetSampleRate, 44100},
      {audioMasterGetBlockSize, 1024},
      {audioMasterGetInputLatency, 0},
      {audioMasterGetOutputLatency, 0},
      {audioMasterWillReplaceOrAccumulate, 0},
      {audioMasterGetCurrentProcessLevel, 0},
      {audioMasterGetAutomationState, 0},
      {audioMasterGetVendorVersion, 5420},
      {audioMasterVendorSpecific, 0},
      {audioMasterGetLanguage, 1},
      {audioMasterOpenWindow, 0},
      {audioMasterUpdateDisplay, 0},
      {audioMasterBeginEdit, 0},
      {audioMasterEndEdit, 0},
      {audioMasterOpenFileSelector, 0},
      {audioMasterGetInputSpeakerArrangement, 0},
      {50, 0},
      {9999, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.opcode), c.answer) << "opcode " << c.opcode;

  // The buffers start as "x" so that an answer of 1 without any text written would fail the
  // comparisons below.
  char vendor[64] = "x";
  char product[64] = "x";
  EXPECT_EQ(Call(audioMasterGetVendorString, 0, 0, vendor), 1);
  EXPECT_EQ(Call(audioMasterGetProductString, 0, 0, product), 1);
  EXPECT_STREQ(vendor, "Brindle Systems");
  EXPECT_STREQ(product, "Corvina");
}

// The answers that depend on the calling plug-in's instance.
class HostCallbackInstanceTest : public HostCallbackTest {
 protected:
  // The base SetUp zeroes effect_ and builds the song memory, so it must run before numOutputs is
  // set and the track is made.
  void SetUp() override {
    HostCallbackTest::SetUp();
    effect_.numOutputs = 8;
    in_ = UseMemoryInstance(&effect_, PluginKindVstInstrument, 1, 0);
    // UseMemoryInstance has just written its own placeholder path into this record, so the path is
    // replaced afterwards.
    CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, "C:\\Plugins\\Pads\\pad.dll");
    in_->BlockSize = 1881;
    PluginTrack(0, 0, 1);
  }
  // These globals outlive the test and are put back by hand. The instance is forgotten before the
  // base TearDown because it points at effect_, a member of this fixture and not a loaded
  // library's effect.
  void TearDown() override {
    EditorRefreshState = 0;
    ParameterChangedFlag = 0;
    AutomationApplyDepth = 0;
    ProgramLoadMode = 0;
    ForgetMemoryInstance(in_);
    HostCallbackTest::TearDown();
  }
  PluginInstance* in_ = nullptr;
};

// With an instance known, the folder comes from its DLL path, without file name or final
// backslash, even though VstPluginFolder is filled.
TEST_F(HostCallbackInstanceTest, BlockSizeAndFolderAreTheInstances) {
  EXPECT_EQ(Call(audioMasterGetBlockSize), 1881);
  CopyText(VstPluginFolder, sizeof VstPluginFolder, "D:\\Vst\\");
  EXPECT_STREQ(reinterpret_cast<const char*>(Call(audioMasterGetDirectory)), "C:\\Plugins\\Pads");
}

// Pair p connects outputs 0 to 2p + 1: with pair 1, pin 3 is connected and pin 4 is not. A value
// of 0 asks about an input, which is answered as connected, and one plug-in ID is exempt from the
// limit.
TEST_F(HostCallbackInstanceTest, OutputsUpToTheTracksPairAreConnected) {
  const struct {
    int32_t pin;
    intptr_t output;
    int16_t pair;  // the track's output choice
    int32_t id;
    intptr_t answer;  // 0 connected, 1 not
  } cases[] = {
      {0, 1, 0, 0, 0},   {1, 1, 0, 0, 0},          {2, 1, 0, 0, 1},          {7, 1, 0, 0, 1},
      {2, 1, 1, 0, 0},   {3, 1, 1, 0, 0},          {4, 1, 1, 0, 1},          {5, 1, 2, 0, 0},
      {6, 1, 2, 0, 1},   {4, 0, 0, 0, 0},          {6, 1, 0, 0x36683957, 0}, {7, 1, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pin " << c.pin << " output " << c.output << " pair " << c.pair);
    Track(0).PluginOutputs = c.pair;
    PluginTable[0].UniqueId = c.id;
    EXPECT_EQ(Call(audioMasterPinConnected, c.pin, c.output), c.answer);
  }
  // Without an owner track every output from the third on is unconnected.
  PluginTable[0].UniqueId = 0;
  // The last row left track 0 on pair 3, which would connect pin 2. The answer 1 therefore shows
  // that the track's choice no longer counts.
  in_->OwnerTrack = -1;
  EXPECT_EQ(Call(audioMasterPinConnected, 2, 1), 1);
  EXPECT_EQ(Call(audioMasterPinConnected, 1, 1), 0);
}

// An answer of 1 needs an open editor, EditorChanged equal to exactly 1 and an automation depth of
// 0. The state then becomes 3, except that the exempt plug-in ID takes it from 0 to 2.
TEST_F(HostCallbackInstanceTest, UpdateDisplayMovesTheRefreshStateOnlyForAnEditorChange) {
  const struct {
    int16_t editorOpen, editorChanged, depth;
    int32_t id;
    int16_t stateBefore, stateAfter;
    intptr_t answer;
  } cases[] = {
      {0, 1, 0, 0, 0, 0, 0},  // no editor open
      {1, 1, 1, 0, 0, 0, 0},  // while the host applies automation
      {1, 0, 0, 0, 0, 0, 0},  // nothing changed in the editor
      {1, 1, 0, 0, 0, 3, 1},  {1, 1, 0, 0x36683957, 0, 2, 1},
      {1, 1, 0, 0, 2, 3, 1},  {1, 1, 0, 0, 3, 3, 1},
      {1, 2, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "open " << c.editorOpen << " changed " << c.editorChanged << " depth "
                                    << c.depth << " state " << c.stateBefore);
    in_->EditorOpen = c.editorOpen;
    in_->EditorChanged = c.editorChanged;
    AutomationApplyDepth = c.depth;
    PluginTable[0].UniqueId = c.id;
    EditorRefreshState = c.stateBefore;
    // The callback can set this flag, so it is cleared for each row, or one row's result would
    // show in the next.
    ParameterChangedFlag = 0;
    EXPECT_EQ(Call(audioMasterUpdateDisplay), c.answer);
    EXPECT_EQ(EditorRefreshState, c.stateAfter);
    // The flag is raised only on leaving state 0; a row that starts in state 2 or 3 still answers
    // 1 but leaves it clear.
    EXPECT_EQ(ParameterChangedFlag, c.stateBefore == 0 && c.answer == 1 ? 1 : 0);
  }
}

// The answer is 0 either way, so NeedIdleAtLoad is the only trace of the request when no instance
// can hold it.
TEST_F(HostCallbackTest, NeedIdleBeforeTheInstanceIsKnownIsKeptForTheLoad) {
  NeedIdleAtLoad = 0;
  EXPECT_EQ(Call(audioMasterNeedIdle), 0);
  EXPECT_EQ(NeedIdleAtLoad, 1);
}

// The whole text must match apart from case: "sendVstEvents" is claimed, while "sendVstEvent", one
// letter short, is not.
TEST_F(HostCallbackTest, CanDoComparesWithoutCaseAndClaimsOnlyWhatTheHostDoes) {
  struct Case {
    const char* text;
    intptr_t answer;
  };
  const Case cases[] = {
      {"sendVstEvents", 1},        {"SENDVSTMIDIEVENT", 1},  {"sendvsttimeinfo", 1},
      {"receiveVstEvents", 1},     {"ReceiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
      {"reportConnectionChanges", 1}, {"SUPPLYIDLE", 1},     {"startStopProcess", 1},
      // The host resizes editor frames; it does not change a plug-in's inputs and outputs: that
      // request answers 0, so the capability is not claimed.
      {"sizeWindow", 1},           {"SIZEWINDOW", 1},        {"acceptIOChanges", 0},
      {"openFileSelector", 0},     {"sendVstEvent", 0},      {"", 0},
  };
  for (const Case& c : cases) {
    // The callback takes a non-const pointer, so the literal is copied into a writable, terminated
    // string.
    std::string text = c.text;
    EXPECT_EQ(Call(audioMasterCanDo, 0, 0, text.data()), c.answer) << c.text;
  }
  // Without an editor frame there is nothing to resize.
  EXPECT_EQ(Call(audioMasterSizeWindow, 640, 480), 0);
  EXPECT_EQ(Call(audioMasterIOChanged), 0);
  EXPECT_EQ(Call(audioMasterCanDo, 0, 0, nullptr), 0);
}

TEST_F(HostCallbackTest, EveryOpcodeAnswersZeroOnceTheProgramCloses) {
  AppClosing.store(1);
  // A capability the host normally claims, so its 0 can come only from the closing state and not
  // from a null or unknown text.
  char text[] = "sendVstEvents";
  for (int32_t opcode = 0; opcode <= 50; ++opcode)
    EXPECT_EQ(Call(opcode, 0, 0, opcode == audioMasterCanDo ? text : nullptr), 0) << "opcode " << opcode;
  AppClosing.store(0);
  // The closing state is looked at on each call, so normal answers return as soon as it is
  // cleared.
  EXPECT_EQ(Call(audioMasterVersion), 2300);
}

// While LoadingPluginFolder holds a path, that is the answer. Once it is emptied, VstPluginFolder
// is given as stored, with its final backslash.
TEST_F(HostCallbackTest, DirectoryIsTheLoadingLibrarysFolderDuringItsEntryCall) {
  CopyText(LoadingPluginFolder, sizeof LoadingPluginFolder, "C:\\Plugins\\Synths");
  EXPECT_STREQ(reinterpret_cast<const char*>(Call(audioMasterGetDirectory)), "C:\\Plugins\\Synths");
  LoadingPluginFolder[0] = '\0';
  CopyText(VstPluginFolder, sizeof VstPluginFolder, "D:\\Vst\\");
  EXPECT_STREQ(reinterpret_cast<const char*>(Call(audioMasterGetDirectory)), "D:\\Vst\\");
}

TEST_F(HostCallbackTest, TimeAtTheStartOfBarTwoAt120Bpm) {
  CurrentBar = 1;  // samplePos 88,200 at 44.1 kHz: one bar of 2 s
  const VstTimeInfo& t = Time(kVstPpqPosValid | kVstSmpteValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid);
  EXPECT_DOUBLE_EQ(t.samplePos, 88200.0);
  EXPECT_DOUBLE_EQ(t.sampleRate, 44100.0);
  EXPECT_DOUBLE_EQ(t.ppqPos, 4.0);
  EXPECT_DOUBLE_EQ(t.tempo, 120.0);
  EXPECT_DOUBLE_EQ(t.barStartPos, 4.0);
  // 88,200 frames are 2 s; at 24 frames a second and 80 parts a frame that is 2 * 24 * 80 = 3840.
  // Frame rate code 0 stands for 24.
  EXPECT_EQ(t.smpteOffset, 3840);
  EXPECT_EQ(t.smpteFrameRate, 0);
  EXPECT_EQ(t.timeSigNumerator, 4);
  EXPECT_EQ(t.timeSigDenominator, 4);
  EXPECT_EQ(t.flags, kVstPpqPosValid | kVstSmpteValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid);
}

TEST_F(HostCallbackTest, TimeFlagsFollowTheRequest) {
  struct Case {
    int32_t request;
    int32_t flags;
  };
  const Case cases[] = {
      {0, 0},
      {kVstTransportChanged, kVstTransportChanged},
      {kVstPpqPosValid, kVstPpqPosValid},
      {kVstNanosValid | kVstCyclePosValid, kVstNanosValid | kVstCyclePosValid},
      {kVstClockValid, 0},  // not served
  };
  for (const Case& c : cases) {
    const VstTimeInfo& t = Time(c.request);
    EXPECT_EQ(t.flags, c.flags) << "request " << c.request;
    if (!(c.request & kVstPpqPosValid)) {
      EXPECT_EQ(t.ppqPos, 0.0);
    }
  }
  // Playing and cycle state are reported even for a request of 0: they follow the transport, not
  // the request bits.
  LoopButtonState = 1;
  IsPlaying.store(1);
  EXPECT_EQ(Time(0).flags, kVstTransportPlaying | kVstTransportCycleActive);
  IsPlaying.store(0);
  LoopButtonState = 0;
}

// The last selected bar is included, so the cycle ends where the bar after it starts: 2 * 4 = 8
// and (5 + 1) * 4 = 24.
TEST_F(HostCallbackTest, CyclePositionsAreTheSelectionInQuarterNotes) {
  SelectionFirstBar = 2;
  SelectionLastBar = 5;
  const VstTimeInfo& t = Time(kVstCyclePosValid);
  EXPECT_DOUBLE_EQ(t.cycleStartPos, 8.0);
  EXPECT_DOUBLE_EQ(t.cycleEndPos, 24.0);
  // SelectionLastBar is still 5 here; a first bar of -1 alone is enough to make both positions 0.
  SelectionFirstBar = -1;
  const VstTimeInfo& none = Time(kVstCyclePosValid);
  EXPECT_EQ(none.cycleStartPos, 0.0);
  EXPECT_EQ(none.cycleEndPos, 0.0);
}

// The position is the song's, from the tempo map, and agrees with the cycle positions: a bar at
// another tempo moves samplePos but not ppqPos.
TEST_F(HostCallbackTest, TimeFollowsTheTempoMapNotTheFramesProcessed) {
  SongHead.FixedTempoFlag = 0;
  // Row 1 must exist before its tempo cell is written, so a failed resize ends the test here.
  ASSERT_TRUE(ResizeBarGrid(8, false));
  GridRow(1)[GridTempoCell] = 6000;  // bar 1 at 60 BPM: 4 s, 176,400 frames
  CurrentBar = 2;
  CurrentBeat = 3;
  const VstTimeInfo& t = Time(kVstPpqPosValid | kVstTempoValid | kVstBarsValid);
  // Bar 0 (88,200 at 120 BPM) + bar 1 (176,400 at 60) + half of bar 2 (still 60 BPM).
  EXPECT_DOUBLE_EQ(t.samplePos, 88200.0 + 176400.0 + 88200.0);
  // Two full bars of four quarter notes plus the two beats before beat 3: 2 * 4 + 2 = 10, whatever
  // the tempos.
  EXPECT_DOUBLE_EQ(t.ppqPos, 10.0);
  EXPECT_DOUBLE_EQ(t.barStartPos, 8.0);
  EXPECT_DOUBLE_EQ(t.tempo, 60.0);
}

// Works on plain facts without the host's globals. The position is 3 bars of 128,000 frames plus a
// quarter bar of 32,000, or 416,000 frames; in quarter notes, 3 * 4 + 1 = 13.
TEST(HostTimeInfo, FillsFromTheFacts) {
  HostTimeFacts f{};
  f.sampleRate = 48000.0;
  f.bar = 3;
  f.barFrames = FramesOfBarAt(48000.0, 9000);  // 90 BPM
  f.barStartFrame = 3 * f.barFrames;
  f.framesIntoBar = f.barFrames / 4;
  f.barTempo = 9000;
  f.haveInstance = true;
  f.lastProcessMs = 1234;
  // Left uninitialised on purpose of the check: each field compared below must have been written
  // by FillHostTimeInfo.
  VstTimeInfo t;
  FillHostTimeInfo(&t, kVstPpqPosValid | kVstNanosValid | kVstTempoValid | kVstSmpteValid, f);
  EXPECT_DOUBLE_EQ(t.ppqPos, 13.0);
  // Milliseconds become nanoseconds by a factor of a million.
  EXPECT_DOUBLE_EQ(t.nanoSeconds, 1234.0e6);
  EXPECT_DOUBLE_EQ(t.tempo, 90.0);
  // A 4/4 bar at 90 BPM lasts 8/3 s: 128,000 frames at 48 kHz.
  ASSERT_DOUBLE_EQ(f.barFrames, 128000.0);
  EXPECT_DOUBLE_EQ(t.samplePos, 416000.0);
  // 416,000 frames are 26/3 s; at 24 frames a second, in eightieths of a frame: 16,640.
  EXPECT_EQ(t.smpteOffset, 16640);
}

}  // namespace
