// Sample streams: every audio file the sequencer plays is read through a stream, a small record
// with the file's wave format, an open file and a read window (start, length, loop) inside the
// file's audio data. Each track owns one stream; the wave editor, previews and other callers keep
// streams of their own. Opening checks the format and, when the file is missing, searches for it
// and asks the user where it went.
#pragma once

#include <cstdint>

struct TrackRecord;
struct Mp3Stream;       // the MP3 reader's part of a stream
struct Mp3TagInfo;      // the tag read from an MP3 file; its first field is the tempo x 100

// ---- Sample files ---------------------------------------------------------------------------
// Read-only files opened through the platform's multimedia file calls (natively: POSIX files).
// The MP3 reader reads its stream's file through these too.
using SampleFileHandle = void*;

// Opens an existing file for reading; null on failure.
SampleFileHandle OpenSampleFileHandle(const char* path);
// Bytes read (fewer at the end of the file), or -1 on a read failure.
int32_t ReadSampleFileBytes(SampleFileHandle file, void* buffer, int32_t bytes);
// Positions the file (origins 0 start, 1 current, 2 end); the new position, or -1.
int32_t SeekSampleFile(SampleFileHandle file, int32_t offset, int origin);
void CloseSampleFileHandle(SampleFileHandle file);
// 1 when the path names an existing file (not a folder).
int SampleFileExists(const char* path);
// The drives that exist, bit 0 for "A".
uint32_t ExistingDriveMask();

// ---- The stream record ----------------------------------------------------------------------
// The first 16 bytes of a "fmt " chunk as stored.
struct StreamWaveFormat {
  uint16_t FormatTag;       // 1 PCM, 3 IEEE float
  uint16_t Channels;
  uint32_t SampleRate;      // Hz
  uint32_t BytesPerSecond;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
};
static_assert(sizeof(StreamWaveFormat) == 16, "the wave format is the chunk's first 16 bytes");

struct TrackStream {
  StreamWaveFormat Format;  // MP3: PCM, 16 bits, the decoded rate and channels
  uint16_t ExtraSize;       // zero
  SampleFileHandle File;    // null while closed
  int32_t ReadLength;       // bytes of the window
  int32_t ReadPosition;     // file offset of the window's start
  int32_t ReadOffset;       // bytes added to every positioning; zero as opened
  int32_t LoopStart;        // frames from the window start; zero or less stored unchanged
  int32_t LoopLength;       // frames; 0 no loop
  int32_t DataSize;         // bytes of the "data" chunk, or the decoded length of an MP3
  int32_t DataOffset;       // file offset of the "data" chunk's contents
  int32_t Mp3;              // 1 while read through the MP3 reader
  Mp3Stream* Mp3State;      // the MP3 reader's decoder, frame index and position (heap)
  int32_t EngineLength;     // the window's length in frames at the engine rate
  Mp3TagInfo* TagInfo;      // null without a tag
};

// One stream per possible track.
constexpr int TrackStreamCount = 999;
extern TrackStream TrackStreams[TrackStreamCount];

// Bytes one frame of the stream takes, as every read and window counts it: channels times
// bits / 8 (a 24-bit stereo file that says 8 bytes a frame is read as 6).
int32_t StreamBytesPerFrame(const TrackStream* stream);

// ---- Search state, shared by every open ------------------------------------------------------
// The old and new heads of the last relocated path ([Search Folders] "Previous" and "Latest").
constexpr int SearchHeadSize = 256;
extern char SearchPrevious[SearchHeadSize];
extern char SearchLatest[SearchHeadSize];
// Reads both heads from the settings file (each search does, so that they follow the file).
void LoadSampleSearchFolders();
// Set around the calls that reload track sounds: only then does a missing file start the search.
extern int16_t SampleSearchAllowed;
// Set when the user answered No to All; nobody is asked again until the next reload of all tracks.
extern int16_t LocateDeclined;
// Set while the song list is switched or restored: missing files are neither reported nor asked
// for.
extern int16_t SongSwitchQuiet;
// How errors read: negative silent (sound preview), positive worded for the multisample set of
// track SampleErrorTrack, 0 plain.
extern int16_t SampleErrorMode;
extern int16_t SampleErrorTrack;
// Set while the loader probes every track after a song load: the search runs then too.
extern int16_t SampleProbeRunning;
// While set on the calling thread, an open whose decoder memory the heap refused says nothing
// of the file: its caller reports the refused memory (the rendered-sample cache, whose look-ahead
// and mixdown do). Returns the setting it replaced.
bool SetOpenMemoryQuiet(bool quiet);

// The folder picker of the asking loop: shows the instruction above a folder tree and accepts
// only a folder holding a file named `wantedName`. 1 with the folder in `folder` (size bytes), 0
// when closed without a choice. Tests answer it through the hook.
int PickSampleFolder(const char* instruction, const char* wantedName, char* folder, int size);
using FolderPickerHook = int (*)(const char* instruction, const char* wantedName, char* folder,
                                 int size);
void SetFolderPickerHook(FolderPickerHook hook);
// 1 when folder + "\" + name exists (no backslash added after a drive root "X:\").
int FolderHoldsFile(const char* folder, const char* name);

// ---- Opening and windows ---------------------------------------------------------------------
// Opens a WAV or MP3 file into the stream. The path (256 bytes) is rewritten to the file that was
// opened. `track` numbers the track for the questions (bit 15 set: no track). 1 opened; 0 failed
// or declined; -1 the user cancelled. Every failure leaves the stream closed.
int OpenSampleFile(char* path, TrackStream* stream, int report, int locate, const char* songPath,
                   int16_t track, int ask, int32_t windowStart, int32_t windowEnd, int32_t loopFrame,
                   int32_t loopLength, int errorFlag, int mp3Option);
// Sets the window (end 0: to the end of the data), cut to the data; returns the window's length
// in frames at the engine rate.
int32_t SetStreamWindow(TrackStream* stream, int32_t startFrame, int32_t endFrame, int32_t loopFrame,
                        int32_t loopLength);
// The window's length in thousandths of a bar per hundredth of a BPM.
float SampleLengthFactor(const TrackStream* stream);
// Opens a track's sample file, stores its format in the record and gives a tempo found in the
// file: the length factor, or the failing open result (0, -1 cancelled). A failure disables the
// track.
float ProbeTrackSample(TrackRecord* record, int16_t track, int errorFlag, int* tempoOut);
// Tests whose songs name sample files that are not there put a probe of their own in place;
// null puts the real one back.
using SampleProbeHook = float (*)(TrackRecord* record, int16_t track, int errorFlag, int* tempoOut);
void SetSampleProbeHook(SampleProbeHook hook);
// The same for the search of multisample set files.
using MultisampleLocateHook = int (*)(char* path, int16_t track);
void SetMultisampleLocateHook(MultisampleLocateHook hook);
// Shows a sample file error unless errors are quiet.
void ReportSampleFileError(const char* path, const char* message);

// Closes the file (and the MP3 reader's state); the stream stays closed.
void CloseStream(TrackStream* stream);
void CloseTrackStream(int16_t track);
// Every track stream, taking no lock.
void CloseAllTrackStreams();
// Under the Mixer and File locks of all tracks: stops the audition, closes every track stream and
// frees every cache slot.
void CloseAllSampleStreams();
// Tracks inserted (count n > 0: a gap of n streams opens at `first`) or removed (count 0: the
// streams and cache slots of every sample track from `first` on are dropped).
void ShiftTrackStreams(int16_t first, int16_t count);

// After a file was found in another folder: remembers the differing heads of the two paths and
// moves every other missing track file under the old head to the new one.
void RememberSampleRelocation(const char* oldPath, const char* newPath, int16_t track);
// Finds a multisample set's file (the path, 256 bytes, may be rewritten): 1 found, 0 not found
// or declined, -1 the user cancelled.
int LocateMultisampleFile(char* path, int16_t track);

// The tempo stored in a song or mix file's header, 0 none.
int ReadMixFileHeader(const char* path);
// Opens a set member's sample file once through a stream of its own and closes it again, with
// the automatic search allowed and errors worded for the multisample set of `track`. The path
// (256 bytes) is rewritten to the file opened. 1 opened, else 0.
int CheckSampleFileOpens(char* path, int16_t track);

// ---- Reading frames --------------------------------------------------------------------------
// The frame just after the last span read on this thread, in 16-bit scale (right = left for mono).
struct FollowingFrameRecord {
  float Left;
  float Right;
  int Valid;
};
// Each thread has its own, so that a render on the File thread and one on a preview thread never
// see each other's frame.
FollowingFrameRecord& FollowingFrame();

// Start and length (frames at the engine rate) rewritten as frames at the file's rate.
void ScaleRegionToFileRate(const TrackStream* stream, int32_t* start, int32_t* length);
// Reads `frames` frames from `startFrame` of the window, following the stream's loop for sounds
// longer than the file (length codes of 33 and more), and fills FollowingFrame. Returns the bytes
// read, 0 when 16 or fewer, -1 on a read failure or when a File-thread lock is waiting (with the
// file-thread flag).
int32_t ReadSampleFrames(TrackStream* stream, void* dest, int32_t frames, int32_t startFrame,
                         int lengthCode, int32_t bytesPerFrame, int fileThread);

// ---- The MP3 reader as streams use it --------------------------------------------------------
// The MP3 reader (samples/mp3_reader.h) works on a record of its own that reads the file through
// the sample file calls above; these four hang that record off a track stream. Open: the stream's file is open; 1 with the format,
// data size, MP3 flag and tag set (the reader's record in Mp3State), 0 after freeing all.
int OpenMp3Stream(TrackStream* stream, const char* path);
void CloseMp3Stream(TrackStream* stream);
// The PCM byte position reached, or -1 when the stream ends before it.
int32_t SeekMp3Stream(TrackStream* stream, int32_t position, int32_t length, int abortable);
// Bytes delivered, or -1 when an abortable read gave up.
int32_t ReadMp3Pcm(TrackStream* stream, void* dest, int32_t bytes, int abortable);
