/*
 * Converts effect preset files between their byte layout and structs, and builds the preset path
 * of an effect track. The disk readers fill a stack buffer through one helper, then hand the bytes
 * and the count actually read to a parser that works on memory alone and returns the first failed
 * check as a status. The path half cleans track, instrument and plug-in names, then joins them
 * with a folder under a length limit. Its result goes straight into the track record's file name
 * field, and nothing is kept here between calls.
 */
#include "samples/effect_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_io.h"
#include "song/song_model.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"

namespace {

// Puts the bytes together lowest first, so the result doesn't depend on the machine's byte order:
// 2C 01 00 00 gives 300. Each byte is widened to unsigned before its shift, because shifting into
// the sign bit of an int is best avoided.
int32_t ReadI32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

// The inverse of ReadI32. Going through unsigned makes the shifts well defined for negative
// values, so -1 becomes four FF bytes.
void WriteI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsKnownEffectType(int32_t code) {
  for (const EffectKind& k : EffectKindTable)
    if (k.code == code) return true;
  return code == EffectPlugin;
}

// A zero-terminated text within a field, with no control characters.
bool CopyName(const uint8_t* field, size_t size, char* out) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  // With no zero inside the field the text has no end, so it is refused. A name thus has at most
  // size - 1 characters, and out needs size bytes.
  if (n == size) return false;
  for (size_t i = 0; i < n; ++i)
    if (field[i] < 32) return false;
  std::memcpy(out, field, n);
  out[n] = 0;
  return true;
}

// EffectFileOk means only that the file could be opened. A short read shows in *got, which the
// parser compares with the size it needs.
EffectFileStatus ReadFileInto(const char* path, uint8_t* buffer, size_t size, size_t* got) {
  *got = 0;
  if (!path || !*path || !FileExists(path)) return EffectFileUnreadable;
  FileHandle h = OpenFileHandle(path, 0, 0);
  if (h == InvalidFileHandle) return EffectFileUnreadable;
  // One byte more than the largest valid file tells a file that is too long.
  *got = ReadFileBytes(h, buffer, static_cast<uint32_t>(size));
  CloseFileHandle(h);
  return EffectFileOk;
}

}  // namespace

EffectFileStatus ParseAudioEffectFile(const uint8_t* data, size_t size, AudioEffectFile* out) {
  if (!data || size < AudioEffectFileSize) return EffectFileTooShort;
  if (ReadI32(data) != 1 || ReadI32(data + 4) != 0) return EffectFileBadHeader;
  AudioEffectFile f{};
  f.EffectType = ReadI32(data + 8);
  if (!IsKnownEffectType(f.EffectType)) return EffectFileUnknownEffect;
  if (!CopyName(data + 12, sizeof f.Name, f.Name)) return EffectFileBadName;
  // The settings follow the 12 header bytes and the 256-byte name, so they start at 268, and the
  // last one ends at 268 + 32 = 300.
  const uint8_t* s = data + 12 + 256;
  f.CurveMode = ReadI32(s);
  f.SecondMode = ReadI32(s + 4);
  f.Level = ReadI32(s + 8);
  f.StepResolution = ReadI32(s + 12);
  f.Fade = ReadI32(s + 16);
  f.Maximum = ReadI32(s + 24);
  f.Minimum = ReadI32(s + 28);
  // A null out makes the call a pure check of the bytes.
  if (out) *out = f;
  return EffectFileOk;
}

void WriteAudioEffectFileImage(const AudioEffectFile& file, uint8_t image[AudioEffectFileSize]) {
  // Clearing first supplies the name's terminator and padding, since only the characters
  // themselves are copied below.
  std::memset(image, 0, AudioEffectFileSize);
  WriteI32(image, 1);
  WriteI32(image + 4, 0);
  WriteI32(image + 8, file.EffectType);
  // Stops at 255 characters, so the last byte of the name field stays zero and CopyName can find
  // an end when the image is parsed again.
  size_t n = strnlen(file.Name, sizeof file.Name - 1);
  std::memcpy(image + 12, file.Name, n);
  uint8_t* s = image + 12 + 256;
  WriteI32(s, file.CurveMode);
  WriteI32(s + 4, file.SecondMode);
  WriteI32(s + 8, file.Level);
  WriteI32(s + 12, file.StepResolution);
  WriteI32(s + 16, file.Fade);
  // The parser skips these four bytes; they hold the place between Fade and Maximum.
  WriteI32(s + 20, 0);
  WriteI32(s + 24, file.Maximum);
  WriteI32(s + 28, file.Minimum);
}

EffectFileStatus ParseMidiEffectFile(const uint8_t* data, size_t size, MidiEffectFile* out) {
  if (!data || size < MidiEffectFileSize) return EffectFileTooShort;
  MidiEffectFile f{};
  if (!CopyName(data + 2, sizeof f.Instrument, f.Instrument)) return EffectFileBadName;
  if (out) *out = f;
  return EffectFileOk;
}

EffectFileStatus ReadAudioEffectFile(const char* path, AudioEffectFile* out) {
  uint8_t buffer[AudioEffectFileSize];
  size_t got = 0;
  EffectFileStatus s = ReadFileInto(path, buffer, sizeof buffer, &got);
  // Passes got rather than the buffer size, so bytes that the read didn't fill are never parsed.
  return s != EffectFileOk ? s : ParseAudioEffectFile(buffer, got, out);
}

EffectFileStatus ReadMidiEffectFile(const char* path, MidiEffectFile* out) {
  uint8_t buffer[MidiEffectFileSize];
  size_t got = 0;
  EffectFileStatus s = ReadFileInto(path, buffer, sizeof buffer, &got);
  return s != EffectFileOk ? s : ParseMidiEffectFile(buffer, got, out);
}

void FormatEffectFileError(const char* path, EffectFileStatus status, char* out, size_t size) {
  const char* why = "";
  switch (status) {
    case EffectFileTooShort: why = "it is too short"; break;
    case EffectFileBadHeader: why = "it does not begin as an effect file"; break;
    case EffectFileUnknownEffect: why = "it names an unknown effect"; break;
    case EffectFileBadName: why = "its name is damaged"; break;
    case EffectFileUnreadable: why = "it cannot be read"; break;
    default: break;
  }
  if (status == EffectFileOk)
    std::snprintf(out, size, "%s", "");
  else
    std::snprintf(out, size, "The effect file \"%s\" cannot be used (%s).", path ? path : "", why);
}

// Works in one pass into out, cutting the name to size - 1 characters, then trims both ends. For
// example "a...b" becomes "a. .b", and "..." is trimmed away entirely and becomes "_". Trimming
// comes after the cut, so a cut can't leave a space or dot at the end.
void MakeSafePathComponent(const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t n = 0;
  for (const char* p = name ? name : ""; *p && n + 1 < size; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool bad = c < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr;
    // A dot that would follow another one becomes a space, so ".." never remains.
    if (c == '.' && n > 0 && out[n - 1] == '.') bad = true;
    out[n++] = bad ? ' ' : static_cast<char>(c);
  }
  out[n] = 0;
  // Trailing dots and spaces are dropped (a component cannot end in them); nothing left: "_".
  while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '.')) out[--n] = 0;
  // The trim above leaves the text empty or ending in another character than a space, so this scan
  // stops inside it. The move takes the terminator along.
  size_t lead = 0;
  while (out[lead] == ' ') ++lead;
  if (lead) std::memmove(out, out + lead, n - lead + 1);
  if (!out[0] && size > 1) {
    out[0] = '_';
    out[1] = 0;
  }
}

namespace {

constexpr size_t kFieldChars = sizeof(TrackRecord::FileName) - 1;  // 255

// folder + parts..., each part already safe; the name part is shortened so that the whole fits.
bool BuildBoundedPath(const std::string& folder, const std::string& middle, std::string name,
                      const std::string& tail, char* field) {
  // Only the name may shrink. If the other parts alone take 240 characters, a name of 20 is cut to
  // 15 and the path fills 255. If they reach 255 by themselves, the field is left as it was.
  size_t fixed = folder.size() + middle.size() + tail.size();
  if (fixed >= kFieldChars) return false;
  if (fixed + name.size() > kFieldChars) name.resize(kFieldChars - fixed);
  std::string path = folder + middle + name + tail;
  std::memset(field, 0, kFieldChars + 1);
  std::memcpy(field, path.data(), path.size());
  return true;
}

// A null or empty name comes back as "_", so callers can pass on a lookup result unchecked.
std::string Safe(const char* name) {
  char buffer[256];
  MakeSafePathComponent(name, buffer, sizeof buffer);
  return buffer;
}

const char* KindName(int code) {
  for (const EffectKind& k : EffectKindTable)
    if (k.code == code) return k.name;
  return nullptr;
}

}  // namespace

void GetEffectPresetPath(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  TrackRecord& r = Track(track);
  if (r.SubKind == EffectAutomation) return;
  char data[260];
  GetDataFolder(data);
  std::string folder = data;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  // One byte longer than the record's field, so the copy is terminated even when the name fills
  // the field completely.
  char name[sizeof r.Name + 1];
  std::memcpy(name, r.Name, sizeof r.Name);
  name[sizeof r.Name] = 0;
  // Group numbers count from 1 here: a track with a number of 1 or more gets an instrument effect
  // path, filed under the instrument of its owner track.
  int group = GetTrackGroupNumber(track) - 1;
  if (group >= 0) {
    int16_t owner = FindOwnerTrack(track);
    int instrument = owner >= 0 ? Track(owner).MidiInstrument : -1;
    BuildBoundedPath(folder, Safe(MidiInstrumentName(instrument)) + "\\Effects\\", Safe(name), ".qx4",
                     r.FileName);
    return;
  }
  int16_t plugin = r.SubKind == EffectPlugin ? FindPluginForTrack(track) : -1;
  if (plugin >= 0) {
    // The plug-in's effect name: its folder and file; a colon past a drive prefix is a space.
    std::string effect = name;
    for (size_t i = 3; i < effect.size(); ++i)
      if (effect[i] == ':') effect[i] = ' ';
    std::string safe = Safe(effect.c_str());
    bool directX = IsDirectXPlugin(plugin);
    std::string middle = directX ? "Audio Effects\\DirectX Plugins\\" : "Audio Effects\\VST Plugins\\";
    // The name stands twice: both must fit.
    size_t room = kFieldChars > folder.size() + middle.size() + 5 ? (kFieldChars - folder.size() - middle.size() - 5) / 2 : 0;
    if (safe.size() > room) safe.resize(room);
    BuildBoundedPath(folder, middle + safe + "\\", safe, directX ? ".qx6" : ".qx5", r.FileName);
    return;
  }
  // A plug-in track whose plug-in wasn't found also arrives here. A code without a table entry
  // falls back to the track's own name.
  const char* kind = KindName(r.SubKind);
  if (kind)
    BuildBoundedPath(folder, "Audio Effects\\", kind, ".qx3", r.FileName);
  else
    BuildBoundedPath(folder, "Audio Effects\\", Safe(name) + " ", ".qx3", r.FileName);
}
