// MIDI sound files (".mdf"), the instruments' sound lists (".def") and drum kits.
#pragma once

#include <cstdint>

// Builds an instrument's sound list beside its folder: kind 2 plain, 3 with drum kits; with
// progress the progress dialog is shown, whose Cancel stops the build and leaves no list. False
// when cancelled.
bool BuildDefaultSoundList(int instrument, int kind, int progress);
