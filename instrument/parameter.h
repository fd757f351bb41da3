// Typed parameters of the instrument's modules and the shared sets that hold them.
//
// A value is an integer inside a range; each record keeps derived forms (scaled float,
// normalised position through a curve, semitone ratio, level gain) so that signal code reads
// them without conversion, and formats the value as text for the host and the editor. The host,
// the editor and the audio thread share the records without a lock: every value member is a
// relaxed atomic word. Texts are copied in and out under a small per-record lock and a text is
// never freed while another thread copies it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "instrument/relaxed_atomic.h"

enum ParamKind : int32_t {
  kParamUndefined = 0,
  kParamNumber = 1,
  kParamList = 2,
  kParamChannel = 3,
  kParamNote = 4,
  kParamLevel = 5,
  kParamSwitch = 6,
  kParamText = 7,
};

// Bits of ParamFlags.
enum : uint32_t {
  MinIsOff = 1,      // the minimum stands for minus infinity
  MaxIsOff = 2,      // the maximum stands for infinity or off
  ShowNoteName = 4,  // a note parameter shows names
  FileNameOnly = 8,  // a text parameter shows only the part after the last separator
};

// A flag word; clearing masks with 65535 minus the bits, so it also drops any bit above 15.
class ParamFlags {
 public:
  void InitFlags() { bits_ = 0u; }
  void SetFlags(uint32_t bits) { bits_ = bits_.load() | bits; }
  void ClearFlags(uint32_t bits) { bits_ = bits_.load() & (65535u - bits); }
  bool TestFlags(uint32_t bits) const { return (bits_.load() & bits) != 0; }
  uint32_t Bits() const { return bits_.load(); }

 private:
  RelaxedAtomic<uint32_t> bits_;
};

// What an editor control needs of a parameter, in one copy.
struct ParamInfo {
  int32_t kind;
  int32_t minimum;
  int32_t maximum;
  int32_t defaultValue;
  const char* cells;
  int32_t decimals;  // cell width for lists and switches
  float curve;
};

// Longest text a text parameter keeps (characters, terminator excluded).
const int kParamTextMax = 319;
// Size of the display, name and unit buffers the modules fill.
const int kParamDisplaySize = 24;

class Parameter {
 public:
  Parameter();
  ~Parameter();
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // Takes definition, range, value and text of another record.
  void CopyFrom(const Parameter& other);

  void DefineNumberParam(const char* name, const char* unit, float curve, int32_t minimum,
                         int32_t maximum, int32_t decimals, int32_t defaultValue, int32_t maxChars);
  // Does nothing when cells is null; the default is not clamped.
  void DefineListParam(const char* name, const char* unit, int32_t minimum, int32_t maximum,
                       int32_t cellWidth, int32_t defaultValue, const char* cells,
                       const char* const* aliasCells);
  void DefineChannelParam(const char* name, int32_t minimum, int32_t maximum, int32_t defaultValue);
  void DefineNoteParam(const char* name, int32_t minimum, int32_t maximum, int32_t decimals,
                       int32_t defaultValue);
  // Levels count 0.2 dB steps; the step below the range stands for minus infinity.
  void DefineLevelParam(const char* name, int32_t minimumDb, int32_t maximumDb, int32_t defaultValue);
  void DefineSwitchParam(const char* name, int32_t defaultValue);
  void DefineTextParam(const char* name, bool fileNameOnly);

  void SetParamClamped(int32_t v);
  void Increment(int32_t d);
  void Decrement(int32_t d);
  void SetMaximum(int32_t v);
  void SetMinimum(int32_t v);
  void SetDefault(int32_t v);
  void SetShowNoteName(bool on);
  void SetMaxIsOff(bool on);
  bool IsOffEndValue() const;

  void SetFromNormalized(float x);
  float GetNormalizedValue() const { return normalized_.load(); }
  float GetDefaultNormalized() const;

  int32_t GetValue() const { return current_.load(); }
  float GetScaledValue() const { return scaledValue_.load(); }
  float GetPitchRatio() const { return pitchRatio_.load(); }
  float GetLevelGain() const { return levelGain_.load(); }
  bool IsOn() const { return isOn_.load(); }

  ParamKind Kind() const { return kind_; }
  int32_t Minimum() const { return minimum_.load(); }
  int32_t Maximum() const { return maximum_.load(); }
  int32_t DefaultValue() const { return defaultValue_.load(); }
  int32_t Decimals() const { return decimals_; }
  int32_t Scale() const { return scale_; }
  float Curve() const { return curve_; }
  const char* Name() const { return name_; }
  const char* Unit() const { return unit_; }
  const ParamFlags& Flags() const { return flags_; }
  ParamInfo GetInfo() const;

  // Kind 0 does nothing; a list selects the entry; every other kind keeps its own copy.
  void SetParamTextValue(const char* text);
  // The text (at most 319 characters) into buffer, terminated; empty for kind 0. Returns the
  // length written.
  int GetTextValue(char* buffer, int size) const;
  // The current entry's cell, cell-width characters; empty for kind 0.
  int GetListText(char* buffer, int size) const;
  void SelectListEntryByText(const char* text);

  void ResetToDefault();
  void CopyName(char* buffer, int size) const;
  void CopyUnit(char* buffer, int size) const;
  // The value text; some kinds write nothing and leave the buffer as it was.
  void FormatParamValue(char* buffer, int size) const;

 private:
  void Recompute();
  void SetCurrent(int32_t v);
  void BeginDefinition(const char* name, const char* unit, ParamKind kind, int32_t minimum,
                       int32_t maximum, int32_t decimals, float curve);
  void ReplaceText(char* copy);
  bool FormatInto(char* scratch, int size) const;

  ParamKind kind_;
  RelaxedAtomic<int32_t> value_;
  RelaxedAtomic<float> scaledValue_;
  RelaxedAtomic<float> pitchRatio_;
  RelaxedAtomic<float> normalized_;
  RelaxedAtomic<float> levelGain_;
  RelaxedAtomic<bool> isOn_;
  float curve_;
  const char* name_;
  const char* unit_;
  RelaxedAtomic<int32_t> minimum_;
  RelaxedAtomic<int32_t> maximum_;
  RelaxedAtomic<int32_t> defaultValue_;
  const char* cells_;
  const char* const* aliasCells_;
  int32_t decimals_;
  int32_t maxChars_;
  RelaxedAtomic<int32_t> current_;
  char* text_;  // owned copy, null for the empty text; guarded by textLock_
  mutable std::atomic_flag textLock_ = ATOMIC_FLAG_INIT;
  int32_t scale_;
  ParamFlags flags_;
};

// The parameters of one module group: instances x parameters records, shared by every module
// of the group.
class ParamSet {
 public:
  ParamSet(uint32_t typeCode, int32_t instanceCount, int32_t paramsPerInstance);
  virtual ~ParamSet();
  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;

  // Chunk block of one instance: header (type code, byte size, order 0), then each parameter.
  virtual int32_t GetParamSetChunkSize(int32_t instance) const;
  // Writes the block when it fits into capacity bytes; returns its size, else 0.
  virtual int32_t WriteParamSetChunk(uint8_t* buffer, int32_t capacity, int32_t instance) const;
  // Reads a whole block (header included) into the instance; returns byteSize.
  virtual int32_t ReadParamSetChunk(const uint8_t* data, int32_t byteSize, int32_t instance);

  // The records of an instance; a negative instance gives instance 0, one beyond the last gives
  // the last; null when the set is not valid.
  Parameter* GetInstanceRecords(int32_t instance);
  const Parameter* GetInstanceRecords(int32_t instance) const;
  // One record; null for a negative index or without records, an index beyond the last gives
  // the last.
  Parameter* GetParam(int32_t instance, int32_t index);
  const Parameter* GetParam(int32_t instance, int32_t index) const;

  void ResetInstanceParams(int32_t instance);
  void ReplicateFirstInstance();
  bool IsParamSetDefined() const { return defined_; }
  bool IsValid() const { return valid_; }
  uint32_t TypeCode() const { return typeCode_; }
  int32_t InstanceCount() const { return instanceCount_; }
  int32_t ParamsPerInstance() const { return paramsPerInstance_; }

 private:
  int32_t ClampInstance(int32_t instance) const;

  Parameter* records_;
  int32_t instanceCount_;
  int32_t lastInstance_;
  bool valid_;
  bool defined_;
  uint32_t typeCode_;
  int32_t paramsPerInstance_;
  Parameter** instanceTable_;
};
