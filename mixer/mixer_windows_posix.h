// Natively only: a mixer slot opened in the table without a window (for tests of the code that
// asks which mixer is open); opening an open slot closes it, as the window command does.
#pragma once

void OpenMixerSlotNatively(int slot);
