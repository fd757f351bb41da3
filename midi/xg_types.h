// XG effect types: the 73 type names with their XG type numbers, the types each effect block
// offers, each type's parameter ranges and defaults, and the texts in which parameter values are
// shown.
#pragma once

#include <cstdint>

constexpr int XgEffectTypeCount = 73;      // index 0 "<Default>" is never written
constexpr int XgEffectTypeNameSize = 23;   // at most 22 characters
constexpr int XgParamCount = 16;

struct XgEffectTypeName {
  char name[XgEffectTypeNameSize];
  uint8_t msb, lsb;  // the XG type number
};
extern const XgEffectTypeName XgEffectTypeNames[XgEffectTypeCount];

// One parameter of a type: its range and default, all -1 where the type has no such parameter.
struct XgParamRange {
  int16_t minimum, maximum, value;
};
// The 16 parameters of a type (XgEffectDefaults), null for a type outside 0..72.
const XgParamRange* XgEffectDefaults(int type);

// The type lists of the blocks: name indexes by position.
constexpr int XgChorusTypeCount = 16;
constexpr int XgReverbTypeCount = 14;
constexpr int XgInsertionTypeCount = 45;
extern const uint8_t XgChorusTypes[XgChorusTypeCount];
extern const uint8_t XgReverbTypes[XgReverbTypeCount];
extern const uint8_t XgInsertionTypes[XgInsertionTypeCount];
// The number of types in a block's list (variation: all 73, position = index), 0 for no block.
int XgBlockTypeCount(int block);
// The name index at a position of a block's list, -1 outside it.
int XgBlockTypeAt(int block, int position);

// Between a type's name index and its position in the list of the block the track addresses;
// 0 when the type or position is 0, not found or out of range.
int GetXgEffectTypePosition(int16_t track, int type);
int GetXgEffectTypeAtPosition(int16_t track, int position);
// 1 when the track addresses a block and value is the default of the parameter (index 0..15)
// of the track's XG type.
int IsXgParamDefault(int value, int16_t track, int parameter);
// The track's 16 XG values become the defaults of its XG type.
void LoadXgEffectDefaults(int16_t track);
// Copies a type's name (text of XgEffectTypeNameSize bytes at least) and answers 1; a type
// outside 0..72 gives an empty text and 0.
int GetXgEffectTypeName(int type, char* text);
// The text of a parameter value (parameter index 0..15, minimum and maximum its range).
void FormatXgParamValue(int value, int type, char* text, int size, int minimum, int maximum,
                        int parameter);

// The value tables behind the texts (tenths, hundredths or whole units as the texts say).
int XgReverbTimeTenths(int value);   // 0..69
int XgEqFrequencyHz(int value);      // 0..60
int XgDelay1Tenths(int value);       // 0..63
int XgDelay2Tenths(int value);       // 0..127
int XgRoomSizeTenths(int value);     // 0..44
int XgDimensionTenths(int value);    // 0..104
int XgLfoHundredths(int value);      // 0..127
int XgModulationDelayTenths(int value);  // 0..127
