/*
 * Keeps each parameter as one integer with a range, and derives from it a position from 0 to 1, a
 * scaled float, a pitch ratio, a gain and an on flag. A definition call stores range, curve and
 * cells first and sets the value last, because the derived forms are worked out from those fields
 * at that moment. Values arrive as integers, curved positions or text, and leave as the same or as
 * display text. A parameter's own text sits behind a small spin lock. A set holds the records of
 * several instances in one block and saves or loads one instance as a chunk of 32-bit words.
 */
#include "instrument/parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "instrument/safe_divide.h"

namespace {

// Two cells of three characters, "Off" at offset 0 and "On " at offset 3; the trailing space keeps
// the cells equally wide.
const char kSwitchCells[] = "OffOn ";
// Used directly as format strings, so an entry must hold exactly one %d, which takes the octave.
const char* const kNoteNames[12] = {"C%d",  "C#%d", "D%d",  "D#%d", "E%d",  "F%d",
                                    "F#%d", "G%d",  "G#%d", "A%d",  "A#%d", "B%d"};

// Holds a record's text lock for one short copy; only the host and editor threads take it.
class TextHold {
 public:
  // Waits by yielding until the flag is free. Acquire here pairs with release in the destructor,
  // so the new holder sees the text pointer the last one stored.
  explicit TextHold(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~TextHold() { flag_.clear(std::memory_order_release); }
  // A copy would clear the flag a second time, perhaps while another thread holds it.
  TextHold(const TextHold&) = delete;
  TextHold& operator=(const TextHold&) = delete;

 private:
  std::atomic_flag& flag_;
};

// A copy of at most kParamTextMax characters of text; null for an empty text or when memory
// runs out (both mean the empty text).
char* CopyText(const char* text) {
  if (!text || !*text) return nullptr;
  // Counting stops at the limit, so a longer text is cut and no character past the limit is read.
  size_t n = 0;
  while (n < static_cast<size_t>(kParamTextMax) && text[n]) ++n;
  char* copy = new (std::nothrow) char[n + 1];
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// Copies at most size - 1 characters of text and a terminator; nothing for a size below 1.
int CopyBounded(char* buffer, int size, const char* text, size_t length) {
  if (!buffer || size <= 0) return 0;
  const size_t n = std::min(length, static_cast<size_t>(size - 1));
  // The test keeps memcpy from being called with a null source when the length is 0.
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int CopyBounded(char* buffer, int size, const char* text) {
  return CopyBounded(buffer, size, text ? text : "", text ? std::strlen(text) : 0);
}

// The characters of list cell `entry`, bounded by the end of the cell string.
size_t CellText(const char* cells, int32_t width, int64_t entry, const char** start) {
  *start = "";
  // With "OffOn " and width 3, entry 1 starts at offset 3 and has length 3; entry 2 would start at
  // 6, the end, and gives 0. The result is not terminated at the cell's end, so callers must use
  // the returned length.
  if (!cells || width <= 0 || entry < 0) return 0;
  const size_t length = std::strlen(cells);
  const int64_t offset = entry * width;
  if (offset >= static_cast<int64_t>(length)) return 0;
  *start = cells + offset;
  return std::min(static_cast<size_t>(width), length - static_cast<size_t>(offset));
}

// The number of steps per unit: 2 decimals give 100. The added 0.5 absorbs a pow result just under
// the whole number before truncation, and the cap of 9 keeps the result within 32 bits.
int32_t ScaleOf(int32_t decimals) {
  const double s = std::pow(10.0, std::min(decimals, 9)) + 0.5;
  return static_cast<int32_t>(s);
}

// Takes 64 bits so that callers can add, subtract or multiply first and limit the result
// afterwards.
int32_t Clamp32(int64_t v, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, low), high));
}

}  // namespace

Parameter::Parameter()
    : kind_(kParamUndefined),
      curve_(0.0f),
      name_(nullptr),
      unit_(nullptr),
      cells_(nullptr),
      aliasCells_(nullptr),
      decimals_(0),
      maxChars_(0),
      text_(nullptr),
      scale_(1) {
  // Brings the derived values in line with the initial integer before any definition is made.
  Recompute();
}

Parameter::~Parameter() { delete[] text_; }

// Name, unit and cell pointers are shared with the source, while the text is duplicated. Kind,
// range, curve and scale must be in place before the final SetCurrent, which derives from them.
void Parameter::CopyFrom(const Parameter& other) {
  kind_ = other.kind_;
  curve_ = other.curve_;
  name_ = other.name_;
  unit_ = other.unit_;
  minimum_ = other.minimum_.load();
  maximum_ = other.maximum_.load();
  defaultValue_ = other.defaultValue_.load();
  cells_ = other.cells_;
  aliasCells_ = other.aliasCells_;
  decimals_ = other.decimals_;
  maxChars_ = other.maxChars_;
  scale_ = other.scale_;
  flags_.InitFlags();
  flags_.SetFlags(other.flags_.Bits());
  char text[kParamTextMax + 1];
  // The text goes through a local buffer, so the source's lock is released before this record's
  // own lock is taken; two are never held together.
  other.GetTextValue(text, sizeof text);
  ReplaceText(CopyText(text));
  SetCurrent(other.current_.load());
}

// Must run after any change to the integer, its range, curve, scale or kind, or the derived values
// go stale.
void Parameter::Recompute() {
  const int32_t current = current_.load();
  const int32_t minimum = minimum_.load();
  const int32_t maximum = maximum_.load();
  value_ = current;
  float normalized = 0.0f;
  // An empty or reversed range leaves the position at 0 and avoids a division by zero. The
  // differences are taken in double because a full 32-bit range would overflow an int.
  if (maximum > minimum) {
    normalized = static_cast<float>((static_cast<double>(current) - minimum) /
                                    (static_cast<double>(maximum) - minimum));
    // The inverse of the curve in SetFromNormalized. With curve 2 a linear 0.5 becomes ln(1 + 0.5
    // * 6.389) / 2, about 0.717. Curves near 0 count as linear, since the formula would divide by
    // almost nothing.
    if (curve_ > 0.01f || curve_ < -0.01f)
      normalized = std::log(1.0f + normalized * (std::exp(curve_) - 1.0f)) / curve_;
  }
  normalized_ = normalized;
  const float scaled = SafeDivide(static_cast<float>(current), static_cast<float>(scale_));
  scaledValue_ = scaled;
  // The base is the twelfth root of 2, one semitone, so a scaled value of 12 gives a ratio of 2.
  pitchRatio_ = scaled < 1024.0f ? std::pow(1.0594630943592953f, scaled) : 0.0f;
  // The base is the thirtieth root of 2. At five steps per dB, 30 steps are 6 dB and double the
  // gain, and -30 halves it. The minimum stands for silence and gives exactly 0.
  levelGain_ = kind_ == kParamLevel && current != minimum
                   ? std::pow(1.023373891996775f, static_cast<float>(current))
                   : 0.0f;
  isOn_ = current != 0;
}

// Stores the value without a range check; SetParamClamped is the entry that limits it.
void Parameter::SetCurrent(int32_t v) {
  current_ = v;
  Recompute();
}

// Fills in the description only; the caller sets the default and the current value afterwards. The
// strings are kept as pointers, so they must outlive the parameter.
void Parameter::BeginDefinition(const char* name, const char* unit, ParamKind kind,
                                int32_t minimum, int32_t maximum, int32_t decimals, float curve) {
  name_ = name;
  unit_ = unit;
  kind_ = kind;
  minimum_ = minimum;
  maximum_ = maximum;
  decimals_ = decimals;
  curve_ = curve;
}

void Parameter::DefineNumberParam(const char* name, const char* unit, float curve, int32_t minimum,
                                  int32_t maximum, int32_t decimals, int32_t defaultValue,
                                  int32_t maxChars) {
  BeginDefinition(name, unit, kParamNumber, minimum, maximum, decimals, curve);
  maxChars_ = maxChars;
  scale_ = ScaleOf(decimals);
  // std::clamp needs ordered bounds, so a reversed range falls back to the minimum instead.
  const int32_t d = maximum >= minimum ? std::clamp(defaultValue, minimum, maximum) : minimum;
  defaultValue_ = d;
  SetCurrent(d);
}

// The cell width goes into decimals_, which for a list means characters per cell. Null cells leave
// the parameter as it was. The alias pointer is followed at lookup, so the string it points to may
// be replaced later.
void Parameter::DefineListParam(const char* name, const char* unit, int32_t minimum,
                                int32_t maximum, int32_t cellWidth, int32_t defaultValue,
                                const char* cells, const char* const* aliasCells) {
  if (!cells) return;
  BeginDefinition(name, unit, kParamList, minimum, maximum, cellWidth, 0.0f);
  cells_ = cells;
  aliasCells_ = aliasCells;
  defaultValue_ = defaultValue;
  SetCurrent(defaultValue);
}

void Parameter::DefineChannelParam(const char* name, int32_t minimum, int32_t maximum,
                                   int32_t defaultValue) {
  BeginDefinition(name, "", kParamChannel, minimum, maximum, 0, 0.0f);
  defaultValue_ = defaultValue;
  SetCurrent(defaultValue);
}

void Parameter::DefineNoteParam(const char* name, int32_t minimum, int32_t maximum,
                                int32_t decimals, int32_t defaultValue) {
  BeginDefinition(name, "", kParamNote, minimum, maximum, decimals, 0.0f);
  scale_ = ScaleOf(decimals);
  flags_.SetFlags(ShowNoteName);
  defaultValue_ = defaultValue;
  SetCurrent(defaultValue);
}

void Parameter::DefineLevelParam(const char* name, int32_t minimumDb, int32_t maximumDb,
                                 int32_t defaultValue) {
  // Levels count in steps of 0.2 dB, with one extra step below the range for silence: -60 to 6 dB
  // becomes -301 to 30, where -301 is the silent value.
  const int32_t minimum = Clamp32(static_cast<int64_t>(minimumDb) * 5 - 1, INT32_MIN, INT32_MAX);
  const int32_t maximum = Clamp32(static_cast<int64_t>(maximumDb) * 5, INT32_MIN, INT32_MAX);
  BeginDefinition(name, "dB", kParamLevel, minimum, maximum, 0, 2.0f);
  // The level format writes its own "-oo" at the minimum and does not need these flags.
  flags_.ClearFlags(MinIsOff | MaxIsOff);
  const int32_t d = maximum >= minimum ? std::clamp(defaultValue, minimum, maximum) : minimum;
  defaultValue_ = d;
  SetCurrent(d);
}

void Parameter::DefineSwitchParam(const char* name, int32_t defaultValue) {
  // The 3 is the cell width of kSwitchCells and must change together with it.
  BeginDefinition(name, "On Off", kParamSwitch, 0, 1, 3, 0.0f);
  cells_ = kSwitchCells;
  defaultValue_ = defaultValue;
  SetCurrent(defaultValue);
}

void Parameter::DefineTextParam(const char* name, bool fileNameOnly) {
  // The range 0 to 0 pins the integer at 0; the content is held in text_, which this call leaves
  // alone.
  BeginDefinition(name, nullptr, kParamText, 0, 0, 0, 0.0f);
  if (fileNameOnly)
    flags_.SetFlags(FileNameOnly);
  else
    flags_.ClearFlags(FileNameOnly);
  defaultValue_ = 0;
  SetCurrent(0);
}

void Parameter::SetParamClamped(int32_t v) {
  const int32_t minimum = minimum_.load();
  const int32_t maximum = maximum_.load();
  SetCurrent(maximum >= minimum ? std::clamp(v, minimum, maximum) : minimum);
}

void Parameter::Increment(int32_t d) {
  // The sum is formed in 64 bits, so a step past the 32-bit limits ends at the range's edge
  // instead of wrapping round.
  SetParamClamped(Clamp32(static_cast<int64_t>(current_.load()) + d, INT32_MIN, INT32_MAX));
}

void Parameter::Decrement(int32_t d) {
  SetParamClamped(Clamp32(static_cast<int64_t>(current_.load()) - d, INT32_MIN, INT32_MAX));
}

void Parameter::SetMaximum(int32_t v) {
  // A maximum below the minimum is ignored, which keeps the range ordered.
  if (v < minimum_.load()) return;
  maximum_ = v;
  if (defaultValue_.load() > v) defaultValue_ = v;
  if (current_.load() > v) current_ = v;
  // Needed even when the current value did not move, because its position depends on the range.
  Recompute();
}

// Mirrors SetMaximum: default and current value are raised to the new minimum if they lie below
// it.
void Parameter::SetMinimum(int32_t v) {
  if (v > maximum_.load()) return;
  minimum_ = v;
  if (defaultValue_.load() < v) defaultValue_ = v;
  if (current_.load() < v) current_ = v;
  Recompute();
}

void Parameter::SetDefault(int32_t v) {
  if (v >= minimum_.load() && v <= maximum_.load()) defaultValue_ = v;
}

void Parameter::SetShowNoteName(bool on) {
  if (on)
    flags_.SetFlags(ShowNoteName);
  else
    flags_.ClearFlags(ShowNoteName);
}

void Parameter::SetMaxIsOff(bool on) {
  if (on)
    flags_.SetFlags(MaxIsOff);
  else
    flags_.ClearFlags(MaxIsOff);
}

bool Parameter::IsOffEndValue() const {
  const int32_t current = current_.load();
  return (flags_.TestFlags(MaxIsOff) && current == maximum_.load()) ||
         (flags_.TestFlags(MinIsOff) && current == minimum_.load());
}

void Parameter::SetFromNormalized(float x) {
  // NaN is treated as 0 since clamp would pass it through.
  double pos = std::isnan(x) ? 0.0 : std::clamp(static_cast<double>(x), 0.0, 1.0);
  if (curve_ > 0.01f || curve_ < -0.01f)
    pos = (std::exp(curve_ * pos) - 1.0) / (std::exp(static_cast<double>(curve_)) - 1.0);
  const int32_t minimum = minimum_.load();
  const int32_t maximum = maximum_.load();
  if (maximum > minimum) {
    // Nudges the result 0.1 away from zero before truncation, to undo float error. In a range of 0
    // to 10, position 0.7 arrives as 6.9999999 and becomes 7.1, then 7; a -2.9999 becomes -2.8999,
    // then -3.0999, then -3. This is not rounding to nearest: 6.8 still gives 6.
    double r = minimum + pos * (static_cast<double>(maximum) - minimum) + 0.1;
    if (r < 0) r -= 0.2;
    SetCurrent(Clamp32(static_cast<int64_t>(r), minimum, maximum));
  } else {
    SetCurrent(minimum);
  }
}

float Parameter::GetDefaultNormalized() const {
  const int32_t minimum = minimum_.load();
  const int32_t maximum = maximum_.load();
  // An empty range reports the middle here, whereas Recompute gives 0 for the current position.
  if (maximum <= minimum) return 0.5f;
  float n = static_cast<float>((static_cast<double>(defaultValue_.load()) - minimum) /
                               (static_cast<double>(maximum) - minimum));
  if (curve_ > 0.01f || curve_ < -0.01f) n = std::log(1.0f + n * (std::exp(curve_) - 1.0f)) / curve_;
  return n;
}

ParamInfo Parameter::GetInfo() const {
  ParamInfo info;
  info.kind = kind_;
  info.minimum = minimum_.load();
  info.maximum = maximum_.load();
  info.defaultValue = defaultValue_.load();
  info.cells = cells_;
  // For a list or switch this is the cell width, not a count of decimals.
  info.decimals = decimals_;
  info.curve = curve_;
  return info;
}

// Takes ownership of copy, where null means the empty text. Only the pointers are swapped under
// the lock. The old text can be freed after it, because GetTextValue finishes its copy while
// holding the lock.
void Parameter::ReplaceText(char* copy) {
  char* old;
  {
    TextHold hold(textLock_);
    old = text_;
    text_ = copy;
  }
  delete[] old;
}

void Parameter::SetParamTextValue(const char* text) {
  if (kind_ == kParamUndefined) return;
  // For a list the text picks an entry and changes the value; for other defined kinds it is stored
  // and the value stays.
  if (kind_ == kParamList) {
    SelectListEntryByText(text);
    return;
  }
  ReplaceText(CopyText(text));
}

int Parameter::GetTextValue(char* buffer, int size) const {
  if (kind_ == kParamUndefined) return CopyBounded(buffer, size, "");
  TextHold hold(textLock_);
  return CopyBounded(buffer, size, text_);
}

int Parameter::GetListText(char* buffer, int size) const {
  if (kind_ == kParamUndefined) return CopyBounded(buffer, size, "");
  const char* start;
  // The entry is counted from the minimum. Unlike the display text, this gives the cell itself
  // even where MaxIsOff would show "oo".
  const size_t n = CellText(cells_, decimals_, static_cast<int64_t>(current_.load()) - minimum_.load(), &start);
  return CopyBounded(buffer, size, start, n);
}

void Parameter::SelectListEntryByText(const char* text) {
  if (!text) text = "";
  auto select = [this, text](const char* cells) {
    // The first match decides, and its offset divided by the width gives the entry: in "OffOn "
    // with width 3, "On" is found at 3, entry 1. The minimum is then added to turn the entry into
    // a value.
    const char* found = cells && decimals_ > 0 ? std::strstr(cells, text) : nullptr;
    if (!found) return false;
    SetParamClamped(Clamp32(static_cast<int64_t>((found - cells) / decimals_) + minimum_.load(),
                            INT32_MIN, INT32_MAX));
    return true;
  };
  if (select(cells_)) return;
  // When an alias table exists and neither string matches, the value stays as it is; only without
  // one does it return to the default.
  if (aliasCells_) {
    if (*aliasCells_) select(*aliasCells_);
    return;
  }
  SetCurrent(defaultValue_.load());
}

void Parameter::ResetToDefault() {
  SetCurrent(defaultValue_.load());
  ReplaceText(nullptr);
}

void Parameter::CopyName(char* buffer, int size) const { CopyBounded(buffer, size, name_); }

void Parameter::CopyUnit(char* buffer, int size) const {
  // A null unit leaves the buffer untouched, while CopyName writes an empty string for a null
  // name.
  if (!unit_ || size <= 0) return;
  CopyBounded(buffer, size, unit_);
}

// Builds the value text into scratch (which starts as "Error!"); false when nothing is to be
// written at all.
bool Parameter::FormatInto(char* scratch, int size) const {
  const int32_t current = current_.load();
  const int32_t maximum = maximum_.load();
  const bool maxIsOff = flags_.TestFlags(MaxIsOff);
  switch (kind_) {
    case kParamUndefined:
    case kParamNumber: {
      if (maxIsOff && current == maximum) {
        std::snprintf(scratch, size, "oo");
      } else if (decimals_ == 0) {
        // A percentage with two decimals shows the raw integer: 50 appears as "50%" although its
        // scaled value is 0.5.
        std::snprintf(scratch, size, "%ld", static_cast<long>(current));
      } else if (decimals_ == 2 && unit_ && unit_[0] == '%') {
        std::snprintf(scratch, size, "%ld%%", static_cast<long>(current));
      } else {
        const long whole = static_cast<long>(SafeDivideInt(current, scale_));
        const long part = scale_ ? static_cast<long>(current % scale_) : 0;
        char format[32];
        // The minus is written by hand because a quotient of 0 has no sign: with scale 100, -5
        // splits into 0 and -5 and becomes "-0.05". The inner format is built first, giving
        // "%02ld" for the part at two decimals.
        if (part < 0) {
          std::snprintf(format, sizeof format, "-%%ld.%%0%dld", static_cast<int>(decimals_));
          std::snprintf(scratch, size, format, -whole, -part);
        } else {
          std::snprintf(format, sizeof format, "%%ld.%%0%dld", static_cast<int>(decimals_));
          std::snprintf(scratch, size, format, whole, part);
        }
      }
      if (maxChars_ > 0) {
        // A negative number gets one more character for its sign: with a limit of 4, "12.34" is
        // cut to "12.3" and "-12.34" to "-12.3".
        const int cut = current < 0 ? maxChars_ + 1 : maxChars_;
        if (cut < size) scratch[cut] = 0;
      }
      return true;
    }
    case kParamList: {
      // False makes FormatParamValue leave the caller's buffer as it was.
      if (decimals_ <= 0 || !cells_) return false;
      if (maxIsOff && current == maximum) {
        std::snprintf(scratch, size, "oo");
        return true;
      }
      const char* start;
      const size_t n = CellText(cells_, decimals_, static_cast<int64_t>(current) - minimum_.load(), &start);
      CopyBounded(scratch, size, start, n);
      return true;
    }
    case kParamChannel:
      // Channels are stored from 0 and shown from 1: 0 gives "01", 15 gives "16", and 16 stands
      // for all of them.
      if (current == 16)
        std::snprintf(scratch, size, "all");
      else
        std::snprintf(scratch, size, "%02d", static_cast<int>(current + 1));
      return true;
    case kParamNote: {
      if (current == 128) {
        std::snprintf(scratch, size, "all");
        return true;
      }
      const int n = static_cast<int>(SafeDivideInt(current, scale_));
      // Octaves start at -2, so note 60 is 60 / 12 - 2 = 3 and reads "C3".
      const int octave = n / 12 - 2;
      char name[16];
      // Adding 12 before the second remainder keeps the index within 0 to 11 for negative notes as
      // well: -1 gives 11.
      std::snprintf(name, sizeof name, kNoteNames[((n % 12) + 12) % 12], octave);
      // Two decimals add the cents, so 6007 reads "C3 07c". Decimal counts other than 0 and 2
      // leave "Error!" in place.
      if (decimals_ == 0) {
        if (flags_.TestFlags(ShowNoteName))
          std::snprintf(scratch, size, "%s", name);
        else
          std::snprintf(scratch, size, "%d", static_cast<int>(current));
      } else if (decimals_ == 2) {
        std::snprintf(scratch, size, "%s %02dc", name, static_cast<int>(current % scale_));
      }
      return true;
    }
    case kParamLevel: {
      // Five steps make one dB, so 7 gives "1.4" and -3 gives "-0.6", its minus literal because -3
      // / 5 is 0. From -50 down the fraction is dropped and -52 reads "-10".
      const long c = current;
      if (current == minimum_.load())
        std::snprintf(scratch, size, "-oo");
      else if (c < -49)
        std::snprintf(scratch, size, "-%ld", -c / 5);
      else if (c < 0)
        std::snprintf(scratch, size, "-%ld.%ld", -c / 5, (-c % 5) * 2);
      else
        std::snprintf(scratch, size, "%ld.%ld", c / 5, (c % 5) * 2);
      return true;
    }
    case kParamSwitch: {
      if ((current != 0 && current != 1) || decimals_ <= 0 || !cells_) return false;
      const char* start;
      const size_t n = CellText(cells_, decimals_, current, &start);
      CopyBounded(scratch, size, start, n);
      return true;
    }
    case kParamText: {
      char text[kParamTextMax + 1];
      // Works on a copy, so the lock is not held during the search for separators.
      const int length = GetTextValue(text, sizeof text);
      if (length == 0) {
        scratch[0] = 0;
        return true;
      }
      const char* part = text;
      // Keeps what follows the last separator of either kind: "kits/drums/kick.wav" shows
      // "kick.wav".
      if (flags_.TestFlags(FileNameOnly)) {
        for (const char* p = text; *p; ++p)
          if (*p == '\\' || *p == '/') part = p + 1;
        if (!*part) return true;  // a trailing separator leaves "Error!"
      }
      CopyBounded(scratch, size, part);
      return true;
    }
  }
  return true;
}

void Parameter::FormatParamValue(char* buffer, int size) const {
  if (decimals_ < 0 || !buffer || size <= 0) return;
  // Formatting uses a full-size scratch buffer, and only the finished text is cut to the caller's
  // size.
  char scratch[kParamTextMax + 1] = "Error!";
  if (FormatInto(scratch, sizeof scratch)) CopyBounded(buffer, size, scratch);
}

// ParamSet

ParamSet::ParamSet(uint32_t typeCode, int32_t instanceCount, int32_t paramsPerInstance)
    : records_(nullptr),
      instanceCount_(instanceCount),
      lastInstance_(instanceCount - 1),
      valid_(false),
      defined_(false),
      typeCode_(typeCode),
      paramsPerInstance_(paramsPerInstance),
      instanceTable_(nullptr) {
  // With counts below 1 or failed allocations valid_ stays false, and the record lookups return
  // null.
  if (paramsPerInstance <= 0 || instanceCount <= 0) return;
  const int64_t total = static_cast<int64_t>(instanceCount) * paramsPerInstance;
  records_ = new (std::nothrow) Parameter[static_cast<size_t>(total)];
  instanceTable_ = new (std::nothrow) Parameter*[static_cast<size_t>(instanceCount)];
  if (!records_ || !instanceTable_) return;
  // The table holds pointers into the single block, so instance i starts at record i *
  // paramsPerInstance.
  for (int32_t i = 0; i < instanceCount; ++i) instanceTable_[i] = records_ + static_cast<int64_t>(i) * paramsPerInstance;
  valid_ = true;
}

ParamSet::~ParamSet() {
  delete[] records_;
  delete[] instanceTable_;
}

int32_t ParamSet::ClampInstance(int32_t instance) const {
  // An instance out of range is taken as the nearest existing one. The inner max keeps the clamp
  // bounds ordered when there are no instances.
  return std::clamp(instance, 0, std::max(lastInstance_, 0));
}

Parameter* ParamSet::GetInstanceRecords(int32_t instance) {
  return valid_ ? instanceTable_[ClampInstance(instance)] : nullptr;
}

const Parameter* ParamSet::GetInstanceRecords(int32_t instance) const {
  return valid_ ? instanceTable_[ClampInstance(instance)] : nullptr;
}

Parameter* ParamSet::GetParam(int32_t instance, int32_t index) {
  Parameter* records = GetInstanceRecords(instance);
  if (!records || index < 0) return nullptr;
  // An index past the end yields the last record, while a negative one yields null.
  return records + std::min(index, paramsPerInstance_ - 1);
}

const Parameter* ParamSet::GetParam(int32_t instance, int32_t index) const {
  return const_cast<ParamSet*>(this)->GetParam(instance, index);
}

void ParamSet::ResetInstanceParams(int32_t instance) {
  Parameter* records = GetInstanceRecords(instance);
  if (!records) return;
  for (int32_t i = 0; i < paramsPerInstance_; ++i) records[i].ResetToDefault();
}

// Call this after instance 0 has been defined: it overwrites definitions, values and texts of the
// other instances with those of the first.
void ParamSet::ReplicateFirstInstance() {
  if (!valid_) return;
  for (int32_t instance = 1; instance < instanceCount_; ++instance)
    for (int32_t i = 0; i < paramsPerInstance_; ++i) instanceTable_[instance][i].CopyFrom(instanceTable_[0][i]);
  defined_ = true;
}

namespace {

// Writes the low byte first whatever the machine's byte order, and needs no alignment: 0x01020304
// is stored as 04 03 02 01.
void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetWord(const uint8_t* p) {
  // The casts come before the shifts because a byte would be promoted to int, and a shift by 24
  // could reach its sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Lists are saved by the entry's text, so loading finds the entry again even if its position in
// the cells has changed.
bool StoresText(const Parameter& p) { return p.Kind() == kParamList || p.Kind() == kParamText; }

// The stored text of a list or text parameter and its padded length L.
int32_t StoredText(const Parameter& p, char* text, int size) {
  const int length = p.Kind() == kParamList ? p.GetListText(text, size) : p.GetTextValue(text, size);
  // Counts the terminator and rounds up to a multiple of 4: lengths 0 and 3 give 4, and length 4
  // gives 8.
  return (length + 1 + 3) & ~3;
}

}  // namespace

int32_t ParamSet::GetParamSetChunkSize(int32_t instance) const {
  const Parameter* records = GetInstanceRecords(instance);
  if (!records) return 0;
  // Three header words come first: type code, chunk size and a zero. A parameter then takes one
  // word, or a length word followed by its padded text.
  int32_t size = 12;
  char text[kParamTextMax + 1];
  for (int32_t i = 0; i < paramsPerInstance_; ++i)
    size += StoresText(records[i]) ? 4 + StoredText(records[i], text, sizeof text) : 4;
  return size;
}

int32_t ParamSet::WriteParamSetChunk(uint8_t* buffer, int32_t capacity, int32_t instance) const {
  const Parameter* records = GetInstanceRecords(instance);
  if (!buffer || !records) return 0;
  const int32_t size = GetParamSetChunkSize(instance);
  // Nothing is written when the buffer is too small, and 0 tells the caller so.
  if (size > capacity) return 0;
  PutWord(buffer, typeCode_);
  PutWord(buffer + 4, static_cast<uint32_t>(size));
  PutWord(buffer + 8, 0);
  int32_t at = 12;
  char text[kParamTextMax + 1];
  for (int32_t i = 0; i < paramsPerInstance_ && at + 4 <= size; ++i) {
    if (StoresText(records[i])) {
      // The text may have changed since the size was taken: never write past the block.
      int32_t length = StoredText(records[i], text, sizeof text);
      // Rounding down to a multiple of 4 keeps the following entries on word boundaries.
      length = std::min(length, (size - at - 4) & ~3);
      PutWord(buffer + at, static_cast<uint32_t>(length));
      // Clearing first supplies both the terminator and the padding.
      std::memset(buffer + at + 4, 0, static_cast<size_t>(length));
      std::memcpy(buffer + at + 4, text, std::min(static_cast<size_t>(length), std::strlen(text)));
      at += 4 + length;
    } else {
      PutWord(buffer + at, static_cast<uint32_t>(records[i].GetValue()));
      at += 4;
    }
  }
  return size;
}

int32_t ParamSet::ReadParamSetChunk(const uint8_t* data, int32_t byteSize, int32_t instance) {
  Parameter* records = GetInstanceRecords(instance);
  if (!data || !records || byteSize <= 0) return byteSize;
  const int64_t words = byteSize / 4;
  // Entries begin at word 3, right after the 12-byte header.
  int64_t word = 3;
  for (int32_t i = 0; i < paramsPerInstance_ && word < words; ++i) {
    Parameter& p = records[i];
    // The reset comes first so that an empty text, or a list text without a match, ends at the
    // default. Parameters after the end of the data are not reached and keep their values.
    p.ResetToDefault();
    const uint32_t v = GetWord(data + word * 4);
    ++word;
    if (!StoresText(p)) {
      p.SetParamClamped(static_cast<int32_t>(v));
      continue;
    }
    const int32_t length = static_cast<int32_t>(v);
    // A length word with its top bit set becomes negative here and is treated like an empty text.
    if (length <= 0) continue;
    const int64_t available = (words - word) * 4;
    // The copy is limited by the stored length, the data left and the local buffer, whichever is
    // smallest.
    const int64_t n = std::min<int64_t>({length, available, kParamTextMax});
    char text[kParamTextMax + 1];
    std::memcpy(text, data + word * 4, static_cast<size_t>(n));
    text[n] = 0;
    p.SetParamTextValue(text);
    // Advances by the full stored length even if the copy was cut, so the next entry is read from
    // its own place; if that lies past the end, the loop stops.
    word += length / 4;
  }
  return byteSize;
}
