// In-place value entry.
#pragma once

// Ends an in-place value edit (commits it); non-zero when no edit remains active.
int EndValueEdit();
