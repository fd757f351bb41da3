// The factory presets delivered in "FreeOrielFx" beside the plug-in library: each one a program
// built from the defaults by a few parameter rows, written as a program file.
#pragma once

#include <string>

// Writes every factory preset into folder; false when one could not be written.
bool WriteFactoryPresets(const std::string& folder);
