// Shared set-up of the plug-in host tests.
#include "tests/plugins/host_fixture.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "base/app_state.h"
#include "base/exception_report.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_table.h"
#include "samples/progress_dialog.h"

namespace host_test {

namespace {

// Builds the surroundings the plug-in tests run in and takes them down again. SetUp resets
// process-wide state, allocates a default song and installs Answer as the message hook, so
// messages are recorded and answered from the variables here. These sit at file scope because the
// hook is a plain function without access to the fixture, and SetUp clears them since they outlive
// a test. A test then fills the plug-in table, either with library paths or with an in-memory
// effect, which must be forgotten before TearDown. The free functions make automation tracks and
// measure the pitch or level of rendered sound.
std::vector<std::string> g_messages;
int g_answer = AnswerOk;
std::map<std::string, int> g_titleAnswers;

// A null title or text is turned into an empty string, because building a std::string from null is
// undefined.
int Answer(const char* text, const char* title, unsigned) {
  g_messages.push_back(std::string(title ? title : "") + "|" + (text ? text : ""));
  auto it = g_titleAnswers.find(title ? title : "");
  return it != g_titleAnswers.end() ? it->second : g_answer;
}

}  // namespace

// Unlike PluginTrack, this does not grow the track table, so track t must already exist. The
// highest used track is only ever raised.
void MakePluginAutomationTrack(int t, int kind, int target) {
  TrackRecord& r = Track(t);
  r.Kind = 3;
  r.SubKind = 98;
  r.AutomationTarget = 2;
  r.PluginItem = static_cast<int16_t>(kind);
  r.TrackParameter = static_cast<int16_t>(target);
  r.Enabled = 1;
  if (SongHead.HighestUsedTrack < t) SongHead.HighestUsedTrack = static_cast<int16_t>(t);
}

std::string TestPluginPath(const std::string& name) {
#if defined(_WIN32)
  const char* ext = ".dll";
#else
  const char* ext = ".so";
#endif
  std::string path = std::string(CORVINA_TEST_PLUGINS) + "/corvina_test_" + name + ext;
#if defined(_WIN32)
  // The folder comes from a build setting that may use forward slashes, so the whole path is
  // converted, not just the part added here.
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

// Lags run from rate / 2000 to rate / 50, which is 22 to 882 at 44,100 Hz. The range must be
// longer than the largest lag plus one, or the average below would divide by zero or less.
double DominantPitch(const std::vector<float>& mix, int32_t from, int32_t to, double rate) {
  const int minLag = static_cast<int>(rate / 2000.0), maxLag = static_cast<int>(rate / 50.0);
  // Two extra places let the last candidate lag be compared with its right-hand neighbour, at
  // index maxLag + 1.
  std::vector<double> r(static_cast<size_t>(maxLag) + 2, 0.0);
  double best = 0.0;
  for (int lag = minLag; lag <= maxLag + 1; ++lag) {
    double sum = 0.0;
    for (int32_t i = from; i + lag < to; ++i) sum += static_cast<double>(mix[2 * i]) * mix[2 * (i + lag)];
    // Dividing by the number of products keeps long lags, which have fewer of them, comparable
    // with short ones.
    r[lag] = sum / (to - from - lag);
    if (lag <= maxLag && r[lag] > best) best = r[lag];
  }
  // A periodic sound also matches itself at multiples of its period, so the first near-best peak
  // is taken, not the highest. With a period of 100 samples at 44,100 Hz this gives 441 Hz even if
  // lag 200 scores slightly better.
  for (int lag = minLag + 1; lag <= maxLag; ++lag)
    if (r[lag] >= 0.85 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      // parabolic refinement of the peak
      const double d = r[lag - 1] - 2 * r[lag] + r[lag + 1];
      // Neighbours of 0.90 and 0.96 around a peak of 1.00 give d = -0.14 and a shift of about 0.21
      // towards the higher side. A flat top has d = 0 and is not shifted.
      const double shift = d != 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / d : 0.0;
      return rate / (lag + shift);
    }
  return 0.0;
}

std::string DataFile(const char* name) {
  char folder[260];
  GetDataFolder(folder);
  return std::string(folder) + name;
}

// Song memory is allocated before the defaults are written into it. The program folder gets a
// final separator because the temporary folder's path has none.
void HostFixture::SetUp() {
  ForgetPluginFaults();
  ClearMemoryProfileStore();
  SetProfileStore(MemoryProfileStore());
  ResetModelLocks();
  AllocateSongMemory();
  ResetSongToDefaults(1);
  std::string program = folder_.path();
#if defined(_WIN32)
  program += "\\";
#else
  program += "/";
#endif
  CopyText(ProgramFolder, sizeof ProgramFolder, program.c_str());
  g_messages.clear();
  g_answer = AnswerOk;
  g_titleAnswers.clear();
  SetMessageAnswerHook(Answer);
  ProgressDialogState.Cancel.store(0);
  VstPluginFolder[0] = '\0';
  AppClosing.store(0);
  ActivePluginName[0] = '\0';
  ResetRecordingGesture();
  ProgramLoadMode = 0;
}

// The message hook and the observer are removed so that nothing set by this test is called in the
// next. The profile store is detached before it is cleared.
void HostFixture::TearDown() {
  ForgetPluginFaults();
  CloseComLibrary();
  SetMessageAnswerHook(nullptr);
  HostCallbackObserver = nullptr;
  FreeSongMemory();
  ResetModelLocks();
  ProgramFolder[0] = '\0';
  SetProfileStore(nullptr);
  ClearMemoryProfileStore();
}

void HostFixture::UseTable(const std::vector<std::string>& paths, int16_t kind) {
  FreePluginTable();
  // The extra zeroed record means that even an empty list allocates something; PluginCount leaves
  // it out.
  PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo) * (paths.size() + 1)));
  for (size_t i = 0; i < paths.size(); ++i) {
    CopyText(PluginTable[i].DllPath, sizeof PluginTable[i].DllPath, paths[i].c_str());
    PluginTable[i].Kind = kind;
  }
  PluginCount = static_cast<int16_t>(paths.size());
}

PluginInstance* HostFixture::UseMemoryInstance(AEffect* effect, int16_t kind, int slot, int16_t track) {
  UseTable({"memory.dll"}, kind);
  PluginTable[0].Instances =
      static_cast<PluginInstance*>(HeapAllocZero(GeneralHeap, sizeof(PluginInstance) * PluginInstanceSlots));
  PluginInstance* in = &PluginTable[0].Instances[slot];
  in->Effect = effect;
  in->Owner = &PluginTable[0];
  in->State = InstanceLive;
  in->OwnerTrack = track;
  in->VstVersion = 2400;
  // The memory is zeroed, so fields that must start at -1 are set by hand.
  in->AutomationPreset = -1;
  in->AutomationProgram = -1;
  return in;
}

void HostFixture::ForgetMemoryInstance(PluginInstance* in) {
  if (!in || !PluginTable) return;
  // ProgramNames is freed before the record is wiped, which would lose its pointer. The record
  // lies inside the Instances array freed last, so the caller's pointer is dead afterwards; the
  // effect itself stays with the test.
  HeapFreeNull(GeneralHeap, &in->ProgramNames);
  std::memset(in, 0, sizeof *in);
  HeapFreeNull(GeneralHeap, &PluginTable[0].Instances);
}

std::vector<std::string>& HostFixture::Messages() { return g_messages; }

void HostFixture::PluginTrack(int t, int16_t plugin, int16_t slot) {
  // A failed assertion leaves only this function, not the calling test.
  ASSERT_TRUE(GrowTrackTable(t + 4, false));
  TrackRecord& r = Track(t);
  r.Kind = 2;
  r.Enabled = 1;
  r.MissingPluginOff = 0;
  r.PluginIndex = plugin;
  r.InstanceIndex = slot;
  if (t > SongHead.HighestUsedTrack) SongHead.HighestUsedTrack = static_cast<int16_t>(t);
}
void HostFixture::AnswerWith(int answer) { g_answer = answer; }
void HostFixture::AnswerTitle(const std::string& title, int answer) { g_titleAnswers[title] = answer; }

std::string HostFixture::Setting(const char* section, const char* key) {
  char text[600];
  ReadProfileText(SettingsFilePath, section, key, "<none>", text, sizeof text);
  return text;
}

}  // namespace host_test

namespace host_test {

void HostFixture::FreshPluginTrack(int t, uint8_t trackKind) {
  TrackRecord& r = Track(t);
  // The old instance is released while the track still holds its index; the -1 set below then
  // leaves the track without one when the instances are reconciled.
  if (r.InstanceIndex >= 0) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(r.InstanceIndex));
  FreeTrackPluginState(static_cast<int16_t>(t));
  FreeTrackProgramNames(static_cast<int16_t>(t));
  r.Kind = trackKind;
  r.Enabled = 1;
  r.PluginIndex = 0;
  r.InstanceIndex = -1;
  r.PluginProgram = 0;
  ReconcilePluginInstances();
}

PluginInstance* HostFixture::TrackInstance(int t) {
  PluginInstance* in = nullptr;
  FindTrackPluginInstance(static_cast<int16_t>(t), nullptr, &in, nullptr);
  return in;
}

// from must be less than frames, because the mean is taken over frames - from samples. A steady
// sine of amplitude 0.5 gives about 0.354.
double RenderNoteLevel(PluginInstance* in, int32_t frames, int32_t from, int outputChoice, bool mono) {
  for (int q = 0; q < EventQueueCount_; ++q) ClearTrackEventQueue(q);
  QueuePluginNoteFrames(57, 110, 0, frames, 0);
  std::vector<float> mix(2 * static_cast<size_t>(frames), 0.0f);
  PluginRenderRequest r{};
  r.mix = mix.data();
  r.frames = frames;
  r.layout = 1;
  r.leftGain = 1.0f;
  r.rightGain = 1.0f;
  r.outputChoice = static_cast<int16_t>(outputChoice);
  r.mono = mono;
  EXPECT_EQ(RenderPluginBlock(in, r), 1);
  ReleaseHeldNotes(in);
  // Let the note end before the next one.
  for (int i = 0; i < 40; ++i) RenderPluginTail(in, 1, -1);
  double sum = 0.0;
  for (int32_t i = from; i < frames; ++i) sum += static_cast<double>(mix[2 * i]) * mix[2 * i];
  return std::sqrt(sum / (frames - from));
}

}  // namespace host_test
