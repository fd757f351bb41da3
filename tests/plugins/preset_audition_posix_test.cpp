// The preset audition against a synthesizer we did not write: a preset file made from Debian's
// amsynth's own state is auditioned through the preview path, silent until the preview-note
// time-out, then sounding the previewed key at its pitch. It runs in a forked child, as the other
// peer tests do.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_audition.h"
#include "plugins/preset_files.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace preset_audition_posix_test {

// This path also goes into the table entry and the preset file, so the preset names the very
// library the table holds.
const char kAmsynthLibrary[] = "/usr/lib/vst/amsynth_vst.so";

// Lives in memory shared between parent and child, so it must stay plain data: a pointer or
// std::string would refer to the child's own heap. It starts zeroed, and a field the child never
// reaches keeps that zero.
struct AuditionResult {
  bool wrote;
  int started;
  bool valuesKept;
  float peakBeforeTimeout;
  float peak;
  double pitch;
  bool released;
};

// Leaves by plain returns and restores no globals, because only the forked child's copy of them
// changes.
void RunAudition(AuditionResult* out, const std::string& folder) {
  PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo)));
  CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, kAmsynthLibrary);
  PluginTable[0].Kind = PluginKindVstInstrument;
  PluginCount = 1;
  // The plug-in's own state as a preset: its chunk (when it keeps one) and program 0's values.
  if (CreatePluginInstance(&PluginTable[0], 0, 5) != 1) return;
  PluginInstance* in = InstanceAt(&PluginTable[0], 5);
  AEffect* e = in->Effect;
  const int32_t programs = e->numPrograms > 0 ? e->numPrograms : 1;
  const int32_t params = e->numParams;
  // One row of parameters per program, of which only row 0 is filled. With 2 programs of 3
  // parameters, indices 0 to 2 get values and 3 to 5 stay at -1, outside the 0 to 1 range of VST
  // parameters.
  std::vector<float> values(static_cast<size_t>(programs) * static_cast<size_t>(params), -1.0f);
  for (int32_t p = 0; p < params; ++p) values[static_cast<size_t>(p)] = e->getParameter(e, p);
  std::string block(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  int32_t chunkSize = 0;
  if (e->flags & effFlagsProgramChunks) {
    void* chunk = nullptr;
    LockPluginInstance(in);
    const intptr_t n = DispatchPlugin(in, effGetChunk, 0, 0, &chunk, 0.0f);
    UnlockPluginInstance(in);
    // The chunk's memory belongs to the plug-in, so its bytes are copied behind the floats before
    // the instance is released.
    if (chunk && n > 0) {
      block.append(static_cast<const char*>(chunk), static_cast<size_t>(n));
      chunkSize = static_cast<int32_t>(n);
    }
  }
  ReleasePluginInstance(&PluginTable[0], 5);
  const std::string path = folder + "/Amsynth Init.qxs";
  out->wrote = WritePluginPresetFile(path.c_str(), kAmsynthLibrary, programs, 0, params, chunkSize, block.data(),
                                     static_cast<uint32_t>(block.size()), nullptr, 0);

  // Track -1 gives the audition a preview instance of its own, and the keep-output flag spares it
  // from having to open an audio output.
  out->started = StartPresetAudition(path.c_str(), -1, 1, 1);
  PluginInstance* preview = nullptr;
  if (!out->started || !FindTrackPluginInstance(-1, nullptr, &preview, nullptr)) return;
  out->valuesKept = true;
  for (int32_t p = 0; p < params; ++p)
    if (preview->SentValues[p] != values[static_cast<size_t>(p)]) out->valuesKept = false;
  // Key 69 held; the first buffer falls before the time-out, the rest after it.
  PreviewNoteTimeout.store(EngineMilliseconds() + 60000);
  // The velocity is stored before the state that makes the slot active.
  PreviewNoteSlots[69 - PreviewNoteFirstKey].Velocity.store(110);
  PreviewNoteSlots[69 - PreviewNoteFirstKey].State.store(1);
  constexpr int32_t kFrames = 22050;
  std::vector<int16_t> buffer(2 * kFrames, 0);
  RenderPreviewInstrument(buffer.data(), 1024);
  for (int32_t i = 0; i < 2 * 1024; ++i)
    out->peakBeforeTimeout = std::fmax(out->peakBeforeTimeout, std::fabs(static_cast<float>(buffer[i])));
  PreviewNoteTimeout.store(0);
  // The remaining 21026 frames take 14 calls of 1470 and a last one of 446.
  for (int32_t at = 1024; at < kFrames; at += 1470) {
    const int32_t n = kFrames - at < 1470 ? kFrames - at : 1470;
    RenderPreviewInstrument(buffer.data() + 2 * at, n);
  }
  std::vector<float> stereo(buffer.size());
  for (size_t i = 0; i < buffer.size(); ++i) {
    // Undoes the render's scale of 32000, so the parent's limit of 0.01 means 320 in 16-bit units.
    stereo[i] = buffer[i] / 32000.0f;
    if (i >= 2 * 1024) out->peak = std::fmax(out->peak, std::fabs(stereo[i]));
  }
  out->pitch = host_test::DominantPitch(stereo, 4410, 4410 + 8192, 44100.0);
  EndPresetAudition();
  // The slot is still set to 1 here, so the note can only have been released by ending the
  // audition.
  out->released = preview->HeldNotes[0][69] == 0 && PresetAuditionMode.load() == AuditionOff;
}

class PeerAuditionTest : public host_test::HostFixture {};

TEST_F(PeerAuditionTest, AmsynthPlaysAnAuditionedPresetThroughThePreview) {
  struct stat st;
  ASSERT_EQ(stat(kAmsynthLibrary, &st), 0) << kAmsynthLibrary << " is missing: scripts/setup installs the test peers";
  // With a private mapping the child's writes would stay in its own copy and the parent would read
  // zeros.
  void* shared = mmap(nullptr, sizeof(AuditionResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  std::memset(shared, 0, sizeof(AuditionResult));
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A hanging plug-in gets the child killed by SIGALRM, which the exit check below reports.
    alarm(120);
    RunAudition(static_cast<AuditionResult*>(shared), folder_.path());
    // Skips the exit handlers and static destructors inherited from the parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const AuditionResult r = *static_cast<AuditionResult*>(shared);
  munmap(shared, sizeof(AuditionResult));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  // Checked first, since an untouched peakBeforeTimeout of 0 would pass as silence.
  ASSERT_TRUE(r.wrote);
  ASSERT_EQ(r.started, 1);
  EXPECT_TRUE(r.valuesKept) << "the host keeps the preset's values as the ones chosen";
  EXPECT_EQ(r.peakBeforeTimeout, 0.0f) << "no note before the time-out";
  EXPECT_GT(r.peak, 1.0e-2f) << "the auditioned preset stayed silent";
  // Allows 426.8 to 453.2 Hz, which excludes the neighbouring keys at about 415 and 466 Hz.
  EXPECT_NEAR(r.pitch, 440.0, 440.0 * 0.03);
  EXPECT_TRUE(r.released);
}

}  // namespace preset_audition_posix_test
