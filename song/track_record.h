// The track record: 1,726 bytes per track, the same bytes in memory, in song files, in undo
// snapshots and on the clipboard. Every field sits at its fixed offset (pinned below); integers
// are little-endian. Four fields were pointers in the program's first, 32-bit layout; they stay 0
// in memory and in files, and the blocks they named live beside the record in TrackBlocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct NoteEvent;
struct ControlEvent;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored records are little-endian");

// A little-endian number stored at any offset of a record. Many fields of the stored layouts sit at
// odd offsets; this keeps them byte-aligned, so that no misaligned pointer or reference to them can
// arise. It reads and writes like the number: `int pitch = record.Pitch; record.Pitch = 120;`.
template <typename T>
struct LeValue {
  static_assert(std::is_arithmetic_v<T>, "LeValue holds a number");
  uint8_t Bytes[sizeof(T)];

  operator T() const {
    T value;
    std::memcpy(&value, Bytes, sizeof value);
    return value;
  }
  LeValue& operator=(T value) {
    std::memcpy(Bytes, &value, sizeof value);
    return *this;
  }
  LeValue& operator+=(T v) { return *this = static_cast<T>(T(*this) + v); }
  LeValue& operator-=(T v) { return *this = static_cast<T>(T(*this) - v); }
  LeValue& operator|=(T v) { return *this = static_cast<T>(T(*this) | v); }
  LeValue& operator&=(T v) { return *this = static_cast<T>(T(*this) & v); }
  LeValue& operator++() { return *this += 1; }
  LeValue& operator--() { return *this -= 1; }
  T operator++(int) {
    T old = *this;
    *this += 1;
    return old;
  }
  T operator--(int) {
    T old = *this;
    *this -= 1;
    return old;
  }
};
using LeInt16 = LeValue<int16_t>;
using LeUint16 = LeValue<uint16_t>;
using LeInt32 = LeValue<int32_t>;
using LeUint32 = LeValue<uint32_t>;
using LeFloat = LeValue<float>;
static_assert(sizeof(LeInt32) == 4 && alignof(LeInt32) == 1, "LeValue is its bytes");
static_assert(std::is_trivially_copyable_v<LeInt32>, "LeValue copies as bytes");

constexpr size_t TrackRecordSize = 1726;

struct TrackRecord {
  // Identity, kind and play state.
  char Name[143];              // effect tracks: the effect; instrument tracks: the plug-in folder
  uint8_t Enabled;             // the track plays and is exported
  LeInt32 SoundLength;         // thousandths of a bar
  LeUint16 Steps;              // 1..32 steps per bar; 33 and more: a sound of value - 32 bars
  uint8_t Reserved150[4];
  uint8_t Volume;              // fader level 0..127
  int8_t Pan;                  // 0 = centre
  LeInt16 SampleTempo;         // hundredths of a BPM, 0 = the song tempo
  LeInt16 TimingOffset;        // ms; effect tracks: the effect's first setting
  uint8_t OnePitch;            // effect tracks: the note-gate flag
  LeInt16 Pitch;               // tenths of a semitone; effect tracks: range in semitones
  uint8_t Stereo;
  uint8_t OldLengthInBars;     // songs older than 302
  int8_t MidiChannel;
  uint8_t Kind;                // TrackKind
  uint8_t SubKind;             // effect code of an effect track, 255 none
  uint8_t Triplet;             // 24 steps per bar instead of 32
  uint8_t StepCut;             // a drum hit sounds for its step only
  uint8_t Reserved170;
  uint8_t NoteLengthInSteps;   // with a one-step grid: bars per step
  LeFloat LengthFactor;        // set by the sample probe, -1 = probe cancelled
  uint8_t PatternPositionMode;
  uint8_t Old96Steps;          // 96-step flag of old effect patterns
  uint8_t Reserved178;
  uint8_t MultisampleSet;      // the file is a ".set" or ".kit"
  uint8_t Reserved180;
  uint8_t PatternSource;       // 0 none, 1 note gate, 2 step pattern
  uint8_t Attack;
  uint8_t Release;
  LeInt32 SampleRate;
  uint8_t BitsPerSample;
  uint8_t Reserved189;
  int8_t OutputDevice;         // 0 all outputs, n device n, -1 the XG input
  LeUint16 OldStartOffset;     // songs older than 220
  uint8_t Reserved193[2];
  LeInt16 MixedTrack;          // mix files: the track was part of the exported mix
  uint8_t Reserved197[2];
  LeInt16 TripletDelay;        // Delay and Intro count in 1/96 bar instead of 1/128
  LeInt16 TimeStretch;
  uint8_t Reserved203[2];
  LeInt16 RampSteps;
  LeInt16 Delay;               // 1/128 bar; effect tracks: the effect's time value
  LeInt32 WindowStart;         // frames
  LeInt32 WindowEnd;           // frames, 0 = the end of the file
  LeInt32 LoopFrame;
  uint8_t Treatment;           // 0 none, 1 double with soft limit, 2 normalise, 3 invert
  uint8_t OldFilterMode;       // moved to TrackParameter from version 311
  uint8_t AutomationTarget;    // 1 XG parameter, 2 plug-in item, 3 effect mix level, 4 owner mixer
  uint8_t SliceLevel;
  LeInt16 MidiBank;
  LeInt16 MidiProgram;
  LeInt16 MidiPort;
  uint8_t Reserved231[2];
  LeInt16 MidiInstrument;      // -1 none
  LeInt16 MidiSoundValue;      // fourth value of the MIDI sound file, -1 none
  LeInt16 XgEffectType;
  LeInt16 XgEffectValues[16];  // or equaliser bands, -128..127
  uint8_t KeySampleFlags[73];  // multisample sets: 1 where the key names a sample file
  uint8_t Reserved344[7];
  LeInt16 MixerStrip;          // -1 none
  LeInt16 SecondMixerStrip;    // -1 none
  LeInt32 MixerPendingChange;
  uint8_t Sustain;
  uint8_t Decay;
  char FileName[256];          // sample, set, kit, sound file or preset; section tracks: their name
  uint8_t Reserved617[2];
  LeInt32 Colour;              // RGB
  LeInt16 OwnColour;
  LeInt16 EffectSetting;       // the cell picker's limits; effect code 125: repeat count
  LeInt16 OldPluginBlockLength;  // songs older than 304
  LeInt16 PluginIndex;         // -1 none
  LeUint32 PluginStateRef;     // 0: the block is TrackBlocks::PluginState
  LeInt16 KeysMappedToMidi;
  LeInt16 NoteCount;
  LeInt32 LoopLength;          // frames
  LeInt16 EffectMode;
  LeInt16 SingleBarEdit;
  uint8_t Reserved647[2];
  LeInt16 LengthInBars;        // of the track's sequence
  LeInt32 PluginStateLength;   // non-zero exactly when the state block exists
  LeInt32 PluginDataLength;    // the plug-in's own data at the start of the state block
  LeInt16 GridValue;
  uint8_t BeatSettings[6][7];
  uint8_t PitchSettings[73][7];
  uint8_t Reserved1214[2];
  LeInt16 Collapsed;
  uint8_t Reserved1218[7];
  uint8_t Bass;
  uint8_t Treble;
  LeUint32 NoteArrayRef;       // 0: the array is TrackBlocks::Notes
  LeInt32 NoteCapacity;
  LeUint32 ControlArrayRef;    // 0: the array is TrackBlocks::Controls
  LeInt32 ControlCapacity;
  LeInt16 OldControlCount;     // songs older than 308
  uint8_t Reserved1245[10];
  LeInt16 PatternResolution;   // steps per bar: 24, 32, 96 or 384
  LeInt16 InstanceIndex;       // -1 none
  LeInt16 PluginProgram;
  LeInt16 KeyLayout;
  LeInt16 PatternSmoothing;
  LeInt16 PluginStateChanged;
  LeInt16 EffectEntryController;
  LeInt16 TrackParameter;      // effect variant; automation tracks: parameter index
  uint8_t Reserved1271[4];
  LeInt16 PluginOutputs;       // output pairs minus 1
  LeInt16 SingleOutputs;
  uint8_t Reserved1279[2];
  uint8_t Velocity;            // 64 = unchanged
  LeInt16 Groove;
  LeInt16 GridValueLaw;        // 0 linear, 1 level law, 2 inverse level law
  LeInt16 Intro;               // 1/128 bar
  LeInt16 SkipEnd;
  LeInt16 CurveValueLaw;       // 0 linear, 1 level law, 2 inverse level law
  LeInt16 PluginNoteTrack;
  uint8_t Reserved1294[2];
  LeInt16 Quantise;            // 0 off, 1..7 = 1/8, 1/12, 1/16, 1/24, 1/32, 1/64, 1/128
  LeInt16 QuantiseStrength;    // 0..127
  LeInt16 AudioRouting;        // 99 preview, negative input monitor, positive direct output, 0 mix
  LeInt16 Mp3;
  LeInt16 ContentLength;       // bars
  LeInt16 PluginItem;          // 0 parameter, 1 MIDI controller, 2 preset, 3 program
  LeInt16 Reserved1308;        // -1
  LeInt32 PluginUniqueId;
  LeInt16 MidiController;      // -1 none
  uint8_t Reserved1316[2];
  LeInt16 EffectLevel;         // remembered between mix spans, -1 none
  LeInt16 EffectPan;           // remembered between mix spans, -1 none
  LeInt16 Rhythm;
  LeInt16 FadeTime;
  LeInt32 ControlCount;
  LeUint32 PluginExtraRef;     // 0: the block is TrackBlocks::PluginExtra
  LeInt32 PluginExtraLength;
  // Kept in memory only (the song writer stores the track as it was loaded, the reader clears
  // them): a track switched off because its plug-in or effect is not available (1, its warning
  // still to be shown; 2, shown) or because its plug-in faulted in this session (3), and the
  // effect code it had before.
  uint8_t MissingPluginOff;
  uint8_t MissingPluginCode;
  uint8_t Reserved1340[386];
};

static_assert(sizeof(TrackRecord) == TrackRecordSize, "track record size");
static_assert(alignof(TrackRecord) == 1, "track records sit at any address");
static_assert(std::is_trivially_copyable_v<TrackRecord> && std::is_standard_layout_v<TrackRecord>,
              "track records are copied as bytes");

#define CORVINA_TRACK_FIELD(field, offset, type)                                            \
  static_assert(offsetof(TrackRecord, field) == (offset), "offset of TrackRecord::" #field); \
  static_assert(std::is_same_v<decltype(TrackRecord::field), type>, "type of TrackRecord::" #field)
CORVINA_TRACK_FIELD(Name, 0, char[143]);
CORVINA_TRACK_FIELD(Enabled, 143, uint8_t);
CORVINA_TRACK_FIELD(SoundLength, 144, LeInt32);
CORVINA_TRACK_FIELD(Steps, 148, LeUint16);
CORVINA_TRACK_FIELD(Reserved150, 150, uint8_t[4]);
CORVINA_TRACK_FIELD(Volume, 154, uint8_t);
CORVINA_TRACK_FIELD(Pan, 155, int8_t);
CORVINA_TRACK_FIELD(SampleTempo, 156, LeInt16);
CORVINA_TRACK_FIELD(TimingOffset, 158, LeInt16);
CORVINA_TRACK_FIELD(OnePitch, 160, uint8_t);
CORVINA_TRACK_FIELD(Pitch, 161, LeInt16);
CORVINA_TRACK_FIELD(Stereo, 163, uint8_t);
CORVINA_TRACK_FIELD(OldLengthInBars, 164, uint8_t);
CORVINA_TRACK_FIELD(MidiChannel, 165, int8_t);
CORVINA_TRACK_FIELD(Kind, 166, uint8_t);
CORVINA_TRACK_FIELD(SubKind, 167, uint8_t);
CORVINA_TRACK_FIELD(Triplet, 168, uint8_t);
CORVINA_TRACK_FIELD(StepCut, 169, uint8_t);
CORVINA_TRACK_FIELD(Reserved170, 170, uint8_t);
CORVINA_TRACK_FIELD(NoteLengthInSteps, 171, uint8_t);
CORVINA_TRACK_FIELD(LengthFactor, 172, LeFloat);
CORVINA_TRACK_FIELD(PatternPositionMode, 176, uint8_t);
CORVINA_TRACK_FIELD(Old96Steps, 177, uint8_t);
CORVINA_TRACK_FIELD(Reserved178, 178, uint8_t);
CORVINA_TRACK_FIELD(MultisampleSet, 179, uint8_t);
CORVINA_TRACK_FIELD(Reserved180, 180, uint8_t);
CORVINA_TRACK_FIELD(PatternSource, 181, uint8_t);
CORVINA_TRACK_FIELD(Attack, 182, uint8_t);
CORVINA_TRACK_FIELD(Release, 183, uint8_t);
CORVINA_TRACK_FIELD(SampleRate, 184, LeInt32);
CORVINA_TRACK_FIELD(BitsPerSample, 188, uint8_t);
CORVINA_TRACK_FIELD(Reserved189, 189, uint8_t);
CORVINA_TRACK_FIELD(OutputDevice, 190, int8_t);
CORVINA_TRACK_FIELD(OldStartOffset, 191, LeUint16);
CORVINA_TRACK_FIELD(Reserved193, 193, uint8_t[2]);
CORVINA_TRACK_FIELD(MixedTrack, 195, LeInt16);
CORVINA_TRACK_FIELD(Reserved197, 197, uint8_t[2]);
CORVINA_TRACK_FIELD(TripletDelay, 199, LeInt16);
CORVINA_TRACK_FIELD(TimeStretch, 201, LeInt16);
CORVINA_TRACK_FIELD(Reserved203, 203, uint8_t[2]);
CORVINA_TRACK_FIELD(RampSteps, 205, LeInt16);
CORVINA_TRACK_FIELD(Delay, 207, LeInt16);
CORVINA_TRACK_FIELD(WindowStart, 209, LeInt32);
CORVINA_TRACK_FIELD(WindowEnd, 213, LeInt32);
CORVINA_TRACK_FIELD(LoopFrame, 217, LeInt32);
CORVINA_TRACK_FIELD(Treatment, 221, uint8_t);
CORVINA_TRACK_FIELD(OldFilterMode, 222, uint8_t);
CORVINA_TRACK_FIELD(AutomationTarget, 223, uint8_t);
CORVINA_TRACK_FIELD(SliceLevel, 224, uint8_t);
CORVINA_TRACK_FIELD(MidiBank, 225, LeInt16);
CORVINA_TRACK_FIELD(MidiProgram, 227, LeInt16);
CORVINA_TRACK_FIELD(MidiPort, 229, LeInt16);
CORVINA_TRACK_FIELD(Reserved231, 231, uint8_t[2]);
CORVINA_TRACK_FIELD(MidiInstrument, 233, LeInt16);
CORVINA_TRACK_FIELD(MidiSoundValue, 235, LeInt16);
CORVINA_TRACK_FIELD(XgEffectType, 237, LeInt16);
CORVINA_TRACK_FIELD(XgEffectValues, 239, LeInt16[16]);
CORVINA_TRACK_FIELD(KeySampleFlags, 271, uint8_t[73]);
CORVINA_TRACK_FIELD(Reserved344, 344, uint8_t[7]);
CORVINA_TRACK_FIELD(MixerStrip, 351, LeInt16);
CORVINA_TRACK_FIELD(SecondMixerStrip, 353, LeInt16);
CORVINA_TRACK_FIELD(MixerPendingChange, 355, LeInt32);
CORVINA_TRACK_FIELD(Sustain, 359, uint8_t);
CORVINA_TRACK_FIELD(Decay, 360, uint8_t);
CORVINA_TRACK_FIELD(FileName, 361, char[256]);
CORVINA_TRACK_FIELD(Reserved617, 617, uint8_t[2]);
CORVINA_TRACK_FIELD(Colour, 619, LeInt32);
CORVINA_TRACK_FIELD(OwnColour, 623, LeInt16);
CORVINA_TRACK_FIELD(EffectSetting, 625, LeInt16);
CORVINA_TRACK_FIELD(OldPluginBlockLength, 627, LeInt16);
CORVINA_TRACK_FIELD(PluginIndex, 629, LeInt16);
CORVINA_TRACK_FIELD(PluginStateRef, 631, LeUint32);
CORVINA_TRACK_FIELD(KeysMappedToMidi, 635, LeInt16);
CORVINA_TRACK_FIELD(NoteCount, 637, LeInt16);
CORVINA_TRACK_FIELD(LoopLength, 639, LeInt32);
CORVINA_TRACK_FIELD(EffectMode, 643, LeInt16);
CORVINA_TRACK_FIELD(SingleBarEdit, 645, LeInt16);
CORVINA_TRACK_FIELD(Reserved647, 647, uint8_t[2]);
CORVINA_TRACK_FIELD(LengthInBars, 649, LeInt16);
CORVINA_TRACK_FIELD(PluginStateLength, 651, LeInt32);
CORVINA_TRACK_FIELD(PluginDataLength, 655, LeInt32);
CORVINA_TRACK_FIELD(GridValue, 659, LeInt16);
CORVINA_TRACK_FIELD(BeatSettings, 661, uint8_t[6][7]);
CORVINA_TRACK_FIELD(PitchSettings, 703, uint8_t[73][7]);
CORVINA_TRACK_FIELD(Reserved1214, 1214, uint8_t[2]);
CORVINA_TRACK_FIELD(Collapsed, 1216, LeInt16);
CORVINA_TRACK_FIELD(Reserved1218, 1218, uint8_t[7]);
CORVINA_TRACK_FIELD(Bass, 1225, uint8_t);
CORVINA_TRACK_FIELD(Treble, 1226, uint8_t);
CORVINA_TRACK_FIELD(NoteArrayRef, 1227, LeUint32);
CORVINA_TRACK_FIELD(NoteCapacity, 1231, LeInt32);
CORVINA_TRACK_FIELD(ControlArrayRef, 1235, LeUint32);
CORVINA_TRACK_FIELD(ControlCapacity, 1239, LeInt32);
CORVINA_TRACK_FIELD(OldControlCount, 1243, LeInt16);
CORVINA_TRACK_FIELD(Reserved1245, 1245, uint8_t[10]);
CORVINA_TRACK_FIELD(PatternResolution, 1255, LeInt16);
CORVINA_TRACK_FIELD(InstanceIndex, 1257, LeInt16);
CORVINA_TRACK_FIELD(PluginProgram, 1259, LeInt16);
CORVINA_TRACK_FIELD(KeyLayout, 1261, LeInt16);
CORVINA_TRACK_FIELD(PatternSmoothing, 1263, LeInt16);
CORVINA_TRACK_FIELD(PluginStateChanged, 1265, LeInt16);
CORVINA_TRACK_FIELD(EffectEntryController, 1267, LeInt16);
CORVINA_TRACK_FIELD(TrackParameter, 1269, LeInt16);
CORVINA_TRACK_FIELD(Reserved1271, 1271, uint8_t[4]);
CORVINA_TRACK_FIELD(PluginOutputs, 1275, LeInt16);
CORVINA_TRACK_FIELD(SingleOutputs, 1277, LeInt16);
CORVINA_TRACK_FIELD(Reserved1279, 1279, uint8_t[2]);
CORVINA_TRACK_FIELD(Velocity, 1281, uint8_t);
CORVINA_TRACK_FIELD(Groove, 1282, LeInt16);
CORVINA_TRACK_FIELD(GridValueLaw, 1284, LeInt16);
CORVINA_TRACK_FIELD(Intro, 1286, LeInt16);
CORVINA_TRACK_FIELD(SkipEnd, 1288, LeInt16);
CORVINA_TRACK_FIELD(CurveValueLaw, 1290, LeInt16);
CORVINA_TRACK_FIELD(PluginNoteTrack, 1292, LeInt16);
CORVINA_TRACK_FIELD(Reserved1294, 1294, uint8_t[2]);
CORVINA_TRACK_FIELD(Quantise, 1296, LeInt16);
CORVINA_TRACK_FIELD(QuantiseStrength, 1298, LeInt16);
CORVINA_TRACK_FIELD(AudioRouting, 1300, LeInt16);
CORVINA_TRACK_FIELD(Mp3, 1302, LeInt16);
CORVINA_TRACK_FIELD(ContentLength, 1304, LeInt16);
CORVINA_TRACK_FIELD(PluginItem, 1306, LeInt16);
CORVINA_TRACK_FIELD(Reserved1308, 1308, LeInt16);
CORVINA_TRACK_FIELD(PluginUniqueId, 1310, LeInt32);
CORVINA_TRACK_FIELD(MidiController, 1314, LeInt16);
CORVINA_TRACK_FIELD(Reserved1316, 1316, uint8_t[2]);
CORVINA_TRACK_FIELD(EffectLevel, 1318, LeInt16);
CORVINA_TRACK_FIELD(EffectPan, 1320, LeInt16);
CORVINA_TRACK_FIELD(Rhythm, 1322, LeInt16);
CORVINA_TRACK_FIELD(FadeTime, 1324, LeInt16);
CORVINA_TRACK_FIELD(ControlCount, 1326, LeInt32);
CORVINA_TRACK_FIELD(PluginExtraRef, 1330, LeUint32);
CORVINA_TRACK_FIELD(PluginExtraLength, 1334, LeInt32);
CORVINA_TRACK_FIELD(MissingPluginOff, 1338, uint8_t);
CORVINA_TRACK_FIELD(MissingPluginCode, 1339, uint8_t);
CORVINA_TRACK_FIELD(Reserved1340, 1340, uint8_t[386]);
#undef CORVINA_TRACK_FIELD

// The heap blocks a track owns, kept beside its record: the note array (NoteCapacity entries),
// the control-event array (ControlCapacity entries), the plug-in state block (PluginStateLength
// bytes) and the program-name block (PluginExtraLength bytes). Null while not allocated.
struct TrackBlocks {
  NoteEvent* Notes;
  ControlEvent* Controls;
  void* PluginState;
  void* PluginExtra;
};

// One TrackBlocks per track slot: the spare slot in front (track -1), then tracks 0 to 998.
constexpr int TrackSlotCount = 1000;
extern TrackBlocks TrackBlocksTable[TrackSlotCount];
// The blocks of track (-1 the spare slot .. 998).
inline TrackBlocks& BlocksOfTrack(int track) { return TrackBlocksTable[track + 1]; }

// Gives a record the values of an empty track: every byte 0 except Steps 33, OnePitch 1, SubKind
// 255, StepCut 1, NoteLengthInSteps 1, LengthInBars 1 and -1 in MidiInstrument, MidiSoundValue,
// MixerStrip, SecondMixerStrip, PluginIndex, InstanceIndex, Reserved1308 and MidiController.
// Frees nothing: the caller handles the track's blocks.
void SetTrackRecordDefaults(TrackRecord& record);

// The record as it is stored (song files, snapshots, the clipboard): its bytes with the four
// reference fields written as zeros.
void WriteTrackRecordImage(const TrackRecord& record, uint8_t image[TrackRecordSize]);
// A stored record read back: every byte taken as it stands except the four reference fields,
// which are cleared (older files carry stale 32-bit pointers there).
void ReadTrackRecordImage(const uint8_t image[TrackRecordSize], TrackRecord& record);
