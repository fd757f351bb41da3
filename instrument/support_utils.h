// Small pieces the instrument's classes share: the utility object (random numbers, message
// boxes, a sleep, the settings values), the spin lock between the MIDI, editor and audio threads,
// a list of pointers and the table of note frequencies.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Room for one settings text, terminator included.
const size_t kRegistryTextSize = 319;
// The largest byte block stored as hex text.
const int32_t kRegistryBlobMaxBytes = 4096;

// Seeds the generator behind RandomInt, shared by every instance and thread.
void SeedRandom(uint32_t seed);

class Utility {
 public:
  Utility();

  // 0 for true, -1 for false.
  static int32_t ResultFromBool(bool b);
  // The text as a length byte and at most 255 characters; null for a null text. The result lives
  // in this object until the next call.
  const unsigned char* PascalFromCString(const char* text);
  // The characters of a length-prefixed text, terminated; empty for a null text.
  const char* CStringFromPascal(const unsigned char* prefixed);

  static int32_t RandomInt();     // 0..32767
  static float RandomUnit();      // 0..1
  static float RandomSigned();    // -1..1

  // This object's own generator: every object draws from its own sequence, so threads never
  // share one. Each object starts from a different seed.
  void SeedGenerator(uint32_t seed);
  int32_t NextRandom();           // 0..32767
  float NextUnit();               // 0..1

  static void ShowMessage(const char* caption, const char* text);
  static bool AskYesNo(const char* text, const char* caption);
  static void SleepMs(int32_t ms);

  // Settings values of the instrument. The owner is the calling plug-in; it does not change
  // where the values live. Reads leave their outputs untouched when they fail.
  static bool ReadRegistryValue(const void* owner, const char* name, char* buffer,
                                size_t size = kRegistryTextSize);
  static bool WriteRegistryValue(const void* owner, const char* name, const char* text);
  // value is 0 when the value is missing; false only when the settings cannot be reached.
  static bool ReadRegistryDword(const void* owner, const char* name, int32_t* value);
  static bool WriteRegistryDword(const void* owner, const char* name, int32_t value);
  // The same under the value name prefix + name (at most 318 characters together).
  static bool ReadRegistryJoined(const void* owner, const char* prefix, const char* name,
                                 char* buffer, size_t size = kRegistryTextSize);
  static bool WriteRegistryJoined(const void* owner, const char* prefix, const char* name,
                                  const char* text);
  // Byte blocks stored as upper-case hex text, two digits a byte, high nibble first.
  static bool ReadRegistryBlob(const void* owner, const char* name, std::vector<uint8_t>* data);
  static bool WriteRegistryBlob(const void* owner, const char* name, const uint8_t* data,
                                int32_t size);

 private:
  unsigned char pascalText_[256];
  char cText_[256];
  uint32_t generator_;
};

// The instrument's only lock. Producers (event delivery, the editor's notes) and the consumer
// (the audio block) exclude each other; waiting is by sleeping random intervals.
class SpinLock {
 public:
  SpinLock();
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void LockProducer();
  // Never waits: true when the producer side was taken.
  bool TryLockProducer();
  void UnlockProducer();
  void LockConsumer();
  bool TryLockConsumer();
  void UnlockConsumer();
  // low when high is not above low, else a random integer in low..high.
  int32_t RandomBetween(int32_t low, int32_t high);
  // 0 free, -1 held by a producer, 2 held by the consumer.
  int32_t LockCount() const { return counter_.load(std::memory_order_acquire); }

 private:
  Utility utility_;
  std::atomic<int32_t> counter_;
};

// Keeps the audio thread out of the sound while a host thread changes it whole (a chunk, a
// program, a program file). The audio thread never waits: a block that finds the sound being
// changed renders nothing. A host thread waits at most for the block in progress; holds nest on
// the thread that holds.
class RenderGate {
 public:
  RenderGate() = default;
  RenderGate(const RenderGate&) = delete;
  RenderGate& operator=(const RenderGate&) = delete;

  // The audio thread: true when it may render now; LeaveRender follows.
  bool TryEnterRender();
  void LeaveRender();
  // The host's threads.
  void Hold();
  void Release();

 private:
  enum : int32_t { kFree = 0, kRendering = 1, kHeld = 2 };
  std::recursive_mutex hostMutex_;
  int32_t depth_ = 0;
  std::atomic<int32_t> state_{kFree};
};

// Holds a gate for a scope.
class RenderHold {
 public:
  explicit RenderHold(RenderGate& gate) : gate_(gate) { gate_.Hold(); }
  ~RenderHold() { gate_.Release(); }
  RenderHold(const RenderHold&) = delete;
  RenderHold& operator=(const RenderHold&) = delete;

 private:
  RenderGate& gate_;
};

// A singly linked list of pointers it does not own, with one cursor.
class PluginList {
 public:
  PluginList() = default;
  ~PluginList() { ListClear(); }
  PluginList(const PluginList&) = delete;
  PluginList& operator=(const PluginList&) = delete;

  void ListAppend(void* element);
  bool ListRemove(void* element);
  bool ListContains(const void* element) const;
  void* ListFirst();
  void* ListNext();
  void ListClear();

 private:
  struct Node {
    void* element;
    Node* next;
  };
  Node* head_ = nullptr;
  Node* cursor_ = nullptr;
  // Set when the cursor's node was removed at the head: the next step starts at the head again.
  bool cursorBeforeHead_ = false;
};

// Equal-tempered frequencies of the 128 MIDI notes (note 69 is 440 Hz).
class TuningTable {
 public:
  TuningTable();
  // The frequency at a fractional note, linear between neighbouring notes; notes outside
  // 0..127 extend the end segments.
  float TuningLookup(float note) const;

  float frequency[128];
  char name[16];
};
