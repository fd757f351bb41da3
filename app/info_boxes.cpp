// The Help menu's About box and the Bar Times box of the Utilities menu: short texts about the
// program and the current song, shown as application messages.
#include "app/info_boxes.h"

#include <cstdio>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "engine/transport_timing.h"
#include "song/song_model.h"
#include "ui/value_edit.h"

// Each entry is framesPerBar * 1000 / (rate * part), rounded to the nearest millisecond by adding
// half a divisor in doubled units. With 88200 frames at rate 44100, part 3 gives a divisor of
// 132300 and (176400000 + 132300) / 264600 = 667.
void FormatBarTimes(int64_t framesPerBar, uint32_t rate, char* out, size_t size) {
  static const int parts[12] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96};
  int ms[12];
  for (int i = 0; i < 12; ++i) {
    int64_t divisor = static_cast<int64_t>(rate) * parts[i];
    // A zero rate would divide by zero, so it shows as 000 ms, as does a bar without length.
    ms[i] = divisor == 0 || framesPerBar <= 0
                ? 0
                : static_cast<int>((framesPerBar * 2000 + divisor) / (2 * divisor));
  }
  std::snprintf(out, size,
                "1/2 bar\t\t%03d ms  \t1/3 bar\t\t%03d ms\n1/4 bar\t\t%03d ms  \t1/6 bar\t\t%03d "
                "ms\n1/8 bar\t\t%03d ms  \t1/12 bar\t%03d ms\n1/16 bar\t%03d ms  \t1/24 bar\t%03d "
                "ms\n1/32 bar\t%03d ms  \t1/48 bar\t%03d ms\n1/64 bar\t%03d ms  \t1/96 bar\t%03d "
                "ms\n",
                ms[0], ms[1], ms[2], ms[3], ms[4], ms[5], ms[6], ms[7], ms[8], ms[9], ms[10], ms[11]);
}

// Bars count from 0 inside and from 1 on screen, and the tempo is held in hundredths: bar 0 with
// tempo 12050 reads "Bar 1 Times (120.50 bpm)".
void FormatBarTimesTitle(int bar, uint16_t tempo, char* out, size_t size) {
  if (bar < 0)
    std::snprintf(out, size, "Bar Times");
  else
    std::snprintf(out, size, "Bar %d Times (%0.2f bpm)", bar + 1, tempo / 100.0);
}

void FormatAboutText(unsigned savedByVersion, char* out, size_t size) {
  int n = std::snprintf(out, size, "%s\n\nVersion %d.%02d", ProductName, ProgramVersionMajor,
                        ProgramVersionMinor);
  // snprintf returns the length it needed, so a cut text gives n >= size, and size - n below would
  // wrap to a huge count.
  if (n < 0 || static_cast<size_t>(n) >= size) return;
  if (savedByVersion == 0 || savedByVersion == static_cast<unsigned>(ProgramVersion)) return;
  // Numbers below 100 are printed whole as a beta number; larger ones split into hundreds and
  // remainder, so 512 reads 5.12.
  if (savedByVersion < 100)
    std::snprintf(out + n, size - n, "\n<Current song saved with v5 Beta Release %u>\n",
                  savedByVersion);
  else
    std::snprintf(out + n, size - n, "\n<Current song saved with Version %u.%02u>\n",
                  savedByVersion / 100, savedByVersion % 100);
}

void ShowAboutBox() {
  EndValueEdit();
  char text[256];
  FormatAboutText(SongSettings.SavedByVersion, text, sizeof text);
  char title[96];
  std::snprintf(title, sizeof title, "About %s", ProductName);
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconUser);
}

void ShowBarTimes() {
  int bar;
  // A fixed tempo takes bar -1, which also drops the bar number from the title. Otherwise the
  // first selected bar counts during playback, and the current bar in the remaining cases.
  if (SongHead.FixedTempoFlag)
    bar = -1;
  else if (IsPlaying && SelectionFirstBar >= 0)
    bar = SelectionFirstBar;
  else
    bar = CurrentBar;
  char text[512];
  FormatBarTimes(SamplesPerBar(bar), GetPlaybackRate(), text, sizeof text);
  char title[64];
  FormatBarTimesTitle(bar, GetTempoAtBar(bar), title, sizeof title);
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconInformation);
}
