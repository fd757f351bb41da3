// A small native VST 2 host that loads one plug-in library and drives it through the call order
// a sequencer uses, recording what the plug-in answered. It checks our interface declarations
// against plug-ins built elsewhere: the fields read, the events handed over and the audio that
// comes back must all make sense together.
//
// One probe runs at a time in a process (the host callback has no other way to find its state
// while the plug-in's entry point is still running). probe_plugin_in_child runs each probe in a
// forked child so that a crash, a hang or a sanitizer report inside a plug-in is attributed to
// that plug-in and cannot take the caller down.
#pragma once

#include <cstdint>
#include <string>

#include "vst2/vst2.h"

namespace vstprobe {

// What the probe plays into the plug-in after it is started.
enum ProbeStimulus {
  kStimulusNote,    // a note-on through effProcessEvents, then a note-off
  kStimulusSignal,  // a sine on every input
};

// How the note-on list is laid out. Only kEventsAsDeclared uses our declarations as they are; the
// others are deliberately wrong layouts that a plug-in reading the published layout must not
// understand as a note (they put a harmless controller event where the plug-in looks).
enum EventLayout {
  kEventsAsDeclared,
  kEventsPointerOneSlotEarly,  // events[] one pointer before where VstEvents declares it
  kEventsMidiBytesMisplaced,   // the note's bytes in the field before VstMidiEvent::midiData
};

struct ProbeOptions {
  double sampleRate = 44100.0;
  int32_t blockSize = 512;
  int32_t blocks = 24;
  ProbeStimulus stimulus = kStimulusNote;
  EventLayout eventLayout = kEventsAsDeclared;
  int32_t paramNamesWanted = 4;
};

enum {
  kProbeTextLen = 128,
  kProbeMaxParamNames = 8,
  kProbeMaxCanDoAsked = 8,
  kProbeMaxChannels = 256,
  kProbeOpcodeSlots = 64,
};

// A structure the dispatcher filled: what it answered, whether the bytes behind our declared
// size stayed untouched, and the structure's text field (a label or name), if terminated.
struct StructAnswer {
  bool asked;  // false when the plug-in has nothing to ask about (no inputs, no parameters)
  intptr_t result;
  bool guardIntact;
  bool textTerminated;
  char text[kProbeTextLen];
};

// Everything one probe found. A plain fixed-size record: a forked child fills it in shared memory
// as it goes, so the parent still knows how far the child got when it dies.
struct ProbeReport {
  char path[512];
  char stage[48];     // the step running now, or the last one reached
  char failure[256];  // the first thing that went wrong; empty when everything worked
  bool completed;     // every step ran, whatever the checks below say

  // Loading.
  bool fileFound;
  char entryName[16];  // "VSTPluginMain" or "main"

  // The AEffect as our declarations read it.
  int32_t magic;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  int32_t initialDelay;
  int32_t uniqueID;
  int32_t version;
  float ioRatio;
  bool hasProcess;
  bool hasProcessReplacing;
  bool hasProcessDoubleReplacing;  // read only when effFlagsCanDoubleReplacing is set
  bool hasSetParameter;
  bool hasGetParameter;
  // Whether each pointer read from the AEffect is the address of a symbol in a loaded library
  // (a misread field would be a count, a flag word or half a pointer).
  bool dispatcherIsCode;
  bool processReplacingIsCode;
  bool setParameterIsCode;
  bool getParameterIsCode;
  char dispatcherLibrary[kProbeTextLen];

  // The AEffect's bytes up to the end of processReplacing, the part every plug-in allocates.
  unsigned char effectBytes[offsetof(AEffect, processReplacing) + sizeof(void*)];

  // Dispatcher answers.
  char effectName[kProbeTextLen];
  char vendorString[kProbeTextLen];
  char productString[kProbeTextLen];
  intptr_t vendorVersion;
  intptr_t plugCategory;
  intptr_t vstVersion;
  intptr_t canDoReceiveVstMidiEvent;
  intptr_t canDoReceiveVstEvents;
  int32_t paramNameCount;
  char paramNames[kProbeMaxParamNames][kProbeTextLen];

  // Structures the plug-in fills in for the host, each handed over with guard bytes behind it:
  // a plug-in that writes past our declared size shows our structure is too small.
  StructAnswer inputPin;        // effGetInputProperties 0 (VstPinProperties)
  StructAnswer outputPin;       // effGetOutputProperties 0 (VstPinProperties)
  StructAnswer paramProps;      // effGetParameterProperties 0 (VstParameterProperties)
  StructAnswer midiKeyName;     // effGetMidiKeyName, key 60 of program 0 (MidiKeyName)
  StructAnswer midiProgramName; // effGetMidiProgramName 0 (MidiProgramName)

  // Host callback traffic.
  int32_t callbackCount;
  int32_t callbacksWithNullEffect;
  int32_t callbacksDuringEntry;  // made while the entry point was still running
  uint64_t opcodesAsked;         // bit n: the plug-in asked audioMaster opcode n (n < 64)
  int32_t canDoAskedCount;  // every question, also those past the kept ones
  char canDoAsked[kProbeMaxCanDoAsked][32];

  // Audio.
  int32_t blocksRun;
  bool outputFinite;
  float inputPeak;
  float outputPeak;
  int32_t firstSoundingBlock;  // -1 when no block reached the threshold
  int32_t soundingChannels;

  // The LeakSanitizer check run in the child after effClose (sanitizer builds only).
  bool leakCheckRan;
  bool leaksFound;
};

// Output above this peak counts as sound.
constexpr float kSoundThreshold = 1.0e-4f;

// Loads, drives and closes the plug-in at path in this process, filling *report as it goes.
// The library stays loaded: several plug-ins crash when unloaded while their threads still run.
void probe_plugin(const char* path, const ProbeOptions& options, ProbeReport* report);

struct ChildOutcome {
  ProbeReport report;
  bool exitedCleanly;     // the child reached its end and exited with status 0
  bool timedOut;          // killed after the time limit
  int exitStatus;         // when it exited
  int signal;             // when a signal ended it (0 otherwise)
  bool sanitizerReport;   // its output holds an AddressSanitizer, LeakSanitizer or UBSan report
  std::string output;     // what the child (and so the plug-in) printed, stdout and stderr
};

// probe_plugin in a forked child, with a time limit; the child is killed when it runs over.
ChildOutcome probe_plugin_in_child(const char* path, const ProbeOptions& options, int timeoutMs);

// One line saying why an outcome is not clean, naming the plug-in and the step; empty when clean.
std::string describe_child_failure(const ChildOutcome& outcome);

// The one-line summary of a sanitizer report in output (its SUMMARY line), empty when none.
std::string sanitizer_summary(const std::string& output);

// True when the plug-in failed to load or start because no X display was set.
bool wanted_a_display(const ChildOutcome& outcome);

// A readable report of everything the probe found.
std::string format_report(const ProbeReport& report);

// The four characters of a four-character code, '.' for bytes that are not printable.
std::string four_cc(int32_t code);

}  // namespace vstprobe
