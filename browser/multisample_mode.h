// The file browser while the MultiSample Editor is open: a selected WAV or MP3 file is auditioned
// or becomes the selected key's sample, a double-clicked one fills the first free key, and the
// editor's mode is left through the browser.
#pragma once

#include <cstdint>

// A file selected in the list while the editor is open (not with the right button). With no key
// selected a WAV or MP3 file is loaded as the preview sound and its preview is timed (now + 20 ms,
// plus half the double-click time after a file that was not a WAV file; never while playing);
// with a key selected a file other than the key's sample becomes its sample and, with the
// browser's auto preview, is auditioned on the key. Other files do nothing. Returns 1 when the
// file became the key's sample.
int BrowserMultiSampleSelection(const char* path, uint32_t now, uint32_t doubleClickTime);
// A double-click on a file while the editor is open: a WAV or MP3 file goes into the first free key.
void BrowserMultiSampleFileOk(const char* path);
// Ends the MultiSample Editor's mode (1 at once when it is not open): stops the audition; with
// askSave asks to save a modified set and returns 0 when the user cancels; then releases the set,
// leaves the mode, closes the browser panes and the wave editor, forgets the edited track, and the
// keyboard window returns to its normal mode when it is wanted or else closes. Returns 1.
int LeaveMultiSampleEditor(int askSave);
