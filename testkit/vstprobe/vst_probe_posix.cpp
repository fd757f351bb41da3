/*
 * Loads a VST 2 plug-in library, plays a note or a sine through it and measures what comes back,
 * either in the calling process or in a forked child under a time limit. probe_plugin goes through
 * load, open, queries, start, audio, stop and close, and writes the name of a step into the report
 * before running it, so a crash leaves that name behind. The plug-in calls back into
 * host_callback, which answers from the global g_host; that state has to be filled before the
 * entry point runs. probe_plugin_in_child shares the report's memory with the child and captures
 * its output, and the remaining functions turn both into text.
 */
#include "testkit/vstprobe/vst_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Present only in sanitizer builds; the child calls it after effClose when it is there.
extern "C" int __lsan_do_recoverable_leak_check(void) __attribute__((weak));

namespace vstprobe {
namespace {

const char kHostVendor[] = "Brindle Systems";
const char kHostProduct[] = "Corvina";
const intptr_t kHostVendorVersion = 5420;
const intptr_t kHostVstVersion = 2400;

// The state the host callback answers from. One probe at a time per process.
struct HostState {
  // Null until a probe reaches the entry point; host_callback then still answers but counts
  // nothing.
  ProbeReport* report = nullptr;
  // Atomic because a thread started by the plug-in can read it in host_callback while probe_plugin
  // clears it.
  std::atomic<bool> inEntry{false};
  double sampleRate = 44100.0;
  int32_t blockSize = 512;
  // Answers audioMasterCurrentId when the plug-in passes no AEffect: 0 during the entry point and
  // after effClose, the plug-in's own ID in between.
  int32_t uniqueID = 0;
  // host_callback hands out the address of this field, so it lives in the global state and
  // update_time rewrites it in place.
  VstTimeInfo timeInfo{};
};

HostState g_host;

// Copies at most dstSize - 1 characters and then terminates, so a long source is cut and a null
// one gives an empty string. With dstSize 16, a 20-character source keeps its first 15. strnlen
// stops at the limit, so the source needs no terminator within that range.
void copy_text(char* dst, size_t dstSize, const char* src) {
  if (dstSize == 0) return;
  size_t n = src ? strnlen(src, dstSize - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Takes the size from the array type, so it works for the report's fixed arrays but does not
// compile for a bare pointer; copy_text serves those.
template <size_t N>
void set_text(char (&dst)[N], const char* src) {
  copy_text(dst, N, src);
}

// Call this before the step it names: when the child dies, the text left here is the only record
// of where it was.
void set_stage(ProbeReport* r, const char* stage) { set_text(r->stage, stage); }

void fail(ProbeReport* r, const std::string& message) {
  // Later failures are often consequences of the first, so a second message is dropped. This
  // relies on the report having been zeroed at the start.
  if (r->failure[0]) return;  // keep the first
  set_text(r->failure, message.c_str());
}

// Derives the musical position from the sample position at a fixed 120 beats per minute in 4/4. At
// 44100 Hz, sample 110250 is 2.5 seconds, which gives ppqPos 5.0 and, with four quarter notes to a
// bar, barStartPos 4.0.
void update_time(double samplePos) {
  VstTimeInfo& t = g_host.timeInfo;
  const double tempo = 120.0;
  t.samplePos = samplePos;
  t.sampleRate = g_host.sampleRate;
  t.nanoSeconds = samplePos / g_host.sampleRate * 1.0e9;
  t.tempo = tempo;
  t.ppqPos = samplePos / g_host.sampleRate * tempo / 60.0;
  t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
  t.cycleStartPos = 0.0;
  t.cycleEndPos = 0.0;
  t.timeSigNumerator = 4;
  t.timeSigDenominator = 4;
  t.smpteOffset = 0;
  t.smpteFrameRate = 0;
  t.samplesToNextClock = 0;
  // The valid bits tell the plug-in which fields it may use. The cycle, SMPTE and clock fields are
  // zeroed above and have no bit set here.
  t.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid |
            kVstBarsValid | kVstTimeSigValid;
}

// Exact, case-sensitive match; a question not in the list gets false, which host_callback returns
// as 0.
bool host_can_do(const char* what) {
  static const char* const kYes[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo"};
  for (const char* y : kYes) {
    if (std::strcmp(what, y) == 0) return true;
  }
  return false;
}

intptr_t host_callback(AEffect* effect, int32_t opcode, int32_t /*index*/, intptr_t /*value*/,
                       void* ptr, float /*opt*/) {
  // The report is needed only for counting and for keeping the canDo questions; the answers
  // themselves come from g_host and the constants.
  ProbeReport* r = g_host.report;
  // Plug-ins may call from their own threads: the report's counters are updated atomically.
  if (r) {
    __atomic_add_fetch(&r->callbackCount, 1, __ATOMIC_RELAXED);
    if (!effect) __atomic_add_fetch(&r->callbacksWithNullEffect, 1, __ATOMIC_RELAXED);
    if (g_host.inEntry.load()) __atomic_add_fetch(&r->callbacksDuringEntry, 1, __ATOMIC_RELAXED);
    // The range check keeps the shift below the 64 bits of opcodesAsked. Opcode 7 sets bit 7,
    // value 0x80; an opcode outside the range is still counted and answered but leaves no bit.
    if (opcode >= 0 && opcode < kProbeOpcodeSlots) {
      __atomic_or_fetch(&r->opcodesAsked, uint64_t{1} << opcode, __ATOMIC_RELAXED);
    }
  }
  switch (opcode) {
    case audioMasterVersion:
      return kHostVstVersion;
    case audioMasterCurrentId:
      // During the entry point the plug-in has no AEffect to hand yet.
      return effect ? effect->uniqueID : g_host.uniqueID;
    case audioMasterWantMidi:
      return 1;
    case audioMasterGetTime:
      // The requested time fields are not looked at: the plug-in gets the whole structure and
      // reads its flags. The contents stay fixed during a block, because run_audio updates them
      // only between processReplacing calls.
      return reinterpret_cast<intptr_t>(&g_host.timeInfo);
    case audioMasterGetSampleRate:
      // The answer is an integer, so a fractional rate is cut here, while effSetSampleRate passes
      // it on as a float.
      return static_cast<intptr_t>(g_host.sampleRate);
    case audioMasterGetBlockSize:
      return g_host.blockSize;
    case audioMasterGetVendorString:
      if (!ptr) return 0;
      copy_text(static_cast<char*>(ptr), kVstMaxVendorStrLen, kHostVendor);
      return 1;
    case audioMasterGetProductString:
      if (!ptr) return 0;
      copy_text(static_cast<char*>(ptr), kVstMaxProductStrLen, kHostProduct);
      return 1;
    case audioMasterGetVendorVersion:
      return kHostVendorVersion;
    case audioMasterCanDo: {
      if (!ptr) return 0;
      const char* what = static_cast<const char*>(ptr);
      if (r) {
        // The atomic add reserves a slot of its own for each caller, so two threads never write
        // the same text. The count keeps rising past the array, hence the bound check here and the
        // second one in format_report.
        const int32_t slot = __atomic_fetch_add(&r->canDoAskedCount, 1, __ATOMIC_RELAXED);
        if (slot < kProbeMaxCanDoAsked) set_text(r->canDoAsked[slot], what);
      }
      return host_can_do(what) ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Asks the dynamic linker whether the address lies in a loaded object. A count or flag word
// misread as a pointer normally fails this. libraryOut may be null when the caller does not need
// the library's name, and it is left untouched on failure.
bool is_code_address(const void* p, char* libraryOut, size_t libraryOutSize) {
  if (!p) return false;
  Dl_info info{};
  if (dladdr(p, &info) == 0 || !info.dli_fname) return false;
  if (libraryOut) copy_text(libraryOut, libraryOutSize, info.dli_fname);
  return true;
}

template <typename Fn>
const void* code_pointer(Fn fn) {
  const void* p = nullptr;
  static_assert(sizeof fn == sizeof p, "function pointers are data-pointer sized here");
  // Copies the bytes instead of casting, because C++ does not guarantee a conversion between
  // function and data pointers; the assertion above makes sure the sizes agree.
  std::memcpy(&p, &fn, sizeof p);
  return p;
}

// Calls the dispatcher for a string answer into a buffer much larger than the interface allows,
// so that a plug-in that overruns the published length does not scribble on our stack.
template <size_t N>
intptr_t dispatch_string(AEffect* e, int32_t opcode, int32_t index, char (&out)[N]) {
  char buf[512];
  // Zeroed first, so a plug-in that ignores the opcode and writes nothing yields an empty string.
  std::memset(buf, 0, sizeof buf);
  intptr_t rc = e->dispatcher(e, opcode, index, 0, buf, 0.0f);
  // Ends the text even if the plug-in filled the whole buffer. set_text then cuts it to the
  // report's field, so a 300-character answer keeps 127 characters in a 128-byte array.
  buf[sizeof buf - 1] = '\0';
  set_text(out, buf);
  return rc;
}

// Hands the dispatcher a T followed by guard bytes, with the text field at textOffset of
// textSize bytes. prepare sets the fields the plug-in reads (indexes) before the call.
template <typename T, typename Prepare>
StructAnswer ask_struct(AEffect* e, int32_t opcode, int32_t index, size_t textOffset,
                        size_t textSize, Prepare prepare) {
  const unsigned char kGuard = 0xA5;
  const size_t kGuardBytes = 64;
  // One block holds the structure and its guard, so the first byte written past sizeof(T) lands in
  // the guard and not in another variable. The alignment lets the plug-in treat the start as a T.
  alignas(16) unsigned char buf[sizeof(T) + kGuardBytes];
  std::memset(buf, 0, sizeof(T));
  // A non-zero pattern, so that a plug-in clearing more than the declared structure is noticed as
  // well.
  std::memset(buf + sizeof(T), kGuard, kGuardBytes);
  T* t = reinterpret_cast<T*>(buf);
  // Has to run after the clearing and before the call: the plug-in reads these fields to learn
  // which key or program is meant.
  prepare(t);
  StructAnswer a{};
  a.asked = true;
  a.result = e->dispatcher(e, opcode, index, 0, buf, 0.0f);
  a.guardIntact = true;
  for (size_t i = 0; i < kGuardBytes; ++i) {
    if (buf[sizeof(T) + i] != kGuard) a.guardIntact = false;
  }
  const char* text = reinterpret_cast<const char*>(buf + textOffset);
  // strnlen returns textSize when there is no terminator within the field. In that case the text
  // is not copied, and a.text stays empty from the initialisation above.
  a.textTerminated = strnlen(text, textSize) < textSize;
  if (a.textTerminated) set_text(a.text, text);
  return a;
}

void ask_structs(AEffect* e, ProbeReport* r) {
  auto none = [](void*) {};
  set_stage(r, "effGetInputProperties");
  // Index 0 exists only when the count is positive. A skipped question leaves the zeroed answer
  // with asked false, and format_report omits it.
  if (r->numInputs > 0) {
    r->inputPin = ask_struct<VstPinProperties>(e, effGetInputProperties, 0,
                                               offsetof(VstPinProperties, label),
                                               kVstMaxLabelLen, none);
  }
  set_stage(r, "effGetOutputProperties");
  if (r->numOutputs > 0) {
    r->outputPin = ask_struct<VstPinProperties>(e, effGetOutputProperties, 0,
                                                offsetof(VstPinProperties, label),
                                                kVstMaxLabelLen, none);
  }
  set_stage(r, "effGetParameterProperties");
  if (r->numParams > 0) {
    r->paramProps = ask_struct<VstParameterProperties>(
        e, effGetParameterProperties, 0, offsetof(VstParameterProperties, label),
        kVstMaxLabelLen, none);
  }
  set_stage(r, "effGetMidiKeyName");
  // Asked whatever the counts say, since the AEffect has no field that tells whether key names
  // exist; the result value carries the plug-in's answer.
  r->midiKeyName = ask_struct<MidiKeyName>(e, effGetMidiKeyName, 0,
                                           offsetof(MidiKeyName, keyName), kVstMaxNameLen,
                                           [](MidiKeyName* k) {
                                             k->thisProgramIndex = 0;
                                             k->thisKeyNumber = 60;
                                           });
  set_stage(r, "effGetMidiProgramName");
  r->midiProgramName = ask_struct<MidiProgramName>(e, effGetMidiProgramName, 0,
                                                   offsetof(MidiProgramName, name),
                                                   kVstMaxNameLen,
                                                   [](MidiProgramName* p) {
                                                     p->thisProgramIndex = 0;
                                                   });
}

// The note list handed to effProcessEvents, in the layout the options ask for. Its storage
// stays valid until the next processReplacing call has run, as the interface requires.
struct EventList {
  // Raw bytes instead of a VstEvents, so build_events can place pointers at offsets the
  // declaration does not allow. The alignment makes the final cast to VstEvents usable.
  alignas(alignof(VstEvents)) unsigned char bytes[sizeof(VstEvents) + 2 * sizeof(void*)];
  // The list holds the addresses of these two events, so the EventList must stay where it is, and
  // in scope, while the plug-in may read it.
  VstMidiEvent note;
  VstMidiEvent harmless;
};

VstMidiEvent midi_event(unsigned char status, unsigned char data1, unsigned char data2) {
  VstMidiEvent m;
  std::memset(&m, 0, sizeof m);
  m.type = kVstMidiType;
  // The size leaves out the two leading int32_t values, the type and this size itself: a 32-byte
  // event is announced as 24 bytes.
  m.byteSize = static_cast<int32_t>(sizeof m - 2 * sizeof(int32_t));
  m.midiData[0] = static_cast<char>(status);
  m.midiData[1] = static_cast<char>(data1);
  m.midiData[2] = static_cast<char>(data2);
  return m;
}

// Rebuilds the list in place, which overwrites the events from the previous call. The returned
// pointer aims into *list, so the caller keeps ownership and nothing has to be freed. The
// announced count is one in each layout, even where two pointers are stored.
VstEvents* build_events(EventList* list, unsigned char status, unsigned char key,
                        unsigned char velocity, EventLayout layout) {
  std::memset(list->bytes, 0, sizeof list->bytes);
  list->note = midi_event(status, key, velocity);
  // Controller 102 is undefined: any synth ignores it.
  list->harmless = midi_event(0xB0, 102, 0);
  const int32_t one = 1;
  std::memcpy(list->bytes + offsetof(VstEvents, numEvents), &one, sizeof one);
  VstEvent* note = reinterpret_cast<VstEvent*>(&list->note);
  VstEvent* harmless = reinterpret_cast<VstEvent*>(&list->harmless);
  const size_t slot = offsetof(VstEvents, events);
  switch (layout) {
    case kEventsAsDeclared:
      std::memcpy(list->bytes + slot, &note, sizeof note);
      break;
    case kEventsPointerOneSlotEarly:
      // A plug-in using the published layout finds the controller event at events[0] and stays
      // silent. Only a reader whose array starts one pointer earlier would see the note.
      std::memcpy(list->bytes + slot - sizeof(void*), &note, sizeof note);
      std::memcpy(list->bytes + slot, &harmless, sizeof harmless);
      break;
    case kEventsMidiBytesMisplaced: {
      static_assert(offsetof(VstMidiEvent, midiData) == offsetof(VstMidiEvent, noteOffset) + 4,
                    "noteOffset sits just before midiData");
      // The copy has to come before midiData is cleared. Afterwards a plug-in reading midiData
      // finds a zero status byte, which is no note-on, while the note's bytes sit four bytes
      // earlier.
      std::memcpy(&list->note.noteOffset, list->note.midiData, sizeof list->note.midiData);
      std::memset(list->note.midiData, 0, sizeof list->note.midiData);
      std::memcpy(list->bytes + slot, &note, sizeof note);
      break;
    }
  }
  return reinterpret_cast<VstEvents*>(list->bytes);
}

// Channel buffers sized from the plug-in's own counts; never fewer than one pointer slot so that
// a plug-in with no inputs still gets a valid array.
struct Buffers {
  // Samples of all channels in one block, inputs first. With 2 inputs, 2 outputs and 512 frames it
  // holds 2048 floats: input 1 starts at 512 and output 0 at 1024. inputs and outputs point into
  // it, so it must not be resized, and a copy of this struct would still point at the original's
  // samples.
  std::vector<float> storage;
  std::vector<float*> inputs;
  std::vector<float*> outputs;

  Buffers(int32_t numInputs, int32_t numOutputs, int32_t frames)
      : storage(static_cast<size_t>(numInputs + numOutputs) * frames, 0.0f),
        inputs(numInputs > 0 ? numInputs : 1, nullptr),
        outputs(numOutputs > 0 ? numOutputs : 1, nullptr) {
    float* p = storage.data();
    for (int32_t c = 0; c < numInputs; ++c, p += frames) inputs[c] = p;
    for (int32_t c = 0; c < numOutputs; ++c, p += frames) outputs[c] = p;
  }
};

void read_effect(const AEffect* e, ProbeReport* r) {
  // The raw bytes are taken as well as the decoded fields, so that a declaration that reads
  // wrongly can be compared with what the plug-in stored. The size stops at processReplacing for
  // the reason given further down.
  std::memcpy(r->effectBytes, e, sizeof r->effectBytes);
  r->magic = e->magic;
  r->numPrograms = e->numPrograms;
  r->numParams = e->numParams;
  r->numInputs = e->numInputs;
  r->numOutputs = e->numOutputs;
  r->flags = e->flags;
  r->initialDelay = e->initialDelay;
  r->uniqueID = e->uniqueID;
  r->version = e->version;
  r->ioRatio = e->ioRatio;
  r->hasProcess = e->process != nullptr;
  r->hasProcessReplacing = e->processReplacing != nullptr;
  // Fields past processReplacing are read only when the flags say the plug-in fills them: some
  // plug-ins allocate an AEffect that ends right after processReplacing.
  r->hasProcessDoubleReplacing =
      (e->flags & effFlagsCanDoubleReplacing) && e->processDoubleReplacing != nullptr;
  r->hasSetParameter = e->setParameter != nullptr;
  r->hasGetParameter = e->getParameter != nullptr;
  r->dispatcherIsCode =
      is_code_address(code_pointer(e->dispatcher), r->dispatcherLibrary, sizeof r->dispatcherLibrary);
  r->processReplacingIsCode = is_code_address(code_pointer(e->processReplacing), nullptr, 0);
  r->setParameterIsCode = is_code_address(code_pointer(e->setParameter), nullptr, 0);
  r->getParameterIsCode = is_code_address(code_pointer(e->getParameter), nullptr, 0);
}

// Runs the plug-in's audio for options.blocks blocks with the stimulus, measuring the output.
void run_audio(AEffect* e, const ProbeOptions& options, ProbeReport* r) {
  const int32_t frames = options.blockSize;
  // Uses the counts copied by read_effect, not the live AEffect, so the buffers, the loops below
  // and the earlier range check agree even if the plug-in changes its counts in effOpen.
  Buffers buf(r->numInputs, r->numOutputs, frames);
  EventList events;
  // The note is held for three quarters of the run, leaving the rest for its release. With 24
  // blocks the note-off goes out before block 18; with a single block the result is 0, and that
  // block gets the note-on only.
  const int32_t noteOffBlock = options.blocks * 3 / 4;
  const double twoPi = 6.283185307179586;
  const double step = twoPi * 440.0 / options.sampleRate;
  double phase = 0.0;
  r->outputFinite = true;
  r->firstSoundingBlock = -1;
  std::vector<float> channelPeak(static_cast<size_t>(r->numOutputs), 0.0f);

  for (int32_t block = 0; block < options.blocks; ++block) {
    // Runs before the events and the audio, so a plug-in asking for the time in either call sees
    // the start of this block; block 3 of 512 frames starts at sample 1536.
    update_time(static_cast<double>(block) * frames);
    if (options.stimulus == kStimulusNote && (block == 0 || block == noteOffBlock)) {
      const bool on = block == 0;
      set_stage(r, on ? "effProcessEvents (note-on)" : "effProcessEvents (note-off)");
      // Only the note-on uses the requested layout. The note-off goes out as declared, so a note
      // that did start is released in the wrong-layout runs too.
      VstEvents* list = build_events(&events, on ? 0x90 : 0x80, 60, on ? 100 : 0,
                                     on ? options.eventLayout : kEventsAsDeclared);
      e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
    }
    for (int32_t c = 0; c < r->numInputs; ++c) {
      for (int32_t i = 0; i < frames; ++i) {
        float v = 0.0f;
        if (options.stimulus == kStimulusSignal) {
          // Every input gets the same 440 Hz sine at half of full scale; with the note stimulus
          // the inputs are silent.
          v = static_cast<float>(0.5 * std::sin(phase + step * i));
        }
        buf.inputs[c][i] = v;
        if (std::fabs(v) > r->inputPeak) r->inputPeak = std::fabs(v);
      }
    }
    // Carries the phase into the next block so that the sine has no jump at the boundary, and
    // wraps it to keep it small. At 44100 Hz a 512-frame block covers about 5.108 cycles, so the
    // second block starts at about 0.68 radians.
    phase = std::fmod(phase + step * frames, twoPi);
    for (int32_t c = 0; c < r->numOutputs; ++c) {
      // Clears the previous block's sound, so a plug-in that writes nothing is measured as silent
      // instead of repeating old samples.
      std::memset(buf.outputs[c], 0, sizeof(float) * frames);
    }
    set_stage(r, "processReplacing");
    e->processReplacing(e, buf.inputs.data(), buf.outputs.data(), frames);
    // Counted after the call returns, so if the plug-in crashes in block 5, counted from zero, the
    // report shows 5 finished blocks.
    r->blocksRun = block + 1;

    float blockPeak = 0.0f;
    for (int32_t c = 0; c < r->numOutputs; ++c) {
      for (int32_t i = 0; i < frames; ++i) {
        const float v = buf.outputs[c][i];
        if (!std::isfinite(v)) {
          r->outputFinite = false;
          // Infinities and NaNs are flagged but kept out of the peaks, which therefore describe
          // only the finite samples.
          continue;
        }
        const float a = std::fabs(v);
        if (a > channelPeak[c]) channelPeak[c] = a;
        if (a > blockPeak) blockPeak = a;
      }
    }
    if (blockPeak > r->outputPeak) r->outputPeak = blockPeak;
    // The sign test keeps the first block: -1 means none yet, and later loud blocks do not replace
    // it.
    if (blockPeak > kSoundThreshold && r->firstSoundingBlock < 0) r->firstSoundingBlock = block;
  }
  for (float p : channelPeak) {
    if (p > kSoundThreshold) r->soundingChannels++;
  }
}

}  // namespace

std::string four_cc(int32_t code) {
  const uint32_t u = static_cast<uint32_t>(code);
  std::string s;
  // Takes the highest byte first, so the text does not depend on the machine's byte order:
  // 0x56737450 gives VstP and 0x41420043 gives AB.C.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char c = static_cast<unsigned char>(u >> shift);
    s += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
  }
  return s;
}

void probe_plugin(const char* path, const ProbeOptions& options, ProbeReport* r) {
  // A report can be reused, since the previous content is wiped here; fail, the counters and the
  // asked flags depend on starting from zero.
  std::memset(r, 0, sizeof *r);
  set_text(r->path, path);
  r->firstSoundingBlock = -1;
  // Later code divides by the sample rate and sizes its buffers from the block size, so zero and
  // negative values are turned away before anything is loaded.
  if (options.blockSize <= 0 || options.blocks <= 0 || options.sampleRate <= 0.0) {
    fail(r, "bad probe options");
    return;
  }

  set_stage(r, "file");
  struct stat st;
  if (::stat(path, &st) != 0) {
    fail(r, std::string("plug-in file not found: ") + path + " (scripts/setup installs it)");
    return;
  }
  r->fileFound = true;

  set_stage(r, "dlopen");
  // An absolute path, so that dlopen never searches the library path for a bare file name.
  char absolute[PATH_MAX];
  if (!realpath(path, absolute)) {
    fail(r, std::string("cannot resolve the path ") + path);
    return;
  }
  // RTLD_NOW makes an unresolved function show up here as a load error instead of ending the
  // process at its first call. RTLD_LOCAL keeps the plug-in's symbols from being used to resolve
  // libraries loaded later.
  void* lib = dlopen(absolute, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fail(r, std::string("dlopen failed: ") + dlerror());
    return;
  }
  // Kept loaded on purpose (see the header).

  set_stage(r, "entry point");
  void* sym = dlsym(lib, "VSTPluginMain");
  set_text(r->entryName, "VSTPluginMain");
  if (!sym) {
    sym = dlsym(lib, "main");
    set_text(r->entryName, "main");
  }
  if (!sym) {
    r->entryName[0] = '\0';
    fail(r, "no VSTPluginMain or main entry point");
    return;
  }
  VstPluginMainProc entry;
  std::memcpy(&entry, &sym, sizeof entry);

  g_host.report = r;
  g_host.sampleRate = options.sampleRate;
  g_host.blockSize = options.blockSize;
  g_host.uniqueID = 0;
  // Gives the plug-in a valid time at sample 0 if it asks during the entry point or effOpen,
  // before run_audio has set one.
  update_time(0.0);

  g_host.inEntry = true;
  AEffect* e = entry(host_callback);
  g_host.inEntry = false;
  if (!e) {
    fail(r, "the entry point returned no AEffect");
    return;
  }

  set_stage(r, "AEffect");
  // Stored ahead of the check so that format_report can print the wrong value. The other fields
  // are read only once the magic matches, since otherwise their meaning is unknown.
  r->magic = e->magic;
  if (e->magic != kEffectMagic) {
    fail(r, "AEffect magic is " + four_cc(e->magic) + ", not VstP");
    return;
  }
  read_effect(e, r);
  g_host.uniqueID = e->uniqueID;
  // Every call below goes through this pointer, so a misread one ends the probe with a message
  // instead of a jump to an arbitrary address.
  if (!r->dispatcherIsCode) {
    fail(r, "the dispatcher pointer read from the AEffect is not code");
    return;
  }
  if (r->numInputs < 0 || r->numOutputs < 0 || r->numInputs + r->numOutputs > kProbeMaxChannels) {
    fail(r, "implausible channel counts in the AEffect");
    return;
  }

  set_stage(r, "effOpen");
  e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
  set_stage(r, "effSetSampleRate");
  // The rate travels in the float argument and the block size below in the value argument. Both
  // are sent before effMainsChanged 1, so the plug-in knows them when it is switched on.
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(options.sampleRate));
  set_stage(r, "effSetBlockSize");
  e->dispatcher(e, effSetBlockSize, 0, options.blockSize, nullptr, 0.0f);

  set_stage(r, "effGetEffectName");
  dispatch_string(e, effGetEffectName, 0, r->effectName);
  set_stage(r, "effGetVendorString");
  dispatch_string(e, effGetVendorString, 0, r->vendorString);
  set_stage(r, "effGetProductString");
  dispatch_string(e, effGetProductString, 0, r->productString);
  set_stage(r, "effGetVendorVersion");
  r->vendorVersion = e->dispatcher(e, effGetVendorVersion, 0, 0, nullptr, 0.0f);
  set_stage(r, "effGetPlugCategory");
  r->plugCategory = e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0.0f);
  set_stage(r, "effGetVstVersion");
  r->vstVersion = e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0.0f);
  set_stage(r, "effGetParamName");
  int32_t wanted = options.paramNamesWanted;
  if (wanted > kProbeMaxParamNames) wanted = kProbeMaxParamNames;
  // The limit also covers a negative numParams: the loop then does not run and the name count
  // stays 0.
  if (wanted > r->numParams) wanted = r->numParams;
  for (int32_t i = 0; i < wanted; ++i) {
    dispatch_string(e, effGetParamName, i, r->paramNames[i]);
    r->paramNameCount = i + 1;
  }
  ask_structs(e, r);
  set_stage(r, "effCanDo");
  // Writable arrays, because the dispatcher takes a non-const pointer and a string literal could
  // not be passed to it.
  char receiveMidi[] = "receiveVstMidiEvent";
  char receiveEvents[] = "receiveVstEvents";
  r->canDoReceiveVstMidiEvent = e->dispatcher(e, effCanDo, 0, 0, receiveMidi, 0.0f);
  r->canDoReceiveVstEvents = e->dispatcher(e, effCanDo, 0, 0, receiveEvents, 0.0f);

  set_stage(r, "effMainsChanged 1");
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
  set_stage(r, "effStartProcess");
  e->dispatcher(e, effStartProcess, 0, 0, nullptr, 0.0f);

  if (e->processReplacing) {
    run_audio(e, options, r);
  } else {
    // Does not return: the plug-in was opened and started, so it is still stopped and closed in
    // order. completed then becomes true with a failure set, and callers have to look at both.
    fail(r, "the plug-in has no processReplacing");
  }

  set_stage(r, "effStopProcess");
  e->dispatcher(e, effStopProcess, 0, 0, nullptr, 0.0f);
  set_stage(r, "effMainsChanged 0");
  e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
  set_stage(r, "effClose");
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
  // The AEffect belongs to the plug-in and is gone now.
  g_host.uniqueID = 0;
  set_stage(r, "done");
  r->completed = true;
}

namespace {

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// Rewinds first: parent and child share one file offset after the fork, and the child's writes
// have left it at the end. The limit is tested before each read, so the result can exceed it by up
// to one buffer less a byte. A read error ends the text early.
std::string read_fd(int fd, size_t limit) {
  std::string out;
  if (lseek(fd, 0, SEEK_SET) < 0) return out;
  char buf[4096];
  while (out.size() < limit) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

ChildOutcome probe_plugin_in_child(const char* path, const ProbeOptions& options, int timeoutMs) {
  ChildOutcome out{};
  std::memset(&out.report, 0, sizeof out.report);
  set_text(out.report.path, path);

  // MAP_SHARED makes the child's writes visible to the parent at once, even if the child dies
  // right after. Ordinary memory would be copied at the fork and lost with the child.
  void* shared = mmap(nullptr, sizeof(ProbeReport), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    fail(&out.report, "cannot map memory for the child's report");
    return out;
  }
  ProbeReport* report = static_cast<ProbeReport*>(shared);
  std::memset(report, 0, sizeof *report);

  // The child's output goes to an unlinked temporary file the parent reads afterwards; a file
  // cannot fill up and block the child as a pipe would.
  char capturePath[] = "/tmp/vstprobe-XXXXXX";
  // Unlinking removes only the name; the data lasts until the last descriptor is closed, so
  // nothing stays behind in the directory even after a crash. Without a file the probe still runs,
  // but the output is empty and no sanitizer report can be found in it.
  int capture = mkstemp(capturePath);
  if (capture >= 0) unlink(capturePath);

  // Text still buffered here would be copied into the child and printed a second time, into the
  // capture file.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    fail(&out.report, "fork failed");
    munmap(shared, sizeof(ProbeReport));
    if (capture >= 0) close(capture);
    return out;
  }
  if (pid == 0) {
    if (capture >= 0) {
      // Both descriptors share one offset, so stdout and stderr follow each other in the file
      // instead of overwriting one another.
      dup2(capture, STDOUT_FILENO);
      dup2(capture, STDERR_FILENO);
    }
    probe_plugin(path, options, report);
    // The function is a weak symbol whose address is null without the sanitizer runtime. The check
    // waits for a completed probe, since memory still held by a plug-in that was not closed would
    // be reported as leaked.
    if (report->completed && __lsan_do_recoverable_leak_check) {
      set_stage(report, "leak check");
      report->leakCheckRan = true;
      report->leaksFound = __lsan_do_recoverable_leak_check() != 0;
      set_stage(report, "done");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Skip the plug-ins' static destructors and atexit handlers: the parent has what it needs.
    _exit(0);
  }

  int status = 0;
  bool ended = false;
  // Polls about every 5 ms. With a limit of 12 it looks at 0, 5 and 10 and gives up after the
  // third sleep; a limit of 0 kills the child without looking.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      ended = true;
      break;
    }
    sleep_ms(5);
  }
  if (!ended) {
    out.timedOut = true;
    kill(pid, SIGKILL);
    // Collects the killed child so that it does not remain as a zombie. The status then normally
    // says SIGKILL, which is why describe_child_failure tests timedOut before the signal.
    waitpid(pid, &status, 0);
  }
  // The child has been collected by now and writes no more, so the copy is stable; it has to be
  // made before the mapping goes away.
  std::memcpy(&out.report, report, sizeof out.report);
  munmap(shared, sizeof(ProbeReport));

  if (WIFEXITED(status)) out.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  // A child that finished just between the last poll and the kill has an exit status of 0 but
  // counts as timed out, not as clean.
  out.exitedCleanly = ended && WIFEXITED(status) && out.exitStatus == 0;
  if (capture >= 0) {
    out.output = read_fd(capture, 1 << 20);
    close(capture);
  }
  out.sanitizerReport = contains(out.output, "ERROR: AddressSanitizer") ||
                        contains(out.output, "ERROR: LeakSanitizer") ||
                        contains(out.output, "runtime error:");
  return out;
}

std::string sanitizer_summary(const std::string& output) {
  // Prefers the SUMMARY line, then the first ERROR line, then a runtime error message, which can
  // appear without either of the others. Only the part from the match to the end of its line is
  // kept.
  size_t at = output.find("SUMMARY: ");
  if (at == std::string::npos) at = output.find("ERROR: ");
  if (at == std::string::npos) at = output.find("runtime error:");
  if (at == std::string::npos) return "";
  const size_t end = output.find('\n', at);
  std::string summary = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // The summary may name an intercepted library call; the first stack frame outside the
  // sanitizer's own code says whose call it was.
  const size_t error = output.find("ERROR: ");
  // Starting at the error skips stack traces printed before it; without an ERROR line the whole
  // output is searched.
  size_t line = error == std::string::npos ? 0 : error;
  while ((line = output.find("    #", line)) != std::string::npos) {
    const size_t lineEnd = output.find('\n', line);
    // Drops the four leading spaces, so the frame text begins with its number sign.
    std::string frame = output.substr(line + 4, lineEnd == std::string::npos ? std::string::npos
                                                                            : lineEnd - line - 4);
    if (!contains(frame, "libsanitizer") && !contains(frame, "libasan") &&
        !contains(frame, "__interceptor_")) {
      return summary + "; first frame outside the sanitizer: " + frame;
    }
    if (lineEnd == std::string::npos) break;
    // Moves past the frame just rejected so that the next search finds a later one; the break
    // above ends the loop when the last frame has no newline.
    line = lineEnd;
  }
  return summary;
}

// The order of the tests decides which cause is named: the time limit, then a signal, then a
// sanitizer report, then the exit status, and last what the probe itself recorded. A sanitizer
// often ends the child with a non-zero status, so testing the status earlier would hide its
// report.
std::string describe_child_failure(const ChildOutcome& o) {
  const ProbeReport& r = o.report;
  std::string where = std::string(r.path) + " (at " + (r.stage[0] ? r.stage : "start") + ")";
  if (o.timedOut) return where + ": no answer within the time limit; the child was killed";
  if (o.signal) {
    return where + ": the plug-in crashed with signal " + std::to_string(o.signal) + " (" +
           strsignal(o.signal) + ")";
  }
  if (o.sanitizerReport) {
    // A sanitizer build turns a crash into a report too; its summary names the library and
    // function where it happened.
    const std::string summary = sanitizer_summary(o.output);
    static const char* const kDeadly[] = {"SEGV", "BUS", "FPE", "ILL", "ABRT", "deadly signal"};
    for (const char* d : kDeadly) {
      if (contains(summary, d)) return where + ": the plug-in crashed; " + summary;
    }
    return where + ": sanitizer report in the probe child; " + summary;
  }
  if (!o.exitedCleanly) return where + ": child exited with status " + std::to_string(o.exitStatus);
  if (r.failure[0]) return where + ": " + r.failure;
  if (!r.completed) return where + ": the probe stopped early";
  return "";
}

bool wanted_a_display(const ChildOutcome& o) {
  const char* display = getenv("DISPLAY");
  // An empty DISPLAY counts as not set. With a display present, a failure has to be explained some
  // other way.
  if (display && display[0]) return false;
  if (o.exitedCleanly && o.report.completed && !o.report.failure[0]) return false;
  // Judged by the messages the plug-in or its toolkit printed, so it depends on the captured
  // output. The search is case-sensitive, hence the two spellings.
  return contains(o.output, "open display") || contains(o.output, "Open display") ||
         contains(o.output, "cannot connect to X server");
}

std::string format_report(const ProbeReport& r) {
  std::string s;
  char line[768];
  auto add = [&](const char* fmt, auto... args) {
    // Each line is formatted into the shared buffer and cut at its size, so long lists of names
    // lose their end rather than overrun it.
    std::snprintf(line, sizeof line, fmt, args...);
    s += line;
    s += '\n';
  };
  add("plug-in        %s", r.path);
  if (r.failure[0]) add("FAILED         %s (at %s)", r.failure, r.stage);
  // From here on, fields are printed only if the probe got far enough to fill them: nothing more
  // without a file, and nothing below the magic when it is wrong.
  if (!r.fileFound) return s;
  add("entry point    %s", r.entryName[0] ? r.entryName : "(none)");
  add("magic          %s (0x%08x)", four_cc(r.magic).c_str(), static_cast<unsigned>(r.magic));
  if (r.magic != kEffectMagic) return s;
  add("uniqueID       %s (0x%08x)  version %d", four_cc(r.uniqueID).c_str(),
      static_cast<unsigned>(r.uniqueID), r.version);
  add("programs %d  params %d  inputs %d  outputs %d  initialDelay %d", r.numPrograms,
      r.numParams, r.numInputs, r.numOutputs, r.initialDelay);
  std::string flags;
  static const struct {
    int bit;
    const char* name;
  } kFlags[] = {{effFlagsHasEditor, "HasEditor"},
                {effFlagsCanReplacing, "CanReplacing"},
                {effFlagsProgramChunks, "ProgramChunks"},
                {effFlagsIsSynth, "IsSynth"},
                {effFlagsNoSoundInStop, "NoSoundInStop"},
                {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
  for (const auto& f : kFlags) {
    // Bits without a name in the table show up only in the hexadecimal value.
    if (r.flags & f.bit) flags += std::string(flags.empty() ? "" : " ") + f.name;
  }
  add("flags          0x%x %s", static_cast<unsigned>(r.flags), flags.c_str());
  add("code pointers  dispatcher %s, processReplacing %s, set/getParameter %s/%s (in %s)",
      r.dispatcherIsCode ? "ok" : "BAD", r.processReplacingIsCode ? "ok" : "BAD",
      r.setParameterIsCode ? "ok" : "BAD", r.getParameterIsCode ? "ok" : "BAD",
      r.dispatcherLibrary);
  add("name           \"%s\"  vendor \"%s\"  product \"%s\"", r.effectName, r.vendorString,
      r.productString);
  add("vendor version %ld  category %ld  VST version %ld", static_cast<long>(r.vendorVersion),
      static_cast<long>(r.plugCategory), static_cast<long>(r.vstVersion));
  std::string params;
  for (int32_t i = 0; i < r.paramNameCount; ++i) {
    params += std::string(i ? ", " : "") + "\"" + r.paramNames[i] + "\"";
  }
  add("params         %s", params.c_str());
  add("canDo          receiveVstMidiEvent %ld  receiveVstEvents %ld",
      static_cast<long>(r.canDoReceiveVstMidiEvent), static_cast<long>(r.canDoReceiveVstEvents));
  static const struct {
    const char* name;
    const StructAnswer ProbeReport::*answer;
  } kStructs[] = {{"input pin 0", &ProbeReport::inputPin},
                  {"output pin 0", &ProbeReport::outputPin},
                  {"param 0 props", &ProbeReport::paramProps},
                  {"MIDI key 60", &ProbeReport::midiKeyName},
                  {"MIDI program 0", &ProbeReport::midiProgramName}};
  for (const auto& st : kStructs) {
    // The table holds pointers to members, so one loop formats the five answers and a new one
    // needs only another row.
    const StructAnswer& a = r.*st.answer;
    if (!a.asked) continue;
    add("%-14s %ld \"%s\"%s%s", st.name, static_cast<long>(a.result), a.text,
        a.guardIntact ? "" : " WROTE PAST THE STRUCTURE",
        a.textTerminated ? "" : " UNTERMINATED");
  }
  std::string ops;
  for (int op = 0; op < kProbeOpcodeSlots; ++op) {
    // Lists the set bits as numbers: a mask of 0x42 prints as 1 6.
    if (r.opcodesAsked & (uint64_t{1} << op)) ops += (ops.empty() ? "" : " ") + std::to_string(op);
  }
  add("host calls     %d (%d with no AEffect, %d from the entry point); opcodes %s",
      r.callbackCount, r.callbacksWithNullEffect, r.callbacksDuringEntry, ops.c_str());
  std::string asked;
  // canDoAskedCount includes questions that were not kept, so the loop is also bounded by the size
  // of the array.
  for (int32_t i = 0; i < r.canDoAskedCount && i < kProbeMaxCanDoAsked; ++i) {
    asked += std::string(i ? ", " : "") + "\"" + r.canDoAsked[i] + "\"";
  }
  if (!asked.empty()) add("host canDo    %s", asked.c_str());
  add("audio          %d blocks, input peak %.4f, output peak %.4f, first sounding block %d, "
      "sounding channels %d, %s",
      r.blocksRun, r.inputPeak, r.outputPeak, r.firstSoundingBlock, r.soundingChannels,
      r.outputFinite ? "finite" : "NOT FINITE");
  if (r.leakCheckRan) add("leak check     %s", r.leaksFound ? "LEAKS FOUND" : "clean");
  add("reached        %s%s", r.stage, r.completed ? " (complete)" : "");
  return s;
}

}  // namespace vstprobe
