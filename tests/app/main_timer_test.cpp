// The main timer's re-entry guard and stall test, and the title it keeps.
#include <gtest/gtest.h>

#include <string>

#include "app/main_timer.h"
#include "app/main_window.h"
#include "engine/worker_threads.h"

namespace {

// The time the code under test sees, in milliseconds. It is a global because the clock is
// installed as a plain function pointer, which can carry no state.
uint32_t g_now = 0;
uint32_t FakeClock() { return g_now; }

class MainTimer : public ::testing::Test {
 protected:
  // Starts the clock at 10000 rather than 0, since a stored tick time of 0 means that no tick has
  // happened.
  void SetUp() override {
    SetTimerClock(FakeClock);
    g_now = 10000;
    TimerBusy = 0;
    LastTimerTick.store(0);
    MainWindowPainting = 0;
  }
  void TearDown() override {
    SetTimerClock(nullptr);
    TimerBusy = 0;
    LastTimerTick.store(0);
  }
};

TEST_F(MainTimer, TickStoresItsEndAndClearsTheGuard) {
  TimerTick();
  EXPECT_EQ(TimerBusy, 0);
  EXPECT_EQ(LastTimerTick.load(), 10000u);
}

TEST_F(MainTimer, TickArrivingDuringATickReturnsAtOnce) {
  TimerBusy = 1;
  // 5 differs from the clock's 10000, so a tick that ran to its end in spite of the guard would
  // show.
  LastTimerTick.store(5);
  TimerTick();
  EXPECT_EQ(TimerBusy, 1);
  EXPECT_EQ(LastTimerTick.load(), 5u);
}

TEST_F(MainTimer, StallNeedsATickAndMoreThan200Ms) {
  EXPECT_EQ(IsTimerStalled(), 0);  // no tick yet
  TimerTick();
  // The limit itself is no stall: 10200 - 10000 = 200 passes, and one more millisecond trips it.
  g_now += 200;
  EXPECT_EQ(IsTimerStalled(), 0);
  g_now += 1;
  EXPECT_EQ(IsTimerStalled(), 1);
  // Reporting a stall leaves the tick time alone, unlike the excluded states below.
  EXPECT_EQ(LastTimerTick.load(), 10000u);
}

TEST_F(MainTimer, ExcludedStatesClearTheTickTime) {
  struct {
    const char* what;
    void (*set)(int);
  } states[] = {
      {"tick running", [](int on) { TimerBusy = static_cast<int16_t>(on); }},
      {"main window painting", [](int on) { MainWindowPainting = on; }},
      {"interface lowered", [](int on) { UiPriorityLowered.store(static_cast<int16_t>(on)); }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.what);
    LastTimerTick.store(10000);
    // The gap of 10000 ms would count as a stall, so a result of 0 comes from the state alone. The
    // cleared time also means the next stall needs a new tick first.
    g_now = 20000;
    s.set(1);
    EXPECT_EQ(IsTimerStalled(), 0);
    EXPECT_EQ(LastTimerTick.load(), 0u);
    // The fixture does not reset the lowered-interface flag, so each state is switched off here;
    // the EXPECT checks above never skip this.
    s.set(0);
  }
}

struct TitleCase {
  const char* path;
  bool modified, untitled, audition, halfSpeed;
  // Mode 1 adds bar and beat, 2 the time and 3 both. The bar counts from 0 but the beat is printed
  // as given, so 4 and 2 show as 5:2.
  int mode, seconds, bar, beat;
  const char* title;
};

TEST(MainTitle, Table) {
  // An untitled song gets no star even when modified, a mix hides the half-speed note, and a
  // preview hides the position. Whole hours drop out of the time: 3725 s is 1 h 2 min 5 s and
  // shows as 02:05.
  const TitleCase cases[] = {
      {"C:\\songs\\Demo.trk", false, false, false, false, 0, 0, 0, 1, "Demo"},
      {"C:\\songs\\Demo.trk", true, false, false, false, 0, 0, 0, 1, "* Demo"},
      {"Untitled Song", true, true, false, false, 0, 0, 0, 1, "Untitled Song"},
      {"C:\\songs\\Mix.tkl", false, false, false, false, 0, 0, 0, 1, "Mix [mix]"},
      {"C:\\songs\\Mix.TKL", false, false, false, true, 0, 0, 0, 1, "Mix [mix]"},
      {"C:\\songs\\Demo.trk", false, false, false, true, 0, 0, 0, 1, "Demo [1/2 Speed Playback]"},
      {"C:\\songs\\Demo.trk", false, false, true, false, 3, 75, 4, 2, "Demo [preview]"},
      {"C:\\songs\\Demo.trk", false, false, false, false, 1, 75, 4, 2, "Demo - 5:2"},
      {"C:\\songs\\Demo.trk", false, false, false, false, 2, 75, 4, 2, "Demo - 01:15"},
      {"C:\\songs\\Demo.trk", false, false, false, false, 3, 3725, 4, 2, "Demo - 02:05 - 5:2"},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.title);
    MainTitleFacts f{c.path, c.modified, c.untitled, c.audition, c.halfSpeed,
                     c.mode, c.seconds,  c.bar,      c.beat};
    char out[300];
    BuildMainTitle(f, out, sizeof out);
    EXPECT_STREQ(out, c.title);
  }
}

TEST(MainTitle, SmallBufferStaysTerminated) {
  MainTitleFacts f{"C:\\songs\\A long song name.trk", true, false, false, false, 3, 100, 1, 1};
  char out[8];
  BuildMainTitle(f, out, sizeof out);
  // Eight bytes hold seven characters and the terminator, so the title is cut inside the name.
  EXPECT_EQ(std::string(out), "* A lon");
}

}  // namespace
