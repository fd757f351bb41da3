// Sound previews.
#pragma once

#include <atomic>
#include <cstdint>

// 0 none, 1 running, 2 stopping.
extern std::atomic<int16_t> PreviewState;
// The preview output is open.
extern std::atomic<int16_t> PreviewOutputOpen;

// Stops live play-through, the plug-in audition and every sound preview.
void StopAllPreviews();
// The "File Preview" thread's work: renders the preview voices, and feeds the preview output.
void RenderPreviewVoices();
void FeedPreviewOutput();

// Flushes every preview voice (shut-down).
void FlushPreviewVoices();

// The preview output or the note editor's preview is in its running state.
bool IsPreviewOutputRunning();
// Opens the preview output for a plug-in preview; false when no device could be opened.
bool OpenPreviewOutput();
// Closes the preview output when no preview uses it.
void ClosePreviewOutputIfIdle();

// ---- What the note preview asks of the preview voices -----------------------------------------
// The note editor's preview runs in its voice mode.
bool NoteEditorPreviewVoiceMode();
// Marks the preview voice of a key row to start with a velocity (the voice mode).
void MarkPreviewVoiceStart(int row, int velocity);
// Starts the preview voice for a key row on the preview output.
void StartPreviewVoice(int row, int velocity);
// Releases the sounding preview voices; forgets the current one.
void ReleasePreviewVoices();
void ClearCurrentPreviewVoice();
