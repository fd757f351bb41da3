// The MIDI file import over arbitrary bytes: a file the reader takes becomes tracks (whole, one
// channel into an existing track, and whole into a plug-in instrument track) whose notes all lie on the grid's rows and steps in order,
// whose controller steps hold MIDI values at their places, and which fit the track table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "midi/midi_file.h"
#include "midi/midi_file_import.h"
#include "midi/midi_instruments.h"

namespace {

// A broken promise stops the run with what was broken.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
  }
}

// Every track's lists are in order and in range.
void CheckTracks() {
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    const NoteEvent* n = BlocksOfTrack(t).Notes;
    Check(r.NoteCount >= 0 && r.NoteCount <= 16000, "a track holds too many notes");
    for (int i = 0; n && i < r.NoteCount; ++i) {
      Check(n[i].key >= 0 && n[i].key <= 72, "a note off the grid's rows");
      Check(i == 0 || n[i - 1].time <= n[i].time, "notes out of order");
      Check(n[i].fine >= -64 && n[i].fine <= 64, "a fine offset out of range");
    }
    const ControlEvent* c = BlocksOfTrack(t).Controls;
    for (int i = 0; c && i < r.ControlCount; ++i) {
      Check(c[i].position >= 0 && c[i].value >= 0 && c[i].value <= 127, "a controller step out of range");
      Check(i == 0 || c[i - 1].position < c[i].position, "controller steps out of order");
    }
    if (r.Kind == 3) Check(r.PatternResolution == 32 || r.PatternResolution == 96 || r.PatternResolution == 384,
                           "a controller track's step grid");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  SetMessageAnswerHook([](const char*, const char*, unsigned) { return static_cast<int>(AnswerOk); });
  AllocateSongMemory();
  ResetSongToDefaults(1);
  std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "%s", "General Midi");
  MidiInstruments[0].defaultFlag = 1;
  for (int c = 0; c < 16; ++c) MidiInstruments[0].noteChannels[c] = c != 9;
  MidiInstruments[0].drumChannels[9] = 1;
  SetDefaultInstrumentEffects(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MidiFileImage image;
  if (ParseMidiFileImage(data, size, &image) != MidiFileStatus::Ok) return 0;
  ResetSongToDefaults(1);
  GrowTrackTable(8, false);
  const int made = ImportMidiImage(image, 0, "fuzz");
  Check(made >= 0 && made + 2 <= SongHead.TrackCount, "more tracks than the table holds");
  if (made > 0) Check(Track(0).Kind == 4 && Track(made + 1).Kind == 4, "the block is not a section");
  CheckTracks();
  // One channel into an existing track.
  ResetSongToDefaults(1);
  GrowTrackTable(8, false);
  Track(0).Kind = 1;
  for (int ch = 0; ch < 16; ++ch) {
    if (!image.tracks[0].channelNotes[ch]) continue;
    ImportMidiTracks(image, 0, ch, 0, ch == 9 ? 36 : -1, 0, ImportIntoRow);
    break;
  }
  CheckTracks();
  // Whole into an instrument track: its note tracks and controller automation follow it.
  ResetSongToDefaults(1);
  GrowTrackTable(8, false);
  Track(0).Kind = 2;
  Track(0).Enabled = 1;
  const int into = ImportMidiImageIntoInstrument(image, 0);
  Check(into >= 0 && into + 1 <= SongHead.TrackCount, "more instrument tracks than the table holds");
  for (int t = 1; t <= into; ++t)
    Check((Track(t).Kind == 2 && Track(t).PluginNoteTrack) ||
              (Track(t).Kind == 3 && Track(t).SubKind == 98 && Track(t).AutomationTarget == 2 && Track(t).PluginItem == 1),
          "a track of the instrument's block is neither a note track nor controller automation");
  CheckTracks();
  FreeMidiFileData(&image);
  return 0;
}
