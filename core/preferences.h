// Preferences read from the settings file.
#pragma once

#include <cstdint>

// [Defaults] "MessageBold": the message dialog uses the bold font.
extern int16_t MessageBold;
