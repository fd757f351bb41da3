// Recording playback, metronome and preview rendering as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// The "Preview" thread's work: renders the preview, metronome and recording-playback buffers and
// returns the next sleep in ms.
uint32_t RenderPreviewBuffer();
// The preview output ends with the "Preview" thread stopped (held by the caller): its next output
// counts its parts from the start again.
void ForgetPreviewParts();
// Parts the "Preview" thread cuts a bar into: 128, 256 or 512 x 12000 / tempo by [Audio]
// "PreviewBufferSpeed" 0, 1 or other, truncated to a multiple of 16.
int64_t PreviewPartsPerBar(int bufferSpeed, uint16_t tempo);

// ---- The recording playback ----------------------------------------------------------------------
// While notes are recorded the song does not play through the bar engine: the loop's bars are
// rendered once into bar buffers and played through the output slots after a count-in.
struct RecordingPlaybackState {
  std::atomic<int16_t> running;  // the playback runs (its buffers are rendered)
  int16_t committing;            // a take is being committed
  int16_t firstBar, lastBar;     // the loop's song bars
  int16_t barCount;              // 1..16
  int16_t countIn;               // count-in bars before the loop (0 without song)
  int32_t barsPlayed;            // output bars handed to the devices since the start
  int16_t nextLoopBar;           // index into the loop of the next bar to play
  int16_t nextSlot;              // the output slot to fill next
};
extern RecordingPlaybackState RecordingPlayback;
// Song bars play during recording (modes 0, 1 and 15).
extern int16_t RecordingWithSong;

// Starts the playback (withSong 0 for step entry: the same output, silent); 1 on success.
int StartRecordingPlayback(int withSong);
void StopRecordingPlayback();
// The 50 ms timer's upkeep while recording runs (force: the first call at the start).
void RecordingUpkeep(int force);
// Renders the loop's song bars into their buffers (mix buffers 2 on), with the loop mapping set.
void RenderRecordingLoopBars();
// Renders again the first loop bar whose render failed (its sounds could not be loaded), one bar a
// call; the upkeep calls it while recording with song.
void RenderLostLoopBar();
// Fills an output slot's buffer with the next loop bar (or silence) and counts the bar played.
void FillRecordingOutputSlot(int slot);
// Frames of one loop bar.
int64_t LoopFramesPerBar();
