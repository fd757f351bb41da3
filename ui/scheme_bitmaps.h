// The bitmaps of the appearance: element backgrounds, the control bitmaps that a colour scheme
// may replace, and the built-in images, each converted once into the scheme's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/draw_surface.h"

// A loaded, converted bitmap with its size and whether it has pixels of the key colour.
struct SchemeBitmap {
  BitmapHandle handle = nullptr;
  int16_t width = 0;
  int16_t height = 0;
  bool hasKey = false;
};

// A picture in memory: COLORREF pixels, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<ColourValue> pixels;
  Image() = default;
  Image(int w, int h, ColourValue fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  ColourValue& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  ColourValue At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Element backgrounds (element 15 has none of its own), shared between elements naming one file.
extern SchemeBitmap ElementBackgrounds[16];
// The transparent colour of converted bitmaps: the top-left pixel of the converted key sample.
extern ColourValue KeyColour;
extern int BitmapsLoaded;       // LoadControlBitmaps ran and FreeSchemeBitmaps has not
extern int SchemeErrorFlag;     // a control bitmap was refused for its size

// ---- Conversion ------------------------------------------------------------------------------

enum class ConvertMode : uint8_t { Plain, GreyWhiteBlack, BlackOnly, Mask };

// The colours that built-in images take: element 14's shadow, element 15's grid and text, each
// lowered by 16 per channel when it equals the key colour.
struct ReplacementColours {
  ColourValue shadow, grid, text;
};
ReplacementColours PrepareReplacementColours(ColourValue key);
ColourValue LowerColour(ColourValue c, int amount);

// Converts the pixels in place; answers whether any pixel is the key colour. Mask mode turns white
// into the key and everything else into maskText; the colour modes apply to built-in images only;
// pure blue and dark green are replaced in every image.
bool ConvertSchemeImage(Image& image, ConvertMode mode, bool builtIn, ColourValue key,
                        const ReplacementColours& colours, ColourValue maskText);

// The stretched slider track: (134 + buttonWidth) x height, ends kept, middle repeated.
Image StretchSliderImage(const Image& source, int buttonWidth);
// A quarter turn counter-clockwise: target (y, W - 1 - x) = source (x, y).
Image RotateImage(const Image& source);

// ---- Control bitmaps -------------------------------------------------------------------------

struct ControlBitmapLimits {
  const char* name;
  int16_t resource;  // built-in image, 0 none
  int16_t maxWidth, maxHeight;  // 0 x 0: not checked
  int16_t minWidth, minHeight;
};
// The table of named control bitmaps; null when the name is not in it.
const ControlBitmapLimits* FindControlBitmapLimits(const char* name);

// "button_on" and "button_off" are converted pixel by pixel: this is as large as they may be.
constexpr int LargestButtonBitmap = 256;

// The size check of a file bitmap: 0 when it fits; else 1 (too large) or 2 (too small) with the
// message for the user in out.
int CheckBitmapSize(const char* path, int width, int height, int maxWidth, int maxHeight,
                    int minWidth, int minHeight, char* out, int size);

// The folder of control bitmaps: the program folder's "Colour Schemes\Controls\".
void GetControlBitmapFolder(char* out, int size);
// The file of a control bitmap: the folder, the name and ".bmp"; when that does not exist, the
// same path with every underscore removed. Answers 1 when the first form exists.
int ResolveControlBitmapPath(const char* name, char* out, int size);

// Loads one bitmap: a control bitmap file by name (size-checked unless it is a default colour),
// else the built-in resource; converted into a device bitmap. A default colour name ("text_colour"
// ...) stores the top-left pixel into *colour and answers none.
SchemeBitmap LoadSchemeBitmap(int resource, const char* name, int maxWidth, int maxHeight,
                              ConvertMode mode = ConvertMode::Plain, int32_t* colour = nullptr);
// Warns when the two sizes differ; both are kept.
void CheckBitmapPair(const SchemeBitmap& a, const SchemeBitmap& b, const char* aName,
                     const char* bName);

// ---- The loaded set --------------------------------------------------------------------------

enum ControlBitmapIndex : int {
  CbCheckOn, CbCheckOff, CbMainMeterOff, CbMainMeterOn, CbTrackMeterOff, CbTrackMeterOn,
  CbButtonOn, CbButtonOff, CbSliderOff, CbSliderOn, CbSliderButton, CbLoopOn, CbLoopOff,
  CbPlayDown, CbPlayUp, CbPlayActive, CbStopDown, CbStopUp, CbForwardDown, CbForwardUp,
  CbRewindDown, CbRewindUp, CbMetronomeOn, CbMetronomeOff,
  // Derived images.
  CbSliderOffStretched, CbSliderOnStretched, CbSliderOffVertical, CbSliderOnVertical,
  CbSliderButtonVertical, CbTrackMeterOffVertical, CbTrackMeterOnVertical,
  ControlBitmapCount
};
extern SchemeBitmap ControlBitmaps[ControlBitmapCount];
// Built-in images by resource number (100 to 255).
extern SchemeBitmap BuiltInImages[256];
// The image a painter draws for a resource number: the built-in image, or for 110 and 111 the
// check marks ("check_on" and "check_off" as loaded).
const SchemeBitmap& ImageOf(int resource);

extern int ButtonBitmapsPresent;  // both "button_on" and "button_off" loaded
extern int16_t UseSliderButton;
extern int16_t UseSliderBar;
extern int16_t SliderButtonWidth, SliderButtonHeight;
extern int16_t CheckWidth, CheckHeight;  // the check mark, 14 x 14 without "check_on"
extern ColourValue SectionTextColour;    // 1 = none

// The meters pre-composed over the background of each window that shows them, so that a meter
// update is a plain block copy: the track meters over elements 11, 4 and 7 (track window, track
// mixer, song mixer), horizontal and vertical; the main meters over 14 and 10 (main window,
// audio recording).
enum MeterImage : int {
  TrackMeterOffImage,
  TrackMeterOnImage,
  TrackMeterOffVerticalImage,
  TrackMeterOnVerticalImage,
  MainMeterOffImage,
  MainMeterOnImage,
  MeterImageCount
};
// The composed image, or an empty one for an element that shows no such meter.
const SchemeBitmap& ComposedMeter(int element, int image);
// An image with its key-coloured pixels replaced by the element's background (its colour, or its
// bitmap tiled from the image's top-left corner).
Image ComposeOverElement(const Image& image, ColourValue key, int element);
// The same with the element's background bitmap already read (tile, or null when it has none),
// so that several images are composed over one reading of it.
Image ComposeOverElementTile(const Image& image, ColourValue key, int element, const Image* tile);

// Loads every bitmap of the appearance; nothing while they are loaded.
void LoadControlBitmaps();
// Frees them, each shared element background once.
void FreeSchemeBitmaps();
// Reads the default colour bitmaps into element 15's unset colours (and element 11's text and
// the section text colour).
void ReadDefaultColourBitmaps();

// ---- Platform side ---------------------------------------------------------------------------

// The width and height a ".bmp" file declares, read from its header; false when it is none.
bool ReadBitmapFileSize(const char* path, int* width, int* height);
// Reads a ".bmp" file into an image; false when it cannot be read.
bool ReadBitmapFileImage(const char* path, Image* image);
// Reads a built-in bitmap resource; false when there is none.
bool ReadResourceImage(int resource, Image* image);
// A device bitmap holding the image; FreeDeviceBitmap frees one.
BitmapHandle CreateDeviceBitmap(const Image& image);
void FreeDeviceBitmap(BitmapHandle bitmap);
// Reads a device bitmap's pixels back.
bool ReadDeviceBitmap(BitmapHandle bitmap, Image* image);
// Device bitmaps alive (for checks that every bitmap is freed once).
extern int LiveDeviceBitmaps;
// Device bitmaps read back so far (each reading copies the whole picture).
extern int DeviceBitmapReads;
