// Colour scheme files: reading, checking, writing, and the upgrade of older records.
#include "ui/colour_scheme_file.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_file.h"
#include "plugins/plugin_state.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/scheme_bitmaps.h"

// Reads, checks, writes and applies colour scheme files, and stores the scheme in use in
// settings.ini. Loading reads the file into memory and parses it into a separate
// SchemeFileContents; the live ColourElements and bitmaps are touched after the parse has
// succeeded, with the old scheme objects freed first and new ones created at the end. Saving
// copies the records, gathers background and control bitmaps, and builds the whole file in memory
// before opening the target. ParseColourSchemeFile and BuildColourSchemeFile must agree on one
// layout: records, size table, element bitmaps, then named control bitmaps.
int16_t SaveDefaultColoursChecked = 0;

namespace {

// 256 MB, or 268435456 bytes. The limit keeps accepted sizes and offsets well inside 32 bits.
constexpr uint32_t kLargestSchemeFile = 256u << 20;

// Reads little-endian bytes whatever the alignment: 128, 17, 0, 0 gives 128 + 17 * 256 = 4480. The
// top byte is widened to unsigned before the shift, since 128 or more shifted by 24 would not fit
// an int.
uint32_t U32At(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutU32(std::string& out, uint32_t v) {
  char b[4] = {static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255),
               static_cast<char>((v >> 16) & 255), static_cast<char>((v >> 24) & 255)};
  out.append(b, 4);
}

// Folds just the letters A to Z, independent of the locale; bytes of other alphabets compare as
// they are.
int LowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool SameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (LowerAscii(static_cast<unsigned char>(*a)) != LowerAscii(static_cast<unsigned char>(*b)))
      return false;
    // Reached when both characters match, so a zero here means that both strings end together.
    if (!*a) return true;
  }
}

// The file-name part after the last separator of either kind.
const char* NameAfterFolder(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// A control bitmap's name must be a plain file name: it is joined to the control folder.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The cast matters where char is signed: bytes of 128 and above would otherwise be negative and
  // be refused as control characters.
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

// A control bitmap the scheme may put into the Controls folder: a plain "*.bmp" name.
bool IsControlBitmapName(const std::string& name) {
  // More than four characters are required, so a bare ".bmp" is refused.
  return IsPlainFileName(name) && name.size() > 4 && HasExtension(name.c_str(), "bmp");
}

// Copies text and cuts it to size - 1 bytes, with a terminator in every case. size must be at
// least 1, and the two buffers must not overlap because memcpy is used.
void CopyName(char* out, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// The folder is joined without a separator, so ProgramFolder has to end in one.
void SchemeSettingsPath(char* out, size_t size) {
  std::snprintf(out, size, "%sColour Schemes\\settings.ini", ProgramFolder);
}

// Replaces the contents of out with the file's bytes, read in 64 KB chunks. The opened flag lets
// callers tell a file that could not be opened from one that was given up for its size; both
// return false.
bool ReadWholeFile(const char* path, std::string* out, bool* opened) {
  *opened = false;
  FileHandle f = OpenFileHandle(path, FileModeRead, 0);
  if (f == InvalidFileHandle) return false;
  *opened = true;
  out->clear();
  char chunk[65536];
  uint32_t n;
  while ((n = ReadFileBytes(f, chunk, sizeof chunk)) > 0) {
    out->append(chunk, n);
    // Tested after each chunk, so an oversized file is abandoned at most one chunk past the limit.
    if (out->size() > kLargestSchemeFile) {
      CloseFileHandle(f);
      return false;
    }
  }
  CloseFileHandle(f);
  return true;
}

bool WriteWhole(const char* path, const uint8_t* data, size_t size) {
  FileHandle f = OpenFileHandle(path, FileModeCreate, 0);
  if (f == InvalidFileHandle) return false;
  // Size 0 succeeds and leaves an empty file. Comparing the count also catches a write that
  // stopped part way.
  bool ok = size == 0 || WriteFileBytes(f, data, static_cast<uint32_t>(size)) == size;
  CloseFileHandle(f);
  return ok;
}

void ShowCopyError(const char* path) {
  ShowAppMessage(nullptr, path, "Error Copying File", MessageIconExclamation);
}

}  // namespace

// Fills the fields that older versions lack from the nearest older colour. Version 5 takes scolor
// from shcolor; versions other than 5 and 6 take ecolor from wcolor and get a default htcolor.
// Records at 7 or above are left alone, so a second call changes nothing.
void UpgradeColourElement(ColourElement& e) {
  // Kept because version is overwritten before the later tests need the stored value.
  int16_t old = e.version;
  if (old >= 7) return;
  e.background[229] = 0;
  e.version = 7;
  if (old != 5 && old != 6) {
    e.htcolor = UseDefaultColour;
    e.ecolor = e.wcolor;
  }
  if (old == 5) e.scolor = e.shcolor;
  e.bbcolor = e.btcolor = e.dscolor = UseDefaultColour;
}

// Checks sizes and names in file order and records offsets into data instead of copying bitmaps,
// so the caller must keep data alive while it uses the parts. A file of 4416 to 4479 bytes passes
// as colours only; from 4480 bytes the size table is read as well.
const char* ParseColourSchemeFile(const uint8_t* data, size_t size, SchemeFileContents* out) {
  if (size < SchemeRecordsSize) return "the file is shorter than its colour records";
  if (size > kLargestSchemeFile) return "the file is too large";
  for (int n = 0; n < ColourElementCount; ++n) {
    ColourElement& e = out->records[n];
    std::memcpy(&e, data + n * sizeof(ColourElement), sizeof e);
    // Taken before the upgrade changes it. Each pass overwrites it, so the last record's version
    // remains.
    out->lastVersion = e.version;
    UpgradeColourElement(e);
    // Whatever the version, the name ends inside its field.
    e.background[sizeof e.background - 1] = 0;
  }
  out->controls.clear();
  for (auto& b : out->backgrounds) b = SchemeFileContents::Part{};
  out->haveSizeTable = size >= SchemeBitmapsStart;
  if (!out->haveSizeTable) return nullptr;
  // Kept in 64 bits so that adding a 32-bit size cannot wrap round and slip past the end checks.
  // Bitmaps of 1000 and 500 bytes start at 4480 and 5480, and the control entries then begin at
  // 5980.
  uint64_t offset = SchemeBitmapsStart;
  for (int n = 0; n < ColourElementCount; ++n) {
    // One 4-byte entry per element, so element 3's size is at 4416 + 12 = 4428.
    int32_t s = static_cast<int32_t>(U32At(data + SchemeRecordsSize + 4 * n));
    // An element without a background name has no bitmap in the file, so its table entry is
    // ignored whatever it holds and the offset stays put.
    if (!out->records[n].background[0]) continue;
    if (s < 0) return "a bitmap size is negative";
    if (offset + static_cast<uint32_t>(s) > size) return "an element bitmap runs past the end";
    if (s > 0 && !NameAfterFolder(out->records[n].background)[0])
      return "an element bitmap has no file name";
    out->backgrounds[n].offset = static_cast<uint32_t>(offset);
    out->backgrounds[n].size = static_cast<uint32_t>(s);
    offset += static_cast<uint32_t>(s);
  }
  // An entry is a 256-byte name, a 4-byte size and then the bitmap. One that starts at 5980 has
  // its bitmap at 6240. Fewer than 260 bytes left over at the end are ignored.
  while (offset + SchemeControlNameSize + 4 <= size) {
    const uint8_t* entry = data + offset;
    // The terminator must lie inside the field, or building the string would read on into the size
    // and beyond.
    const void* end = std::memchr(entry, 0, SchemeControlNameSize);
    if (!end) return "a control bitmap name is not terminated";
    std::string name(reinterpret_cast<const char*>(entry));
    int32_t s = static_cast<int32_t>(U32At(entry + SchemeControlNameSize));
    offset += SchemeControlNameSize + 4;
    // An empty entry is passed over before its name is checked, so a bad name with no bytes does
    // not refuse the file.
    if (s == 0) continue;
    if (s < 0) return "a control bitmap size is negative";
    if (offset + static_cast<uint32_t>(s) > size) return "a control bitmap runs past the end";
    if (!IsControlBitmapName(name)) return "a control bitmap name is not a plain .bmp file name";
    out->controls.push_back({name, {static_cast<uint32_t>(offset), static_cast<uint32_t>(s)}});
    offset += static_cast<uint32_t>(s);
  }
  return nullptr;
}

// Writes the layout that ParseColourSchemeFile reads. An element that shares an earlier one's
// bitmap has an empty string here and so gets size 0 and no bytes.
std::string BuildColourSchemeFile(const ColourElement records[ColourElementCount],
                                  const std::string backgrounds[ColourElementCount],
                                  const std::vector<SchemeBitmapFile>& controls) {
  std::string out(reinterpret_cast<const char*>(records), SchemeRecordsSize);
  for (int n = 0; n < ColourElementCount; ++n)
    PutU32(out, records[n].background[0] ? static_cast<uint32_t>(backgrounds[n].size()) : 0);
  // Must test the same condition in the same order as the table above, since the parser finds each
  // bitmap by adding up the sizes before it.
  for (int n = 0; n < ColourElementCount; ++n)
    if (records[n].background[0]) out += backgrounds[n];
  for (const SchemeBitmapFile& c : controls) {
    std::string field(SchemeControlNameSize, '\0');
    // At most 255 characters are copied into the zero-filled field, so a terminator always remains
    // for the parser to find.
    std::memcpy(&field[0], c.name.data(), c.name.size() < 255 ? c.name.size() : 255);
    out += field;
    PutU32(out, static_cast<uint32_t>(c.bytes.size()));
    out += c.bytes;
  }
  return out;
}

// The listed names are appended directly to the folder, which therefore has to end in a separator.
// Files that cannot be deleted are passed over without a message.
void DeleteControlBitmapFiles() {
  char folder[300];
  GetControlBitmapFolder(folder, sizeof folder);
  for (const std::string& name : ListBitmapFiles(folder)) {
    std::string path = std::string(folder) + name;
    DeleteFileAtPath(path.c_str());
  }
}

// Keeps the path from the first "Colour Schemes\Bitmaps\" onward, in any case, and puts
// ProgramFolder before it: "D:\Old\Colour Schemes\Bitmaps\a.bmp" becomes ProgramFolder plus
// "Colour Schemes\Bitmaps\a.bmp". The path stays as it was when the mark is absent, the result
// does not fit, or the file does not exist.
void RelocateSchemeBitmapPath(char* path, size_t size) {
  static const char kMark[] = "Colour Schemes\\Bitmaps\\";
  const size_t markLength = sizeof kMark - 1;
  for (const char* p = path; *p; ++p) {
    size_t i = 0;
    while (i < markLength && p[i] && LowerAscii(static_cast<unsigned char>(p[i])) ==
                                         LowerAscii(static_cast<unsigned char>(kMark[i])))
      ++i;
    if (i != markLength) continue;
    char moved[600];
    int n = std::snprintf(moved, sizeof moved, "%s%s", ProgramFolder, p);
    if (n > 0 && static_cast<size_t>(n) < size && FileExists(moved)) CopyName(path, size, moved);
    return;
  }
}

// The order of the assignments matters, as several fields are read before they are replaced. If
// gcolor is A in element 11 and B in element 14, then 6 and 14 end with A, and 11 and 12 end with
// B.
void DeriveTrackAndBarElements() {
  ColourElement* e = ColourElements;
  const int32_t oldGrid14 = e[14].gcolor;
  e[6].gcolor = e[11].gcolor;
  e[14].gcolor = e[11].gcolor;
  // Clears elements 11 and 12, including the gcolor just copied from 11. Reload is 0, so the
  // loaded bitmaps stay as they are and the caller has to load them afterwards.
  ResetElement(0, 11);
  ResetElement(0, 12);
  for (int n : {11, 12}) {
    e[n].shcolor = e[14].shcolor;
    e[n].scolor = e[14].scolor;
    e[n].hcolor = e[14].hcolor;
  }
  e[11].htcolor = e[14].htcolor;
  // Cleared once elements 11 and 12 have their copies; done earlier, they would receive the
  // default instead.
  e[14].shcolor = UseDefaultColour;
  e[15].btcolor = e[15].tcolor;
  e[11].gcolor = e[12].gcolor = oldGrid14;
  const char* names[2] = {"track_background", "bar_background"};
  for (int i = 0; i < 2; ++i) {
    ColourElement& el = e[11 + i];
    char path[400];
    // A control bitmap that exists and fits the field becomes the background: the first name for
    // element 11, the second for 12. Otherwise element 14's background is shared.
    ResolveControlBitmapPath(names[i], path, sizeof path);
    if (FileExists(path) && std::strlen(path) < sizeof el.background) CopyName(el.background, sizeof el.background, path);
    else CopyName(el.background, sizeof el.background, e[14].background);
    // With a bitmap the window colour is left at default; without one it follows element 14.
    el.wcolor = el.background[0] ? UseDefaultColour : e[14].wcolor;
  }
}

// Everything up to the parse works on local data, so a refused file leaves the current scheme as
// it was. After that point a bitmap that cannot be written is reported and loading carries on.
void LoadColourScheme(const char* path) {
  std::string data;
  bool opened = false;
  bool read = ReadWholeFile(path, &data, &opened);
  if (!opened) return;
  SchemeFileContents contents;
  const char* problem = read ? ParseColourSchemeFile(reinterpret_cast<const uint8_t*>(data.data()),
                                                     data.size(), &contents)
                             : "the file cannot be read";
  if (problem) {
    char text[700];
    std::snprintf(text, sizeof text,
                  "Can't load %s as it's not recognised as a valid colour scheme (%s).", path,
                  problem);
    ShowAppMessage(nullptr, text, "Colour Scheme Error", MessageIconExclamation);
    return;
  }

  SliderButtonSetting = 1;
  SliderBarSetting = 1;
  char name[260];
  GetFileNamePart(name, path, 0, sizeof name);
  CopyName(CurrentSchemeName, sizeof CurrentSchemeName, name);
  FreeSchemeObjects();
  FreeSchemeBitmaps();
  // Removes the previous scheme's control bitmaps, so that none of them is picked up for a control
  // the new scheme does not supply.
  DeleteControlBitmapFiles();
  std::memcpy(ColourElements, contents.records, sizeof ColourElements);
  SaveColourSettings();
  // With colours only there is nothing to unpack, so the scheme is rebuilt straight from the
  // records.
  if (!contents.haveSizeTable) {
    CreateSchemeObjects();
    LoadControlBitmaps();
    return;
  }

  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  char dataFolder[300];
  GetDataFolder(dataFolder);
  for (int n = 0; n < ColourElementCount; ++n) {
    ColourElement& e = ColourElements[n];
    if (!e.background[0]) continue;
    char folder[400], target[700];
    std::snprintf(folder, sizeof folder, "%sColour Schemes\\", dataFolder);
    EnsureFolder(folder);
    std::snprintf(folder, sizeof folder, "%sColour Schemes\\Bitmaps\\", dataFolder);
    EnsureFolder(folder);
    // Just the file name is kept from the stored path, because its folder belongs to the computer
    // that wrote the scheme.
    std::snprintf(target, sizeof target, "%s%s", folder, NameAfterFolder(e.background));
    const SchemeFileContents::Part& part = contents.backgrounds[n];
    // Size 0 writes nothing. When the bitmap is shared, the earlier element has already written
    // the file, and both paths end up at the same target.
    if (part.size && !WriteWhole(target, bytes + part.offset, part.size)) ShowCopyError(target);
    // A path too long for the field is dropped rather than cut, since a cut path could name
    // another file.
    if (std::strlen(target) < sizeof e.background) CopyName(e.background, sizeof e.background, target);
    else e.background[0] = 0;
  }
  if (!contents.controls.empty()) {
    char folder[400];
    std::snprintf(folder, sizeof folder, "%sColour Schemes\\", ProgramFolder);
    EnsureFolder(folder);
    GetControlBitmapFolder(folder, sizeof folder);
    EnsureFolder(folder);
    for (const SchemeFileContents::Control& c : contents.controls) {
      std::string target = std::string(folder) + c.name;
      if (!WriteWhole(target.c_str(), bytes + c.part.offset, c.part.size)) ShowCopyError(target.c_str());
    }
  }
  // Runs after the backgrounds are unpacked, because elements 11 and 12 may take over element 14's
  // new path. The second save is needed because the first one stored the records before this step.
  if (contents.lastVersion < 7) {
    DeriveTrackAndBarElements();
    SaveColourSettings();
  }
  char settings[320];
  SchemeSettingsPath(settings, sizeof settings);
  WriteProfileText(settings, "Defaults", "File", path);
  CreateSchemeObjects();
  LoadControlBitmaps();
}

// Collects everything first and opens the target last, so a background that cannot be read returns
// 0 before an existing file at that path is touched.
int WriteColourSchemeFile(const char* path, int saveDefaults) {
  // This changes the live elements too, not just the copy made next.
  for (ColourElement& e : ColourElements) e.version = ColourElementVersion;
  ColourElement records[ColourElementCount];
  std::memcpy(records, ColourElements, sizeof records);
  if (saveDefaults) {
    ColourElement& d = records[DefaultElement];
    // Replaces a field of the default element when it is unset, so colours chosen by the user are
    // kept. The field is given by its byte offset, as ElementField expects.
    auto fill = [&d](size_t field, int index) {
      if (ElementField(d, field) == UseDefaultColour)
        SetElementField(d, field, static_cast<int32_t>(SystemColour(index)));
    };
    fill(offsetof(ColourElement, wcolor), SysColourButtonFace);
    fill(offsetof(ColourElement, tcolor), SysColourWindowText);
    fill(offsetof(ColourElement, gcolor), SysColourWindow);
    fill(offsetof(ColourElement, ecolor), SysColourWindow);
    fill(offsetof(ColourElement, scolor), SysColourGreyText);
    fill(offsetof(ColourElement, shcolor), SysColourGreyText);
    // Only the written copy takes the system highlight colours; the live scheme keeps its own.
    records[5].hcolor = static_cast<int32_t>(SystemColour(SysColourHighlight));
    records[5].htcolor = static_cast<int32_t>(SystemColour(SysColourHighlightText));
  }
  std::string backgrounds[ColourElementCount];
  for (int n = 0; n < ColourElementCount; ++n) {
    const char* name = records[n].background;
    if (!name[0]) continue;
    bool earlier = false;
    // Compares with the elements before this one, ignoring case. If elements 2 and 7 name the same
    // file, 2 carries the bytes and 7 stays empty.
    for (int j = 0; j < n; ++j)
      if (records[j].background[0] && SameNoCase(records[j].background, name)) earlier = true;
    if (earlier) continue;
    bool opened = false;
    if (!ReadWholeFile(name, &backgrounds[n], &opened)) {
      if (!opened) OpenFileHandle(name, FileModeRead, 1);  // reports "Error Opening File"
      return 0;
    }
  }
  std::vector<SchemeBitmapFile> controls;
  char folder[300];
  GetControlBitmapFolder(folder, sizeof folder);
  for (const std::string& file : ListBitmapFiles(folder)) {
    SchemeBitmapFile c;
    c.name = file;
    bool opened = false;
    std::string full = std::string(folder) + file;
    // A name of 256 characters or more leaves no room for its terminator. Such a file, or one that
    // cannot be read, is left out, whereas an unreadable element background stops the save.
    if (file.size() >= SchemeControlNameSize || !ReadWholeFile(full.c_str(), &c.bytes, &opened)) continue;
    controls.push_back(std::move(c));
  }
  std::string bytes = BuildColourSchemeFile(records, backgrounds, controls);
  FileHandle f = OpenFileHandle(path, FileModeCreate, 1);
  if (f == InvalidFileHandle) return 0;
  bool ok = WriteFileBytes(f, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  CloseFileHandle(f);
  // A short write (a full disk) leaves the file as far as it went, and says so.
  if (!ok) ShowAppMessage(MainWindow, "Error writing to file", path, MessageOk | MessageIconExclamation);
  return ok ? 1 : 0;
}

void SaveColourScheme() {
  if (!RunFileDialog(FileDialogSaveColourScheme, 0, MainWindow, 0)) return;
  char path[ChosenFilePathSize];
  CopyName(path, sizeof path, ChosenFilePath);
  AddExtensionIfMissing(path, "qxc", sizeof path);
  // The scheme takes the file's name once the file holds it.
  if (!WriteColourSchemeFile(path, SaveDefaultColoursChecked)) return;
  char name[260];
  GetFileNamePart(name, path, 0, sizeof name);
  CopyName(CurrentSchemeName, sizeof CurrentSchemeName, name);
}

void OpenColourSchemeFile(WindowHandle editor) {
  if (!RunFileDialog(FileDialogLoadColourScheme, 0, editor, 0)) return;
  char path[ChosenFilePathSize];
  CopyName(path, sizeof path, ChosenFilePath);
  AddExtensionIfMissing(path, "qxc", sizeof path);
  LoadColourScheme(path);
}

// The length is checked before anything changes, so a refused path leaves the element untouched.
int ApplyChosenElementBitmap(int element, const char* path) {
  if (element < 0 || element >= ColourElementCount || !HasExtension(path, "bmp")) return 0;
  ColourElement& e = ColourElements[element];
  if (std::strlen(path) >= sizeof e.background) {
    char text[800];
    std::snprintf(text, sizeof text,
                  "%s\r\n\r\nThe path of a background bitmap can be at most %d characters long.",
                  path, static_cast<int>(sizeof e.background) - 1);
    ShowAppMessage(nullptr, text, "Colour Scheme Error", MessageIconExclamation);
    return -1;
  }
  // A window colour gives way to the bitmap except in elements 14 and 15. This comes before the
  // comparison, so choosing the current bitmap again also clears the colour.
  if (element != 14 && element != 15) e.wcolor = UseDefaultColour;
  if (SameNoCase(path, e.background)) return 0;
  CopyName(e.background, sizeof e.background, path);
  return 1;
}

// Returns 1 when the background path has changed, whether set or removed. A refused path and an
// unchanged one both give 0.
int ChooseElementBitmap(int element) {
  if (element < 0 || element >= ColourElementCount) return 0;
  if (RunFileDialog(FileDialogElementBitmap, 0, MainWindow, 0)) {
    int r = ApplyChosenElementBitmap(element, ChosenFilePath);
    return r > 0 ? 1 : 0;
  }
  ColourElement& e = ColourElements[element];
  if (!e.background[0]) return 0;
  char title[80];
  GetElementName(title, sizeof title, 0);
  if (ShowAppMessage(nullptr, "Restore default setting?", title, MessageYesNo | MessageIconQuestion) ==
      AnswerNo)
    return 0;
  e.background[0] = 0;
  return 1;
}

void SaveColourSettings() {
  char path[320];
  // A fresh installation has no "Colour Schemes" folder yet: the scheme in use must still last.
  std::snprintf(path, sizeof path, "%sColour Schemes", ProgramFolder);
  EnsureFolder(path);
  std::snprintf(path, sizeof path, "%sColour Schemes\\settings.ini", ProgramFolder);
  // One byte longer than the source and terminated by hand, so even a completely filled name is
  // written as a proper string.
  char name[sizeof CurrentSchemeName + 1];
  std::memcpy(name, CurrentSchemeName, sizeof CurrentSchemeName);
  name[sizeof CurrentSchemeName] = 0;
  WriteProfileText(path, "Defaults", "Colours", name);
  // These keys and the values array below are matched by position, so a new colour has to be added
  // at the same place in both.
  static const char* const kColourKeys[11] = {"wcolor4%d",  "tcolor4%d", "btcolor4%d",
                                              "bbcolor4%d", "dscolor4%d", "gcolor4%d",
                                              "ecolor4%d",  "scolor4%d", "shcolor4%d",
                                              "hcolor4%d",  "htcolor4%d"};
  for (int e = 0; e < ColourElementCount; ++e) {
    const ColourElement& el = ColourElements[e];
    const int32_t values[11] = {el.wcolor,  el.tcolor, el.btcolor, el.bbcolor,
                                el.dscolor, el.gcolor, el.ecolor,  el.scolor,
                                el.shcolor, el.hcolor, el.htcolor};
    char key[24];
    for (int c = 0; c < 11; ++c) {
      std::snprintf(key, sizeof key, kColourKeys[c], e);
      WriteIniInt("Appearance", key, values[c], path);
    }
    char background[sizeof el.background + 1];
    std::memcpy(background, el.background, sizeof el.background);
    background[sizeof el.background] = 0;
    // Background keys count from 1 while the colour keys count from 0: element 0 uses "wcolor40"
    // but "Background41", and element 15 uses "wcolor415" and "Background416".
    std::snprintf(key, sizeof key, "Background4%d", e + 1);
    WriteProfileText(path, "Appearance", key, background);
  }
}
