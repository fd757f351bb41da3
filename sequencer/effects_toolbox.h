// The Effects Toolbox: beside the note window while it edits an effect track's pattern steps or
// bar levels, it draws wave shapes into the selected range between a lower and an upper level
// edge, and raises, lowers, mirrors, reverses, straightens or clears the levels there. This
// header holds its Windows-free part: the lists, the shapes and the level commands.
#pragma once

#include <cstdint>

// The level edges of the selection: at the range start (a low, b high) and at its end (c, d).
struct EffectsBandRecord {
  int16_t startLow, startHigh, endLow, endHigh;
};
extern EffectsBandRecord EffectsBand;

constexpr int EffectsShapeCount = 6;   // "Sine" .. "Random"; 6 is the Line button's straight line
constexpr int EffectsShapeLine = 6;
enum EffectsShapeKind : int { ShapeSine = 0, ShapeCosine, ShapeTriangle, ShapeSawtooth, ShapeSquare, ShapeRandom };

struct EffectsToolboxStateRecord {
  int16_t pressed;       // button code under the pressed mouse button, -1 none
  int16_t repeats;       // Raise or Lower steps made since the press
  uint32_t lastRepeat;   // time of the last one, milliseconds
  int16_t wanted[3];     // the toolbox accompanies note window mode 0, 1, 2
  int16_t bandDrag;      // the level edge being dragged: 1 start low, 2 start high, 3 end low, 4 end high
};
extern EffectsToolboxStateRecord EffectsToolbox;

// ---- The lists -------------------------------------------------------------------------------
const char* EffectsShapeName(int shape);
// The length list's group for the note window's mode and the track's resolution (0..3).
int EffectsLengthGroup();
// The entries of a group (steps24: group 0 on a 24-step track); their count.
int EffectsLengthItems(int group, bool steps24, const char* const** items);
// The current group's remembered choice, kept inside its list.
int EffectsRememberedLength();
// Stores a length choice as the current group's remembered choice.
void StoreEffectsLengthChoice(int choice);

// ---- The commands --------------------------------------------------------------------------
// The cycle length in positions of a length choice x over a range of n positions.
int32_t EffectsCycleLength(int shape, int choice, int32_t n, int ticksPerColumn, int stepsPerBar, bool barLevel);
// Draws a shape (0..5, 6 a line between the range's end values) with a length choice between the
// level edges a, b (start) and c, d (end); merge averages with the levels there.
void GenerateEffectShape(int shape, int choice, double a, double b, double c, double d, int merge);
// Moves each level inside the band up (or down) by one.
void RaiseOrLowerLevels(int up);
// Mirrors each level inside the band.
void MirrorLevelsInBand();
// Reverses the levels of the range.
void ReverseLevels();
// A level may be written at a tick of the shown track (the note-steps-only option).
bool OwnerStepHasNote(int32_t tick);

// The press of a button (1 Raise .. 8 Merge) and its release; the 50 ms auto-repeat of Raise and
// Lower while pressed (now in milliseconds).
void EffectsToolboxPress(int code);
void EffectsToolboxRelease();
void EffectsToolboxAutoRepeat(uint32_t now);
// Buttons 7 and 8 with the shape and length chosen in the lists.
void EffectsToolboxGenerate(int merge);

// ---- The level edges' scales beside the note window's level area -------------------------------
// A press (drag 0) or drag on the start scale (left of the level area) or the end scale (right of
// it) in the note window's level modes; true when the point set an edge.
bool EffectsBandMouse(int x, int y, int drag);
// A right click on a scale: on the start scale both ranges become 0..127, on the end scale the
// end range; true when taken.
bool EffectsBandReset(int x, int y);
// Paints both scales (shown: the edges; else only their backgrounds).
class DrawSurface;
void DrawToolboxRangeScales(DrawSurface& s, bool shown);

// ---- What the toolbox asks of its window (effects_toolbox_win.cpp, natively _posix.cpp) ------
// Shows or hides the window for the note window's state (first column -1: hide).
void UpdateEffectsToolbox(int firstColumn);
// Opens it (creating it on first use), closes it, fills its lists.
void OpenEffectsToolbox();
void CloseEffectsToolbox();
void FillEffectsToolboxLists();
bool EffectsToolboxVisible();
