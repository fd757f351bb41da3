// In-place value entry.
#pragma once

#include <cstdint>

// Ends an in-place value edit (commits it); non-zero when no edit remains active.
int EndValueEdit();

// Offers a key to the active value edit; non-zero when it took the key.
int16_t ValueEditKey(int key);
// The keypad pop-up of value entry is open.
bool KeypadOpen();
