// SysEx data files: the text form read and written, Send transmitting a file message by message
// with its progress text, the refusals of a bad start, a bad end and an over-long message, and
// Receive recording the input buffers and saving them (or nothing when cancelled).
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/message_dialog.h"
#include "base/preferences.h"
#include "browser/file_dialog.h"
#include "midi/midi_input.h"
#include "engine/device_config.h"
#include "midi/midi_input_device.h"
#include "midi/midi_instruments.h"
#include "midi/sysex_file.h"
#include "midi/xg_effects.h"
#include "samples/progress_dialog.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::LongMidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using Bytes = std::vector<uint8_t>;

// Feeds a string to SysExTextReader one character a call. The reader hands its void* back to Get,
// so the TextSource must outlive the reader.
struct TextSource {
  std::string text;
  size_t at = 0;
  static int Get(void* c) {
    auto* s = static_cast<TextSource*>(c);
    // The cast keeps characters above 0x7F from coming out negative and being taken for -1, the
    // end. At the end the position stays put, so further calls give -1 again.
    return s->at < s->text.size() ? static_cast<uint8_t>(s->text[s->at++]) : -1;
  }
};

void NoSysExPause(uint32_t) {}

std::vector<std::string> g_sysExTold;
// Joins title and text into one string, so a test checks both with one comparison, and answers OK
// in place of a user.
int TellSysEx(const char* text, const char* title, unsigned) {
  g_sysExTold.push_back(std::string(title) + ": " + text);
  return AnswerOk;
}
std::string g_savePath;
int g_dialogs = 0;
// Counts its calls, so a test can also prove that no file was asked for, and answers 1 with
// g_savePath as the chosen file.
int AnswerSave(const FileDialogPlan&, char* buffer, size_t size) {
  ++g_dialogs;
  std::snprintf(buffer, size, "%s", g_savePath.c_str());
  return 1;
}

// The receiving device: two buffers handed to it, and what the test "plays" into the one it
// fills next.
struct LoopHeader {
  uint8_t* data;
  // recorded is the number of bytes filled: 0 when the buffer is added, then set by ReceivePump
  // and read through InRecorded.
  uint32_t size, recorded;
  int prepared;
};
// Buffers waiting to be filled, oldest first. The headers belong to the code that adds them; only
// pointers are kept here.
std::vector<LoopHeader*> g_added;
int InCount() { return 1; }
bool InName(int, char* out, size_t size) {
  std::snprintf(out, size, "Loopback In");
  return true;
}
int InOpen(int, WindowHandle, uintptr_t* handle, char*, size_t) {
  g_added.clear();
  *handle = 9;
  return 0;
}
void InNothing(uintptr_t) {}
// The caller's header memory is used as a LoopHeader, so it must be large enough for one. The
// whole header is rewritten, which puts recorded back to 0 when a buffer is added again.
bool InAdd(uintptr_t, void* header, uint8_t* data, uint32_t size) {
  auto* h = static_cast<LoopHeader*>(header);
  *h = LoopHeader{data, size, 0, 1};
  g_added.push_back(h);
  return true;
}
uint32_t InRecorded(const void* header) { return static_cast<const LoopHeader*>(header)->recorded; }
void InUnprepare(uintptr_t, void* header) { static_cast<LoopHeader*>(header)->prepared = 0; }
const MidiInDeviceCalls kSysExIn = {InCount, InName, InOpen, InNothing, InNothing, InNothing, InNothing,
                                    InAdd,   InRecorded, InUnprepare};

// What arrives while the receive pumps: each entry fills the next buffer and its MIM_LONGDATA is
// handled; then the dialog's second button (save) or Cancel ends it.
std::vector<Bytes> g_arriving;
// What ReceivePump stores in the dialog's Cancel: 2 ends the receive and saves, 1 ends it and
// discards.
int g_endWith = 2;
void ReceivePump() {
  // The receive's own updates pump too: the data arrive once, at the first pump.
  const std::vector<Bytes> arriving = std::move(g_arriving);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly; otherwise a later
  // pump might play the data again.
  g_arriving.clear();
  for (const Bytes& b : arriving) {
    // A failed check leaves only this pump, before Cancel is stored. g_arriving is already empty
    // by then, so a further pump goes straight to ending the receive.
    ASSERT_FALSE(g_added.empty());
    LoopHeader* h = g_added.front();
    g_added.erase(g_added.begin());
    ASSERT_LE(b.size(), h->size);
    std::memcpy(h->data, b.data(), b.size());
    // The length must be in the header before OnMidiInLongData runs, since InRecorded reads it
    // from there.
    h->recorded = static_cast<uint32_t>(b.size());
    OnMidiInLongData(0);
  }
  ProgressDialogState.Cancel.store(static_cast<int16_t>(g_endWith));
}

class SysExFileTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "Module", 0);
    SetSysExPause(NoSysExPause);
    SetMessageAnswerHook(TellSysEx);
    g_sysExTold.clear();
    g_dialogs = 0;
  }
  void TearDown() override {
    SetSysExPause(nullptr);
    SetMessageAnswerHook(nullptr);
    // This hook and the next two are installed by SysExReceiveTest or its tests, and are cleared
    // here for every fixture built on this one.
    SetFileDialogAnswerHook(nullptr);
    SetProgressPumpHook(nullptr);
    SetMidiInDeviceCalls(nullptr);
    MidiFixture::TearDown();
  }
  static std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    for (const LongMidiEvent& e : RecordingMidiPort::LongMessages()) out.push_back(e.bytes);
    return out;
  }
};

TEST(SysExTextTest, ReadsMessagesAndRefusesBadOnes) {
  struct Case {
    const char* text;
    std::vector<int> results;  // per Next: the length read, or the refusal
  };
  const Case cases[] = {
      {"f0,7e,7f,09,01,f7\r\n", {6, 0}},
      {"f0,7e,7f,09,01,f7\r\nf0,43,10,4c,00,00,7e,00,f7\r\n", {6, 9, 0}},
      {"F0, 41, F7\n", {3, 0}},
      {"f0,7e,7f,09,01\r\n", {SysExTextReader::BadEnd}},
      {"41,10,f7\r\n", {SysExTextReader::BadStart}},
      {"", {0}},
      {"f0,01,02,03,04,05,06,07,08,f7", {SysExTextReader::TooLong}},
  };
  for (const Case& c : cases) {
    TextSource source{c.text};
    SysExTextReader reader(TextSource::Get, &source);
    // Nine bytes hold the longest good message exactly; the ten bytes from f0 to f7 in the last
    // case are one too many and give TooLong.
    uint8_t buffer[9];
    for (int expected : c.results) {
      // No case expects 99, so a reader that reports a message without writing its length fails
      // the comparison.
      uint32_t length = 99;
      const SysExTextReader::Result r = reader.Next(buffer, sizeof buffer, &length);
      // One int stands for both outcomes: the length for a message, else the result code. The 0
      // that closes a good case is the code for the end of the text.
      EXPECT_EQ(r == SysExTextReader::Message ? static_cast<int>(length) : static_cast<int>(r), expected) << c.text;
    }
  }
  const uint8_t message[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  std::string text;
  AppendSysExText(message, sizeof message, &text);
  // Three bytes without an F7 get a trailing comma and no line end, so the rest of a message that
  // is split over two buffers can be appended straight after them.
  AppendSysExText(message, 3, &text);
  EXPECT_EQ(text, "f0,43,10,4c,00,00,7e,00,f7\r\nf0,43,10,");
}

TEST_F(SysExFileTest, SendTransmitsEachMessageAndTellsTheTotal) {
  const std::string ours = DataPath("ours.syx");
  std::string text;
  const uint8_t a[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const uint8_t b[] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 0x21, 0xF7};
  AppendSysExText(a, sizeof a, &text);
  AppendSysExText(b, sizeof b, &text);
  ASSERT_TRUE(corvina_test::WriteWholeFile(ours, text));
  EXPECT_EQ(SendSysExPath(0, ours.c_str()), 15);
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Bytes(a, a + sizeof a));
  EXPECT_EQ(sent[1], Bytes(b, b + sizeof b));
  EXPECT_STREQ(ProgressDialogState.MainText, "Transmitted 15 bytes");
  EXPECT_TRUE(g_sysExTold.empty());
}

TEST_F(SysExFileTest, BadBytesAndOverLongMessagesStopTheSend) {
  struct Case {
    std::string text;
    const char* told;
    size_t sent;
  };
  std::string huge = "f0,";
  // With F0 and F7 around them, these data bytes make a message two bytes longer than
  // SysExSendBufferSize.
  for (uint32_t i = 0; i < SysExSendBufferSize; ++i) huge += "01,";
  huge += "f7\r\n";
  // The first case still sends its first message, because each one goes out before the next is
  // read. Nothing after a refusal is sent: the good f0,7e,f7 that ends the first and third cases
  // stays behind.
  const Case cases[] = {
      {"f0,7e,7f,09,01,f7\r\nf0,01,02\r\nf0,7e,f7\r\n", "System Exclusive Data: Invalid end byte.", 1},
      {"7e,7f,f7\r\n", "System Exclusive Data: Invalid start byte.", 0},
      {huge + "f0,7e,f7\r\n",
       "System Exclusive Data: A message in this file is longer than 1048576 bytes: it is not sent.", 0},
  };
  for (const Case& c : cases) {
    const std::string path = DataPath("bad.syx");
    ASSERT_TRUE(corvina_test::WriteWholeFile(path, c.text));
    RecordingMidiPort::Clear();
    g_sysExTold.clear();
    // The result is -1 even when an earlier message of the file has gone out.
    EXPECT_EQ(SendSysExPath(0, path.c_str()), -1);
    ASSERT_EQ(g_sysExTold.size(), 1u) << c.told;
    EXPECT_EQ(g_sysExTold[0], c.told);
    EXPECT_EQ(Sent().size(), c.sent) << c.told;
  }
}

class SysExReceiveTest : public SysExFileTest {
 protected:
  void SetUp() override {
    SysExFileTest::SetUp();
    SetMidiInDeviceCalls(&kSysExIn);
    // Index 0 is the single device that InCount reports.
    MidiInputDevice = 0;
    g_added.clear();
    g_savePath = DataPath("received.syx");
    SetFileDialogAnswerHook(AnswerSave);
    SetProgressPumpHook(ReceivePump);
  }
  void TearDown() override {
    MidiInputDevice = NoDeviceIndex;
    SysExFileTest::TearDown();
  }
};

TEST_F(SysExReceiveTest, WhatArrivesIsSavedInTheTextForm) {
  // One message split over two buffers: the saved file must hold it as a single line.
  g_arriving = {{0xF0, 0x7E, 0x7F}, {0x09, 0x01, 0xF7}};
  g_endWith = 2;
  ReceiveSysExFile(nullptr);
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(corvina_test::ReadWholeFile(g_savePath), "f0,7e,7f,09,01,f7\r\n");
  EXPECT_EQ(SysExReceiveState.receiving, 0);
}

TEST_F(SysExReceiveTest, CancelDiscardsAndABadEndIsRefused) {
  // This message is complete, so only the cancel can be the reason that nothing is saved.
  g_arriving = {{0xF0, 0x7E, 0x7F, 0xF7}};
  g_endWith = 1;
  ReceiveSysExFile(nullptr);
  EXPECT_EQ(g_dialogs, 0) << "no file is asked for";
  EXPECT_TRUE(g_sysExTold.empty());
  // Now saving is chosen, but the data end in 7F. The refusal comes before the file dialog, so
  // g_dialogs is still 0 after both receives.
  g_arriving = {{0xF0, 0x7E, 0x7F}};
  g_endWith = 2;
  ReceiveSysExFile(nullptr);
  EXPECT_EQ(g_dialogs, 0);
  ASSERT_EQ(g_sysExTold.size(), 1u);
  EXPECT_EQ(g_sysExTold[0], "System Exclusive Data: Invalid end byte.");
}

#ifdef _WIN32
// While data arrive, a click in another window of the program is dropped; clicks in the progress
// dialog and its controls, and the other window's other messages, still arrive.
int g_otherClicks = 0, g_childClicks = 0, g_otherNotes = 0;
HWND g_other = nullptr, g_child = nullptr;
int g_receivePumps = 0;
// Serves both windows of the test: a click counts for the child if the handle is g_child, else for
// the other window.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_NCLBUTTONDOWN)
    ++(window == g_child ? g_childClicks : g_otherClicks);
  if (message == WM_USER + 7) ++g_otherNotes;
  if (message == WM_NCLBUTTONDOWN) return 0;  // no moving loop of the frame in a test
  return DefWindowProcA(window, message, wParam, lParam);
}
void ClickingPump() {
  // The first pump is the dialog's own first update; the receive loop's pumps follow.
  ++g_receivePumps;
  if (g_receivePumps == 2) {
    HWND dialog = static_cast<HWND>(ProgressDialogState.Dialog);
    g_child = CreateWindowExA(0, "SYSEXCLICKS", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    for (HWND w : {g_other, g_child}) {
      // Posted rather than sent: a posted message waits in the thread's queue, where the receive
      // loop can drop it, while a sent one would go straight to CountingProc.
      PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    PostMessageA(g_other, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    PostMessageA(g_other, WM_USER + 7, 0, 0);
  } else if (g_receivePumps >= 3) {
    // The end comes one pump after the posting, which gives the loop a turn to fetch the queued
    // messages first.
    ProgressDialogState.Cancel.store(1);
  }
}

TEST_F(SysExReceiveTest, ClicksAimedAtOtherWindowsAreDroppedWhileDataArrive) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SYSEXCLICKS";
  RegisterClassA(&wc);
  g_other = CreateWindowExA(0, "SYSEXCLICKS", "Song", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
  g_otherClicks = g_childClicks = g_otherNotes = g_receivePumps = 0;
  // Replaces the ReceivePump that SetUp installed, so no data arrive in this test and ClickingPump
  // alone ends the receive.
  SetProgressPumpHook(ClickingPump);
  ReceiveSysExFile(nullptr);
  // Without a third pump the clicks might never have been handled, and a count of 0 for the other
  // window would prove nothing.
  EXPECT_GE(g_receivePumps, 3);
  EXPECT_EQ(g_otherClicks, 0) << "the song window's clicks are dropped";
  EXPECT_EQ(g_otherNotes, 1) << "its other messages arrive";
  // The two are the button's down and up.
  EXPECT_EQ(g_childClicks, 2) << "the dialog's own controls are clicked";
  // The child window needs no call of its own, as Windows destroys it together with its parent,
  // the dialog.
  DestroyWindow(g_other);
  g_other = g_child = nullptr;
}
#endif

}  // namespace
