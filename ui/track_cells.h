// The small controls of a track row's header: the track-type button's face, the output badge and
// their drawing at a row's place.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

// What the output badge of a track shows, from the facts the row painter gathers.
struct OutputBadgeFacts {
  bool effectRouting = false;     // the track has effect-track routing
  bool standaloneEffect = false;  // a standalone plug-in effect
  int16_t routing = 0;            // 99 preview output, n > 0 output n, negative an input, 0 none
  bool outputIsAsio = false;      // output slot routing - 1 is an ASIO output
  bool inputOnOutputDriver = false;  // input -routing - 1 and the output of that number share a driver
  bool unroutedEffect = false;    // an unrouted effect track
  int pairByte = 0;               // the output-channel-pair byte (signed)
  int ownerOutputs = 0;           // outputs of the owner track (output count + 1, doubled when mono)
  bool ownerStereo = true;
  bool xgEffect = false;          // an XG effect track
  int outputDeviceCount = 0;
};
void FormatOutputBadge(const OutputBadgeFacts& facts, char* out, int size);

// The face of the track-type button by what the track is, in the order the faces are decided.
enum class TypeButtonFace : uint8_t {
  SampleSetMidiBitmap,  // bitmap 146
  WhiteSwatch,          // plug-in instrument
  AutomationSwatch,     // RGB(192, 120, 192)
  SoundFileSwatch,      // MP3 or flagged WAV: RGB(112, 112, 192)
  InstrumentBitmap,     // bitmap 146
  NoteGlyph,            // an empty text button with the note glyph
  SampleSetSwatch,      // RGB(235, 235, 64)
  EmptyButton,          // a row not in use
  SectionSwatch,        // the system grey-text colour
  MidiBitmap,           // bitmap 146
  LevelGlyph,           // an empty text button with the level glyph
  GateSwatch,           // kind 6: RGB(255, 128, 128)
  Nothing,
};
struct TypeButtonFacts {
  bool used = true;
  bool sampleSetMidi = false;
  bool pluginInstrument = false;
  bool automationKindTwoOrThree = false;
  bool soundTrack = false;
  bool mp3OrWav = false;
  bool holdsSampleSet = false;
  int kind = 0;
};
TypeButtonFace ChooseTypeButtonFace(const TypeButtonFacts& facts);
// The swatch colour of a face (NoColour for faces without one).
ColourValue TypeButtonSwatchColour(TypeButtonFace face);

// Draws the 12 x 12 type button with its face at (x36 + 2, y0 + 2); ownColour replaces the
// swatch and glyph colour when the track has one (NoColour: none).
void DrawTypeButtonFace(DrawSurface& s, int x36, int y0, TypeButtonFace face, int pressed,
                        ColourValue ownColour);
// The output badge box from (155, y0 + 1) to (171, y0 + 15) with its text.
void DrawOutputBadge(DrawSurface& s, int y0, int16_t routing, const char* text);
// The same badge from (x, y0 + 1) to (x + 16, y0 + 15) (the Song Mixer's strips).
void DrawOutputBadgeAt(DrawSurface& s, int x, int y0, int16_t routing, const char* text);

// ---- The on/off check, the sequence icon, the play-mode button and the indicator cell --------

// The on/off check box of a used track at (x12, y0 + 1), or the erased check area.
void DrawTrackOnCheck(DrawSurface& s, int x12, int y0, bool used, bool enabled);

enum class SequenceIcon : uint8_t { Nothing, Erase, Pattern172, Effect203, Effect239, CheckOff };
struct SequenceIconFacts {
  bool used = true;
  bool detailsHidden = false;
  bool soundTrack = false;
  bool noteTrack = false;
  bool effectTrack = false;
  bool automationKindTwoOrThree = false;
  int steps = 16;
  int kind = 0;
  int effectCode = 255;
  int patternMode = 0;
  int effectModeWord = 0;
};
SequenceIcon ChooseSequenceIcon(const SequenceIconFacts& facts);

struct PlayModeFacts {
  bool used = true;
  bool automationKindTwoOrThree = false;
  bool mixLinkOfNoteTrack = false;  // effect code 98 with automation kind 4
  bool pluginInstrument = false;
  bool soundTrack = false;
  int kind = 0;
};
// The play-mode button is drawn (else only the column separator).
bool PlayModeButtonShown(const PlayModeFacts& facts);

enum class IndicatorCell : uint8_t {
  Nothing,      // not even the separator
  Empty,        // erased: check width + 1 by check height + 1
  Blank,        // nothing more after the separator
  Fill,         // filled: check width by check height + 1
  Image193,     // the indicator image
  CheckOff,     // the "check_off" image
  FillUnlessPainting,
};
struct IndicatorFacts {
  bool used = true;
  bool detailsShown = true;
  bool soundTrack = false;
  bool grouped = false;
  bool sampleSetMidi = false;
  bool effectTrack = false;
  bool holdsSampleSet = false;
  bool indicatorWord = false;
  bool ownerIsInstrument = false;
  int steps = 16;
  int kind = 0;
  int effectCode = 255;
};
IndicatorCell ChooseIndicatorCell(const IndicatorFacts& facts);
