// Sound previews: 128 preview voices (one per key of a multisample set; a single sound plays on
// the voice of its key), each with a ring of queued 16-bit stereo buffers that the "File Preview"
// thread renders ahead and the "Preview" thread mixes into the preview output. While the song is
// stopped the preview opens the output devices itself (the preview output) and keeps them fed
// with bars of silence for the voices to be mixed into.
#pragma once

#include <atomic>
#include <cstdint>

struct SampleRenderRequest;
struct TrackStream;

// 0 none, 1 running, 2 stopping.
extern std::atomic<int16_t> PreviewState;
// The preview output is open.
extern std::atomic<int16_t> PreviewOutputOpen;

// The start of a preview in time with the song (the autocue's, or a sound stretched to the song's
// tempo under the Timestretch option) while the song plays, and the end of a sound the autocue
// waits for.
enum : int16_t {
  PreviewStartNone = 0,
  PreviewStartWaiting = 1,  // waits for a bar start to start
  PreviewStartRunning = 2,
  PreviewStartRestart = 3,  // the sound ended while the song plays: it starts again at a bar start
  PreviewStartEnded = 4,    // the sound ended: the autocue moves on
  PreviewStartEndTaken = 5, // the autocue has taken that end
};
extern std::atomic<int16_t> PreviewStartState;
// The "Preview" thread's render step while the song plays: whether a part (counted from the start
// of the output, partsPerBar to a bar) is mixed; a start that waits is let go at a bar start (or
// at the first part rendered in a new bar), where it becomes running.
bool PreviewPartStarts(int64_t part, int64_t partsPerBar);

// ---- The voices ------------------------------------------------------------------------------------

constexpr int PreviewVoiceCount = 128;
constexpr int PreviewQueueLength = 32;
// A voice stands for the note voice - 36 semitones from its sound's root.
constexpr int PreviewRootVoice = 36;
// The voice level of unity.
constexpr int16_t PreviewUnityLevel = 64;

enum : int16_t {
  VoiceIdle = 0,
  VoicePlaying = 1,
  VoiceStopping = 2,  // fades out at its next mix
  VoiceRestart = 3,   // fades out and plays again from its start
};

// One queued buffer. The "File Preview" thread writes the buffer and its frame count, then the
// sequence tag; the "Preview" thread reads the tag first.
struct PreviewQueueEntry {
  int16_t* buffer;  // 16-bit stereo (heap 2); not owned while noMoreAudio is set
  int32_t frames;
  std::atomic<int16_t> sequence;  // -1 none
  std::atomic<uint8_t> noMoreAudio;
};

struct PreviewVoice {
  PreviewQueueEntry entries[PreviewQueueLength];
  int32_t framesLeft;    // frames still to play in the current entry
  int32_t entryFrames;   // frame count of the current entry
  std::atomic<int16_t> sequence;  // the entry being played (after its start: the next one)
  std::atomic<int16_t> ringSize;  // buffers a bar of the sound is cut into, 0 until rendered
  int16_t level;                  // 64 unity
  std::atomic<int16_t> state;
};
extern PreviewVoice PreviewVoices[PreviewVoiceCount];

// The sound slots: a single sound is opened into slot 0 and every voice reads it through its own
// read position (the sequence it renders), so voices never share a decoder position. Each file of
// a set, kit or sliced track is opened once, into the slot of the first key naming it, and every
// key reads its own window of it (its member's window, or its slice) the same way.
extern TrackStream PreviewStreams[PreviewVoiceCount];
// The slot each voice reads, -1 none.
extern int16_t PreviewVoiceStream[PreviewVoiceCount];
// Root-key offset (root note - 36) per voice, and each voice's level factor of its set key (128
// unity).
extern int16_t PreviewRootOffset[PreviewVoiceCount];
extern int16_t PreviewKeyLevel[PreviewVoiceCount];
// The preview track: -1 a plain file, -2 the browser's file, 0 or more a track.
extern int16_t PreviewTrack;
// The gains (both channels) of a voice's next render, before the voice level. They are taken at
// every render, so that a buffer rendered after a change of the preview volume, the song's master
// volume or the track's level and pan plays at the new gains without the sound being loaded again:
// a track's sound at the track's gains (its volume through the level law, its section and pan, the
// master volume); any other sound at the preview volume through the level law x the master volume
// / 255; a key of a set or kit further x its level / 128.
void PreviewRenderGains(int voice, float* left, float* right);
// The preview's load share 0..100.
extern std::atomic<int16_t> PreviewLoadShare;
// The heard position at which the first preview buffer started, for measuring the start; -1 none,
// -2 waiting for the first buffer.
extern std::atomic<int64_t> PreviewStartPosition;

// The ring size of a voice: 16 without tempo sync; with it by [Audio] "PreviewSpeed" (0 gives 1,
// 1 2, 2 4, 3 8, else 16), limited to 1 by the rhythm level 3 and to 0 by level 4 (and 0 while
// autocue runs); 1 with effects or when the first buffer is wanted at once.
int16_t PreviewRingSize(bool tempoSynced, int previewSpeed, int rhythmLevel, bool autocue, bool effects,
                        bool firstAtOnce);
// The tempo of the sound previewed (hundredths of a BPM, 0 unknown) and, for a file of no track,
// its length in bars scaled to the song's tempo (0 unknown).
extern int PreviewFileTempo;
extern double PreviewTempoLength;
// The length in song bars of a sound of soundFrames engine frames at its own tempo, scaled by the
// song tempo against the tempo in force at the bar it starts (hundredths of a BPM); 0 unknown.
double PreviewLengthInSongBars(int64_t soundFrames, int fileTempo, int songTempo, int barTempo);
// The queue entry of a sequence: with ring size n (0 gives 0) the sequence below n, else the
// sequence mod (2 when n is 1, else n).
int VoiceRingIndex(int voice, int sequence);
// The samples scaled by a voice level (64 unity: the samples themselves) in one block that is
// reused from call to call; above unity clamped to -32767..32767.
const int16_t* ScalePreviewSamples(const int16_t* samples, int32_t frames, int level);
// Frees the block of ScalePreviewSamples.
void FreePreviewScaleBlock();

// Renders the entry of a sequence of a voice: 2 rendered, 1 already there, 0 no more audio.
int RenderVoiceBuffer(int voice, int sequence);
// Adds the queued audio of every voice that is not idle into a 16-bit stereo buffer.
void MixPreviewVoices(int16_t* out, int32_t frames);
// The "File Preview" thread's work: renders the entries the voices need next.
void RenderPreviewVoices();

// The render of a voice's segment (RenderTrackSampleForPlay); tests put their own in place, null
// restores it.
using PreviewRenderFn = int (*)(const SampleRenderRequest& request);
void SetPreviewRenderer(PreviewRenderFn render);

// ---- Loading, starting and stopping -----------------------------------------------------------

// Loads a sound: track -1 a plain file, -2 the browser's file, 0 or more that track's sample. A
// ".set" or ".kit" plays each key's member, a sliced track each key's slice, as the song plays
// them; their keys' first buffers are rendered by the load, so that a key sounds at once. 1 when
// the preview runs.
int LoadPreviewSound(const char* path, int16_t track, int keepOutput);
// Loads a track's sound with the outputs left as they are (the caller's own, as note recording's)
// and renders the first buffer of every key of the keyboard, so that a key sounds at once. 1 when
// the preview runs.
int PreviewTrackSound(int16_t track);
// Starts a voice at a level (64 unity); a voice that is fading out restarts.
void StartPreviewVoice(int voice, int level);
// Every voice that is not idle fades out.
void ReleasePreviewVoices();
// Drops every queued buffer of the preview of a track (or of any, negative) so that it renders
// again.
void FlushPreviewVoices(int track = -1);
// Stops the sound preview.
void StopSoundPreview(int16_t fade = 0);
// A track's record moved from one number to another (from -1: the record at `to` was cleared or
// overwritten): the preview of a track's sound follows it, and stops when its track goes.
void MovePreviewTrack(int16_t from, int16_t to);
// Stops live play-through, the plug-in audition and every sound preview.
void StopAllPreviews();
// Closes the preview's sound slots.
void ClosePreviewStreams();
// The stream is the sound being previewed.
bool IsPreviewSoundCurrent(const TrackStream* stream);

// ---- The preview output ------------------------------------------------------------------------

// The "File Preview" thread's feed of the preview output with bars of silence.
void FeedPreviewOutput();
// The preview output or the note editor's preview is in its running state.
bool IsPreviewOutputRunning();
// Opens the preview output (resumes it when open); false when no device could be opened.
bool OpenPreviewOutput();
// Closes the preview output when no preview and no audition uses it.
void ClosePreviewOutput(int16_t fade);
void ClosePreviewOutputIfIdle();

// ---- What the note preview asks of the preview voices -----------------------------------------
// The note editor's preview runs in its voice mode: the preview voices hold the sound of the note
// window's track while the song is stopped, so its keys play their voices.
bool NoteEditorPreviewVoiceMode();
// Starts the preview voice of a key row at a level (the voice mode) and makes it the current
// voice; the voice that was current before, when another, fades out, so that one key sounds at a
// time as the note editor plays them.
void MarkPreviewVoiceStart(int row, int velocity);
// Forgets the note editor's current voice (its sound is left to the preview's stop).
void ClearCurrentPreviewVoice();
// The note editor's current voice, -1 none.
int CurrentPreviewVoice();
