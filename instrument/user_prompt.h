// Message boxes of the instrument: a stop message with OK, and a Yes/No question.
#pragma once

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  virtual void ShowMessage(const char* caption, const char* text) = 0;
  virtual bool AskYesNo(const char* text, const char* caption) = 0;
};

// The prompt the instrument uses: the platform's unless one was installed.
UserPrompt& InstrumentPrompt();
// Installs a prompt (tests); null returns to the platform's.
void UseInstrumentPrompt(UserPrompt* prompt);
// Message boxes on Windows; natively the text goes to the error stream and questions answer No.
UserPrompt& PlatformUserPrompt();
