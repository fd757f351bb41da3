// The path every recorded playback test takes: a Windows program plays through waveOut under
// Wine into the session's sink while the test records it, then the recording is compared with
// the tone the program is known to play.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testkit/capture/child_program.h"
#include "testkit/capture/sink_capture.h"
#include "testkit/pcmcompare/pcm_compare.h"
#include "tests/support/test_support.h"

namespace corvina_testkit {
namespace {

TEST(TonePlayback, RecordedToneMatchesWhatWasPlayed) {
#ifndef CORVINA_TONE_EXE
  GTEST_SKIP() << "the tone program is built for 64-bit Windows only";
#else
  std::string why;
  if (!SinkCapture::Available(&why)) GTEST_SKIP() << why;
  corvina_test::TempFolder tmp;
  const std::string out = tmp.File("tone.pcm");

  SinkCapture cap;
  ASSERT_TRUE(cap.Start(out)) << cap.error();
  std::string error;
  const int status = RunChildProgram("\"" CORVINA_TONE_EXE "\"", 30000, &error);
  ASSERT_TRUE(cap.Stop()) << cap.error();
  ASSERT_EQ(status, 0) << error;

  PcmSignal rec;
  ASSERT_TRUE(LoadRawPcm(out, 44100, 2, &rec, &error)) << error;
  // The program plays sin(2 pi 440 n / 44100) at half of full scale for one second. On a busy
  // machine Wine's stream may underrun, which delays the rest of the tone by a stretch of
  // silence; those are closed up (and reported) so that what was played is still checked whole.
  PcmTolerance tol;
  tol.dropout_seconds = 0.5;
  const PcmComparison r = ComparePcm(rec, MakeSine(440.0, 1.0, -6.0206), tol);
  EXPECT_TRUE(r.matched) << r.report;
  EXPECT_NEAR(r.sounding_seconds, 1.0, 0.05) << r.report;
  EXPECT_NEAR(r.recorded_frequency, 440.0, 1.0) << r.report;
  ASSERT_EQ(r.channels.size(), 2u);
  for (const ChannelFigures& c : r.channels) EXPECT_NEAR(c.level_db, 0.0, 0.5) << r.report;
  std::printf("%s", r.report.c_str());
#endif
}

}  // namespace
}  // namespace corvina_testkit
