// The host core against plug-ins we did not write: Debian's Linux VST 2 plug-ins, loaded through
// the same table, load rules and host callback the Windows program uses. Each plug-in runs in a
// forked child, so that a plug-in that crashes or hangs is reported as that plug-in's fault.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/heaps.h"
#include "song/song_model.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace {

// What a child found; a plain record in shared memory.
struct PeerResult {
  // The parent zeroes the whole record before the fork, so a field the child never reaches reads
  // as false, 0 or an empty string.
  bool loaded;
  // Text is held in the record itself: a pointer into the child's own memory would mean nothing to
  // the parent.
  char name[PluginNameSize];
  int16_t kind;
  int32_t uniqueId;
  int32_t inputs;
  int32_t outputs;
  int32_t flags;
  int32_t blockSize;
  int16_t vstVersion;
  int32_t controllersValid;
  // The callback's conversation while the plug-in loaded: requests and the answers given.
  int32_t asked;
  int32_t wrongAnswers;
  char firstWrong[160];
  // Set only when all 16 blocks went through; a refused block leaves it false.
  bool rendered;
  // The largest absolute sample over all outputs and blocks.
  float peak;
  bool finite;
  bool unloaded;
};

// Set before the fork, so that parent and child hold the same address of the shared mapping.
PeerResult* g_result = nullptr;
// Gates Observe: true while the plug-in is created and while it plays, false while it is released,
// so requests made on closing are not counted.
bool g_loading = false;

// The answer the host must give to a request at load time (the table of the host callback);
// -2 for requests whose answer depends on the moment (pointers, state).
intptr_t ExpectedAnswer(int32_t opcode, const void* ptr) {
  switch (opcode) {
    case audioMasterVersion: return HostVersion;
    case audioMasterWantMidi: return 1;
    case audioMasterGetParameterQuantization: return 1;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 1024;  // no instance is live before the load ends
    case audioMasterGetVendorString:
    case audioMasterGetProductString: return 1;
    case audioMasterGetVendorVersion: return HostVendorVersion;
    case audioMasterGetLanguage: return 1;
    // The expectation comes from HostCanDo itself, so this checks that the callback passes on its
    // verdict, not which abilities it lists.
    case audioMasterCanDo: return HostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetTime:
    case audioMasterGetDirectory:
    case audioMasterGetNumAutomatableParameters: return -2;
    // VST gives this tempo in beats per minute times 10,000: 1,200,000 is 120 BPM.
    case audioMasterTempoAt: return 12000 * 100;
    default: return 0;
  }
}

// Called with the answer already given, so it can compare the result and also read what the host
// wrote through ptr.
void Observe(AEffect*, int32_t opcode, int32_t index, intptr_t, void* ptr, intptr_t result) {
  if (!g_result || !g_loading) return;
  ++g_result->asked;
  const intptr_t expected = ExpectedAnswer(opcode, ptr);
  bool right = expected == -2 ? true : result == expected;
  // An answer of 1 is not enough here: the text left in the plug-in's buffer must match too.
  if (opcode == audioMasterGetVendorString && ptr) right = right && std::strcmp(static_cast<char*>(ptr), "Brindle Systems") == 0;
  if (opcode == audioMasterGetProductString && ptr) right = right && std::strcmp(static_cast<char*>(ptr), "Corvina") == 0;
  // ExpectedAnswer gives -2 for this request, which passes any result; this line narrows it to a
  // non-null pointer.
  if (opcode == audioMasterGetTime) right = result != 0;
  // The count is compared before it is raised, so only the first wrong answer writes the text.
  // After three wrong answers the count is 3 and the text still describes the first.
  if (!right && g_result->wrongAnswers++ == 0)
    std::snprintf(g_result->firstWrong, sizeof g_result->firstWrong, "opcode %d index %d answered %ld", opcode, index,
                  static_cast<long>(result));
}

void RenderNote(PluginInstance* in, PeerResult* r) {
  AEffect* e = in->Effect;
  const int32_t frames = in->BlockSize;
  const int32_t ins = e->numInputs;
  const int32_t outs = e->numOutputs;
  // A plug-in without inputs still gets one buffer, so the pointer array handed to it is never
  // empty.
  std::vector<std::vector<float>> inBuffers(static_cast<size_t>(ins > 0 ? ins : 1), std::vector<float>(frames));
  std::vector<std::vector<float>> outBuffers(static_cast<size_t>(outs > 0 ? outs : 1), std::vector<float>(frames));
  std::vector<float*> inPtr, outPtr;
  for (auto& b : inBuffers) inPtr.push_back(b.data());
  for (auto& b : outBuffers) outPtr.push_back(b.data());
  // The start and the flag that records it are made under one lock, so no other holder of the lock
  // sees one without the other.
  LockPluginInstance(in);
  StartPluginProcessing(in, 1);
  in->ProcessingStarted = 1;
  UnlockPluginInstance(in);
  // Zeroed, so deltaFrames is 0 and the note falls on the first sample of its block.
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof note;
  // Note-on for the first MIDI channel, then key 60 and velocity 100. The cast is needed because
  // 0x90 does not fit a signed char.
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  VstEvents events{};
  events.numEvents = 1;
  EventAt(events, 0) = reinterpret_cast<VstEvent*>(&note);
  // True only from here on, so a child that never gets to render does not pass as finite.
  r->finite = true;
  const bool synth = e->flags & effFlagsIsSynth;
  // At 1,024 frames a block this is 16,384 samples, about 0.37 seconds at 44,100 Hz. No note-off
  // is sent, so the key stays held throughout.
  for (int block = 0; block < 16; ++block) {
    if (synth && block == 0) SendPluginEvents(in, &events);
    // Synths get silence, effects a sine. Counting i + block * frames carries the phase on: with
    // 1,024 frames, block 1 starts at sample 1,024, without a click at the seam.
    for (int32_t c = 0; c < ins; ++c)
      for (int32_t i = 0; i < frames; ++i) inBuffers[c][i] = synth ? 0.0f : 0.25f * std::sin(0.05 * (i + block * frames));
    if (!ProcessPluginBlock(in, inPtr.data(), outPtr.data(), frames)) return;
    for (int32_t c = 0; c < outs; ++c)
      for (int32_t i = 0; i < frames; ++i) {
        const float v = outBuffers[c][i];
        // Tested apart from the peak because a NaN fails every comparison and would leave the peak
        // unchanged.
        if (!std::isfinite(v)) r->finite = false;
        if (std::fabs(v) > r->peak) r->peak = std::fabs(v);
      }
  }
  r->rendered = true;
}

// Runs in the child alone, so the globals it replaces stay as they were in the parent.
void RunPeer(const char* path) {
  PeerResult* r = g_result;
  PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo)));
  CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, path);
  // Every peer starts as an effect; a synth's row must be changed by the load for the test's check
  // of the kind to hold.
  PluginTable[0].Kind = PluginKindVstEffect;
  PluginCount = 1;
  // Must be in place before the instance is created, since the plug-in already calls the host
  // while it loads.
  HostCallbackObserver = Observe;
  g_loading = true;
  const int result = CreatePluginInstance(&PluginTable[0], 0, 1);
  g_loading = false;
  r->loaded = result == 1;
  if (!r->loaded) return;
  PluginInstance* in = InstanceAt(&PluginTable[0], 1);
  CopyText(r->name, sizeof r->name, PluginTable[0].EffectName);
  r->kind = PluginTable[0].Kind;
  r->uniqueId = PluginTable[0].UniqueId;
  r->inputs = in->Effect->numInputs;
  r->outputs = in->Effect->numOutputs;
  r->flags = in->Effect->flags;
  r->blockSize = in->BlockSize;
  r->vstVersion = in->VstVersion;
  r->controllersValid = in->ControllersValid;
  g_loading = true;  // the requests while it plays are checked the same way
  RenderNote(in, r);
  g_loading = false;
  ReleasePluginInstance(&PluginTable[0], 1);
  // This was the row's only instance, so nothing may remain after its release.
  r->unloaded = PluginTable[0].Instances == nullptr;
}

struct Peer {
  const char* label;
  const char* path;
  const char* name;
  int16_t kind;
  // Four characters, packed by FourCc for the comparison.
  const char* uniqueId;
  int32_t inputs;
  int32_t outputs;
  bool synth;
  bool chunks;
  bool soundsForNote;  // a synth that must be heard for the note
  int32_t takesEvents;  // it does not refuse "receiveVstEvents": controllers go to it as MIDI
};

// The labels become test names, so each must be unique and made of letters, digits or underscores.
const Peer kPeers[] = {
    {"amsynth", "/usr/lib/vst/amsynth_vst.so", "amsynth", PluginKindVstInstrument, "amsy", 0, 2, true, true, true, 1},
    {"ZynAddSubFX", "/usr/lib/vst/ZynAddSubFX.so", "ZynAddSubFX", PluginKindVstInstrument, "ZASF", 0, 2, true, true,
     true, 1},
    // One output: nothing may assume a stereo pair.
    {"Nekobi", "/usr/lib/vst/Nekobi-vst.so", "Nekobi", PluginKindVstInstrument, "DNek", 0, 1, true, false, true, 1},
    {"MVerb", "/usr/lib/vst/MVerb-vst.so", "MVerb", PluginKindVstEffect, "MVrb", 2, 2, false, false, false, 0},
    // Category 4 (mastering) is an effect; one input and one output.
    {"LspCompressorMono", "/usr/lib/vst/lsp-plugins/compressor-mono.so", "Compressor Mono", PluginKindVstEffect,
     "bgsy", 1, 1, false, true, false, 1},
    {"DragonflyHall", "/usr/lib/lxvst/DragonflyHallReverb-vst.so", "Dragonfly Hall Reverb", PluginKindVstEffect,
     "dfr1", 2, 2, false, true, false, 0},
    // 64 inputs and 64 outputs.
    {"IemMultiEQ", "/usr/lib/vst/iem.at/libMultiEQ.so", "MultiEQ", PluginKindVstEffect, "MuEQ", 64, 64, false, true,
     false, 0},
};

// GoogleTest finds this by argument type and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const Peer& p, std::ostream* os) { *os << p.label; }

// The first character goes to the top byte: "amsy" gives 0x616D7379.
int32_t FourCc(const char* s) {
  return (static_cast<int32_t>(s[0]) << 24) | (static_cast<int32_t>(s[1]) << 16) | (static_cast<int32_t>(s[2]) << 8) |
         static_cast<int32_t>(s[3]);
}

class PeerPluginTest : public host_test::HostFixture, public ::testing::WithParamInterface<Peer> {};

TEST_P(PeerPluginTest, LoadsWithTheRowTheRulesGiveAnswersItsRequestsAndPlays) {
  const Peer& peer = GetParam();
  struct stat st;
  ASSERT_EQ(stat(peer.path, &st), 0) << peer.path << " is missing: scripts/setup installs the test peers";
  // MAP_SHARED lets the parent see what the child writes; a private mapping would be copied at the
  // fork.
  void* shared = mmap(nullptr, sizeof(PeerResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  std::memset(shared, 0, sizeof(PeerResult));
  g_result = static_cast<PeerResult*>(shared);
  // Output still buffered would be duplicated in the child and could be printed twice.
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A hanging plug-in is ended by SIGALRM after two minutes, which also frees the parent from
    // waitpid.
    alarm(120);
    RunPeer(peer.path);
    // Leaves without exit handlers or static destructors, and keeps the child from running on into
    // the parent's checks.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Copied out before the mapping goes away.
  const PeerResult r = *g_result;
  munmap(shared, sizeof(PeerResult));
  g_result = nullptr;
  // Comes before the checks of the record, which may be half filled if the child died.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << peer.label << " ended the child: status " << status << " (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
      << ")";

  ASSERT_TRUE(r.loaded) << peer.label;
  EXPECT_STREQ(r.name, peer.name);
  EXPECT_EQ(r.kind, peer.kind);
  EXPECT_EQ(r.uniqueId, FourCc(peer.uniqueId));
  EXPECT_EQ(r.inputs, peer.inputs);
  EXPECT_EQ(r.outputs, peer.outputs);
  EXPECT_EQ((r.flags & effFlagsIsSynth) != 0, peer.synth);
  EXPECT_EQ((r.flags & effFlagsProgramChunks) != 0, peer.chunks);
  EXPECT_EQ(r.blockSize, 1024);          // 44,100 Hz
  EXPECT_GE(r.vstVersion, 2400);
  EXPECT_EQ(r.controllersValid, peer.takesEvents);
  RecordProperty("host_requests", r.asked);
  std::printf("%s asked the host %d times\n", peer.label, r.asked);
  EXPECT_EQ(r.wrongAnswers, 0) << r.firstWrong;
  EXPECT_TRUE(r.rendered);
  EXPECT_TRUE(r.finite);
  // Effects are not held to a level, only to finite output.
  if (peer.soundsForNote) {
    EXPECT_GT(r.peak, 1.0e-3f) << peer.label << " stayed silent for a note";
  }
  EXPECT_TRUE(r.unloaded);
}

INSTANTIATE_TEST_SUITE_P(Debian, PeerPluginTest, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(info.param.label); });

}  // namespace
