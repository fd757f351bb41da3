/*
 * Answers prompts with message boxes that have no owner window: each call blocks until the user
 * closes the box, null strings show as empty, and only Yes returns true.
 */
#include <windows.h>

#include "instrument/user_prompt.h"

namespace {

class MessageBoxPrompt : public UserPrompt {
 public:
  void ShowMessage(const char* caption, const char* text) override {
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_OK | MB_ICONSTOP);
  }
  bool AskYesNo(const char* text, const char* caption) override {
    return MessageBoxA(nullptr, text ? text : "", caption ? caption : "",
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
};

}  // namespace

UserPrompt& PlatformUserPrompt() {
  static MessageBoxPrompt prompt;
  return prompt;
}
