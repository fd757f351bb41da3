/*
 * Envelope, LFO and glide generators that describe their signals as chains of straight lines. The
 * current line lives in three caller-owned cells: a value, an increment and a count of control
 * steps. The caller adds the increment and counts down, as RenderTaps in the chorus does, and
 * calls NextSegment at zero to get the next line. BindOutputs and a parameter set have to be in
 * place before StartModuleNote can reach the cells. One control step spans eight audio samples, so
 * durations are computed from an eighth of the sample rate.
 */
#include "instrument/control_modulators.h"

#include <algorithm>
#include <cmath>

#include "instrument/safe_divide.h"

namespace {

// A step count from a float count, held within 1..forever (and 0 for a count that is not a number).
int32_t StepsOf(double steps, int32_t low = 1, int32_t high = kForeverSteps) {
  // The negated comparison also catches NaN, which returns low: 1 by default, 0 where the caller
  // passes 0. Both bounds are tested before the cast because converting an out-of-range double to
  // an integer is undefined.
  if (!(steps >= low)) return std::isnan(steps) ? low : low;
  if (steps >= high) return high;
  return static_cast<int32_t>(steps);
}

float Clampf(float v, float low, float high) {
  // Written as a negated test so that NaN ends up at low instead of passing through.
  if (!(v >= low)) return low;
  if (!(v <= high)) return high;
  return v;
}

// Six characters per cell, padded or cut to fit. The chorus selects its waveform by the exact text
// "Triang", so changing that cell breaks the lookup.
const char kLfoWaveCells[] = "Sine  TriangSawtooSquareNoise Sam&Ho";
// The list runs from -13 to 17, so value v shows cell v + 13: -13 is "Off" and 7 is "1/4".
const char kSimpleSyncCells[] =
    "Off  16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T"
    " 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T";
const char kLfoSyncCells[] =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T"
    " 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T";
static_assert(sizeof kSimpleSyncCells == 31 * 5 + 1, "31 cells of 5 characters");
static_assert(sizeof kLfoSyncCells == 31 * 5 + 1, "31 cells of 5 characters");

using WaveTable = SimpleLfoModule::WavePiece;

// Each row gives a length in percent of a cycle, the level reached at its end in units of 0.02,
// and the half of the cycle it belongs to. The first row climbs from 0 to 0.6 in 10% of the cycle.
// In the tables below, a length of 0 is a jump.
const WaveTable kSineTable[14] = {{10, 30, 0}, {8, 45, 0},   {6, 50, 0},   {2, 50, 0},  {6, 45, 0},
                                  {8, 30, 0},  {10, 0, 0},   {10, -30, 1}, {8, -45, 1}, {6, -50, 1},
                                  {2, -50, 1}, {6, -45, 1},  {8, -30, 1},  {10, 0, 1}};
const WaveTable kTriangleTable[4] = {{25, 50, 0}, {25, 0, 0}, {25, -50, 1}, {25, 0, 1}};
const WaveTable kSawTable[3] = {{0, 50, 0}, {50, 0, 0}, {50, -50, 1}};
const WaveTable kSquareTable[4] = {{0, 50, 0}, {50, 50, 0}, {0, -50, 1}, {50, -50, 1}};

}  // namespace

// ControlModulator

ControlModulator::ControlModulator()
    : outputCell_(nullptr),
      incrementCell_(nullptr),
      counterCell_(nullptr),
      finished_(0),
      speedMod_(0.0f),
      keyScale_(1.0f),
      velScale_(1.0f),
      segment_(0),
      target_(0.0f),
      bound_(0) {}

// The cells stay the caller's property and must outlive their use here. An incomplete set is
// refused, so a set bound_ means that all three pointers can be written.
void ControlModulator::BindOutputs(float* output, float* increment, int32_t* counter) {
  if (!output || !increment || !counter) return;
  outputCell_ = output;
  incrementCell_ = increment;
  counterCell_ = counter;
  *output = 0.0f;
  *increment = 0.0f;
  *counter = kForeverSteps;
  bound_ = 1;
}

// Handing down an eighth of the rate makes the modulators count in control steps: 44100 Hz becomes
// 5512.5 steps per second.
void ControlModulator::SetModuleSampleRate(float rate) { Module::SetModuleSampleRate(rate / 8.0f); }

void ControlModulator::WriteCells(float output, float increment, int32_t steps) {
  if (!bound_) return;
  *outputCell_ = output;
  *incrementCell_ = increment;
  *counterCell_ = steps;
}

// The output cell is left alone, so the new line begins exactly where the caller's additions have
// brought the signal.
void ControlModulator::WritePiece(float increment, int32_t steps) {
  if (!bound_) return;
  *incrementCell_ = increment;
  *counterCell_ = steps;
}

void ControlModulator::QuickRelease() {
  if (!bound_) return;
  segment_ = EnvelopeModule::kSegmentQuickRelease;
  target_ = 0.0f;
  // A 5 ms ramp to zero, rounded to the nearest step: 28 steps at 5512.5 per second. When they run
  // out, the envelope's NextSegment recognises this segment and ends.
  const int32_t steps = StepsOf(ControlRate() * 0.005 + 0.5);
  WritePiece(SafeDivide(-Output(), static_cast<float>(steps)), steps);
}

// SegmentModulator

void SegmentModulator::BuildPieces(float target, int32_t steps, float curvature, float* increment,
                                   int32_t* firstSteps) {
  // One piece should last about 12.5 ms, 68 steps at 5512.5 per second. If that comes to no whole
  // step, the caller keeps the single straight line it has already computed.
  const int32_t m = static_cast<int32_t>(ControlRate() * 0.0125f);
  if (m <= 0) return;
  const float start = Output();
  const float r = SafeDivide(target + 1.0f, start + 1.0f);
  // Start and target within about 1% of each other need no curve, so one piece is enough. Adding 1
  // to both keeps the ratio usable when a level is 0.
  int32_t count = r >= 0.99f && r <= 1.01f ? 1 : static_cast<int32_t>(steps / static_cast<double>(m) + 0.5);
  count = std::clamp(count, 1, kMaxPieces);
  int64_t given = 0;
  float previous = start;
  const double exponent = 1.0 / curvature;
  for (int32_t i = 0; i < count; ++i) {
    // The level covers 1 - (1 - t)^(1 / curvature) of the distance, fast at first and then
    // flattening. With curvature 0.33, half of the time already covers about 88% of the way.
    const double t = static_cast<double>(i + 1) / count;
    const float level =
        static_cast<float>(start + (target - start) * (1.0 - std::pow(std::fabs(1.0 - t), exponent)));
    // Dividing what is left by the pieces left spreads the rounding and makes the lengths add up
    // to steps: 10 steps in 3 pieces become 3, 3 and 4.
    const int32_t pieceSteps = std::max<int32_t>(1, static_cast<int32_t>((steps - given) / (count - i)));
    given += pieceSteps;
    pieces_[i].level = level;
    pieces_[i].steps = pieceSteps;
    pieces_[i].increment = (level - previous) / static_cast<float>(pieceSteps);
    previous = level;
  }
  pieceIndex_ = 0;
  pieceCount_ = count;
  *increment = pieces_[0].increment;
  *firstSteps = pieces_[0].steps;
}

// EnvelopeModule

EnvelopeModule::EnvelopeModule() { finished_ = 1; }

void EnvelopeModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kAttack].DefineNumberParam("A Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
    p[kDecay].DefineNumberParam("D Time", "sec", 4.0f, 1, 10000, 3, 1, 0);
    p[kSustain].DefineNumberParam("S Level", "0..1", 0.0f, 0, 1000, 3, 1000, 0);
    p[kFade].DefineNumberParam("F Time", "sec", 0.0f, -1000, 1000, 2, 0, 0);
    p[kRelease].DefineNumberParam("R Time", "sec", 4.0f, 4, 10000, 3, 4, 0);
    p[kPitchScale].DefineNumberParam("Pitch Scal", "%", 0.0f, -100, 100, 0, 0, 0);
    p[kVelocityScale].DefineNumberParam("Veloc.Scal", "%", 0.0f, -100, 100, 0, 0, 0);
    p[kVelocityAttack].DefineSwitchParam("Velocity Attack", 1);
    p[kLogDecay].DefineSwitchParam("Log Decay", 1);
    paramSet_->ReplicateFirstInstance();
  }
}

void EnvelopeModule::StartModuleNote(int32_t channel, int32_t note, int32_t velocity,
                                     int32_t stolen, int32_t flagB) {
  Module::StartModuleNote(channel, note, velocity, stolen, flagB);
  if (flagB == 0) {
    pieceIndex_ = 0;
    pieceCount_ = 0;
  }
  if (!records_ || !bound_) return;
  keyScale_ = 1.0f;
  velScale_ = 1.0f;
  ApplyKeyScaling(&keyScale_, records_[kPitchScale].GetScaledValue() * -0.01f);
  ApplyVelocitySens(&velScale_, records_[kVelocityScale].GetScaledValue() * 0.01f);
  // The attack time is divided by this factor, so it has to stay above zero.
  velScale_ = Clampf(velScale_, 1e-7f, 1e6f);
  // A stolen voice keeps its level, and the attack climbs from there instead of dropping to zero
  // first.
  if (!stolen) *outputCell_ = 0.0f;
  finished_ = 0;
  StartSegment(kSegmentAttack);
}

void EnvelopeModule::StartSegment(int32_t k) {
  if (!bound_) return;
  segment_ = k;
  pieceIndex_ = 0;
  pieceCount_ = 0;
  float target = 0.0f;
  double seconds = 0.0;
  const Parameter* p = records_;
  if (p) {
    const float fade = p[kFade].GetScaledValue();
    switch (k) {
      case kSegmentAttack:
        target = 1.0f;
        // Velocity scaling divides the attack time but multiplies the later times, so a factor of
        // 2 halves the attack and doubles a decay.
        seconds = p[kAttack].GetScaledValue() * keyScale_ / velScale_;
        break;
      case kSegmentDecay:
        target = p[kSustain].GetScaledValue();
        // With this switch on, velocity shapes the attack alone: the factor is neutral from the
        // decay onwards, release included, until the next note start.
        if (p[kVelocityAttack].IsOn()) velScale_ = 1.0f;
        seconds = p[kDecay].GetScaledValue() * velScale_ * keyScale_;
        break;
      case kSegmentFade:
        // The sign of the fade picks its goal: negative falls to 0, positive rises to full level,
        // and zero stays at the sustain level.
        target = fade < 0.0f ? 0.0f : fade > 0.0f ? 1.0f : p[kSustain].GetScaledValue();
        // A larger fade value means a faster fade: 1 takes 9.01 seconds and 10 takes 0.01, before
        // scaling. The constant 10.01 keeps the time above zero.
        seconds = fade != 0.0f ? (10.01 - std::fabs(fade)) * velScale_ * keyScale_ : 99999.0;
        break;
      default:
        seconds = p[kRelease].GetScaledValue() * velScale_ * keyScale_;
        break;
    }
  }
  target_ = target;
  int32_t steps = 0;
  if (k > kSegmentRelease) {
    steps = kForeverSteps;
  } else if (p && ControlRate() > 0.0f) {
    steps = StepsOf(seconds * ControlRate());
  }
  float increment = SafeDivide(target - Output(), static_cast<float>(steps));
  if (p && k <= kSegmentRelease && steps > 0 && p[kLogDecay].IsOn()) {
    // One curvature per stage, indexed by the segment number in the order attack, decay, fade,
    // release. The test above keeps k inside these four entries.
    static const float kCurvature[4] = {0.71f, 0.33f, 0.9f, 0.41f};
    BuildPieces(target, steps, kCurvature[k], &increment, &steps);
  }
  WritePiece(increment, steps);
}

void EnvelopeModule::NextSegment() {
  if (!records_ || !bound_) return;
  if (segment_ == kSegmentQuickRelease) {
    EndEnvelope();
    return;
  }
  // The remaining pieces of a curve come before any change of stage. If the log switch is turned
  // off in mid-curve, they are dropped and the next stage begins early.
  if (records_[kLogDecay].IsOn() && pieceIndex_ + 1 < pieceCount_) {
    ++pieceIndex_;
    WritePiece(pieces_[pieceIndex_].increment, pieces_[pieceIndex_].steps);
    return;
  }
  switch (segment_) {
    case kSegmentFade:
      // The faded level is held until ReleaseModuleNote starts the release.
      WritePiece(0.0f, kForeverSteps);
      break;
    case kSegmentRelease:
      EndEnvelope();
      break;
    default:
      if (segment_ < kSegmentFade) StartSegment(segment_ + 1);
      else WritePiece(0.0f, kForeverSteps);
      break;
  }
}

void EnvelopeModule::EndEnvelope() {
  segment_ = kSegmentEnded;
  // Writing an exact zero removes the rounding error that repeated additions leave behind.
  WriteCells(0.0f, 0.0f, kForeverSteps);
  finished_ = 1;
}

void EnvelopeModule::ReleaseModuleNote(int32_t channel, int32_t note, int32_t velocity) {
  Module::ReleaseModuleNote(channel, note, velocity);
  if (!bound_) return;
  // An envelope that has already ended must not start a release; its counter is just pushed far
  // away again.
  if (!finished_) {
    StartSegment(kSegmentRelease);
  } else {
    *counterCell_ = kForeverSteps;
  }
}

// SimpleLfoModule

SimpleLfoModule::SimpleLfoModule() {
  for (uint8_t& b : randomBytes_) b = static_cast<uint8_t>(utility_.NextRandom() & 255);
}

void SimpleLfoModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kSimpleParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("S0 On/Off", 1);
    p[kWaveform].DefineListParam("Waveform", nullptr, 0, 5, 6, 1, kLfoWaveCells, nullptr);
    p[kFrequency].DefineNumberParam("Frequency", "Hz", 4.0f, 4, 3200, 2, 100, 0);
    p[kSync].DefineSwitchParam("Sync", 1);
    p[kSyncFrequency].DefineListParam("Frequency", "Notes", -13, 17, 5, -13, kSimpleSyncCells, nullptr);
    p[kSymmetry].DefineNumberParam("Symmetry", "%", 0.0f, 4, 96, 2, 50, 0);
    paramSet_->ReplicateFirstInstance();
  }
}

int32_t SimpleLfoModule::Waveform() const { return records_ ? records_[kWaveform].GetValue() : 0; }

float SimpleLfoModule::WaveHz() const {
  if (!records_) return 0.0f;
  const Parameter& sync = records_[kSyncFrequency];
  // Sync needs an entry above the minimum and a usable tempo. At 120 beats per minute, an entry
  // worth 2 beats gives 120 / (2 * 60) = 1 Hz.
  if (sync.GetValue() > sync.Minimum() && tempo_ >= 6.0f)
    return SafeDivide(tempo_, GetSyncBeats(sync.GetValue()) * 60.0f);
  return records_[kFrequency].GetScaledValue();
}

// This scales durations, not frequency: a speedMod_ of 0.5 gives 0.5, so pieces last half as long
// and the wave runs twice as fast.
double SimpleLfoModule::SpeedFactor() const { return std::exp2(-2.0 * speedMod_); }

float SimpleLfoModule::PieceDuration(int32_t k) const {
  float d = table_[k].weight * 0.01f;
  const float symmetry = records_ ? records_[kSymmetry].GetScaledValue() : 0.5f;
  // Symmetry stretches one half of the cycle at the expense of the other. At 0.25 the triangle's
  // quarters become 12.5% each in the first half and 37.5% each in the second, still 100%
  // together.
  if (symmetry < 0.499f || symmetry > 0.501f)
    d *= table_[k].half == 0 ? 2.0f * symmetry : 2.0f * (1.0f - symmetry);
  return d;
}

void SimpleLfoModule::TablePiece(int32_t k) {
  if (!records_ || ControlRate() < 1.0f || !table_ || tableCount_ <= 0) return;
  const double cycleSteps = SafeDivideDouble(ControlRate(), WaveHz()) * SpeedFactor() * velScale_ * keyScale_;
  // Pieces shorter than one step are jumped over by taking their end level at once, which is also
  // how the zero-length rows make their edges. Limiting the tries to one round of the table ends
  // the loop when the wave is too fast for any piece.
  for (int32_t tries = 0; tries < tableCount_; ++tries, ++k) {
    if (k >= tableCount_ || k < 0) k = 0;
    // Restarting each cycle from zero stops rounding errors from building up over a long note.
    if (k == 0) waveValue_ = 0.0f;
    const float target = table_[k].level * 0.02f;
    const double steps = cycleSteps * PieceDuration(k);
    if (!(steps >= 1.0)) {
      waveValue_ = target;
      continue;
    }
    segment_ = k;
    waveSteps_ = StepsOf(steps);
    waveIncrement_ = Clampf((target - waveValue_) / static_cast<float>(waveSteps_), -2.0f, 2.0f);
    return;
  }
  // No piece lasted a full step, so the value is held for 8 steps before the next attempt.
  waveIncrement_ = 0.0f;
  waveSteps_ = 8;
}

void SimpleLfoModule::NoisePiece(bool ramp) {
  noiseIndex_ = (noiseIndex_ + 1) & 255;
  // Maps a byte to -1 through 1: 0 gives -1 and 255 gives 1.
  const float target = randomBytes_[noiseIndex_] * (2.0f / 255.0f) - 1.0f;
  // The factor 0.125 draws eight random values per cycle: at 1 Hz and 5512.5 steps per second, a
  // new one every 689 steps.
  const double steps = SafeDivideDouble(1.0, WaveHz()) * velScale_ * keyScale_ * SpeedFactor() *
                       ControlRate() * 0.125;
  waveSteps_ = StepsOf(steps);
  if (ramp) {
    waveIncrement_ = Clampf((target - waveValue_) / static_cast<float>(waveSteps_), -1.0f, 1.0f);
  } else {
    waveValue_ = target;
    waveIncrement_ = 0.0f;
  }
}

void SimpleLfoModule::NextWavePiece() {
  switch (Waveform()) {
    case kNoise: NoisePiece(true); break;
    case kSampleHold: NoisePiece(false); break;
    default: TablePiece(segment_ + 1); break;
  }
}

void SimpleLfoModule::WriteWaveState() { WriteCells(waveValue_, waveIncrement_, waveSteps_); }

// The caller has been advancing the cells, so they hold the true position. Reading them back lets
// the next piece start without a jump.
void SimpleLfoModule::ReadWaveState() {
  if (!bound_) return;
  waveValue_ = *outputCell_;
  waveIncrement_ = *incrementCell_;
  waveSteps_ = *counterCell_;
}

void SimpleLfoModule::StartModuleNote(int32_t channel, int32_t note, int32_t velocity,
                                      int32_t stolen, int32_t flagB) {
  Module::StartModuleNote(channel, note, velocity, stolen, flagB);
  if (!records_ || !bound_) return;
  // The table has to be chosen before TablePiece below reads it. The two random waveforms use
  // randomBytes_ and leave the table as it was.
  switch (Waveform()) {
    case kSine: table_ = (kSineTable); tableCount_ = 14; break;
    case kTriangle: table_ = (kTriangleTable); tableCount_ = 4; break;
    case kSawtooth: table_ = (kSawTable); tableCount_ = 3; break;
    case kSquare: table_ = (kSquareTable); tableCount_ = 4; break;
    default: break;
  }
  waveValue_ = stolen ? Output() : 0.0f;
  if (flagB == 0) {
    keyScale_ = 1.0f;
    velScale_ = 1.0f;
    waveSteps_ = 0;
    waveIncrement_ = 0.0f;
    switch (Waveform()) {
      case kNoise:
        noiseIndex_ = utility_.NextRandom() & 255;
        NoisePiece(true);
        break;
      case kSampleHold:
        noiseIndex_ = utility_.NextRandom() & 255;
        NoisePiece(false);
        break;
      default:
        TablePiece(0);
        break;
    }
  }
  // For a stolen voice the cells keep running on their old line, and the new state is not
  // published here.
  if (!stolen) WriteWaveState();
}

void SimpleLfoModule::NextSegment() {
  if (!records_ || !bound_) return;
  ReadWaveState();
  NextWavePiece();
  WriteWaveState();
}

void SimpleLfoModule::ParamChanged(int32_t channel, int32_t index) {
  if (index != -1 && index != kSync) return;
  Parameter* p = GetParamRecords(channel);
  if (!p || p[kSync].IsOn()) return;
  // Switching sync off selects the "Off" entry and then turns the switch back on, so it acts like
  // a push button and the list entry holds the real state.
  p[kSyncFrequency].SetParamClamped(p[kSyncFrequency].Minimum());
  p[kSync].SetParamClamped(1);
}

double SimpleLfoModule::GetLfoRate(int32_t channel) {
  if (!(inverseRate_ > 0.0f)) return 0.0;
  const Parameter* p = GetParamRecords(channel);
  if (!p) return 0.0;
  double hz = p[kFrequency].GetScaledValue();
  const Parameter& sync = p[kSyncFrequency];
  if (sync.GetValue() > sync.Minimum() && tempo_ >= 6.0f) hz = SyncIndexToHz(sync.GetValue());
  const int32_t wave = p[kWaveform].GetValue();
  // One pass through the 256 random bytes takes 32 cycles at eight values per cycle. The result is
  // thus the rate of whole passes, matching PositionWave, which spreads its phase over all 256.
  if (wave == kNoise || wave == kSampleHold) hz /= 32.0;
  return hz * inverseRate_;
}

void SimpleLfoModule::PositionWave(double phase) {
  phase = std::clamp(phase, 0.0, 1.0);
  const double cycleSteps = SafeDivideDouble(ControlRate(), WaveHz()) * velScale_ * keyScale_ * SpeedFactor();
  const int32_t wave = Waveform();
  if (wave == kNoise || wave == kSampleHold) {
    // The factor just below 256 lets phase 1 land on byte 255 instead of one past the end.
    const double position = phase * 255.999999999744;
    const int32_t i = std::clamp(static_cast<int32_t>(position), 0, 255);
    const double frac = position - i;
    const float current = randomBytes_[i] * (2.0f / 255.0f) - 1.0f;
    const float next = randomBytes_[(i + 1) & 255] * (2.0f / 255.0f) - 1.0f;
    // The index names the value being approached, because NoisePiece advances it before reading
    // the next one.
    noiseIndex_ = (i + 1) & 255;
    const double cycle = static_cast<double>(StepsOf(SafeDivideDouble(1.0, WaveHz()) * ControlRate() * 0.125, 0));
    waveSteps_ = StepsOf(cycle * (1.0 - frac));
    if (wave == kNoise) {
      waveValue_ = static_cast<float>(current + (next - current) * frac);
      waveIncrement_ = Clampf((next - waveValue_) / static_cast<float>(waveSteps_), -1.0f, 1.0f);
    } else {
      waveValue_ = next;
      waveIncrement_ = 0.0f;
    }
    return;
  }
  if (!table_ || tableCount_ <= 0) return;
  double start = 0.0;
  float previousLevel = 0.0f;
  for (int32_t k = 0; k < tableCount_; ++k) {
    const double d = PieceDuration(k);
    const float level = table_[k].level * 0.02f;
    // On a symmetric triangle, phase 0.6 falls into the third piece with frac 0.4: the value is
    // -0.4 and 60% of the piece remains. The last piece also accepts phases that rounding has
    // pushed past the summed lengths.
    if (d > 0.0 && (start + d >= phase || k == tableCount_ - 1)) {
      const double frac = std::clamp((phase - start) / d, 0.0, 1.0);
      waveValue_ = static_cast<float>(previousLevel + (level - previousLevel) * frac);
      const double whole = static_cast<double>(StepsOf(cycleSteps * d, 0, 2147483647));
      waveSteps_ = StepsOf(whole * (1.0 - frac), 1, 2147483647);
      waveIncrement_ = Clampf((level - waveValue_) / static_cast<float>(waveSteps_), -1.0f, 1.0f);
      segment_ = k;
      return;
    }
    start += d;
    // Skipped zero-length rows still pass on their level, so a square wave at phase 0 starts at 1
    // instead of ramping up from 0.
    previousLevel = level;
  }
}

void SimpleLfoModule::SetLfoPhase(double phase) {
  PositionWave(phase);
  WriteWaveState();
}

// LfoModule

LfoModule::LfoModule() = default;

void LfoModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kLfoParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("S0 On/Off", 1);
    p[kWaveform].DefineListParam("Waveform", nullptr, 0, 5, 6, 1, kLfoWaveCells, nullptr);
    p[kFrequency].DefineNumberParam("Frequency", "Hz", 4.0f, 4, 3200, 2, 100, 0);
    p[kSync].DefineSwitchParam("Sync", 1);
    p[kSyncFrequency].DefineListParam("Frequency", "Notes", -13, 17, 5, 7, kLfoSyncCells, nullptr);
    p[kDelay].DefineNumberParam("Delay", "sec", 4.0f, 0, 10000, 3, 0, 4);
    p[kAttack].DefineNumberParam("Attack", "sec", 4.0f, 0, 10000, 3, 0, 4);
    p[kDecay].DefineNumberParam("Decay", "sec", 4.0f, 0, 10001, 3, 10001, 4);
    // The maximum, one unit above the longest real time, stands for no decay at all;
    // StartAmpSegment tests for it and holds the level.
    p[kDecay].SetMaxIsOff(true);
    p[kSymmetry].DefineNumberParam("Symmetry", "%", 0.0f, 4, 96, 2, 50, 0);
    p[kPhase].DefineNumberParam("Phase", "%", 0.0f, 0, 99, 2, 0, 0);
    p[kKeyTrack].DefineNumberParam("KeyTrack", "%", 0.0f, -100, 100, 0, 0, 0);
    paramSet_->ReplicateFirstInstance();
  }
}

void LfoModule::StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen,
                                int32_t flagB) {
  if (stolen && flagB == 0 && bound_) {
    const int32_t left = *counterCell_;
    waveSteps_ = StepsOf(static_cast<double>(waveSteps_) + left, 0);
    waveValue_ = Clampf(waveValue_ - static_cast<float>(left) * waveIncrement_, -1.0001f, 1.0001f);
  }
  SimpleLfoModule::StartModuleNote(channel, note, velocity, stolen, flagB);
  if (!records_ || !bound_) return;
  if (!stolen) {
    const int32_t wave = Waveform();
    // The random waveforms keep the random starting byte chosen by the base class, so the phase
    // setting applies to the table waveforms.
    if (wave != kNoise && wave != kSampleHold) PositionWave(records_[kPhase].GetScaledValue());
    ampValue_ = 0.0f;
  }
  StartAmpSegment(0);
  // Replaces the raw wave that the base class wrote for a fresh note with the wave multiplied by
  // its amplitude.
  ComputeOutputPiece();
}

// Runs the amplitude through delay (0), attack (1) and decay (2); anything later is silence. Each
// ramp starts from the current amplitude, so a stolen voice fades out during its delay.
void LfoModule::StartAmpSegment(int32_t k) {
  if (!records_ || ControlRate() < 1.0f) return;
  for (;; ++k) {
    ampSegment_ = k;
    if (k > 2) {
      ampValue_ = 0.0f;
      ampIncrement_ = 0.0f;
      ampSteps_ = kForeverSteps;
      return;
    }
    const Parameter& time = records_[k == 0 ? kDelay : k == 1 ? kAttack : kDecay];
    const float target = k == 1 ? 1.0f : 0.0f;
    if (k == 2 && time.Flags().TestFlags(MaxIsOff) && time.GetValue() >= time.Maximum()) {
      ampIncrement_ = 0.0f;
      ampSteps_ = kForeverSteps;
      return;
    }
    const double steps = time.GetScaledValue() * static_cast<double>(ControlRate());
    // A stage shorter than one step takes its end level at once and the loop moves on. With no
    // delay, no attack and decay off, the amplitude is 1 immediately and stays there.
    if (!(steps >= 1.0)) {
      ampValue_ = k == 1 ? 1.0f : 0.0f;
      continue;
    }
    ampTarget_ = target;
    ampSteps_ = StepsOf(steps);
    ampIncrement_ = (target - ampValue_) / static_cast<float>(ampSteps_);
    return;
  }
}

void LfoModule::ComputeOutputPiece() {
  if (!bound_) return;
  waveIncrement_ = Clampf(waveIncrement_, -1.01f, 1.01f);
  ampIncrement_ = Clampf(ampIncrement_, -1.01f, 1.01f);
  // The line may last only as long as the shorter of the two inputs. With 100 wave steps and 30
  // amplitude steps left, it covers 30; NextSegment then renews the amplitude while 70 wave steps
  // remain.
  const int32_t n = std::max(0, std::min(waveSteps_, ampSteps_));
  const float output = waveValue_ * ampValue_;
  const float w = Clampf(static_cast<float>(waveValue_ + static_cast<double>(n) * waveIncrement_), -1.0f, 1.0f);
  const float a = Clampf(static_cast<float>(ampValue_ + static_cast<double>(n) * ampIncrement_), 0.0f, 1.0f);
  // The product of two ramps is a curve; a straight line to the product of their end values
  // approximates it.
  const float increment = n > 0 ? static_cast<float>((a * w - output) / static_cast<double>(n)) : 0.0f;
  WriteCells(output, increment, n);
  waveSteps_ -= n;
  ampSteps_ -= n;
  // From here on, the stored wave and amplitude describe the end of the line just written, ahead
  // of what the caller has reached. ChangeLfoSpeed rewinds them by the steps still on the counter.
  waveValue_ = Clampf(static_cast<float>(waveValue_ + static_cast<double>(n) * waveIncrement_), -1.01f, 1.01f);
  ampValue_ = Clampf(static_cast<float>(ampValue_ + static_cast<double>(n) * ampIncrement_), -0.01f, 1.01f);
}

void LfoModule::NextSegment() {
  if (!records_ || !bound_) return;
  if (ampSteps_ <= 0) StartAmpSegment(ampSegment_ + 1);
  if (waveSteps_ <= 0) NextWavePiece();
  ComputeOutputPiece();
}

void LfoModule::SetLfoPhase(double phase) {
  PositionWave(phase);
  // Setting the phase skips delay, attack and decay: the amplitude goes to full and holds.
  ampValue_ = 1.0f;
  ampIncrement_ = 0.0f;
  ampSteps_ = kForeverSteps;
  ComputeOutputPiece();
}

void LfoModule::ChangeLfoSpeed(float m) {
  if (!bound_) return;
  waveIncrement_ = Clampf(waveIncrement_, -1.0f, 1.0f);
  ampIncrement_ = Clampf(ampIncrement_, -1.0f, 1.0f);
  const int32_t left = *counterCell_;
  // Gives back the steps the caller has not yet played, so that the speed change applies from the
  // present position.
  waveSteps_ = StepsOf(static_cast<double>(waveSteps_) + left, 0);
  ampSteps_ = StepsOf(static_cast<double>(ampSteps_) + left, 0);
  waveValue_ = Clampf(waveValue_ - static_cast<float>(left) * waveIncrement_, -1.05f, 1.05f);
  ampValue_ = Clampf(ampValue_ - static_cast<float>(left) * ampIncrement_, -1.05f, 1.05f);
  if (m != speedMod_) {
    // Only the ratio between old and new speed matters: going from 0 to 0.5 gives 0.5, and 100
    // remaining steps become 50. The amplitude stages keep their timing.
    const double factor = std::exp2(2.0 * (speedMod_ - m));
    // The end level is worked out from the old step count, so the piece still arrives at the same
    // level, just sooner or later.
    const float end = Clampf(static_cast<float>(waveValue_ + static_cast<double>(waveSteps_) * waveIncrement_), -1.0f, 1.0f);
    waveSteps_ = StepsOf(waveSteps_ * factor + 0.5);
    waveIncrement_ = (end - waveValue_) / static_cast<float>(waveSteps_);
    speedMod_ = m;
  }
  ComputeOutputPiece();
}

// GlideModule

GlideModule::GlideModule() = default;

void GlideModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kMode].DefineListParam("Glide Mode", nullptr, 0, 3, 4, 0, "Off BendHeld On ", nullptr);
    p[kBend].DefineNumberParam("Bend", "semi", 0.0f, -48, 48, 0, 0, 0);
    p[kTime].DefineNumberParam("Time", "sec", 4.0f, 1, 1200, 3, 30, 0);
    p[kConst].DefineListParam("Const", nullptr, 0, 1, 4, 0, "TimeRate", nullptr);
    paramSet_->ReplicateFirstInstance();
  }
}

void GlideModule::SetGlideStart(int32_t channel, int32_t previousNote, bool legato) {
  (void)channel;
  // Stored for the next StartModuleNote, so this call has to come first. A negative previous note
  // means there is nothing to glide from.
  previousNote_ = previousNote;
  legato_ = legato ? 1 : 0;
}

void GlideModule::StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen,
                                  int32_t flagB) {
  Module::StartModuleNote(channel, note, velocity, stolen, flagB);
  if (!records_ || !bound_) return;
  keyScale_ = 1.0f;
  velScale_ = 1.0f;
  finished_ = 0;
  // The factor is 1/48, so an output of 1 stands for 48 semitones. Going from note 60 to 72 starts
  // at -0.25 and rises to 0.
  const float d = previousNote_ >= 0 ? (previousNote_ - note_) * 0.020833334f : 0.0f;
  int32_t mode = records_[kMode].GetValue();
  float output = 0.0f;
  if (mode == kModeHeld) mode = legato_ ? kModeOn : kModeOff;
  switch (mode) {
    case kModeBend: output = records_[kBend].GetScaledValue() * 0.020833334f; break;
    // A stolen voice adds the new interval to what is left of the running glide, which keeps the
    // pitch continuous.
    case kModeOn: output = stolen ? Output() + d : d; break;
    default: break;
  }
  output = Clampf(output, -1.0f, 1.0f);
  double seconds = records_[kTime].GetScaledValue();
  const int32_t chosen = records_[kMode].GetValue();
  // In the "Rate" setting the time applies to a 48-semitone distance, so an octave takes a quarter
  // of it. A bend keeps its full time.
  if ((chosen == kModeHeld || chosen == kModeOn) && records_[kConst].GetValue() == 1)
    seconds *= std::fabs(d);
  // StepsOf returns at least 1, which the division below relies on.
  const int32_t steps = StepsOf(seconds * ControlRate() + 0.5);
  WriteCells(output, -output / static_cast<float>(steps), steps);
}

// The glide is a single line, so once it has arrived the output is simply held.
void GlideModule::NextSegment() { WritePiece(0.0f, kForeverSteps); }
