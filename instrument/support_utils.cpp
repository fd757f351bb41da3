/*
 * Supplies random numbers, text conversion, settings access, thread exclusion, a pointer list and
 * note frequencies. Settings calls check their arguments and go on to the store from
 * InstrumentSettings; the joined and hex forms build on the plain text calls. Random numbers come
 * either from one shared atomic state or from an object's own state, with the same formula.
 * SpinLock keeps its state in one signed counter and draws its waiting times from the shared
 * generator, while RenderGate combines a recursive mutex among host threads with an atomic state
 * that the audio thread only tries. A list walk starts with ListFirst and goes on with ListNext.
 */
#include "instrument/support_utils.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "instrument/settings_store.h"
#include "instrument/user_prompt.h"

namespace {

// One linear congruential generator for the whole library; steps are atomic so that any thread
// may draw from it.
std::atomic<uint32_t> g_randomState{1};

uint32_t TimeSeed() {
  return static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::chrono::system_clock::now().time_since_epoch().count());
}

// Any other character counts as 0, lower-case letters included; WriteRegistryBlob emits upper case
// only. 'C' gives 2 + 10 = 12.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool JoinName(const char* prefix, const char* name, std::string* joined) {
  if (!prefix || !name) return false;
  joined->assign(prefix);
  joined->append(name);
  // The limit leaves room for the terminator: 318 characters pass, 319 fail.
  return joined->size() < kRegistryTextSize;
}

}  // namespace

void SeedRandom(uint32_t seed) { g_randomState.store(seed, std::memory_order_relaxed); }

// Seeds of new objects: the clock, mixed with a counter so that objects made in the same
// instant differ.
static std::atomic<uint32_t> g_objectSeeds{0};

Utility::Utility() : generator_(0) {
  pascalText_[0] = 0;
  cText_[0] = '\0';
  // The multiplier is odd, so its multiples modulo 2^32 do not repeat until the counter wraps.
  SeedGenerator(TimeSeed() + 0x9E3779B9u * g_objectSeeds.fetch_add(1, std::memory_order_relaxed));
}

void Utility::SeedGenerator(uint32_t seed) { generator_ = seed; }

int32_t Utility::NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32 by definition. State 1 becomes 1103527590, and bits 16
  // to 30 of that give 16838.
  generator_ = generator_ * 1103515245u + 12345u;
  return static_cast<int32_t>((generator_ >> 16) & 0x7FFF);
}

float Utility::NextUnit() { return static_cast<float>(NextRandom()) * 3.051851e-5f; }

int32_t Utility::ResultFromBool(bool b) { return b ? 0 : -1; }

const unsigned char* Utility::PascalFromCString(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  // The length must fit in one byte, and 1 + 255 bytes fill pascalText_ exactly.
  if (n > 255) n = 255;
  pascalText_[0] = static_cast<unsigned char>(n);
  std::memcpy(pascalText_ + 1, text, n);
  return pascalText_;
}

const char* Utility::CStringFromPascal(const unsigned char* prefixed) {
  if (!prefixed) {
    cText_[0] = '\0';
    return cText_;
  }
  const size_t n = prefixed[0];
  std::memcpy(cText_, prefixed + 1, n);
  cText_[n] = '\0';
  return cText_;
}

int32_t Utility::RandomInt() {
  uint32_t state = g_randomState.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads state, so next is computed again from the value another thread left.
  // Each step of the sequence thus goes to one caller.
  do {
    next = state * 1103515245u + 12345u;
  } while (!g_randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

float Utility::RandomUnit() { return static_cast<float>(RandomInt()) * 3.051851e-5f; }

float Utility::RandomSigned() { return static_cast<float>(RandomInt()) * 6.103702e-5f - 1.0f; }

void Utility::ShowMessage(const char* caption, const char* text) {
  InstrumentPrompt().ShowMessage(caption, text);
}

bool Utility::AskYesNo(const char* text, const char* caption) {
  return InstrumentPrompt().AskYesNo(text, caption);
}

void Utility::SleepMs(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Utility::ReadRegistryValue(const void*, const char* name, char* buffer, size_t size) {
  if (!name || !buffer || size == 0) return false;
  return InstrumentSettings().ReadText(name, buffer, size);
}

bool Utility::WriteRegistryValue(const void*, const char* name, const char* text) {
  if (!name || !text) return false;
  return InstrumentSettings().WriteText(name, text);
}

bool Utility::ReadRegistryDword(const void*, const char* name, int32_t* value) {
  if (!name || !value) return false;
  uint32_t number = 0;
  if (!InstrumentSettings().ReadNumber(name, &number)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

bool Utility::WriteRegistryDword(const void*, const char* name, int32_t value) {
  if (!name) return false;
  // Negative numbers survive the round trip: -1 is stored as 4294967295 and ReadRegistryDword
  // casts it back to -1.
  return InstrumentSettings().WriteNumber(name, static_cast<uint32_t>(value));
}

bool Utility::ReadRegistryJoined(const void* owner, const char* prefix, const char* name,
                                 char* buffer, size_t size) {
  std::string joined;
  if (!JoinName(prefix, name, &joined)) return false;
  return ReadRegistryValue(owner, joined.c_str(), buffer, size);
}

bool Utility::WriteRegistryJoined(const void* owner, const char* prefix, const char* name,
                                  const char* text) {
  std::string joined;
  if (!JoinName(prefix, name, &joined)) return false;
  return WriteRegistryValue(owner, joined.c_str(), text);
}

bool Utility::ReadRegistryBlob(const void* owner, const char* name, std::vector<uint8_t>* data) {
  if (!data) return false;
  // Room for the largest block that is ever written, so a block always reads back whole.
  std::vector<char> text(2 * static_cast<size_t>(kRegistryBlobMaxBytes) + 1);
  if (!ReadRegistryValue(owner, name, text.data(), text.size())) return false;
  // A digit left over at the end is ignored, and an empty text gives an empty block.
  const size_t count = std::strlen(text.data()) / 2;
  std::vector<uint8_t> bytes;
  bytes.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    bytes.push_back(static_cast<uint8_t>(16 * HexDigitValue(text[2 * k]) +
                                         HexDigitValue(text[2 * k + 1])));
  }
  // The caller's vector changes only here, after the read has succeeded.
  data->swap(bytes);
  return true;
}

bool Utility::WriteRegistryBlob(const void* owner, const char* name, const uint8_t* data,
                                int32_t size) {
  if (!data || size < 0 || size > kRegistryBlobMaxBytes) return false;
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * static_cast<size_t>(size));
  for (int32_t k = 0; k < size; ++k) {
    // The high nibble goes first: 167 is 0xA7 and becomes "A7", read back as 16 * 10 + 7.
    text.push_back(kHex[data[k] >> 4]);
    text.push_back(kHex[data[k] & 15]);
  }
  return WriteRegistryValue(owner, name, text.c_str());
}

bool RenderGate::TryEnterRender() {
  int32_t expected = kFree;
  return state_.compare_exchange_strong(expected, kRendering, std::memory_order_acquire);
}

// Call this only after TryEnterRender returned true; the store is unconditional and would
// otherwise end a host thread's hold.
void RenderGate::LeaveRender() { state_.store(kFree, std::memory_order_release); }

void RenderGate::Hold() {
  hostMutex_.lock();
  // depth_ is touched only under hostMutex_. A nested hold returns here, because state_ is already
  // kHeld and waiting for kFree would never end.
  if (depth_++ > 0) return;
  // A failed exchange overwrites expected with the state it found, so it is set back to kFree
  // before each new try.
  for (int32_t expected = kFree;
       !state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire); expected = kFree)
    std::this_thread::yield();
}

void RenderGate::Release() {
  // state_ is freed before the mutex is unlocked; the other way round, this store could wipe out
  // the kHeld of the next host thread.
  if (--depth_ == 0) state_.store(kFree, std::memory_order_release);
  hostMutex_.unlock();
}

// This restarts the shared sequence behind RandomInt, not the one in utility_.
SpinLock::SpinLock() : counter_(0) { SeedRandom(TimeSeed()); }

void SpinLock::LockProducer() {
  for (;;) {
    // fetch_sub returns the old count, so 1 is subtracted again to test the new one. A free lock
    // goes from 0 to -1 and is taken; a consumer's 2 becomes 1 and a producer's -1 becomes -2,
    // which both mean waiting.
    if (counter_.fetch_sub(1, std::memory_order_acq_rel) - 1 == -1) return;
    // The failed try is taken back before sleeping, or the count could not return to 0.
    counter_.fetch_add(1, std::memory_order_acq_rel);
    Utility::SleepMs(RandomBetween(50, 100));
  }
}

bool SpinLock::TryLockProducer() {
  if (counter_.fetch_sub(1, std::memory_order_acq_rel) - 1 == -1) return true;
  counter_.fetch_add(1, std::memory_order_acq_rel);
  return false;
}

void SpinLock::UnlockProducer() { counter_.fetch_add(1, std::memory_order_release); }

bool SpinLock::TryLockConsumer() {
  // A free lock goes from 0 to 2. With a producer inside, -1 + 2 gives 1 and the try is taken
  // back.
  if (counter_.fetch_add(2, std::memory_order_acq_rel) + 2 == 2) return true;
  counter_.fetch_sub(2, std::memory_order_acq_rel);
  return false;
}

void SpinLock::LockConsumer() {
  while (!TryLockConsumer()) Utility::SleepMs(RandomBetween(25, 49));
}

void SpinLock::UnlockConsumer() { counter_.fetch_sub(2, std::memory_order_release); }

int32_t SpinLock::RandomBetween(int32_t low, int32_t high) {
  if (high <= low) return low;
  // 64 bits keep high - low from overflowing. For 50 to 100 the span is 51, so a draw of 16838
  // gives 8 + 50 = 58.
  const int64_t span = static_cast<int64_t>(high) - low + 1;
  return static_cast<int32_t>(Utility::RandomInt() % span + low);
}

// When no node can be allocated, the list stays as it was and the caller is not told.
void PluginList::ListAppend(void* element) {
  Node* node = new (std::nothrow) Node{element, nullptr};
  if (!node) return;
  if (!head_) {
    head_ = node;
    return;
  }
  Node* last = head_;
  while (last->next) last = last->next;
  last->next = node;
}

// Removes the first match only; an element appended twice stays in the list once.
bool PluginList::ListRemove(void* element) {
  Node* previous = nullptr;
  for (Node* node = head_; node; previous = node, node = node->next) {
    if (node->element != element) continue;
    if (previous) {
      previous->next = node->next;
    } else {
      head_ = node->next;
    }
    // Removing the cursor's node keeps a walk going: the next step gives the node after it.
    if (cursor_ == node) {
      // In a list A, B, C with the cursor on B, the cursor moves to A and ListNext gives C. With
      // the cursor on A there is no previous node, so the flag makes ListNext give the new head B.
      cursor_ = previous;
      cursorBeforeHead_ = previous == nullptr;
    }
    delete node;
    return true;
  }
  return false;
}

bool PluginList::ListContains(const void* element) const {
  for (Node* node = head_; node; node = node->next) {
    if (node->element == element) return true;
  }
  return false;
}

void* PluginList::ListFirst() {
  cursor_ = head_;
  cursorBeforeHead_ = false;
  return cursor_ ? cursor_->element : nullptr;
}

void* PluginList::ListNext() {
  if (cursorBeforeHead_) {
    cursorBeforeHead_ = false;
    cursor_ = head_;
  } else if (cursor_) {
    cursor_ = cursor_->next;
  }
  // Past the end the cursor is null, and further calls return null until ListFirst restarts the
  // walk.
  return cursor_ ? cursor_->element : nullptr;
}

void PluginList::ListClear() {
  while (head_) {
    Node* node = head_;
    head_ = node->next;
    delete node;
  }
  cursor_ = nullptr;
  cursorBeforeHead_ = false;
}

TuningTable::TuningTable() {
  for (int n = 0; n < 128; ++n) {
    // Twelve notes double the frequency: note 0 is about 8.18 Hz and note 12 about 16.35 Hz.
    frequency[n] = static_cast<float>(8.175798915643707 * std::pow(2.0, n * 0.083333333333333));
  }
  std::strcpy(name, "Equal 12");
}

float TuningTable::TuningLookup(float note) const {
  // Clamp before truncating so that no float outside the int range is converted.
  int i = 0;
  // The index stops at 126 because the line through the segment also reads frequency[i + 1].
  if (note >= 126.0f) {
    i = 126;
  } else if (note > 0.0f) {
    i = static_cast<int>(note);
  }
  // Note 69.5 lies halfway between 440 and about 466.16 Hz and gives about 453.08 Hz. Note 130
  // keeps i at 126 and follows that segment's slope for 4 notes.
  return frequency[i] + (frequency[i + 1] - frequency[i]) * (note - static_cast<float>(i));
}
