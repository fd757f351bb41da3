/*
 * Folds the timing offset of the single selected MIDI track into its output device's stored
 * offset, or just reports the device's offset when the track has none. The selection leads to a
 * track, its instrument and then a port; a gap in that chain ends the command silently. The new
 * device value goes to both the settings file and the in-memory table, and each track on the port
 * is lowered by the same amount.
 */
#include "app/midi_timing_offset.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "midi/midi_output.h"
#include "songview/song_view.h"

namespace {

bool PlaysMidi(int track) {
  return IsMidiTrack(track) || IsSampleSetMidiTrack(static_cast<int16_t>(track));
}

// The output port a MIDI track plays on, -1 when it has no instrument or the instrument no port.
int TrackMidiPort(int track) {
  if (!PlaysMidi(track)) return -1;
  int instrument = Track(track).MidiInstrument;
  if (instrument < 0 || instrument >= MidiInstrumentCount) return -1;
  int port = MidiInstrumentPorts[instrument];
  return port >= 0 && port < MidiOutPortCount ? port : -1;
}

// Returns -1 both for no selection and for a second selected track.
int SingleSelectedTrack() {
  int found = -1;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t) {
    if (!TrackSelectFlags[t]) continue;
    if (found >= 0) return -1;
    found = t;
  }
  return found;
}

}  // namespace

void AdjustMidiTimingOffset() {
  int track = SingleSelectedTrack();
  if (track < 0 || !PlaysMidi(track) || Track(track).MidiInstrument < 0) return;
  int port = TrackMidiPort(track);
  if (port < 0) return;

  // The name is a fixed field of the device list: copy it terminated.
  char device[MidiDeviceNameSize + 1];
  std::memcpy(device, MidiOutputDeviceNames[port], MidiDeviceNameSize);
  device[MidiDeviceNameSize] = 0;

  int own = Track(track).TimingOffset;
  int total = own + MidiDeviceStartOffsets[port];
  char text[64];
  if (own == 0) {
    std::snprintf(text, sizeof text, "Midi timing offset is %dms", total);
  } else {
    char value[16];
    std::snprintf(value, sizeof value, "%d", total);
    char key[MidiDeviceNameSize * 3 + 1];
    // The key buffer has room for three characters per name byte plus the terminator, since
    // encoding can lengthen the name.
    EncodeSettingsKey(device, key, sizeof key);
    WriteProfileText(SettingsFilePath, MidiStartOffsetSection, key, value);
    MidiDeviceStartOffsets[port] = total;
    // Track plus device offset stays the same for each track on the port. With own 15 and device
    // 20, the device becomes 35, the selected track 0, and a neighbour at 5 becomes -10: its sum
    // is 25 before and after.
    for (int t = 0; t < SongHead.TrackCount; ++t) {
      if (TrackMidiPort(t) != port) continue;
      Track(t).TimingOffset = static_cast<int16_t>(Track(t).TimingOffset - own);
      DrawTrackRow(nullptr, t, 1);
    }
    std::snprintf(text, sizeof text, "Midi timing offset is now %dms", total);
  }
  ShowAppMessage(MainWindow, text, device, MessageOk | MessageIconInformation);
}
