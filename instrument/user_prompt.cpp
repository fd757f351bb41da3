/*
 * Keeps an atomic pointer to an installed prompt, which must outlive its use, and falls back to
 * the platform's.
 */
#include "instrument/user_prompt.h"

#include <atomic>

namespace {
std::atomic<UserPrompt*> g_installedPrompt{nullptr};
}  // namespace

UserPrompt& InstrumentPrompt() {
  UserPrompt* prompt = g_installedPrompt.load(std::memory_order_acquire);
  return prompt ? *prompt : PlatformUserPrompt();
}

void UseInstrumentPrompt(UserPrompt* prompt) {
  g_installedPrompt.store(prompt, std::memory_order_release);
}
