// The state of the mixer windows and the Windows-free rules their windows follow: which tracks
// get a strip in the Track Mixer and the Song Mixer, the geometry of the strips, what a fader
// position means in each window, the strip keys, the fall of the level meters, MIDI learn and the
// solo toggle. The windows themselves (mixer_windows_win.cpp) only turn messages into these calls.
#pragma once

#include <cstdint>

constexpr int MixerSlotCount = 8;
constexpr int MixerStripCacheSize = 32;
constexpr int MixerStripPitch = 24;
constexpr int TrackMixerSlot = 0;
constexpr int SongMixerSlot = 3;

struct MixerSlotState {
  int16_t Orientation;     // 0 rows, 1 columns (Track Mixer only)
  int16_t VisibleRows, VisibleColumns;
  int16_t ItemCount;
  int16_t FirstVisible;
  int16_t DragItem;        // -1 none
  int32_t UserSizing;
  int16_t PosX, PosY;      // -1 none yet
};
extern MixerSlotState MixerSlots[MixerSlotCount];

// What a strip showed when it was last drawn, so that a partial repaint draws only changes.
struct StripCacheEntry {
  int32_t value;        // -128 unknown
  int16_t meterLevel;   // the level last set (-1 unknown)
  int16_t meterDrawn;   // the level last drawn (-1 unknown)
  int16_t kind;
  int16_t present;
};
extern StripCacheEntry StripCache[4][MixerStripCacheSize];
void ResetStripCache(int slot, int strip);
void ResetSlotStripCache(int slot);

extern int16_t TrackMixerPage;   // 0 "Track Settings", 1 "Automation", 2 "Quantise Levels"
extern int16_t TrackMixerValue;  // 0 "Volume", 1 "Pan", 2 "Bass", 3 "Treble"
extern int16_t SavedTrackMixerPage, SavedSongMixerView;
extern int16_t PressedHeaderButton;
extern int16_t MixerLayoutBusy, MixerPaintBusy;
extern int32_t CommitRunning;
extern int32_t LastDragTime;
extern int16_t LastDragTrack;

extern const char* const TrackMixerPageNames[3];
extern const char* const TrackMixerValueNames[4];
extern const char* const SongMixerViewNames[10];

// Resets the mixer's state to what a fresh start has (the preferences give the visible counts).
void ResetMixerState();

// ---- Strips -------------------------------------------------------------------------------------
// Whether a track has a strip in a slot; view -1 is the current Song Mixer view with the
// audibility test, an explicit view counts every track as audible.
bool IsTrackInMixerSlot(int slot, int track, int view = -1, bool nested = false);
int CountMixerItems(int slot);
int VisibleStripCount(int slot);
// The n-th track with a strip in the slot, -1 none.
int NthMixerTrack(int slot, int n);
// The strip (counted from the first track of the slot) of a track, -1 none.
int MixerStripOfTrack(int slot, int track);

// The widths of the fader knob (K) and the track meter (M) bitmaps.
int MixerKnobWidth(int slot);
int MixerMeterWidth();

// The client size of slot 0 or 3 for its items and visible count (rows orientation, or columns
// for the Track Mixer in that orientation).
struct MixerClientSize {
  int width, height;
};
MixerClientSize MixerClientSizeFor(int slot, int items, int visible, int captionHeight);

// ---- Fader values -------------------------------------------------------------------------------
// The client x of the fader origin: the x at which position 0 of a strip's fader lies, less K/2.
int FaderOriginX(int slot);
// A Track Mixer pan, bass or treble value from a fader position 0..127: even numbers only except
// -127, -1, 1 and 127.
int BipolarFromPosition(int position);
// The fader position 0..127 that shows a value of the Track Mixer's current page and value.
int PositionOfTrackMixerValue(int value, bool bipolar);
// The value a strip's fader shows and whether it shows one ("Off" otherwise).
struct StripValue {
  int value;
  int minimum, maximum;
  bool present;
};
StripValue TrackMixerStripValue(int track);
StripValue SongMixerStripValue(int track);
void FormatStripValue(const StripValue& v, int slot, char* out, int size);
// The bar a Song Mixer strip shows and the run of bars a fader writes.
int SongMixerShownBar();

// The Song Mixer's header buttons (views 0 to 7, y 4 to 24): the navigator (13), Insert Copy (10),
// recording (7), the 1/2/4/8-bar selections (5, 6, 8, 9) and the selection shifts (11, 12).
struct SongMixerHeaderButton {
  int code, left, right;
  const char* text;
};
constexpr int SongMixerHeaderButtonCount = 9;
extern const SongMixerHeaderButton SongMixerHeaderButtons[SongMixerHeaderButtonCount];
// Insert Copy needs a bar selection and no recording, recording a selection (or its own end), the
// shifts no recording.
bool SongMixerHeaderButtonEnabled(int code);
void SongMixerValueRun(int* first, int* count);
// A Song Mixer effect strip has a fader (not a bar-gate track, not a program automation track).
bool SongMixerHasFader(int track);

// The hit test of a point against the strips: the track or -1.
int MixerHitTest(int slot, int x, int y, bool strict);

// ---- Keys ---------------------------------------------------------------------------------------
extern const char MixerStripLetters[33];
extern uint8_t KeySelected[4][MixerStripCacheSize];
extern uint8_t KeyTouched[4][MixerStripCacheSize];
extern int16_t KeyDragDirection, KeyRepeatCount;
extern int32_t KeyRepeatTime, KeyDragTime;
extern int16_t KeyRefValue, KeyRefPosition;
// The strip's knob position as its fader was last drawn, -1 none.
int KeyValueOf(int slot, int strip);
char FormatStripKeyLabel(char* buffer, int size, int track, int slot, int strip);
// The strip a MIDI note selects from the base note, -1 none (black keys and notes below it).
int StripOfMidiNote(int note, int baseNote);
int StripOfKey(int key);

// ---- Meters -------------------------------------------------------------------------------------
// A meter's next level: a rise shows at once, a fall is at most 4 pixels an update.
int NextMeterLevel(int measured, int shown, bool force);

// ---- MIDI learn ---------------------------------------------------------------------------------
// Per track: -1 none, -2 waiting, -3 waiting for 127, 0..15 a channel, 17 any channel.
extern int16_t LearnChannel[999];
extern int16_t LearnedController[999];  // 0..127, 128 pitch bend, -1 none
extern int32_t LastMidiTime[999];
extern int32_t LastLearnEventTime;
extern int16_t PendingPluginRefreshTrack;
void CancelMidiLearnWaits();

// ---- Solo ---------------------------------------------------------------------------------------
void ToggleTrackSolo(int16_t track);
