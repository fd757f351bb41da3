// Loading and converting the bitmaps of the appearance.
#include "ui/scheme_bitmaps.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "ui/palette.h"

// Turns colour scheme files and built-in resources into device bitmaps in the scheme's colours and
// keeps them in the global tables below. LoadControlBitmaps drives the work: LoadSchemeBitmap
// picks file or resource, ConvertSchemeImage recolours the pixels and FromImage makes the device
// bitmap. Order matters, because resource 223 fixes the key colour that later conversions compare
// with, and rotated, stretched and composed images are made from bitmaps already in the tables.
// The tables own their handles; FreeSchemeBitmaps releases them and clears BitmapsLoaded, without
// which a second load does nothing.
SchemeBitmap ElementBackgrounds[16];
ColourValue KeyColour = Rgb(255, 0, 255);
int BitmapsLoaded = 0;
int SchemeErrorFlag = 0;
SchemeBitmap ControlBitmaps[ControlBitmapCount];
SchemeBitmap BuiltInImages[256];
namespace {
// Filled last by LoadControlBitmaps. Combinations it does not compose stay empty, and
// ComposedMeter hands them out as such.
SchemeBitmap composedMeters[ColourElementCount][MeterImageCount];
}  // namespace
int ButtonBitmapsPresent = 0;
int16_t UseSliderButton = 1;
int16_t UseSliderBar = 1;
int16_t SliderButtonWidth = 8, SliderButtonHeight = 8;
int16_t CheckWidth = 14, CheckHeight = 14;
ColourValue SectionTextColour = UseDefaultColour;

namespace {

// The key colour of this loading: the top-left pixel of the key sample, the first image loaded.
ColourValue loadingKey = Rgb(255, 0, 255);
// Whether the latest LoadSchemeBitmap call delivered an image from a file. The next call
// overwrites it, so it has to be read straight after the load it is about.
bool lastFromFile = false;

constexpr ColourValue kWhite = Rgb(255, 255, 255);
constexpr ColourValue kBlack = Rgb(0, 0, 0);
constexpr ColourValue kGrey = Rgb(128, 128, 128);

// Columns: name, built-in resource, largest width and height, smallest width and height. With
// resource 0 there is nothing to fall back on, so the bitmap stays empty unless a file supplies
// it.
const ControlBitmapLimits kControlBitmaps[] = {
    {"check_on", 110, 16, 16, 4, 4},
    {"check_off", 111, 16, 16, 4, 4},
    {"main_meter_off", 113, 128, 10, 4, 4},
    {"main_meter_on", 114, 128, 10, 4, 4},
    {"track_meter_off", 232, 58, 14, 4, 4},
    {"track_meter_on", 233, 58, 14, 4, 4},
    {"button_on", 0, LargestButtonBitmap, LargestButtonBitmap, 4, 4},
    {"button_off", 0, LargestButtonBitmap, LargestButtonBitmap, 4, 4},
    {"slider_off", 0, 160, 20, 7, 4},
    {"slider_on", 0, 160, 20, 7, 4},
    {"slider_button", 0, 24, 20, 4, 4},
    {"loop_button_on", 144, 20, 16, 4, 4},
    {"loop_button_off", 143, 20, 16, 4, 4},
    {"play_button_down", 0, 24, 24, 4, 4},
    {"play_button_up", 0, 24, 24, 4, 4},
    {"play_button_active", 0, 24, 24, 4, 4},
    {"stop_button_down", 0, 24, 24, 4, 4},
    {"stop_button_up", 0, 24, 24, 4, 4},
    {"forward_button_down", 0, 24, 24, 4, 4},
    {"forward_button_up", 0, 24, 24, 4, 4},
    {"rewind_button_down", 0, 24, 24, 4, 4},
    {"rewind_button_up", 0, 24, 24, 4, 4},
    {"metronome_on", 0, 24, 26, 4, 4},
    {"metronome_off", 0, 24, 26, 4, 4},
    {"track_background", 0, 0, 0, 0, 0},
    {"bar_background", 0, 0, 0, 0, 0},
};

// These names take the colour path in LoadSchemeBitmap: no size check, no resource, no bitmap,
// just one pixel read. A name that ReadDefaultColourBitmaps asks for must be listed here too, or
// the file would be loaded as a picture and the colour left unset.
bool IsDefaultColourName(const char* name) {
  static const char* const kNames[] = {"window_colour", "text_colour",       "grid_colour",
                                       "select_colour", "edit_colour",       "shadow_colour",
                                       "button_background", "deselect_colour", "track_text_colour",
                                       "section_text_colour"};
  for (const char* n : kNames)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

void ShowSchemeError(const char* text) {
  ShowAppMessage(nullptr, text, "Colour Scheme Error", MessageIconExclamation);
}

int LowerAsciiChar(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Compares byte by byte, folding A to Z alone. If one name ends first, its zero differs from the
// other's character and gives false, so a zero in a at the second test means that both names ended
// together.
bool SameNameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (LowerAsciiChar(static_cast<unsigned char>(*a)) != LowerAsciiChar(static_cast<unsigned char>(*b)))
      return false;
    if (!*a) return true;
  }
}

// Resetting the entry makes a second call harmless. It knows nothing of other entries holding the
// same handle; FreeSchemeBitmaps clears such copies beforehand.
void FreeOne(SchemeBitmap& b) {
  if (b.handle) FreeDeviceBitmap(b.handle);
  b = SchemeBitmap{};
}

// An image without pixels, or one the device refuses, gives an empty entry. Sizes are set only
// together with a handle, so testing the handle is enough for callers.
SchemeBitmap FromImage(const Image& image, bool hasKey) {
  SchemeBitmap b;
  if (image.width <= 0 || image.height <= 0) return b;
  b.handle = CreateDeviceBitmap(image);
  if (!b.handle) return b;
  b.width = static_cast<int16_t>(image.width);
  b.height = static_cast<int16_t>(image.height);
  b.hasKey = hasKey;
  return b;
}

// Element 15's name in place of an element's empty one whose window colour is not set.
const char* ElementBitmapName(int e) {
  const ColourElement& el = ColourElements[e];
  // Both conditions are needed: an element with a window colour of its own and no bitmap keeps its
  // empty name, so the default bitmap does not cover that colour.
  if (!el.background[0] && el.wcolor == UseDefaultColour) return ColourElements[DefaultElement].background;
  return el.background;
}

}  // namespace

// ---- Conversion ------------------------------------------------------------------------------

ColourValue LowerColour(ColourValue c, int amount) {
  // Channels stop at 0 instead of wrapping: lowering Rgb(255, 0, 255) by 16 gives Rgb(239, 0,
  // 239).
  auto down = [amount](int v) { return v - amount < 0 ? 0 : v - amount; };
  return Rgb(down(RedOf(c)), down(GreenOf(c)), down(BlueOf(c)));
}

ReplacementColours PrepareReplacementColours(ColourValue key) {
  // A replacement equal to the key would be taken for transparent by the key tests in conversion
  // and composing, which is why each of the three is compared with it.
  ReplacementColours r{GetShadowColour(14), GetGridColour(DefaultElement), GetTextColour(DefaultElement)};
  if (r.shadow == key) r.shadow = LowerColour(r.shadow, 16);
  if (r.grid == key) r.grid = LowerColour(r.grid, 16);
  if (r.text == key) r.text = LowerColour(r.text, 16);
  return r;
}

bool ConvertSchemeImage(Image& image, ConvertMode mode, bool builtIn, ColourValue key,
                        const ReplacementColours& colours, ColourValue maskText) {
  bool hasKey = false;
  for (ColourValue& p : image.pixels) {
    // The top byte is dropped first, since the comparisons below are with plain Rgb values.
    p &= 0x00FFFFFFu;
    // The mask step comes before the key test so that white pixels, now the key, also set hasKey.
    if (mode == ConvertMode::Mask) p = p == kWhite ? key : maskText;
    // Key pixels leave the loop before any recolouring. A key that happened to be pure blue or
    // grey would otherwise be replaced and stop matching.
    if (p == key) {
      hasKey = true;
      continue;
    }
    // One chain, so a pixel is replaced at most once: white that becomes a black grid colour is
    // not turned into the text colour afterwards. Images from files skip the first three cases, as
    // builtIn is false for them.
    if (builtIn && mode == ConvertMode::GreyWhiteBlack && p == kGrey) {
      p = colours.shadow;
    } else if (builtIn && mode == ConvertMode::GreyWhiteBlack && p == kWhite) {
      p = colours.grid;
    } else if (builtIn && (mode == ConvertMode::GreyWhiteBlack || mode == ConvertMode::BlackOnly) &&
               p == kBlack) {
      p = colours.text;
    } else if (p == Rgb(0, 0, 255)) {
      p = Rgb(96, 96, 192);
    } else if (p == Rgb(0, 128, 0)) {
      p = Rgb(0, 172, 0);
    }
  }
  return hasKey;
}

Image StretchSliderImage(const Image& source, int buttonWidth) {
  int w = source.width, h = source.height;
  int tw = 134 + (buttonWidth > 0 ? buttonWidth : 0);
  Image out(tw, h);
  if (w <= 0 || h <= 0) return Image();
  // Width of each kept end. A source 160 wide gives 154 / 4 + 3 = 41, leaving a middle of 78; with
  // a button 8 wide the target is 142, so columns 0 to 40 and 101 to 141 are the ends and the 60
  // between come from the middle.
  int d = (w - 6) / 4 + 3;
  // Keeps the two ends from overlapping in narrow sources: width 4 gives 3, cut to 2.
  if (d > w / 2) d = w / 2;
  // Can be 0, as for width 6 with ends of 3. The loop then repeats column d, which also avoids a
  // remainder by zero.
  int middle = w - 2 * d;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < tw; ++x) {
      int sx;
      if (x < d) sx = x;
      else if (x >= tw - d) sx = w - (tw - x);
      else sx = middle > 0 ? d + (x - d) % middle : d;
      if (sx >= w) sx = w - 1;
      out.At(x, y) = source.At(sx, y);
    }
  }
  return out;
}

Image RotateImage(const Image& source) {
  int w = source.width, h = source.height;
  // Width and height change places. For a 58 x 14 meter the pixel (0, 0) lands at (0, 57), so the
  // left end of a horizontal image becomes the bottom of the vertical one.
  Image out(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.At(y, w - 1 - x) = source.At(x, y);
  return out;
}

// ---- Control bitmaps -------------------------------------------------------------------------

bool ReadBitmapFileSize(const char* path, int* width, int* height) {
  FileHandle f = OpenFileHandle(path, FileModeRead, 0);
  if (f == InvalidFileHandle) return false;
  // 26 bytes are just enough: the 14-byte file header, the size of the info header at 14, and the
  // width and height that end at byte 25 in the longer form.
  unsigned char head[26] = {};
  uint32_t n = ReadFileBytes(f, head, sizeof head);
  CloseFileHandle(f);
  if (n < 26 || head[0] != 'B' || head[1] != 'M') return false;
  auto u32 = [&](int at) {
    return head[at] | (head[at + 1] << 8) | (head[at + 2] << 16) | (static_cast<uint32_t>(head[at + 3]) << 24);
  };
  uint32_t headerSize = u32(14);
  // The old 12-byte info header stores width and height as 16-bit values, the later ones as signed
  // 32-bit values.
  if (headerSize == 12) {
    *width = head[18] | (head[19] << 8);
    *height = head[20] | (head[21] << 8);
  } else {
    *width = static_cast<int32_t>(u32(18));
    // A negative height marks rows stored from the top down, so its magnitude is the size.
    // INT32_MIN has no positive counterpart; it becomes 0 and the final test refuses it.
    int32_t h = static_cast<int32_t>(u32(22));
    *height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
  }
  return *width > 0 && *height > 0;
}

// The match is exact, including case. Null means that no limits are known, for which
// LoadSchemeBitmap uses a minimum of 4 x 4.
const ControlBitmapLimits* FindControlBitmapLimits(const char* name) {
  if (!name) return nullptr;
  for (const ControlBitmapLimits& s : kControlBitmaps)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

int CheckBitmapSize(const char* path, int width, int height, int maxWidth, int maxHeight,
                    int minWidth, int minHeight, char* out, int size) {
  const char* form = "%s\r\n\r\n%s size allowed = %d x %d\r\n\r\nActual size = %d x %d";
  // The maximum is tested first, and 0 x 0 switches that test off. With limits of 16 x 16 and 4 x
  // 4, a 20 x 16 file answers 1 and a 16 x 3 file answers 2; for a file that fits, out is not
  // written.
  if ((maxWidth || maxHeight) && (width > maxWidth || height > maxHeight)) {
    std::snprintf(out, static_cast<size_t>(size), form, path, "Maximum", maxWidth, maxHeight,
                  width, height);
    return 1;
  }
  if (width < minWidth || height < minHeight) {
    std::snprintf(out, static_cast<size_t>(size), form, path, "Minimum", minWidth, minHeight,
                  width, height);
    return 2;
  }
  return 0;
}

void GetControlBitmapFolder(char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "%sColour Schemes\\Controls\\", ProgramFolder);
}

int ResolveControlBitmapPath(const char* name, char* out, int size) {
  char folder[300];
  GetControlBitmapFolder(folder, sizeof folder);
  std::snprintf(out, static_cast<size_t>(size), "%s%s.bmp", folder, name);
  if (FileExists(out)) return 1;
  // Squeezes the path in place: w never gets ahead of r, so no character is overwritten before it
  // is read. Answer 0 does not promise that the shortened path exists, so the caller has to test
  // it.
  char* w = out;
  for (const char* r = out; *r; ++r)
    if (*r != '_') *w++ = *r;
  *w = 0;
  return 0;
}

SchemeBitmap LoadSchemeBitmap(int resource, const char* name, int maxWidth, int maxHeight,
                              ConvertMode mode, int32_t* colour) {
  Image image;
  bool fromFile = false;
  // Cleared up front, so the early returns below leave it false.
  lastFromFile = false;
  bool defaultColour = name && IsDefaultColourName(name);
  if (name) {
    char path[400];
    ResolveControlBitmapPath(name, path, sizeof path);
    int width = 0, height = 0;
    // A missing file, or one whose header declares no usable size, counts as no file and leads on
    // to the resource.
    if (FileExists(path) && ReadBitmapFileSize(path, &width, &height)) {
      // The size is checked from the header, before any pixel is read.
      bool fits = true;
      // A colour file is read for one pixel, so its size does not matter.
      if (!defaultColour) {
        const ControlBitmapLimits* limits = FindControlBitmapLimits(name);
        int minW = limits ? limits->minWidth : 4, minH = limits ? limits->minHeight : 4;
        char text[700];
        if (CheckBitmapSize(path, width, height, maxWidth, maxHeight, minW, minH, text,
                            sizeof text)) {
          // The refusal is reported but does not end the load: a check_on.bmp of 20 x 16 shows the
          // message, sets the flag, and then built-in image 110 is used.
          SchemeErrorFlag = 1;
          ShowSchemeError(text);
          fits = false;
        }
      }
      // Bitmaps above 4096 in either direction are passed over without a message, even where the
      // caller gave no maximum.
      if (fits && (defaultColour || (width <= 4096 && height <= 4096)) &&
          ReadBitmapFileImage(path, &image))
        fromFile = true;
    }
  }
  if (!fromFile) {
    // A default colour without a readable file ends here with *colour untouched, so the caller's
    // initial value stands.
    if (defaultColour || resource <= 0 || !ReadResourceImage(resource, &image)) return SchemeBitmap{};
  }
  if (image.width <= 0 || image.height <= 0) return SchemeBitmap{};
  if (defaultColour) {
    if (colour) *colour = static_cast<int32_t>(image.At(0, 0) & 0x00FFFFFFu);
    return SchemeBitmap{};
  }
  // The key has to be taken from the raw pixels before this same image is converted, because the
  // conversion below already compares with it.
  if (resource == 223 && !fromFile) loadingKey = image.At(0, 0) & 0x00FFFFFFu;
  // Worked out anew for each image, since loading resource 223 can change the key these colours
  // must differ from.
  ReplacementColours colours = PrepareReplacementColours(loadingKey);
  bool hasKey = ConvertSchemeImage(image, mode, !fromFile, loadingKey, colours, GetTextColour(6));
  // Conversion leaves key pixels alone, so this is the same colour as loadingKey, now published
  // for painters and for composing the meters.
  if (resource == 223 && !fromFile) KeyColour = image.At(0, 0);
  lastFromFile = fromFile;
  return FromImage(image, hasKey);
}

void CheckBitmapPair(const SchemeBitmap& a, const SchemeBitmap& b, const char* aName,
                     const char* bName) {
  // A missing bitmap is not a mismatch; the warning needs both to be loaded. It leaves
  // SchemeErrorFlag as it is.
  if (!a.handle || !b.handle) return;
  if (a.width == b.width && a.height == b.height) return;
  char text[400];
  std::snprintf(text, sizeof text, "Bitmap Control Size Mismatch\r\n\r\n%s = %d x %d\r\n\r\n%s = %d x %d",
                aName, a.width, a.height, bName, b.width, b.height);
  ShowAppMessage(nullptr, text, "Colour Scheme Warning", MessageIconExclamation);
}

const SchemeBitmap& ImageOf(int resource) {
  // The check marks are loaded by name into ControlBitmaps, so their resource numbers must be
  // redirected; their places in BuiltInImages are not filled by LoadControlBitmaps.
  if (resource == 110) return ControlBitmaps[CbCheckOn];
  if (resource == 111) return ControlBitmaps[CbCheckOff];
  static const SchemeBitmap none;
  return resource >= 0 && resource < 256 ? BuiltInImages[resource] : none;
}

namespace {

// The element's background bitmap read back, or false when it has none.
bool ReadElementTile(int element, Image* tile) {
  // Reads the whole device bitmap back, which is costly for a large background. The element must
  // be a valid index; ComposeOverElement checks it before calling.
  const SchemeBitmap& background = ElementBackgrounds[element];
  return background.handle && ReadDeviceBitmap(background.handle, tile) && tile->width > 0 &&
         tile->height > 0;
}

}  // namespace

Image ComposeOverElementTile(const Image& image, ColourValue key, int element, const Image* tile) {
  Image out = image;
  if (element < 0 || element >= ColourElementCount) return out;
  // A null or empty tile means the element's plain background colour is used.
  const bool tiled = tile && tile->width > 0 && tile->height > 0;
  const ColourValue fill = ElementBrushColour(element, ElementBrush::Background);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      ColourValue& p = out.At(x, y);
      if ((p & 0x00FFFFFFu) != key) continue;
      // The remainders repeat the tile in both directions: with an 8 x 8 tile, image pixel (10, 3)
      // takes tile pixel (2, 3).
      p = tiled ? tile->At(x % tile->width, y % tile->height) : fill;
    }
  return out;
}

Image ComposeOverElement(const Image& image, ColourValue key, int element) {
  // Checked here as well as in ComposeOverElementTile, because ReadElementTile indexes the
  // backgrounds table before that function is reached.
  if (element < 0 || element >= ColourElementCount) return image;
  Image tile;
  const bool tiled = ReadElementTile(element, &tile);
  return ComposeOverElementTile(image, key, element, tiled ? &tile : nullptr);
}

const SchemeBitmap& ComposedMeter(int element, int image) {
  static const SchemeBitmap none;
  if (element < 0 || element >= ColourElementCount || image < 0 || image >= MeterImageCount)
    return none;
  return composedMeters[element][image];
}

// ---- The loaded set --------------------------------------------------------------------------

namespace {

// Expects a name from kControlBitmaps, as the limits are used without a null test. The slot is
// overwritten without being freed, so load each index once between two calls of FreeSchemeBitmaps.
// The returned copy does not own the handle; the table does.
SchemeBitmap LoadNamed(ControlBitmapIndex index, const char* name) {
  const ControlBitmapLimits* limits = FindControlBitmapLimits(name);
  ControlBitmaps[index] = LoadSchemeBitmap(limits->resource, name, limits->maxWidth, limits->maxHeight);
  return ControlBitmaps[index];
}

// The null name means no scheme file is looked for and no size is checked. Unlike LoadNamed, it
// frees the old entry first, so a resource may be loaded again.
void LoadBuiltIn(int resource, ConvertMode mode) {
  FreeOne(BuiltInImages[resource]);
  BuiltInImages[resource] = LoadSchemeBitmap(resource, nullptr, 0, 0, mode);
}

// A derived image of a loaded bitmap: its pixels read back, changed and converted again.
SchemeBitmap Derive(const SchemeBitmap& from, Image (*change)(const Image&, int), int arg);

}  // namespace

namespace {

// StretchBy and Rotate give both changes the one signature that Derive accepts; Rotate ignores the
// number.
Image StretchBy(const Image& image, int arg) { return StretchSliderImage(image, arg); }
Image Rotate(const Image& image, int) { return RotateImage(image); }

// Works on pixels that are already converted, so the colours are not replaced a second time. The
// changes passed here merely rearrange source pixels, which is why hasKey is carried over. A
// missing source gives an empty result.
SchemeBitmap Derive(const SchemeBitmap& from, Image (*change)(const Image&, int), int arg) {
  Image image;
  if (!from.handle || !ReadDeviceBitmap(from.handle, &image)) return SchemeBitmap{};
  Image changed = change(image, arg);
  return FromImage(changed, from.hasKey);
}

}  // namespace

void ReadDefaultColourBitmaps() {
  ColourElement& d = ColourElements[DefaultElement];
  struct Entry {
    const char* name;
    size_t field;
  } entries[] = {{"window_colour", offsetof(ColourElement, wcolor)},
                 {"text_colour", offsetof(ColourElement, tcolor)},
                 {"grid_colour", offsetof(ColourElement, gcolor)},
                 {"select_colour", offsetof(ColourElement, scolor)},
                 {"edit_colour", offsetof(ColourElement, ecolor)},
                 {"shadow_colour", offsetof(ColourElement, shcolor)},
                 {"button_background", offsetof(ColourElement, bbcolor)},
                 {"deselect_colour", offsetof(ColourElement, dscolor)}};
  for (const Entry& e : entries) {
    // A colour already set wins over the file. That includes one filled in by an earlier call, so
    // fields must be back at UseDefaultColour before other files can take effect.
    if (ElementField(d, e.field) != UseDefaultColour) continue;
    int32_t colour = UseDefaultColour;
    // The returned bitmap is empty for these names; the result arrives through colour, which stays
    // UseDefaultColour when there is no file.
    LoadSchemeBitmap(0, e.name, 0, 0, ConvertMode::Plain, &colour);
    SetElementField(d, e.field, colour);
  }
  // Element 11 has a text colour file of its own, apart from the one for the default element.
  if (ColourElements[11].tcolor == UseDefaultColour) {
    int32_t colour = UseDefaultColour;
    LoadSchemeBitmap(0, "track_text_colour", 0, 0, ConvertMode::Plain, &colour);
    ColourElements[11].tcolor = colour;
  }
  // Unlike the fields above, this is read again on each call, so the colour of a previous scheme
  // does not linger.
  SectionTextColour = UseDefaultColour;
  int32_t section = UseDefaultColour;
  LoadSchemeBitmap(0, "section_text_colour", 0, 0, ConvertMode::Plain, &section);
  SectionTextColour = static_cast<ColourValue>(section);
}

void LoadControlBitmaps() {
  if (BitmapsLoaded) return;
  // Set before the work starts, so FreeSchemeBitmaps also cleans up after the early return for the
  // scan child, and a call arriving during loading returns at once.
  BitmapsLoaded = 1;
  SchemeErrorFlag = 0;
  loadingKey = Rgb(255, 0, 255);

  // 1. Element backgrounds, loaded as they are; elements naming one file share it.
  for (int e = 0; e < 15; ++e) {
    const char* name = ElementBitmapName(e);
    ElementBackgrounds[e] = SchemeBitmap{};
    if (!name[0] || !HasExtension(name, "bmp") || !FileExists(name)) continue;
    bool shared = false;
    for (int j = 0; j < e; ++j) {
      // Sharing copies the handle, so two elements naming Back.bmp and back.bmp hold one device
      // bitmap. Entries without a handle are skipped: a file that failed for one element is tried
      // again for the next.
      if (ElementBackgrounds[j].handle && SameNameNoCase(ElementBitmapName(j), name)) {
        ElementBackgrounds[e] = ElementBackgrounds[j];
        shared = true;
        break;
      }
    }
    if (shared) continue;
    Image image;
    // Backgrounds bypass ConvertSchemeImage: their colours stay as stored and no pixel counts as
    // transparent.
    if (ReadBitmapFileImage(name, &image)) ElementBackgrounds[e] = FromImage(image, false);
  }

  // 2. The key sample, then the check marks.
  LoadBuiltIn(223, ConvertMode::Plain);
  LoadNamed(CbCheckOn, "check_on");
  // Saved now because loading check_off overwrites lastFromFile; the check mark variants further
  // down need it.
  bool checkFromFile = lastFromFile;
  LoadNamed(CbCheckOff, "check_off");
  CheckBitmapPair(ControlBitmaps[CbCheckOn], ControlBitmaps[CbCheckOff], "check_on", "check_off");
  CheckWidth = ControlBitmaps[CbCheckOn].handle ? ControlBitmaps[CbCheckOn].width : 14;
  CheckHeight = ControlBitmaps[CbCheckOn].handle ? ControlBitmaps[CbCheckOn].height : 14;

  // 3. The plug-in scan child draws nothing more.
  if (PluginScanChild) return;

  // 4. Markers, meters, small images, buttons and the check mark variants.
  for (int r : {234, 235, 224, 106, 105, 107, 104}) LoadBuiltIn(r, ConvertMode::GreyWhiteBlack);
  LoadNamed(CbMainMeterOff, "main_meter_off");
  LoadNamed(CbMainMeterOn, "main_meter_on");
  CheckBitmapPair(ControlBitmaps[CbMainMeterOff], ControlBitmaps[CbMainMeterOn], "main_meter_off",
                  "main_meter_on");
  LoadNamed(CbTrackMeterOff, "track_meter_off");
  LoadNamed(CbTrackMeterOn, "track_meter_on");
  CheckBitmapPair(ControlBitmaps[CbTrackMeterOff], ControlBitmaps[CbTrackMeterOn],
                  "track_meter_off", "track_meter_on");
  // Turned from the horizontal meters just loaded, so these lines must stay after them. A missing
  // meter leaves its vertical slot empty.
  ControlBitmaps[CbTrackMeterOffVertical] = Derive(ControlBitmaps[CbTrackMeterOff], Rotate, 0);
  ControlBitmaps[CbTrackMeterOnVertical] = Derive(ControlBitmaps[CbTrackMeterOn], Rotate, 0);
  for (int r : {146, 208, 201}) LoadBuiltIn(r, ConvertMode::Plain);
  LoadNamed(CbButtonOn, "button_on");
  LoadNamed(CbButtonOff, "button_off");
  ButtonBitmapsPresent = ControlBitmaps[CbButtonOn].handle && ControlBitmaps[CbButtonOff].handle;
  // When the scheme brings its own check mark, these five entries are loaded from that same file,
  // so they match it; otherwise each takes its own resource.
  for (int r : {172, 193, 228, 203, 239}) {
    FreeOne(BuiltInImages[r]);
    BuiltInImages[r] = checkFromFile ? LoadSchemeBitmap(r, "check_on", 16, 16)
                                     : LoadSchemeBitmap(r, nullptr, 0, 0);
  }

  // 5. Sliders.
  LoadNamed(CbSliderOff, "slider_off");
  bool sliderOff = ControlBitmaps[CbSliderOff].handle != nullptr;
  // slider_on is of use only beside slider_off, so it is not looked for alone.
  if (sliderOff) LoadNamed(CbSliderOn, "slider_on");
  bool sliderOn = ControlBitmaps[CbSliderOn].handle != nullptr;
  UseSliderButton = SliderButtonSetting;
  UseSliderBar = SliderBarSetting;
  // With just the one track image, the button is switched on whatever the setting says. If
  // slider_button then proves missing, it is switched off again below.
  if (sliderOff && !sliderOn) UseSliderButton = 1;
  if (UseSliderButton) {
    LoadNamed(CbSliderButton, "slider_button");
    if (!ControlBitmaps[CbSliderButton].handle && sliderOff) UseSliderButton = 0;
  }
  const SchemeBitmap& button = ControlBitmaps[CbSliderButton];
  if (button.handle) {
    SliderButtonWidth = button.width;
    SliderButtonHeight = button.height;
  } else if (sliderOff) {
    // A slider bitmap without a button reserves no room for one, so the stretched track is exactly
    // 134 wide. With neither bitmap the button size is 8 x 8.
    SliderButtonWidth = SliderButtonHeight = 0;
  } else {
    SliderButtonWidth = SliderButtonHeight = 8;
  }
  // Without a button the bar is forced on, so a slider drawn from bitmaps uses at least one of the
  // two.
  if (sliderOff && !UseSliderButton) UseSliderBar = 1;
  int bw = SliderButtonWidth;
  // Needs the final button width: a button 12 wide gives a track of 146. The vertical tracks below
  // are turned from these stretched ones, so the order must be kept.
  ControlBitmaps[CbSliderOffStretched] = Derive(ControlBitmaps[CbSliderOff], StretchBy, bw);
  ControlBitmaps[CbSliderOnStretched] = Derive(ControlBitmaps[CbSliderOn], StretchBy, bw);
  CheckBitmapPair(ControlBitmaps[CbSliderOffStretched], ControlBitmaps[CbSliderOnStretched],
                  "slider_off", "slider_on");
  ControlBitmaps[CbSliderOffVertical] = Derive(ControlBitmaps[CbSliderOffStretched], Rotate, 0);
  ControlBitmaps[CbSliderOnVertical] = Derive(ControlBitmaps[CbSliderOnStretched], Rotate, 0);
  // For a square button the vertical slot stays empty.
  if (button.handle && button.width != button.height)
    ControlBitmaps[CbSliderButtonVertical] = Derive(button, Rotate, 0);

  // 6. The remaining images, the loop, transport and metronome pairs, and the masks.
  for (int r : {179, 183, 118, 184, 200, 238, 137, 122, 185, 153, 186, 180, 227, 116, 117, 230,
                120, 128, 125, 127})
    LoadBuiltIn(r, ConvertMode::Plain);
  LoadBuiltIn(162, ConvertMode::Plain);
  for (int r : {163, 241, 148, 188, 123, 243, 132, 131, 206, 250, 242, 231})
    LoadBuiltIn(r, ConvertMode::BlackOnly);
  LoadBuiltIn(240, ConvertMode::Plain);
  LoadNamed(CbLoopOn, "loop_button_on");
  LoadNamed(CbLoopOff, "loop_button_off");
  struct Pair {
    ControlBitmapIndex first, second;
    const char *firstName, *secondName;
  } pairs[] = {{CbPlayDown, CbPlayUp, "play_button_down", "play_button_up"},
               {CbStopDown, CbStopUp, "stop_button_down", "stop_button_up"},
               {CbForwardDown, CbForwardUp, "forward_button_down", "forward_button_up"},
               {CbRewindDown, CbRewindUp, "rewind_button_down", "rewind_button_up"},
               {CbMetronomeOn, CbMetronomeOff, "metronome_on", "metronome_off"}};
  for (const Pair& p : pairs) {
    // The first image decides for the pair: play_button_up.bmp is ignored when play_button_down
    // cannot be loaded, and play_button_active with it.
    if (!LoadNamed(p.first, p.firstName).handle) continue;
    LoadNamed(p.second, p.secondName);
    CheckBitmapPair(ControlBitmaps[p.first], ControlBitmaps[p.second], p.firstName, p.secondName);
    if (p.first == CbPlayDown) {
      LoadNamed(CbPlayActive, "play_button_active");
      CheckBitmapPair(ControlBitmaps[CbPlayDown], ControlBitmaps[CbPlayActive], "play_button_down",
                      "play_button_active");
    }
  }
  // In these masks white becomes the key, and the rest takes the text colour of element 6 that
  // LoadSchemeBitmap passes.
  for (int r = 244; r <= 249; ++r) LoadBuiltIn(r, ConvertMode::Mask);

  // Last, the meters composed over the windows that show them.
  struct Composed {
    int image;
    ControlBitmapIndex source;
  };
  const Composed trackMeters[] = {{TrackMeterOffImage, CbTrackMeterOff},
                                  {TrackMeterOnImage, CbTrackMeterOn},
                                  {TrackMeterOffVerticalImage, CbTrackMeterOffVertical},
                                  {TrackMeterOnVerticalImage, CbTrackMeterOnVertical}};
  const Composed mainMeters[] = {{MainMeterOffImage, CbMainMeterOff}, {MainMeterOnImage, CbMainMeterOn}};
  // Each window's background is read back once for all its meters: it can be as large as the
  // screen.
  auto composeOver = [](int element, const Composed* meters, size_t count) {
    Image tile;
    const bool tiled = ReadElementTile(element, &tile);
    for (size_t i = 0; i < count; ++i) {
      Image image;
      const SchemeBitmap& from = ControlBitmaps[meters[i].source];
      // A meter that did not load leaves its composed slot empty.
      if (!from.handle || !ReadDeviceBitmap(from.handle, &image)) continue;
      // Stored without a key, since the transparent pixels have been filled with the background.
      // This needs the final KeyColour, the element backgrounds and the turned meters, so
      // composing has to come last.
      composedMeters[element][meters[i].image] =
          FromImage(ComposeOverElementTile(image, KeyColour, element, tiled ? &tile : nullptr), false);
    }
  };
  for (int element : {11, 4, 7}) composeOver(element, trackMeters, std::size(trackMeters));
  for (int element : {14, 10}) composeOver(element, mainMeters, std::size(mainMeters));
}

void FreeSchemeBitmaps() {
  if (!BitmapsLoaded) return;
  // Clears later copies of a shared handle before anything is freed. If elements 2, 5 and 9 share
  // a bitmap, 5 and 9 are emptied and 2 alone frees it; freeing in one pass without this would
  // release the handle three times.
  for (int e = 0; e < 16; ++e) {
    bool sharedEarlier = false;
    for (int j = 0; j < e; ++j)
      if (ElementBackgrounds[j].handle && ElementBackgrounds[j].handle == ElementBackgrounds[e].handle)
        sharedEarlier = true;
    if (sharedEarlier) ElementBackgrounds[e] = SchemeBitmap{};
  }
  for (SchemeBitmap& b : ElementBackgrounds) FreeOne(b);
  for (SchemeBitmap& b : ControlBitmaps) FreeOne(b);
  for (SchemeBitmap& b : BuiltInImages) FreeOne(b);
  for (auto& row : composedMeters)
    for (SchemeBitmap& b : row) FreeOne(b);
  ButtonBitmapsPresent = 0;
  // Opens the way for the next LoadControlBitmaps. Sizes, slider settings and KeyColour keep their
  // values until then.
  BitmapsLoaded = 0;
}
