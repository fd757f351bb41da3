/*
 * Builds blank track records and converts records to and from their stored bytes, zeroing the four
 * reference fields both ways through one helper.
 */
#include "song/track_record.h"

#include <cstring>

TrackBlocks TrackBlocksTable[TrackSlotCount] = {};

namespace {

void ClearReferenceFields(TrackRecord& record) {
  record.PluginStateRef = 0;
  record.NoteArrayRef = 0;
  record.ControlArrayRef = 0;
  record.PluginExtraRef = 0;
}

}  // namespace

void SetTrackRecordDefaults(TrackRecord& record) {
  // Must come first: it also zeroes the reserved bytes, and would wipe the non-zero defaults set
  // below.
  std::memset(&record, 0, sizeof record);
  record.Steps = 33;
  record.OnePitch = 1;
  record.SubKind = 255;
  record.StepCut = 1;
  record.NoteLengthInSteps = 1;
  record.MidiInstrument = -1;
  record.MidiSoundValue = -1;
  record.MixerStrip = -1;
  record.SecondMixerStrip = -1;
  record.PluginIndex = -1;
  record.LengthInBars = 1;
  record.InstanceIndex = -1;
  record.Reserved1308 = -1;
  record.MidiController = -1;
}

void WriteTrackRecordImage(const TrackRecord& record, uint8_t image[TrackRecordSize]) {
  TrackRecord copy = record;
  ClearReferenceFields(copy);
  std::memcpy(image, &copy, TrackRecordSize);
}

void ReadTrackRecordImage(const uint8_t image[TrackRecordSize], TrackRecord& record) {
  std::memcpy(&record, image, TrackRecordSize);
  // Has to follow the copy, which overwrites these fields with whatever the image holds.
  ClearReferenceFields(record);
}
