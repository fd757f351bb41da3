#include "instrument/user_prompt.h"

#include <cstdio>

namespace {

// Without a desktop there is nobody to ask: messages go to the error stream, questions answer
// No, which keeps whatever the question would have replaced.
class StreamPrompt : public UserPrompt {
 public:
  void ShowMessage(const char* caption, const char* text) override {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  }
  bool AskYesNo(const char*, const char*) override { return false; }
};

}  // namespace

UserPrompt& PlatformUserPrompt() {
  static StreamPrompt prompt;
  return prompt;
}
