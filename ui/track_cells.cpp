// Track-row header cells.
#include "ui/track_cells.h"

#include <cstdio>

#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

// Decides what the small cells of a track row show, and paints some of them. The choosing
// functions work only on a struct of facts filled by the caller, and the order of their tests is
// the priority of the results. A type button goes from facts to a face in ChooseTypeButtonFace,
// then to pixels in DrawTypeButtonFace, which looks up the colour. An output badge's text is
// written into the caller's buffer here and drawn by a separate call that also needs the routing
// number for its fill.
void FormatOutputBadge(const OutputBadgeFacts& f, char* out, int size) {
  if (!out || size <= 0) return;
  // Ending the text first gives paths that print nothing, such as effect routing 0 of a standalone
  // effect, an empty string instead of old buffer contents.
  out[0] = 0;
  const size_t n = static_cast<size_t>(size);
  if (f.effectRouting) {
    if (!f.standaloneEffect) {
      // 99 has to be tested before the general positive case, or the preview output would be
      // treated as output number 99.
      std::snprintf(out, n, "?");
    } else if (f.routing == 99) {
      std::snprintf(out, n, "P");
    } else if (f.routing > 0) {
      // The sign carries the direction and the size the number: routing 3 on an ASIO output prints
      // "3", and routing -2 on a shared driver prints "2".
      if (f.outputIsAsio) std::snprintf(out, n, "%d", f.routing);
      else std::snprintf(out, n, "?");
    } else if (f.routing < 0) {
      if (f.inputOnOutputDriver) std::snprintf(out, n, "%d", -f.routing);
      else std::snprintf(out, n, "?");
    }
    return;
  }
  if (!f.unroutedEffect) {
    // The byte counts from 1 and is checked against the owner's outputs before it is used. For a
    // stereo owner it names a pair, so 2 prints "3/4"; for a mono owner 2 prints "2".
    int d = f.pairByte;
    if (d == 0) std::snprintf(out, n, "+");
    else if (d > f.ownerOutputs || d < 0) std::snprintf(out, n, "?");
    else if (f.ownerStereo) std::snprintf(out, n, "%d/%d", 2 * d - 1, 2 * d);
    else std::snprintf(out, n, "%d", d);
    return;
  }
  int d = f.pairByte;
  // -1 has a meaning only for an XG effect; on other unrouted effects it drops through to "?", as
  // does a number above the device count.
  if (d == -1 && f.xgEffect) std::snprintf(out, n, "In");
  else if (d == 0) std::snprintf(out, n, "+");
  else if (d > 0 && d <= f.outputDeviceCount) std::snprintf(out, n, "%d", d);
  else std::snprintf(out, n, "?");
}

// Tests run from the special to the general, so a plug-in instrument that is also a sound track
// gets the white swatch. The sound track block returns on each path, which means the switch on
// kind below sees only used tracks that matched none of the flags.
TypeButtonFace ChooseTypeButtonFace(const TypeButtonFacts& f) {
  if (f.used && f.sampleSetMidi) return TypeButtonFace::SampleSetMidiBitmap;
  if (f.used && f.pluginInstrument) return TypeButtonFace::WhiteSwatch;
  if (f.used && f.automationKindTwoOrThree) return TypeButtonFace::AutomationSwatch;
  if (f.used && f.soundTrack) {
    if (f.mp3OrWav) return TypeButtonFace::SoundFileSwatch;
    // Kind 2 wins over a held sample set, and the note glyph is left for sound tracks that have
    // neither.
    if (f.kind == 2) return TypeButtonFace::InstrumentBitmap;
    if (!f.holdsSampleSet) return TypeButtonFace::NoteGlyph;
    return TypeButtonFace::SampleSetSwatch;
  }
  if (!f.used) return TypeButtonFace::EmptyButton;
  switch (f.kind) {
    case 4: return TypeButtonFace::SectionSwatch;
    case 1: return TypeButtonFace::MidiBitmap;
    case 3: return TypeButtonFace::LevelGlyph;
    case 6: return TypeButtonFace::GateSwatch;
    default: return TypeButtonFace::Nothing;
  }
}

// Bitmap and empty faces give NoColour, as their drawing uses no swatch or glyph colour. The
// section swatch asks the system for its colour on each call.
ColourValue TypeButtonSwatchColour(TypeButtonFace face) {
  switch (face) {
    case TypeButtonFace::WhiteSwatch: return Rgb(255, 255, 255);
    case TypeButtonFace::AutomationSwatch: return Rgb(192, 120, 192);
    case TypeButtonFace::SoundFileSwatch: return Rgb(112, 112, 192);
    case TypeButtonFace::SampleSetSwatch: return Rgb(235, 235, 64);
    case TypeButtonFace::SectionSwatch: return SystemColour(SysColourGreyText);
    case TypeButtonFace::GateSwatch: return Rgb(255, 128, 128);
    case TypeButtonFace::NoteGlyph: return Rgb(112, 112, 192);
    case TypeButtonFace::LevelGlyph: return Rgb(0, 172, 0);
    default: return NoColour;
  }
}

void DrawTypeButtonFace(DrawSurface& s, int x36, int y0, TypeButtonFace face, int pressed,
                        ColourValue ownColour) {
  const int l = x36 + 2, t = y0 + 2, r = x36 + 14, b = y0 + 14;
  // The square is cleared before the face is chosen, so the face Nothing still wipes what was
  // drawn there before.
  FillElementRect(s, l, t, r, b, 11);
  // Moves the hand-drawn glyphs one pixel right and down while the button is pressed.
  const int p = pressed ? 1 : 0;
  ColourValue colour = ownColour != NoColour ? ownColour : TypeButtonSwatchColour(face);
  switch (face) {
    case TypeButtonFace::SampleSetMidiBitmap:
    case TypeButtonFace::InstrumentBitmap:
    case TypeButtonFace::MidiBitmap:
      DrawBitmapButton(s, l, t, r, b, pressed, ImageOf(146), 11);
      break;
    case TypeButtonFace::WhiteSwatch:
    case TypeButtonFace::AutomationSwatch:
    case TypeButtonFace::SoundFileSwatch:
    case TypeButtonFace::SampleSetSwatch:
    case TypeButtonFace::SectionSwatch:
    case TypeButtonFace::GateSwatch:
      DrawIconButton(s, l, t, r, b, pressed, 1, 1, 3, 3, 6, 6, TextPenColour(), colour, 0, 11);
      break;
    case TypeButtonFace::EmptyButton:
      DrawTextButton(s, UiRect{l, t, r, b}, pressed, 1, "", 1, 11);
      break;
    case TypeButtonFace::NoteGlyph: {
      DrawTextButton(s, UiRect{l, t, r, b}, pressed, 1, "", 1, 11);
      const int x = x36 + 3 + p, y = y0 + 3 + p;
      // Five upright strokes at offsets 0, 2, 4, 6 and 8, each seven pixels high. The single
      // pixels after them join neighbouring strokes alternately at the top (1, 5) and the bottom
      // (3, 7), and grey dots fill the middle of the four gaps.
      for (int i = 0; i <= 8; i += 2)
        for (int row = 1; row <= 7; ++row) s.SetPixel(x + i, y + row, colour);
      s.SetPixel(x + 1, y, colour);
      s.SetPixel(x + 5, y, colour);
      s.SetPixel(x + 3, y + 8, colour);
      s.SetPixel(x + 7, y + 8, colour);
      for (int i = 1; i <= 7; i += 2) s.SetPixel(x + i, y + 4, Rgb(128, 128, 128));
      break;
    }
    case TypeButtonFace::LevelGlyph: {
      DrawTextButton(s, UiRect{l, t, r, b}, pressed, 1, "", 1, 11);
      const int heights[4] = {8, 6, 5, 7};
      const int bottom = y0 + 11 + p;
      // The bars stand on a common bottom line and touch, since both width and step are 2.
      // Unpressed, the first one has height 8 and runs from y0 + 4 to y0 + 12.
      for (int i = 0; i < 4; ++i) {
        int x = x36 + 4 + p + 2 * i;
        s.FillRect(UiRect{x, bottom - heights[i] + 1, x + 2, bottom + 1}, colour);
      }
      break;
    }
    case TypeButtonFace::Nothing: break;
  }
}

void DrawOutputBadge(DrawSurface& s, int y0, int16_t routing, const char* text) {
  DrawOutputBadgeAt(s, 155, y0, routing, text);
}

void DrawOutputBadgeAt(DrawSurface& s, int x, int y0, int16_t routing, const char* text) {
  // The fill follows the sign of the routing alone, whatever the text says, so a "?" can stand on
  // green or red.
  ColourValue fill = routing > 0 ? Rgb(0, 172, 0) : routing < 0 ? Rgb(255, 32, 32)
                                                                 : SystemColour(SysColourGreyText);
  s.Rectangle(UiRect{x, y0 + 1, x + 16, y0 + 15}, TextPenColour(), fill);
  s.Text(text, UiRect{x + 2, y0 + 2, x + 14, y0 + 14}, TextCentre | TextVCentre | TextSingleLine | TextNoPrefix,
         UiFont::Small, Rgb(192, 255, 255));
}

void DrawTrackOnCheck(DrawSurface& s, int x12, int y0, bool used, bool enabled) {
  // An unused row passes -1 whatever enabled says, so a stale flag does not show as a tick.
  DrawCheckBox(s, x12, y0 + 1, used ? (enabled ? 1 : 0) : -1, 11);
}

SequenceIcon ChooseSequenceIcon(const SequenceIconFacts& f) {
  // Comes before the used test, so a long sound track in the hidden-details layout gets Nothing
  // rather than Erase.
  if (f.detailsHidden && f.soundTrack && f.steps > 32) return SequenceIcon::Nothing;
  if (!f.used || f.automationKindTwoOrThree) return SequenceIcon::Erase;
  const bool shortNotes = f.noteTrack && f.steps < 33;
  const bool noteCutoff = f.kind == 6 && f.effectCode == 126;
  // Pattern mode 0 settles these tracks before the effect branch. In another mode they reach
  // CheckOff below, unless the effect branch returns first.
  if (f.patternMode == 0 && (shortNotes || noteCutoff)) return SequenceIcon::Pattern172;
  if (f.effectTrack) {
    if (f.effectModeWord == 96) return SequenceIcon::Effect203;
    return f.effectModeWord ? SequenceIcon::Effect239 : SequenceIcon::CheckOff;
  }
  if (shortNotes || noteCutoff) return SequenceIcon::CheckOff;
  return SequenceIcon::Erase;
}

bool PlayModeButtonShown(const PlayModeFacts& f) {
  // Exclusions are tested first and beat the kinds and flags that would show the button.
  if (!f.used || f.automationKindTwoOrThree || f.mixLinkOfNoteTrack) return false;
  return f.pluginInstrument || f.soundTrack || f.kind == 1 || f.kind == 3 || f.kind == 6;
}

// The two layouts first sort out the tracks that need no indicator; what remains shares the tests
// at the end. With details shown, effect code 21 passes the code list and ends as Fill, while code
// 19 on a non-instrument owner goes on to the indicator word.
IndicatorCell ChooseIndicatorCell(const IndicatorFacts& f) {
  if (!f.used) return IndicatorCell::Empty;
  const bool midi = f.kind == 1;
  if (!f.detailsShown) {
    if ((f.soundTrack && f.steps > 32) || midi || f.grouped || f.sampleSetMidi || f.effectTrack)
      return IndicatorCell::Nothing;
    if (f.kind == 2) return IndicatorCell::Empty;
  } else {
    if (f.effectTrack && f.effectCode == 98) return IndicatorCell::Nothing;
    if (midi || f.grouped || f.sampleSetMidi) return IndicatorCell::Empty;
    if (f.effectTrack) {
      const int c = f.effectCode;
      if (c != 19 && c != 21 && c != 99 && c != 125 && c != 127) return IndicatorCell::Empty;
      if ((c == 19 || c == 125) && f.ownerIsInstrument) return IndicatorCell::Empty;
    }
  }
  if (f.holdsSampleSet || f.kind == 6) return IndicatorCell::Blank;
  // Tested ahead of the indicator word, so these tracks are filled even when that word is set.
  if ((f.effectTrack && (f.effectCode == 99 || f.effectCode == 21)) || f.kind == 2) return IndicatorCell::Fill;
  if (f.indicatorWord) return IndicatorCell::Image193;
  if (f.soundTrack || f.effectTrack) return IndicatorCell::CheckOff;
  if (f.kind == 1 || f.kind == 5) return IndicatorCell::Blank;
  return IndicatorCell::FillUnlessPainting;
}
