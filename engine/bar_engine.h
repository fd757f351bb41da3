// The bar engine: lays the play range out as a play order and bar starts, keeps the coming bars
// prepared in the sample cache ("File" thread), mixes the next buffer whenever the output has room
// ("Mixer" thread) and tells the main window when the song ends or must restart. Also the start
// of playback, the single-track audition and the selection advance while playing.
#pragma once

#include <atomic>
#include <cstdint>

// Bars the look-ahead keeps prepared (10; the whole play range during the preload at start).
extern std::atomic<int16_t> LookAheadBars;
// 1 while the engine start prepares (a mixdown sets it too), 2 while a note editor renders a bar.
extern std::atomic<int16_t> OfflineRenderActive;

// The grid rows of the play range; PlayStartRow is also the current bar of tempo queries.
extern std::atomic<int16_t> PlayStartRow;
extern std::atomic<int16_t> PlayEndRow;
// The heard engine position + 1 at the previous Mixer step.
extern std::atomic<int32_t> LastHeardPosition;
// 0, 1 or 2 bars of count-in before the play range (set by audio recording).
extern std::atomic<int16_t> CountInBars;

// Plays when the song can start: 1, else 0 (nothing left allocated or open). The caller holds the
// threads around it, sets IsPlaying from the result and restarts the outputs.
int StartPlaybackEngine(int showProgress);
// The engine half of the stop of playback, with the threads held: closes the outputs (mode 2 or
// 0), frees the playback buffers and forgets the positions.
void StopPlaybackEngine(int closeMode);
// After a fault ended a start: the Mixer and File holds the start raised above the depths it was
// entered with are released, the offline mark cleared, the outputs closed and the buffers freed.
void AbandonFailedStart(int mixerDepth, int fileDepth);

// Lays out the play order and the bar starts; -1 starts at the song cursor's bar.
void PreparePlayRange(int startBar);
// While playing (the main timer, on the interface thread that edits the grid): notes the row the
// song now ends at, which the Mixer takes at its next bar start when the song grew or shrank.
void NoteSongEndWhilePlaying();

// The "Mixer" thread's work: 1 when it queued a buffer.
int MixerStep();
// Mixes and queues the next buffer; 1 when another one may follow at once.
int MixNextBuffer();
// The "File" thread's work: non-zero when it prepared one more bar.
int LoadAheadStep();
// 1 when every sample a song bar needs is in the sample cache, 0 when it gave up.
int LoadBarSamples(int songBar, int barsAhead);

// Cell tests of the look-ahead (bars are song bars).
// The 32nds of a bar by which the run's last bar ends early before an empty bar, else 0.
int TrackTailIntoNextBar(int track, int songBar);
// For an intro bar: the run length in bars, with the 32nd from which the intro plays in *lead.
int TrackLeadInBeforeBar(int track, int songBar, int* lead);
// The previous bar's cell when the run goes on into this bar, else -1.
int PreviousCellRun(int track, int songBar);
// Frames by which the track starts late (negative: early) at a grid row.
int64_t TrackStartOffsetFrames(int track, int row);
// The track's grid cell at a song bar: 0 for a bar without a row.
int16_t SongBarCell(int track, int songBar);

// The single-track audition: 0 none, 1 playing, 2 ending; and the auditioned track.
extern int16_t AuditionState;
extern int16_t AuditionTrack;
extern int16_t AuditionStartRow;
extern int16_t AuditionEndRow;
void StartTrackAudition(int16_t track, int fromBar, int toBar, int keepEnd);
void EndTrackAudition();

// How the bar engine reaches the main window: posts a transport message (1026 to 1028). The
// default posts to the main window; tests put a recorder in its place (null restores it).
using TransportPostFn = void (*)(unsigned message);
void SetTransportPost(TransportPostFn post);

// While playing a looped selection, advances it near its end (the main timer).
void AdvanceSelectionWhilePlaying();
// True while that advance inserts bars at the selection and moves it on (and the view with it).
bool SelectionAdvanceRunning();
// Moves the cursor after the song's end bar.
void SetCursorAfterEnd();

// How the bar engine reaches the outputs: the device layer's calls by default; tests put a
// recording output in their place (null restores the device layer).
struct OutputDeviceCalls {
  int16_t (*open)(int16_t input, int16_t bits);
  void (*resume)();
  void (*close)(int16_t fade);
  void (*write)(int16_t parity, int32_t frames, int16_t bits);
  int16_t (*recycle)(int32_t position);
  void (*smooth)(int32_t position, int16_t fadeIn);
};
void SetOutputDeviceCalls(const OutputDeviceCalls* calls);
