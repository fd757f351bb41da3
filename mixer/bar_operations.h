// Bar edits of the song grid that may run while the song plays: the bar header's live "&Insert
// Copy" and "&Delete", declared in song_mixer.h. Each keeps every sound run whole: a run is a
// start cell (1) followed by its continuations (2, 3, ... up to the sound's length in bars).
#pragma once

#include "mixer/song_mixer.h"
