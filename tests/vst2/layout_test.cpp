// The interface header carries its own size checks; this pins the published constants that a
// wrong edit could change without moving any offset.
#include <gtest/gtest.h>

#include "vst2/vst2.h"

TEST(Vst2Layout, MagicAndOpcodeNumbers) {
  EXPECT_EQ(kEffectMagic, ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P');
  EXPECT_EQ(effProcessEvents, 25);
  EXPECT_EQ(effCanDo, 51);
  EXPECT_EQ(effStartProcess, 71);
  EXPECT_EQ(effGetNumMidiOutputChannels, 79);
  EXPECT_EQ(audioMasterWantMidi, 6);
  EXPECT_EQ(audioMasterCanDo, 37);
  EXPECT_EQ(audioMasterGetInputSpeakerArrangement, 49);
  EXPECT_EQ(effFlagsIsSynth, 256);
  EXPECT_EQ(effFlagsProgramChunks, 32);
  EXPECT_EQ(kVstTempoValid, 1024);
  EXPECT_EQ(kVstClockValid, 32768);
  EXPECT_EQ(kPlugCategShell, 10);
}

TEST(Vst2Layout, EventListHoldsPointersAfterHeader) {
  EXPECT_EQ(offsetof(VstEvents, events), 2 * sizeof(void*));
  EXPECT_EQ(sizeof(VstMidiEvent), sizeof(VstEvent));
}
