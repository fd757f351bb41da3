// The song in memory as bytes, for tests and the loader's fuzz target: the file image the writer
// makes of it, and everything of the model a load may change.
#pragma once

#include <string>

#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"

namespace song_file_test {

inline bool AppendToString(void* context, const void* bytes, uint32_t count) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), count);
  return true;
}

// The file image the writer makes of the current song.
inline std::string SongImage() {
  std::string bytes;
  SongSink sink = {AppendToString, &bytes, false};
  WriteSongImage(&sink);
  return bytes;
}

// The header, folder and settings blocks, every record of the table with its arrays and
// blocks, and every grid cell.
inline std::string ModelState() {
  auto raw = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
  std::string s = raw(&SongHead, sizeof SongHead) + raw(&SongFolder, sizeof SongFolder) +
                  raw(&SongSettings, sizeof SongSettings);
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    const TrackBlocks& b = BlocksOfTrack(t);
    s += raw(&r, sizeof r);
    if (b.Notes) s += raw(b.Notes, sizeof(NoteEvent) * r.NoteCount);
    if (b.Controls) s += raw(b.Controls, sizeof(ControlEvent) * r.ControlCount);
    if (b.PluginState) s += raw(b.PluginState, static_cast<size_t>(r.PluginStateLength));
    if (b.PluginExtra) s += raw(b.PluginExtra, static_cast<size_t>(r.PluginExtraLength));
  }
  return s + raw(BarGrid, static_cast<size_t>(SongHead.BarCount) * GridRowBytes);
}

// Where two images part: "same", or their sizes and the first offset that differs.
inline std::string WhereTheyDiffer(const std::string& a, const std::string& b) {
  if (a == b) return "same";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at " + std::to_string(i);
}

}  // namespace song_file_test
