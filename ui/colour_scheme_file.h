// Colour scheme files (".qxc"): the sixteen colour element records, a table of the sizes of the
// embedded element background bitmaps, those bitmaps, and any number of named control bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "ui/colours.h"

constexpr uint32_t SchemeRecordsSize = 16 * 276;       // 4416
constexpr uint32_t SchemeSizeTableSize = 16 * 4;       // 64
constexpr uint32_t SchemeBitmapsStart = 4480;
constexpr uint32_t SchemeControlNameSize = 256;

// What a scheme file holds, checked whole before anything of it is used.
struct SchemeFileContents {
  ColourElement records[ColourElementCount];  // upgraded to version 7
  int16_t lastVersion = 7;                    // the version of the last record as stored
  bool haveSizeTable = false;                 // false: the file carries colours only
  struct Part {
    uint32_t offset = 0, size = 0;
  };
  Part backgrounds[ColourElementCount];       // size 0: none embedded (or shared with an earlier)
  struct Control {
    std::string name;
    Part part;
  };
  std::vector<Control> controls;
};

// Reads a whole scheme file from memory. Answers null when it is sound, else what is wrong with
// it (for the message); out is then partly filled and must not be used.
const char* ParseColourSchemeFile(const uint8_t* data, size_t size, SchemeFileContents* out);
// Brings a record of an older version up to 7 in place.
void UpgradeColourElement(ColourElement& e);

// The bitmaps a written scheme carries: element backgrounds by their paths and the control
// bitmaps by name, read as whole ".bmp" files.
struct SchemeBitmapFile {
  std::string name;   // the control bitmap's file name, or the background's path
  std::string bytes;
};
// Builds the bytes of a scheme file from records, the background files of the elements (by
// element, empty when it has none or shares an earlier element's name) and the control bitmaps.
std::string BuildColourSchemeFile(const ColourElement records[ColourElementCount],
                                  const std::string backgrounds[ColourElementCount],
                                  const std::vector<SchemeBitmapFile>& controls);

// The check box "Save default colours" of the save dialog, as its hook last recorded it.
extern int16_t SaveDefaultColoursChecked;

// Loads a ".qxc" file into the elements; a file that cannot be opened changes nothing, and one
// that is short or damaged is refused with a message and changes nothing either.
void LoadColourScheme(const char* path);
// Writes the current elements and bitmaps to a scheme file; 1 when it was written whole.
int WriteColourSchemeFile(const char* path, int saveDefaults);
// Asks for a file (kind 73) and writes the scheme to it.
void SaveColourScheme();
// Writes the current colour scheme to "Colour Schemes\settings.ini" of the program folder.
void SaveColourSettings();
// Asks for a file (kind 72) and loads it.
void OpenColourSchemeFile(WindowHandle editor);
// Deletes every "*.bmp" file in the control bitmap folder.
void DeleteControlBitmapFiles();
// Gives settings of the time before the track and bar windows had elements the same look.
void DeriveTrackAndBarElements();
// Puts a path below "Colour Schemes\Bitmaps\" after the program folder when that file exists.
void RelocateSchemeBitmapPath(char* path, size_t size);
// Reads the elements from a settings file as the start-up does (keys of "Appearance").
void ReadAppearanceSettings(const char* file);
// An element's background bitmap chosen in the open dialog (kind 78): 1 when the element took
// the path, 0 when it is the current one or no ".bmp", -1 when it is refused with a message for
// being longer than the element holds (a cut path could name another file).
int ApplyChosenElementBitmap(int element, const char* path);
// The chooser itself: the dialog, then the above; a cancelled dialog offers to remove the bitmap.
int ChooseElementBitmap(int element);

// ---- Folders (platform side) -------------------------------------------------------------------

// Creates a folder unless it exists; true when it exists afterwards.
bool EnsureFolder(const char* path);
// The names of the files in a folder whose names end in ".bmp" (any case), in listing order.
std::vector<std::string> ListBitmapFiles(const char* folder);
// Deletes a file; true when it is gone.
bool DeleteFileAtPath(const char* path);
