/*
 * Pins the byte layout of a track record and its conversion to and from the image kept in files.
 * The tests set fields by name, copy the raw bytes out and compare them with an image built from
 * offsets, so a moved, resized or byte-swapped field shows up at its offset. The image functions
 * differ from a raw copy in four 4-byte reference fields, which become zero both on writing and on
 * reading.
 */
#include "song/track_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "tests/support/test_support.h"

namespace {

using Image = std::vector<uint8_t>;

// Takes the bytes straight from memory, without the image functions, so the reference fields are
// seen as they are.
Image ImageOf(const TrackRecord& record) {
  Image image(TrackRecordSize);
  std::memcpy(image.data(), &record, TrackRecordSize);
  return image;
}

// Writes the low byte first, whatever the byte order of the machine: -300 is 0xFED4 and becomes D4
// FE.
void Put16(Image& image, size_t offset, int16_t value) {
  image[offset] = static_cast<uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The four fields that held pointers in the 32-bit layout: offset and width.
const size_t kReferenceOffsets[] = {631, 1227, 1235, 1330};

// Each range is half open: 631 to 634 belong to the first reference, 635 to the next field.
bool InReference(size_t offset) {
  for (size_t start : kReferenceOffsets) {
    if (offset >= start && offset < start + 4) return true;
  }
  return false;
}

void ExpectSameBytes(const Image& expected, const Image& actual) {
  // A size mismatch ends the helper here, before the loop could index past the shorter image. The
  // loop goes on after a difference and so lists each wrong offset.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i], actual[i]) << "byte at offset " << i;
  }
}

// Every byte a different value, so a shifted or swapped field shows.
TrackRecord PatternedRecord() {
  TrackRecord record;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
  // Because 7 is odd, the values repeat only after 256 bytes, and neighbouring bytes always
  // differ.
  for (size_t i = 0; i < TrackRecordSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return record;
}

TEST(TrackRecordDefaults, AreZeroExceptTheResetFields) {
  TrackRecord record;
  // The filler makes a field that the reset leaves untouched show up as 0xA5.
  std::memset(&record, 0xA5, sizeof record);
  SetTrackRecordDefaults(record);

  Image expected(TrackRecordSize, 0);
  Put16(expected, 148, 33);  // steps: no step grid
  expected[160] = 1;         // one-pitch flag
  expected[167] = 255;       // sub kind: none
  expected[169] = 1;         // step-cut flag
  expected[171] = 1;         // note length in grid steps
  Put16(expected, 649, 1);   // length in bars
  // MIDI instrument, MIDI sound value, both mixer strips, plug-in index, instance index,
  // the reserved -1 and the MIDI controller.
  for (size_t offset : {233, 235, 351, 353, 629, 1257, 1308, 1314}) Put16(expected, offset, -1);
  ExpectSameBytes(expected, ImageOf(record));

  // The same values through the names the rest of the program uses.
  EXPECT_EQ(record.Steps, 33);
  EXPECT_EQ(record.OnePitch, 1);
  EXPECT_EQ(record.SubKind, 255);
  EXPECT_EQ(record.StepCut, 1);
  EXPECT_EQ(record.NoteLengthInSteps, 1);
  EXPECT_EQ(record.LengthInBars, 1);
  EXPECT_EQ(record.MidiInstrument, -1);
  EXPECT_EQ(record.MidiSoundValue, -1);
  EXPECT_EQ(record.MixerStrip, -1);
  EXPECT_EQ(record.SecondMixerStrip, -1);
  EXPECT_EQ(record.PluginIndex, -1);
  EXPECT_EQ(record.InstanceIndex, -1);
  EXPECT_EQ(record.Reserved1308, -1);
  EXPECT_EQ(record.MidiController, -1);
  EXPECT_EQ(record.Name[0], '\0');
  EXPECT_EQ(record.FileName[0], '\0');
}

TEST(TrackRecordFields, StoreLittleEndianValuesAtTheirOffsets) {
  // A few fields of each width and sign at odd and even offsets, checked byte by byte.
  TrackRecord record;
  std::memset(&record, 0, sizeof record);
  record.SoundLength = 0x01020304;
  record.Pan = -2;
  record.Pitch = -300;
  record.LengthFactor = 1.5f;
  record.OldStartOffset = 0xBEEF;
  // Element 15 of this 16-bit array lies 30 bytes behind its start at 239.
  record.XgEffectValues[15] = -128;
  // The rows are 7 bytes long, so this element is at 703 + 504 + 6 = 1213.
  record.PitchSettings[72][6] = 0x66;
  record.PluginExtraLength = -1;

  Image expected(TrackRecordSize, 0);
  expected[144] = 0x04, expected[145] = 0x03, expected[146] = 0x02, expected[147] = 0x01;
  expected[155] = 0xFE;
  Put16(expected, 161, -300);
  uint32_t factor;
  float value = 1.5f;
  // Copying the bits gives the float's stored form, 0x3FC00000 for 1.5, which the shifts then lay
  // out low byte first.
  std::memcpy(&factor, &value, 4);
  for (int i = 0; i < 4; ++i) expected[172 + i] = static_cast<uint8_t>(factor >> (8 * i));
  Put16(expected, 191, static_cast<int16_t>(0xBEEF));
  Put16(expected, 239 + 30, -128);
  expected[703 + 72 * 7 + 6] = 0x66;
  for (int i = 0; i < 4; ++i) expected[1334 + i] = 0xFF;
  ExpectSameBytes(expected, ImageOf(record));
}

TEST(TrackRecordFields, ArithmeticOnOddOffsetsReadsAndWritesTheStoredBytes) {
  TrackRecord record;
  SetTrackRecordDefaults(record);
  record.NoteCount = 9;  // offset 637
  // The count runs 10, then 11 with the old 10 handed back, then 16, then 15.
  ++record.NoteCount;
  int16_t before = record.NoteCount++;
  record.NoteCount += 5;
  record.NoteCount -= 1;
  EXPECT_EQ(before, 10);
  EXPECT_EQ(record.NoteCount, 15);
  record.PluginIndex--;  // -1 becomes -2
  // From 0 this gives 0x100, and the mask below keeps that bit, so the low byte is 0 and the next
  // one 1.
  record.ControlCount |= 0x100;
  record.ControlCount &= 0x1F0;
  Image image = ImageOf(record);
  EXPECT_EQ(image[637], 15);
  EXPECT_EQ(image[638], 0);
  EXPECT_EQ(image[629], 0xFE);
  EXPECT_EQ(image[630], 0xFF);
  EXPECT_EQ(image[1326], 0x00);
  EXPECT_EQ(image[1327], 0x01);
}

TEST(TrackRecordImage, FileRoundTripKeepsEveryFieldButTheReferences) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("track.bin");
  TrackRecord record = PatternedRecord();

  uint8_t image[TrackRecordSize];
  WriteTrackRecordImage(record, image);
  FileHandle out = OpenFileHandle(path.c_str(), FileModeCreate, 0);
  ASSERT_NE(out, InvalidFileHandle);
  ASSERT_EQ(WriteFileBytes(out, image, TrackRecordSize), TrackRecordSize);
  CloseFileHandle(out);

  // The file is checked before it is read back through the record, so an error in writing cannot
  // be cancelled out by a matching one in reading. At offset 631, for example, the record holds 68
  // and the file must hold 0.
  std::string stored = corvina_test::ReadWholeFile(path);
  ASSERT_EQ(stored.size(), TrackRecordSize);
  Image original = ImageOf(record);
  for (size_t i = 0; i < TrackRecordSize; ++i) {
    uint8_t want = InReference(i) ? 0 : original[i];
    ASSERT_EQ(static_cast<uint8_t>(stored[i]), want) << "stored byte at offset " << i;
  }

  uint8_t read_back[TrackRecordSize];
  FileHandle in = OpenFileHandle(path.c_str(), FileModeRead, 0);
  ASSERT_NE(in, InvalidFileHandle);
  ASSERT_EQ(ReadFileBytes(in, read_back, TrackRecordSize), TrackRecordSize);
  CloseFileHandle(in);
  // The record starts out uninitialised, so the values compared below have to come from the image.
  TrackRecord loaded;
  ReadTrackRecordImage(read_back, loaded);
  Image loaded_image = ImageOf(loaded);
  for (size_t i = 0; i < TrackRecordSize; ++i) {
    uint8_t want = InReference(i) ? 0 : original[i];
    ASSERT_EQ(loaded_image[i], want) << "loaded byte at offset " << i;
  }
}

TEST(TrackRecordImage, ReadingClearsStalePointersOfOlderFiles) {
  // Older files carry 32-bit pointers in the reference fields; their neighbours must survive.
  Image image(TrackRecordSize, 0x11);
  // The different filler separates the references from their surroundings: clearing a byte too
  // many or too few changes a neighbour or leaves 0xEE behind.
  for (size_t start : kReferenceOffsets) std::memset(&image[start], 0xEE, 4);
  TrackRecord record;
  ReadTrackRecordImage(image.data(), record);
  EXPECT_EQ(record.PluginStateRef, 0u);
  EXPECT_EQ(record.NoteArrayRef, 0u);
  EXPECT_EQ(record.ControlArrayRef, 0u);
  EXPECT_EQ(record.PluginExtraRef, 0u);
  // This field ends at offset 630, right before the first reference, and PluginExtraLength starts
  // at 1334, right behind the last.
  EXPECT_EQ(record.PluginIndex, 0x1111);
  EXPECT_EQ(record.KeysMappedToMidi, 0x1111);
  EXPECT_EQ(record.Treble, 0x11);
  EXPECT_EQ(record.NoteCapacity, 0x11111111);
  EXPECT_EQ(record.ControlCapacity, 0x11111111);
  EXPECT_EQ(record.ControlCount, 0x11111111);
  EXPECT_EQ(record.PluginExtraLength, 0x11111111);
}

}  // namespace
