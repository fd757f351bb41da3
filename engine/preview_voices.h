// Sound previews.
#pragma once

// Stops live play-through, the plug-in audition and every sound preview.
void StopAllPreviews();
