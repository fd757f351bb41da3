/*
 * Drives the effect base class the way a host would and checks what comes back. Probe objects turn
 * the calls they receive into one text log, so a table row can pair a request with the expected
 * log and the expected answer. Requests go in through the object's dispatcher or through the
 * function pointers of its record. Calls in the other direction run through wrappers into a fake
 * host, which keeps the last request in file-level variables that a test must reset before use.
 */
#include "instrument/audio_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "instrument/aeff_editor.h"
#include "instrument/audio_effect_x.h"

namespace {

// Stands for every pointer the host hands over, so the log can show where it went.
char g_hostBuffer[64];
// The tests compare this address for identity and pass it under many pointer types. The probes and
// the fake host record it without reading what it points at.
void* const kPtr = g_hostBuffer;

// Prints "p" for the shared pointer, "0" for null and "?" for a different one, so a mangled
// pointer shows up in the log without an address that changes from run to run.
std::string Arg(void* p) { return p == kPtr ? "p" : (p ? "?" : "0"); }
std::string Arg(bool b) { return b ? "1" : "0"; }
// Other pointer types would match this template exactly and bypass the void* overload, which is
// why the probe converts them with Ptr first.
template <typename T>
std::string Arg(T v) {
  std::ostringstream s;
  // Default stream formatting drops trailing zeros, so 48000.0f appears in the log as 48000 and
  // 0.5f as 0.5.
  s << v;
  return s.str();
}

// A plug-in that logs every operation the dispatcher reaches and answers 7 or true.
class ProbeEffect : public AudioEffectX {
 public:
  // Three programs and eight parameters set the clamping limits seen in the tables: program 9
  // becomes 2 and parameter 20 becomes 7.
  explicit ProbeEffect(audioMasterCallback host = nullptr, bool* deleted = nullptr)
      : AudioEffectX(host, 3, 8), deleted_(deleted) {}
  ~ProbeEffect() override {
    // The flag lives outside the object, so it can still be read after the deletion. It has to
    // outlive the probe.
    if (deleted_) *deleted_ = true;
  }

  std::string log;
  // Public so that a test can change the level between two requests. It starts at one half, which
  // exposes how the dispatcher rounds.
  float vu = 0.5f;

  // Logs the frame count and leaves the buffers untouched, which lets a test pass arrays of null
  // channel pointers.
  void process(float**, float**, int32_t frames) override { Log("process", frames); }
  void processReplacing(float**, float**, int32_t frames) override {
    Log("processReplacing", frames);
  }
  void setParameter(int32_t index, float value) override { Log("setParameter", index, value); }
  float getParameter(int32_t index) override {
    Log("getParameter", index);
    // A value other than 0, so that an answer from the probe differs from the 0 given for a
    // refused index.
    return 0.25f;
  }
  void open() override { Log("open"); }
  void close() override { Log("close"); }
  // The comma operator logs first and then yields 7. The same form serves the other overrides that
  // return a value.
  int32_t getProgram() override { return Log("getProgram"), 7; }
  void setProgram(int32_t program) override { Log("setProgram", program); }
  void setProgramName(char* name) override { Log("setProgramName", Ptr(name)); }
  void getProgramName(char* name) override { Log("getProgramName", Ptr(name)); }
  void getParameterLabel(int32_t i, char* t) override { Log("getParameterLabel", i, Ptr(t)); }
  void getParameterDisplay(int32_t i, char* t) override {
    Log("getParameterDisplay", i, Ptr(t));
  }
  void getParameterName(int32_t i, char* t) override { Log("getParameterName", i, Ptr(t)); }
  float getVu() override { return Log("getVu"), vu; }
  // The dispatcher takes isPreset from the index: index 1 is logged as getChunk(p,1), index 0 as
  // getChunk(p,0).
  int32_t getChunk(void** data, bool isPreset) override {
    return Log("getChunk", Ptr(data), isPreset), 7;
  }
  int32_t setChunk(void* data, int32_t size, bool isPreset) override {
    // data is already a void*, so it reaches the right Arg overload without Ptr.
    return Log("setChunk", data, size, isPreset), 7;
  }
  void setSampleRate(float rate) override { Log("setSampleRate", rate); }
  void setBlockSize(int32_t size) override { Log("setBlockSize", size); }
  void suspend() override { Log("suspend"); }
  void resume() override { Log("resume"); }
  int32_t processEvents(VstEvents* e) override { return Log("processEvents", Ptr(e)), 7; }
  bool canParameterBeAutomated(int32_t i) override {
    return Log("canParameterBeAutomated", i), true;
  }
  bool string2parameter(int32_t i, char* t) override {
    return Log("string2parameter", i, Ptr(t)), true;
  }
  int32_t getNumCategories() override { return Log("getNumCategories"), 7; }
  // The category comes from the request's value and the program from its index, so index 1 with
  // value 4 is logged as (4,1,p).
  bool getProgramNameIndexed(int32_t c, int32_t i, char* t) override {
    return Log("getProgramNameIndexed", c, i, Ptr(t)), true;
  }
  bool copyProgram(int32_t d) override { return Log("copyProgram", d), true; }
  void inputConnected(int32_t i, bool s) override { Log("inputConnected", i, s); }
  void outputConnected(int32_t i, bool s) override { Log("outputConnected", i, s); }
  bool getInputProperties(int32_t i, VstPinProperties* p) override {
    return Log("getInputProperties", i, Ptr(p)), true;
  }
  bool getOutputProperties(int32_t i, VstPinProperties* p) override {
    return Log("getOutputProperties", i, Ptr(p)), true;
  }
  int32_t getPlugCategory() override { return Log("getPlugCategory"), 7; }
  int32_t reportCurrentPosition() override { return Log("reportCurrentPosition"), 7; }
  float* reportDestinationBuffer() override {
    // Hands back the shared address under another type, so the test can check that the dispatcher
    // returns a pointer intact as an integer.
    return Log("reportDestinationBuffer"), reinterpret_cast<float*>(g_hostBuffer);
  }
  bool offlineNotify(VstAudioFile* f, int32_t n, bool start) override {
    return Log("offlineNotify", Ptr(f), n, start), true;
  }
  bool offlinePrepare(VstOfflineTask* t, int32_t n) override {
    return Log("offlinePrepare", Ptr(t), n), true;
  }
  bool offlineRun(VstOfflineTask* t, int32_t n) override {
    return Log("offlineRun", Ptr(t), n), true;
  }
  bool processVariableIo(VstVariableIo* v) override {
    return Log("processVariableIo", Ptr(v)), true;
  }
  bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
    return Log("setSpeakerArrangement", Ptr(in), Ptr(out)), true;
  }
  void setBlockSizeAndSampleRate(int32_t size, float rate) override {
    Log("setBlockSizeAndSampleRate", size, rate);
  }
  bool setBypass(bool b) override { return Log("setBypass", b), true; }
  bool getEffectName(char* t) override { return Log("getEffectName", Ptr(t)), true; }
  bool getErrorText(char* t) override { return Log("getErrorText", Ptr(t)), true; }
  bool getVendorString(char* t) override { return Log("getVendorString", Ptr(t)), true; }
  bool getProductString(char* t) override { return Log("getProductString", Ptr(t)), true; }
  int32_t getVendorVersion() override { return Log("getVendorVersion"), 7; }
  // Takes the four request arguments in their original order, which makes its row a check that
  // none is lost or swapped.
  intptr_t vendorSpecific(int32_t a, intptr_t b, void* p, float f) override {
    return Log("vendorSpecific", a, b, Ptr(p), f), 7;
  }
  int32_t canDo(char* t) override { return Log("canDo", Ptr(t)), 7; }
  void* getIcon() override { return Log("getIcon"), kPtr; }
  bool setViewPosition(int32_t x, int32_t y) override {
    return Log("setViewPosition", x, y), true;
  }
  int32_t getGetTailSize() override { return Log("getGetTailSize"), 7; }
  int32_t fxIdle() override { return Log("fxIdle"), 7; }
  bool getParameterProperties(int32_t i, VstParameterProperties* p) override {
    return Log("getParameterProperties", i, Ptr(p)), true;
  }
  // Answers true while the dispatcher is expected to give 0, because this opcode reports the
  // opposite of the method.
  bool keysRequired() override { return Log("keysRequired"), true; }
  int32_t getVstVersion() override { return Log("getVstVersion"), 7; }
  int32_t getMidiProgramName(int32_t c, MidiProgramName* n) override {
    return Log("getMidiProgramName", c, Ptr(n)), 7;
  }
  int32_t getCurrentMidiProgram(int32_t c, MidiProgramName* n) override {
    return Log("getCurrentMidiProgram", c, Ptr(n)), 7;
  }
  int32_t getMidiProgramCategory(int32_t c, MidiProgramCategory* n) override {
    return Log("getMidiProgramCategory", c, Ptr(n)), 7;
  }
  bool hasMidiProgramsChanged(int32_t c) override {
    return Log("hasMidiProgramsChanged", c), true;
  }
  bool getMidiKeyName(int32_t c, MidiKeyName* k) override {
    return Log("getMidiKeyName", c, Ptr(k)), true;
  }
  bool beginSetProgram() override { return Log("beginSetProgram"), true; }
  bool endSetProgram() override { return Log("endSetProgram"), true; }

 private:
  // Strips the type and any const from a pointer so that Arg(void*) is chosen. Without it a char*
  // would be streamed as text and other pointers as raw addresses.
  template <typename T>
  static void* Ptr(T* p) {
    return const_cast<void*>(static_cast<const void*>(p));
  }
  // Appends one entry such as vendorSpecific(1,2,p,0.5). Entries are kept in call order, so
  // comparing the whole string also catches extra, missing or reordered calls.
  template <typename... Args>
  void Log(const char* name, Args... args) {
    // The separator goes before an entry, not after it, so a log with a single call has no
    // trailing blank to match.
    if (!log.empty()) log += ' ';
    log += name;
    // A braced list evaluates its elements from left to right, so the parts keep the order of the
    // arguments.
    std::vector<std::string> parts{Arg(args)...};
    // A call without arguments is logged as the bare name, for example "open" and not "open()".
    if (parts.empty()) return;
    log += '(';
    for (size_t k = 0; k < parts.size(); ++k) log += (k ? "," : "") + parts[k];
    log += ')';
  }
  // Not owned, and null when the test does not watch for deletion.
  bool* deleted_;
};

// The plain base with nothing overridden but the abstract process.
class PlainEffect : public AudioEffectX {
 public:
  // One program and four parameters, so index 0 is valid for both and the highest parameter is 3.
  PlainEffect(audioMasterCallback host = nullptr) : AudioEffectX(host, 1, 4) {}
  void process(float**, float**, int32_t) override {}
};

// One row holds a request and its expected outcome.
struct ForwardCase {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  // Selects between the shared pointer and null for the request's ptr argument.
  bool withPtr;
  float opt;
  // An empty text means that no logging override may be reached, as with a refused index or an
  // opcode that has no handler here.
  const char* log;
  intptr_t result;
};

// Checks the path from an opcode to its method, including which request field feeds which argument
// and how the method's return value becomes the answer.
TEST(AudioEffectDispatcher, ForwardsEveryOpcode) {
  // Opcodes that return a pointer answer with an integer, so the expected address is converted
  // once here.
  const intptr_t kValuePtr = reinterpret_cast<intptr_t>(kPtr);
  // Indices above the range move to the last entry: parameter 50 becomes 7 and program 5 becomes
  // 2. Negative ones reach no method and answer 0. A bypass value of 5 arrives as true, logged as
  // 1. Methods without a result answer 0 in some rows and 1 in others, such as the pin
  // connections, so the answer cannot be derived from the signature. Opcode 200 stands for an
  // unknown request.
  const ForwardCase cases[] = {
      {effOpen, 0, 0, false, 0, "open", 0},
      {effClose, 0, 0, false, 0, "close", 0},
      {effSetProgram, 0, 2, false, 0, "setProgram(2)", 0},
      {effSetProgram, 0, 9, false, 0, "setProgram(2)", 0},  // clamped to the last program
      {effSetProgram, 0, -1, false, 0, "", 0},               // refused
      {effGetProgram, 0, 0, false, 0, "getProgram", 7},
      {effSetProgramName, 0, 0, true, 0, "setProgramName(p)", 0},
      {effGetProgramName, 0, 0, true, 0, "getProgramName(p)", 0},
      {effGetParamLabel, 3, 0, true, 0, "getParameterLabel(3,p)", 0},
      {effGetParamDisplay, 20, 0, true, 0, "getParameterDisplay(7,p)", 0},
      {effGetParamName, 7, 0, true, 0, "getParameterName(7,p)", 0},
      {effGetParamName, -2, 0, true, 0, "", 0},
      {effGetVu, 0, 0, false, 0, "getVu", 16383},
      {effSetSampleRate, 0, 0, false, 48000.0f, "setSampleRate(48000)", 0},
      {effSetBlockSize, 0, 256, false, 0, "setBlockSize(256)", 0},
      {effMainsChanged, 0, 0, false, 0, "suspend", 0},
      {effMainsChanged, 0, 1, false, 0, "resume", 0},
      {effEditDraw, 0, 0, true, 0, "", 0},
      {effEditMouse, 1, 2, false, 0, "", 0},
      {effEditKey, 1, 2, false, 0, "", 0},
      {effEditTop, 0, 0, false, 0, "", 0},
      {effEditSleep, 0, 0, false, 0, "", 0},
      {effIdentify, 0, 0, false, 0, "", FourCharCode('N', 'v', 'E', 'f')},
      {effGetChunk, 1, 0, true, 0, "getChunk(p,1)", 7},
      {effGetChunk, 0, 0, true, 0, "getChunk(p,0)", 7},
      {effSetChunk, 0, 100, true, 0, "setChunk(p,100,0)", 7},
      {effSetChunk, 1, 12, true, 0, "setChunk(p,12,1)", 7},
      {effProcessEvents, 0, 0, true, 0, "processEvents(p)", 7},
      {effCanBeAutomated, 2, 0, false, 0, "canParameterBeAutomated(2)", 1},
      {effCanBeAutomated, 50, 0, false, 0, "canParameterBeAutomated(7)", 1},
      {effCanBeAutomated, -1, 0, false, 0, "", 0},
      {effString2Parameter, 1, 0, true, 0, "string2parameter(1,p)", 1},
      {effGetNumProgramCategories, 0, 0, false, 0, "getNumCategories", 7},
      {effGetProgramNameIndexed, 1, 4, true, 0, "getProgramNameIndexed(4,1,p)", 1},
      {effGetProgramNameIndexed, -1, 0, true, 0, "", 0},
      {effCopyProgram, 5, 0, false, 0, "copyProgram(2)", 1},
      {effConnectInput, 0, 1, false, 0, "inputConnected(0,1)", 1},
      {effConnectOutput, 1, 0, false, 0, "outputConnected(1,0)", 1},
      {effGetInputProperties, 0, 0, true, 0, "getInputProperties(0,p)", 1},
      {effGetOutputProperties, 1, 0, true, 0, "getOutputProperties(1,p)", 1},
      {effGetPlugCategory, 0, 0, false, 0, "getPlugCategory", 7},
      {effGetCurrentPosition, 0, 0, false, 0, "reportCurrentPosition", 7},
      {effGetDestinationBuffer, 0, 0, false, 0, "reportDestinationBuffer", kValuePtr},
      {effOfflineNotify, 1, 3, true, 0, "offlineNotify(p,3,1)", 1},
      {effOfflinePrepare, 0, 2, true, 0, "offlinePrepare(p,2)", 1},
      {effOfflineRun, 0, 4, true, 0, "offlineRun(p,4)", 1},
      {effProcessVarIo, 0, 0, true, 0, "processVariableIo(p)", 1},
      {effSetSpeakerArrangement, 0, kValuePtr, true, 0, "setSpeakerArrangement(p,p)", 1},
      {effSetBlockSizeAndSampleRate, 0, 512, false, 96000.0f,
       "setBlockSizeAndSampleRate(512,96000)", 1},
      {effSetBypass, 0, 5, false, 0, "setBypass(1)", 1},
      {effGetEffectName, 0, 0, true, 0, "getEffectName(p)", 1},
      {effGetErrorText, 0, 0, true, 0, "getErrorText(p)", 1},
      {effGetVendorString, 0, 0, true, 0, "getVendorString(p)", 1},
      {effGetProductString, 0, 0, true, 0, "getProductString(p)", 1},
      {effGetVendorVersion, 0, 0, false, 0, "getVendorVersion", 7},
      {effVendorSpecific, 1, 2, true, 0.5f, "vendorSpecific(1,2,p,0.5)", 7},
      {effCanDo, 0, 0, true, 0, "canDo(p)", 7},
      {effGetTailSize, 0, 0, false, 0, "getGetTailSize", 7},
      {effIdle, 0, 0, false, 0, "fxIdle", 7},
      {effGetIcon, 0, 0, false, 0, "getIcon", kValuePtr},
      {effSetViewPosition, 10, 20, false, 0, "setViewPosition(10,20)", 1},
      {effGetParameterProperties, 3, 0, true, 0, "getParameterProperties(3,p)", 1},
      {effKeysRequired, 0, 0, false, 0, "keysRequired", 0},  // answered inverted
      {effGetVstVersion, 0, 0, false, 0, "getVstVersion", 7},
      {effGetMidiProgramName, 2, 0, true, 0, "getMidiProgramName(2,p)", 7},
      {effGetCurrentMidiProgram, 2, 0, true, 0, "getCurrentMidiProgram(2,p)", 7},
      {effGetMidiProgramCategory, 2, 0, true, 0, "getMidiProgramCategory(2,p)", 7},
      {effHasMidiProgramsChanged, 1, 0, false, 0, "hasMidiProgramsChanged(1)", 1},
      {effGetMidiKeyName, 1, 0, true, 0, "getMidiKeyName(1,p)", 1},
      {effBeginSetProgram, 0, 0, false, 0, "beginSetProgram", 1},
      {effEndSetProgram, 0, 0, false, 0, "endSetProgram", 1},
      {effGetSpeakerArrangement, 0, 0, true, 0, "", 0},
      {effGetNumMidiInputChannels, 0, 0, false, 0, "", 0},
      {200, 0, 0, false, 0, "", 0},
  };
  for (const ForwardCase& c : cases) {
    // A fresh probe for each row keeps the log free of earlier entries.
    ProbeEffect probe;
    // Calls the member function directly and not the record's entry, which matters for effClose:
    // the entry deletes the object, and this one lives on the stack.
    const intptr_t result =
        probe.dispatcher(c.opcode, c.index, c.value, c.withPtr ? kPtr : nullptr, c.opt);
    // The rows share this assertion, so the opcode in the message is what identifies a failing
    // one.
    EXPECT_EQ(probe.log, c.log) << "opcode " << c.opcode;
    EXPECT_EQ(result, c.result) << "opcode " << c.opcode;
  }
}

// The request's index and value are zero throughout this table, so a row needs nothing but the
// opcode and the answer.
struct DefaultCase {
  int32_t opcode;
  intptr_t result;
};

// Pins what a plug-in answers when it overrides nothing but process. Not all defaults are 0: the
// version is 2100, the current MIDI program is -1, and effKeysRequired gives 1 because the answer
// is inverted.
TEST(AudioEffectDispatcher, BaseAnswers) {
  const DefaultCase cases[] = {
      {effOpen, 0}, {effClose, 0}, {effGetProgram, 0}, {effGetVu, 0},
      {effEditGetRect, 0}, {effEditOpen, 0}, {effEditClose, 0}, {effEditIdle, 0},
      {effIdentify, FourCharCode('N', 'v', 'E', 'f')}, {effGetChunk, 0}, {effSetChunk, 0},
      {effProcessEvents, 0}, {effCanBeAutomated, 1}, {effString2Parameter, 0},
      {effGetNumProgramCategories, 1}, {effGetProgramNameIndexed, 0}, {effCopyProgram, 0},
      {effConnectInput, 1}, {effConnectOutput, 1}, {effGetInputProperties, 0},
      {effGetOutputProperties, 0}, {effGetPlugCategory, kPlugCategUnknown},
      {effGetCurrentPosition, 0}, {effGetDestinationBuffer, 0}, {effOfflineNotify, 0},
      {effOfflinePrepare, 0}, {effOfflineRun, 0}, {effProcessVarIo, 0},
      {effSetSpeakerArrangement, 0}, {effSetBlockSizeAndSampleRate, 1}, {effSetBypass, 0},
      {effGetEffectName, 0}, {effGetErrorText, 0}, {effGetVendorString, 0},
      {effGetProductString, 0}, {effGetVendorVersion, 0}, {effVendorSpecific, 0}, {effCanDo, 0},
      {effGetTailSize, 0}, {effIdle, 0}, {effGetIcon, 0}, {effSetViewPosition, 0},
      {effGetParameterProperties, 0}, {effKeysRequired, 1}, {effGetVstVersion, 2100},
      {effEditKeyDown, 0}, {effEditKeyUp, 0}, {effSetEditKnobMode, 0},
      {effGetMidiProgramName, 0}, {effGetCurrentMidiProgram, -1}, {effGetMidiProgramCategory, 0},
      {effHasMidiProgramsChanged, 0}, {effGetMidiKeyName, 0}, {effBeginSetProgram, 0},
      {effEndSetProgram, 0},
  };
  for (const DefaultCase& c : cases) {
    PlainEffect plain;
    // A real writable buffer takes the place of the shared pointer, because base methods may write
    // through it. The text getters in the next test do so.
    char text[64] = "x";
    EXPECT_EQ(plain.dispatcher(c.opcode, 0, 0, text, 0.0f), c.result) << "opcode " << c.opcode;
  }
}

// Follows the base class through a series of requests on one object, so later steps depend on the
// state that earlier ones left.
TEST(AudioEffectDispatcher, BaseStateAndTexts) {
  PlainEffect plain;
  plain.dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(plain.dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 0);

  // Starts with visible text, so the empty result below proves that the getter wrote a terminator
  // and did not just leave the buffer alone.
  char text[16] = "keep";
  plain.dispatcher(effGetParamName, 1, 0, text, 0.0f);
  EXPECT_STREQ(text, "");
  // The previous request emptied the buffer, so it needs content again before the next getter is
  // tried.
  std::strcpy(text, "keep");
  plain.dispatcher(effGetProgramName, 0, 0, text, 0.0f);
  EXPECT_STREQ(text, "");
  // The host's name handed to setProgramName is only read.
  std::strcpy(text, "Lead");
  plain.dispatcher(effSetProgramName, 0, 0, text, 0.0f);
  EXPECT_STREQ(text, "Lead");

  plain.dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  plain.dispatcher(effSetBlockSize, 0, 64, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(plain.getSampleRate(), 48000.0f);
  EXPECT_EQ(plain.getBlockSize(), 64);
  // Size travels in value and rate in opt, both in one request. The new rate of 22050 also feeds
  // the two conversions further down.
  plain.dispatcher(effSetBlockSizeAndSampleRate, 0, 128, nullptr, 22050.0f);
  EXPECT_FLOAT_EQ(plain.getSampleRate(), 22050.0f);
  EXPECT_EQ(plain.getBlockSize(), 128);

  // Period and length texts use the plug-in's sample rate.
  plain.Hz2string(50.0f, text);
  // At 22050 samples per second, one period of 50 Hz lasts 22050 / 50 = 441 samples.
  EXPECT_STREQ(text, "441.0000");
  // 2205 samples at 22050 per second last 0.1 seconds, which is 100 milliseconds.
  plain.ms2string(2205.0f, text);
  EXPECT_STREQ(text, "100.0000");
  // Zero amplitude has no finite decibel value, so a fixed text for minus infinity is expected,
  // padded with blanks.
  plain.dB2string(0.0f, text);
  EXPECT_STREQ(text, "  -oo   ");
  plain.float2string(1.5f, text);
  EXPECT_STREQ(text, "1.500000");
  // The number is padded on the left with blanks, and a comparison has to include them.
  plain.long2string(5, text);
  EXPECT_STREQ(text, "      5");
}

TEST(AudioEffectDispatcher, VuScalesToTheHostRange) {
  ProbeEffect probe;
  // 0.5 times 32767 is 16383.5, and the conversion to an integer drops the fraction.
  EXPECT_EQ(probe.dispatcher(effGetVu, 0, 0, nullptr, 0.0f), 16383);
  probe.vu = 1.0f;
  EXPECT_EQ(probe.dispatcher(effGetVu, 0, 0, nullptr, 0.0f), 32767);
  probe.vu = 1e30f;  // held at the end of the range instead of an undefined conversion
  // The limit is the largest int32_t and not 32767, so a level above 1.0 is not cut back to full
  // scale.
  EXPECT_EQ(probe.dispatcher(effGetVu, 0, 0, nullptr, 0.0f), 2147483647);
}

// Checks the plain record that a host reads: first its defaults, then that the setters write into
// the same record.
TEST(AudioEffectRecord, FieldsAndFlags) {
  PlainEffect plain;
  // The pointer stays in use while the setters run, so later checks see their changes without
  // fetching it again.
  AEffect* e = plain.getAeffect();
  EXPECT_EQ(e->magic, kEffectMagic);
  // The entries are handed the record and not the object, so this link is what leads from one to
  // the other.
  EXPECT_EQ(e->object, &plain);
  EXPECT_EQ(e->numPrograms, 1);
  EXPECT_EQ(e->numParams, 4);
  // One input and two outputs are the defaults until a plug-in sets its own counts.
  EXPECT_EQ(e->numInputs, 1);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->flags, 0);
  EXPECT_FLOAT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(e->uniqueID, FourCharCode('N', 'o', 'E', 'f'));
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(e->dispatcher, &DispatchEffectEntry);
  EXPECT_EQ(e->processReplacing, &ProcessReplacingEntry);
  EXPECT_EQ(e->processDoubleReplacing, nullptr);
  EXPECT_EQ(e->resvd1, 0);
  EXPECT_EQ(e->user, nullptr);
  for (char byte : e->future) EXPECT_EQ(byte, 0);
  // These defaults return in the host wrapper table as the results of updateSampleRate and
  // updateBlockSize.
  EXPECT_FLOAT_EQ(plain.getSampleRate(), 44100.0f);
  EXPECT_EQ(plain.getBlockSize(), 1024);

  plain.setUniqueID(FourCharCode('F', 'N', 'K', 'Q'));
  plain.setNumInputs(0);
  plain.setNumOutputs(6);
  plain.setInitialDelay(32);
  plain.setRealtimeQualities(3);
  plain.setOfflineQualities(4);
  // The first character lands in the highest byte: F, N, K and Q are 0x46, 0x4E, 0x4B and 0x51.
  EXPECT_EQ(e->uniqueID, 0x464E4B51);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 6);
  EXPECT_EQ(e->initialDelay, 32);
  EXPECT_EQ(e->realQualities, 3);
  EXPECT_EQ(e->offQualities, 4);

  // The setters are stored as plain function pointers, which works because the lambdas below
  // capture nothing.
  struct FlagCase {
    void (*set)(PlainEffect&, bool);
    int32_t flag;
  };
  const FlagCase flags[] = {
      {[](PlainEffect& p, bool s) { p.hasVu(s); }, effFlagsHasVu},
      {[](PlainEffect& p, bool s) { p.hasClip(s); }, effFlagsHasClip},
      {[](PlainEffect& p, bool s) { p.canMono(s); }, effFlagsCanMono},
      {[](PlainEffect& p, bool s) { p.canProcessReplacing(s); }, effFlagsCanReplacing},
      {[](PlainEffect& p, bool s) { p.programsAreChunks(s); }, effFlagsProgramChunks},
      {[](PlainEffect& p, bool s) { p.isSynth(s); }, effFlagsIsSynth},
      {[](PlainEffect& p, bool s) { p.noTail(s); }, effFlagsNoSoundInStop},
      {[](PlainEffect& p, bool s) { p.wantAsyncOperation(s); }, effFlagsExtIsAsync},
      {[](PlainEffect& p, bool s) { p.hasExternalBuffer(s); }, effFlagsExtHasBuffer},
  };
  for (const FlagCase& f : flags) {
    f.set(plain, true);
    // Compares the whole word and not just one bit, so a setter that touched another flag would
    // fail too.
    EXPECT_EQ(e->flags, f.flag);
    // Clearing must bring the word back to 0, which is also the starting point the next row relies
    // on.
    f.set(plain, false);
    EXPECT_EQ(e->flags, 0);
  }
  // Called without an argument, the setter switches the flag on. The base then reports the synth
  // category where it reported unknown before.
  plain.isSynth();
  EXPECT_EQ(plain.dispatcher(effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategSynth);
}

// Goes through the function pointers of the record, as a host does. The parameter entries refuse
// an index that is too high, whereas the dispatcher clamps it for its parameter opcodes.
TEST(AudioEffectEntries, ReachTheObjectAndCheckHostIndices) {
  ProbeEffect probe;
  AEffect* e = probe.getAeffect();
  // Null channels are enough, since the probe never reads them.
  float* buffers[2] = {nullptr, nullptr};
  e->process(e, buffers, buffers, 16);
  e->processReplacing(e, buffers, buffers, 32);
  e->setParameter(e, 3, 0.5f);
  e->setParameter(e, 99, 0.75f);  // beyond the host's parameters: refused, not moved to another
  e->setParameter(e, -1, 0.25f);  // refused
  EXPECT_FLOAT_EQ(e->getParameter(e, 2), 0.25f);
  // Refused reads answer 0 and not the probe's 0.25, so the object was not asked.
  EXPECT_FLOAT_EQ(e->getParameter(e, -5), 0.0f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 99), 0.0f);
  // The refused calls leave no trace, so of the seven calls above just four appear.
  EXPECT_EQ(probe.log, "process(16) processReplacing(32) setParameter(3,0.5) getParameter(2)");
  EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 7);
}

// Closing through the record's entry ends the object's life, so it must come from new and must not
// be deleted again by the caller.
TEST(AudioEffectEntries, CloseDeletesTheObject) {
  // Declared before the object and outside it, so reading it after the deletion is valid.
  bool deleted = false;
  ProbeEffect* probe = new ProbeEffect(nullptr, &deleted);
  AEffect* e = probe->getAeffect();
  EXPECT_EQ(e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f), 0);
  EXPECT_FALSE(deleted);
  // The entry answers 1 here, while the member dispatcher answers 0 to the same opcode. From this
  // line on, neither probe nor e may be used.
  EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
  EXPECT_TRUE(deleted);
}

TEST(ClampHostIndex, RefusesNegativesAndClampsTheRest) {
  // An arbitrary marker that shows whether a refused call leaves the output untouched.
  int32_t out = -9;
  EXPECT_FALSE(ClampHostIndex(-1, 4, &out));
  EXPECT_EQ(out, -9);
  // With a count of zero there is no last entry to clamp to, so even index 0 is refused.
  EXPECT_FALSE(ClampHostIndex(0, 0, &out));
  ASSERT_TRUE(ClampHostIndex(0, 4, &out));
  EXPECT_EQ(out, 0);
  ASSERT_TRUE(ClampHostIndex(3, 4, &out));
  EXPECT_EQ(out, 3);
  // The comparison has to happen at full width. With a 64-bit intptr_t, cutting this value to 32
  // bits first would give -1 and not a large index.
  ASSERT_TRUE(ClampHostIndex(std::numeric_limits<intptr_t>::max(), 4, &out));
  EXPECT_EQ(out, 3);
}

// An editor that logs what the dispatcher hands it.
class ProbeEditor : public AEffEditor {
 public:
  // The log belongs to the caller because the destructor still writes to it, so it has to outlive
  // the editor.
  ProbeEditor(AudioEffect* effect, std::string* log) : AEffEditor(effect), log_(log) {
    // The order is top, left, bottom, right, so this is 300 high and 400 wide.
    rect = {0, 0, 300, 400};
  }
  ~ProbeEditor() override { *log_ += "deleted "; }
  bool open(void* window) override {
    *log_ += std::string("open(") + Arg(window) + ") ";
    // Passes on the base class's answer, so the dispatcher's result of 1 for opening comes from
    // there.
    return AEffEditor::open(window);
  }
  void close() override { *log_ += "close "; }
  void idle() override { *log_ += "idle "; }
  // The two key codes are cast to int because byte-sized values would be streamed as characters
  // and not as numbers.
  int32_t onKeyDown(VstKeyCode& k) override {
    *log_ += "down(" + Arg(k.character) + "," + Arg(int(k.virt)) + "," + Arg(int(k.modifiers)) +
             ") ";
    return 1;
  }
  int32_t onKeyUp(VstKeyCode& k) override {
    *log_ += "up(" + Arg(k.character) + "," + Arg(int(k.virt)) + "," + Arg(int(k.modifiers)) +
             ") ";
    return 1;
  }
  bool setKnobMode(int32_t mode) override {
    *log_ += "knob(" + Arg(mode) + ") ";
    return true;
  }

 private:
  // Not owned.
  std::string* log_;
};

// Walks through an editor's life: none attached, attached, used, and deleted together with its
// effect.
TEST(AudioEffectEditor, DispatcherReachesTheEditor) {
  // Declared outside the inner block so that it survives the effect and can record the editor's
  // deletion.
  std::string log;
  {
    PlainEffect plain;
    EXPECT_EQ(plain.getAeffect()->flags & effFlagsHasEditor, 0);
    // Without an editor the editor opcodes answer 0.
    ERect* rect = nullptr;
    // The request passes the address of a pointer, which the effect may fill in. Without an editor
    // it must stay null.
    EXPECT_EQ(plain.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(plain.dispatcher(effEditOpen, 0, 0, kPtr, 0.0f), 0);
    EXPECT_EQ(plain.dispatcher(effEditKeyDown, 65, 1, nullptr, 0.0f), 0);
    EXPECT_EQ(plain.getEditor(), nullptr);

    // The result of new is not kept: the constructor attaches the editor to the effect and raises
    // the editor flag. The effect then deletes it, so a delete here would free it twice.
    new ProbeEditor(&plain, &log);
    EXPECT_NE(plain.getAeffect()->flags & effFlagsHasEditor, 0);
    ASSERT_NE(plain.getEditor(), nullptr);
    EXPECT_EQ(plain.dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(rect->right, 400);
    EXPECT_EQ(plain.dispatcher(effEditOpen, 0, 0, kPtr, 0.0f), 1);
    // Idle has no result to pass on, so the answer is 0 although the editor was reached.
    EXPECT_EQ(plain.dispatcher(effEditIdle, 0, 0, nullptr, 0.0f), 0);
    // The character comes from index, the virtual key from value and the modifiers from opt. The
    // key is cut to one byte, 0x1A2 - 0x100 = 0xA2 = 162, and 3.9 loses its fraction and becomes
    // 3.
    EXPECT_EQ(plain.dispatcher(effEditKeyDown, 65, 0x1A2, nullptr, 3.9f), 1);
    EXPECT_EQ(plain.dispatcher(effEditKeyUp, 66, 7, nullptr, 1.0f), 1);
    EXPECT_EQ(plain.dispatcher(effSetEditKnobMode, 0, 2, nullptr, 0.0f), 1);
    EXPECT_EQ(plain.dispatcher(effEditClose, 0, 0, nullptr, 0.0f), 0);
  }
  // The last entry was written when the inner block ended, which proves that the effect destroyed
  // its editor.
  EXPECT_EQ(log, "open(p) idle down(65,162,3) up(66,7,1) knob(2) close deleted ");
}

// A host callback that records the last request and answers what the test sets.
struct HostCall {
  AEffect* effect = nullptr;
  // The opcode starts at -1, a value that none of the expected requests uses, so a missing call
  // cannot pass for a real one.
  int32_t opcode = -1, index = 0;
  intptr_t value = 0;
  void* ptr = nullptr;
  float opt = 0.0f;
  // Counts calls because the other fields hold just the latest one and would hide a repeated
  // request.
  int count = 0;
};
// Kept at file level because the callback is a plain function without a context argument of its
// own.
HostCall g_call;
// Must be set before the wrapper is called, since the fake host returns it whatever the opcode.
intptr_t g_answer = 0;

intptr_t FakeHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                  float opt) {
  g_call.effect = effect;
  g_call.opcode = opcode;
  g_call.index = index;
  g_call.value = value;
  g_call.ptr = ptr;
  g_call.opt = opt;
  ++g_call.count;
  return g_answer;
}

// One row holds a wrapper call, the request it should send, the host's reply, and the result with
// and without a host.
struct WrapperCase {
  const char* name;
  // A function pointer that brings the different return types to one integer type, so a single
  // loop can check them.
  intptr_t (*call)(AudioEffectX&);
  int32_t opcode;
  int32_t index;
  intptr_t value;
  bool withPtr;
  float opt;
  intptr_t answer;
  // Often differs from the reply, because a wrapper may test it, replace it or ignore it.
  intptr_t result;          // with the host answering `answer`
  intptr_t resultWithoutHost;
};

// Reduces a bool to exactly 1 or 0 for comparison with the table.
intptr_t B(bool b) { return b ? 1 : 0; }
intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Supplies an argument of any pointer type from the shared address. It is meant to be passed on
// and compared, since no object of that type exists there.
template <typename T>
T* As() {
  return reinterpret_cast<T*>(kPtr);
}

// Checks each wrapper twice, once with the fake host and once with none, where it has to fall back
// to a default without calling anything.
TEST(AudioEffectHost, WrappersCallTheHost) {
  const intptr_t kP = P(kPtr);
  // Replies are not read alike. For a pin, 0 means connected, and no host also counts as
  // connected. Sending events succeeds on 1 but not on 2, and canHostDo turns -1 into false, yet
  // updateDisplay turns -1 into true. A master version of 0 becomes 1. The two update wrappers
  // return the stored 44100 and 1024 although the host replies 96000 and 64. The 5 given to
  // getPreviousPlug and getNextPlug is not sent.
  const WrapperCase cases[] = {
      {"getMasterVersion", [](AudioEffectX& x) -> intptr_t { return x.getMasterVersion(); },
       audioMasterVersion, 0, 0, false, 0, 2400, 2400, 1},
      {"getMasterVersion 0", [](AudioEffectX& x) -> intptr_t { return x.getMasterVersion(); },
       audioMasterVersion, 0, 0, false, 0, 0, 1, 1},
      {"getCurrentUniqueId", [](AudioEffectX& x) -> intptr_t { return x.getCurrentUniqueId(); },
       audioMasterCurrentId, 0, 0, false, 0, 77, 77, 0},
      {"masterIdle", [](AudioEffectX& x) -> intptr_t { return x.masterIdle(), 0; },
       audioMasterIdle, 0, 0, false, 0, 1, 0, 0},
      {"isInputConnected", [](AudioEffectX& x) { return B(x.isInputConnected(3)); },
       audioMasterPinConnected, 3, 0, false, 0, 0, 1, 1},
      {"isInputConnected no", [](AudioEffectX& x) { return B(x.isInputConnected(3)); },
       audioMasterPinConnected, 3, 0, false, 0, 1, 0, 1},
      {"isOutputConnected", [](AudioEffectX& x) { return B(x.isOutputConnected(1)); },
       audioMasterPinConnected, 1, 1, false, 0, 0, 1, 1},
      {"wantEvents", [](AudioEffectX& x) -> intptr_t { return x.wantEvents(1); },
       audioMasterWantMidi, 0, 1, false, 0, 1, 1, 0},
      {"getTimeInfo", [](AudioEffectX& x) { return P(x.getTimeInfo(kVstTempoValid)); },
       audioMasterGetTime, 0, kVstTempoValid, false, 0, kP, kP, 0},
      {"tempoAt", [](AudioEffectX& x) -> intptr_t { return x.tempoAt(4410); },
       audioMasterTempoAt, 0, 4410, false, 0, 120000, 120000, 0},
      {"sendVstEventsToHost", [](AudioEffectX& x) { return B(x.sendVstEventsToHost(As<VstEvents>())); },
       audioMasterProcessEvents, 0, 0, true, 0, 1, 1, 0},
      {"sendVstEventsToHost 2", [](AudioEffectX& x) { return B(x.sendVstEventsToHost(As<VstEvents>())); },
       audioMasterProcessEvents, 0, 0, true, 0, 2, 0, 0},
      {"getNumAutomatableParameters",
       [](AudioEffectX& x) -> intptr_t { return x.getNumAutomatableParameters(); },
       audioMasterGetNumAutomatableParameters, 0, 0, false, 0, 9, 9, 0},
      {"getParameterQuantization",
       [](AudioEffectX& x) -> intptr_t { return x.getParameterQuantization(); },
       audioMasterGetParameterQuantization, 0, 0, false, 0, 9, 9, 0},
      {"ioChanged", [](AudioEffectX& x) { return B(x.ioChanged()); }, audioMasterIOChanged, 0, 0,
       false, 0, 1, 1, 0},
      {"ioChanged -1", [](AudioEffectX& x) { return B(x.ioChanged()); }, audioMasterIOChanged, 0,
       0, false, 0, -1, 0, 0},
      {"needIdle", [](AudioEffectX& x) { return B(x.needIdle()); }, audioMasterNeedIdle, 0, 0,
       false, 0, 1, 1, 0},
      {"sizeWindow", [](AudioEffectX& x) { return B(x.sizeWindow(640, 480)); },
       audioMasterSizeWindow, 640, 480, false, 0, 1, 1, 0},
      {"updateSampleRate",
       [](AudioEffectX& x) -> intptr_t { return static_cast<intptr_t>(x.updateSampleRate()); },
       audioMasterGetSampleRate, 0, 0, false, 0, 96000, 44100, 44100},
      {"updateBlockSize", [](AudioEffectX& x) -> intptr_t { return x.updateBlockSize(); },
       audioMasterGetBlockSize, 0, 0, false, 0, 64, 1024, 1024},
      {"getInputLatency", [](AudioEffectX& x) -> intptr_t { return x.getInputLatency(); },
       audioMasterGetInputLatency, 0, 0, false, 0, 128, 128, 0},
      {"getOutputLatency", [](AudioEffectX& x) -> intptr_t { return x.getOutputLatency(); },
       audioMasterGetOutputLatency, 0, 0, false, 0, 256, 256, 0},
      {"getPreviousPlug", [](AudioEffectX& x) { return P(x.getPreviousPlug(5)); },
       audioMasterGetPreviousPlug, 0, 0, false, 0, kP, kP, 0},
      {"getNextPlug", [](AudioEffectX& x) { return P(x.getNextPlug(5)); },
       audioMasterGetNextPlug, 0, 0, false, 0, kP, kP, 0},
      {"willProcessReplacing", [](AudioEffectX& x) -> intptr_t { return x.willProcessReplacing(); },
       audioMasterWillReplaceOrAccumulate, 0, 0, false, 0, 1, 1, 0},
      {"getCurrentProcessLevel",
       [](AudioEffectX& x) -> intptr_t { return x.getCurrentProcessLevel(); },
       audioMasterGetCurrentProcessLevel, 0, 0, false, 0, 2, 2, 0},
      {"getAutomationState", [](AudioEffectX& x) -> intptr_t { return x.getAutomationState(); },
       audioMasterGetAutomationState, 0, 0, false, 0, 3, 3, 0},
      {"offlineRead",
       [](AudioEffectX& x) { return B(x.offlineRead(As<VstOfflineTask>(), 2, true)); },
       audioMasterOfflineRead, 1, 2, true, 0, 1, 1, 0},
      {"offlineWrite", [](AudioEffectX& x) { return B(x.offlineWrite(As<VstOfflineTask>(), 3)); },
       audioMasterOfflineWrite, 0, 3, true, 0, 1, 1, 0},
      {"offlineStart", [](AudioEffectX& x) { return B(x.offlineStart(As<VstAudioFile>(), 4, 2)); },
       audioMasterOfflineStart, 2, 4, true, 0, 1, 1, 0},
      {"offlineGetCurrentPass", [](AudioEffectX& x) { return B(x.offlineGetCurrentPass()); },
       audioMasterOfflineGetCurrentPass, 0, 0, false, 0, 1, 1, 0},
      {"offlineGetCurrentMetaPass",
       [](AudioEffectX& x) { return B(x.offlineGetCurrentMetaPass()); },
       audioMasterOfflineGetCurrentMetaPass, 0, 0, false, 0, 0, 0, 0},
      {"setOutputSamplerate",
       [](AudioEffectX& x) -> intptr_t { return x.setOutputSamplerate(48000.0f); },
       audioMasterSetOutputSampleRate, 0, 0, false, 48000.0f, 1, 1, 0},
      {"getSpeakerArrangement",
       [](AudioEffectX& x) {
         // Two pointers have to fit into one request, so one travels as an integer in value and
         // the other in ptr. The row therefore expects the address in both places.
         return B(x.getSpeakerArrangement(As<VstSpeakerArrangement*>(), As<VstSpeakerArrangement*>()));
       },
       audioMasterGetOutputSpeakerArrangement, 0, kP, true, 0, 1, 1, 0},
      {"getHostVendorString", [](AudioEffectX& x) { return B(x.getHostVendorString(As<char>())); },
       audioMasterGetVendorString, 0, 0, true, 0, 1, 1, 0},
      {"getHostProductString", [](AudioEffectX& x) { return B(x.getHostProductString(As<char>())); },
       audioMasterGetProductString, 0, 0, true, 0, 1, 1, 0},
      {"getHostVendorVersion", [](AudioEffectX& x) -> intptr_t { return x.getHostVendorVersion(); },
       audioMasterGetVendorVersion, 0, 0, false, 0, 542, 542, 0},
      {"hostVendorSpecific",
       [](AudioEffectX& x) { return x.hostVendorSpecific(1, 2, kPtr, 0.5f); },
       audioMasterVendorSpecific, 1, 2, true, 0.5f, 9, 9, 0},
      {"canHostDo", [](AudioEffectX& x) { return B(x.canHostDo(As<char>())); }, audioMasterCanDo,
       0, 0, true, 0, 1, 1, 0},
      {"canHostDo -1", [](AudioEffectX& x) { return B(x.canHostDo(As<char>())); },
       audioMasterCanDo, 0, 0, true, 0, -1, 0, 0},
      {"getHostLanguage", [](AudioEffectX& x) -> intptr_t { return x.getHostLanguage(); },
       audioMasterGetLanguage, 0, 0, false, 0, 1, 1, 0},
      {"openWindow", [](AudioEffectX& x) { return P(x.openWindow(As<VstWindow>())); },
       audioMasterOpenWindow, 0, 0, true, 0, kP, kP, 0},
      {"closeWindow", [](AudioEffectX& x) { return B(x.closeWindow(As<VstWindow>())); },
       audioMasterCloseWindow, 0, 0, true, 0, 1, 1, 0},
      {"getDirectory", [](AudioEffectX& x) { return P(x.getDirectory()); },
       audioMasterGetDirectory, 0, 0, false, 0, kP, kP, 0},
      {"updateDisplay", [](AudioEffectX& x) { return B(x.updateDisplay()); },
       audioMasterUpdateDisplay, 0, 0, false, 0, -1, 1, 0},
      {"beginEdit", [](AudioEffectX& x) { return B(x.beginEdit(6)); }, audioMasterBeginEdit, 6, 0,
       false, 0, 1, 1, 0},
      {"endEdit", [](AudioEffectX& x) { return B(x.endEdit(6)); }, audioMasterEndEdit, 6, 0,
       false, 0, 1, 1, 0},
      {"openFileSelector",
       [](AudioEffectX& x) { return B(x.openFileSelector(As<VstFileSelect>())); },
       audioMasterOpenFileSelector, 0, 0, true, 0, 1, 1, 0},
      {"closeFileSelector",
       [](AudioEffectX& x) { return B(x.closeFileSelector(As<VstFileSelect>())); },
       audioMasterCloseFileSelector, 0, 0, true, 0, 1, 1, 0},
      {"setParameterAutomated",
       [](AudioEffectX& x) -> intptr_t { return x.setParameterAutomated(2, 0.75f), 0; },
       audioMasterAutomate, 2, 0, false, 0.75f, 0, 0, 0},
  };
  for (const WrapperCase& c : cases) {
    // Cleared before the effect is constructed, so a call made by the constructor would be counted
    // as well and break the expected count of 1.
    g_call = HostCall();
    g_answer = c.answer;
    PlainEffect hosted(FakeHost);
    // This comparison runs the wrapper, so it has to come before the checks on the recorded
    // request.
    EXPECT_EQ(c.call(hosted), c.result) << c.name;
    EXPECT_EQ(g_call.count, 1) << c.name;
    // The host must receive the record of this very effect, since that is how it tells its
    // plug-ins apart.
    EXPECT_EQ(g_call.effect, hosted.getAeffect()) << c.name;
    EXPECT_EQ(g_call.opcode, c.opcode) << c.name;
    EXPECT_EQ(g_call.index, c.index) << c.name;
    EXPECT_EQ(g_call.value, c.value) << c.name;
    EXPECT_EQ(g_call.ptr, c.withPtr ? kPtr : nullptr) << c.name;
    EXPECT_FLOAT_EQ(g_call.opt, c.opt) << c.name;

    PlainEffect alone;
    // The wrapper must cope with a null callback, and most rows then expect 0. The exceptions are
    // version 1, connected pins, and the stored rate and block size.
    EXPECT_EQ(c.call(alone), c.resultWithoutHost) << c.name << " without a host";
  }
}

TEST(AudioEffectHost, NullSelectorsAreNotSent) {
  g_call = HostCall();
  // A forwarded request would come back as true, so the false results below cannot stem from the
  // host's reply.
  g_answer = 1;
  PlainEffect hosted(FakeHost);
  EXPECT_FALSE(hosted.openFileSelector(nullptr));
  EXPECT_FALSE(hosted.closeFileSelector(nullptr));
  // Confirms that the null argument was stopped before reaching the host.
  EXPECT_EQ(g_call.count, 0);
}

// Automating a parameter has two effects, setting it on the plug-in itself and telling the host.
// The probe's log shows the first and the recorded request the second.
TEST(AudioEffectHost, AutomationSetsTheParameterFirst) {
  g_call = HostCall();
  g_answer = 0;
  ProbeEffect probe(FakeHost);
  probe.setParameterAutomated(4, 0.5f);
  // Matching the whole log also shows that the parameter was set once and not a second time.
  EXPECT_EQ(probe.log, "setParameter(4,0.5)");
  EXPECT_EQ(g_call.opcode, audioMasterAutomate);
  // Without a host the value is still set.
  ProbeEffect alone;
  alone.setParameterAutomated(1, 0.25f);
  EXPECT_EQ(alone.log, "setParameter(1,0.25)");
}

}  // namespace
