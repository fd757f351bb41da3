// The main window as the rest of the program sees it.
#pragma once

#include <cstdint>

// Set while the main window answers a power-suspend query.
extern int16_t AnsweringPowerQuery;
