// The beat tapper: the taps, the least-squares fit through them and what the fit makes of the
// track (its sound tempo and the window start at the first downbeat). The sound plays through the
// preview voices while the song is stopped; the progress dialog shows the count and the tempo so
// far and its Cancel (or Esc) gives up, leaving the track as it was.
#include "samples/beat_tapper.h"

#include <cstdio>

#include "app/note_preview.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "browser/track_length.h"
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "samples/progress_dialog.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "samples/wave_editor.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"

BeatTapperStateRecord BeatTapper{0, -1, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0};

namespace {

constexpr int kEscapeKey = 27;
constexpr intptr_t kRepeatBit = static_cast<intptr_t>(1) << 30;
constexpr const char* kTooShortText =
    "The beat tapper can only be used with audio samples which are at least 4 bars long.\r\n\r\n"
    "After selecting a longer audio sample, simply tap out the beats on your keyboard or by clicking "
    "the mouse on the beat tapper window to calculate the start position and tempo of the sample.";

bool TapperTrackValid(int16_t t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

// The program's services: the track's file, the preview voices and the heard position.
bool MeasureTrackSound(int16_t track, int64_t* engineFrames, double* ratio) {
  TrackRecord& r = Track(track);
  char path[256];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof r.FileName), r.FileName);
  if (!path[0]) return false;
  TrackStream stream{};
  const int16_t quiet = SampleErrorMode;
  SampleErrorMode = -1;
  const int opened = OpenSampleFile(path, &stream, 0, 0, nullptr, static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0, 0, 0);
  SampleErrorMode = quiet;
  if (opened != 1) return false;
  const int32_t bytesPerFrame = StreamBytesPerFrame(&stream);
  const int64_t fileFrames = bytesPerFrame > 0 ? stream.ReadLength / bytesPerFrame : 0;
  *engineFrames = stream.EngineLength;
  *ratio = fileFrames > 0 ? static_cast<double>(stream.EngineLength) / static_cast<double>(fileFrames) : 0.0;
  CloseStream(&stream);
  return fileFrames > 0 && *engineFrames > 0;
}

int64_t g_playStartPosition = 0;

bool PlayTrackSound(int16_t track) {
  TrackRecord& r = Track(track);
  char path[256];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof r.FileName), r.FileName);
  if (!LoadPreviewSound(path, track, 0)) return false;
  // A note preview without an end: the preview's stop (a click elsewhere, the tapper's own end)
  // silences it, and the tapper finishes when it no longer sounds.
  NotePreviewActive = 1;
  PreviewEndTime = 0;
  PreviewNoteSent = 0;
  // The mix notes the heard position at which the first buffer starts; should the first buffer be
  // mixed before it is asked to, the position at the start stands in.
  g_playStartPosition = GetInterpolatedOutputPosition();
  StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
  PreviewStartPosition.store(-2);
  return true;
}

bool PreviewSounding() {
  if (PreviewState.load() != 1) return false;
  for (const PreviewVoice& v : PreviewVoices)
    if (v.state.load() != VoiceIdle) return true;
  return false;
}

int64_t HeardSoundStart() {
  const int64_t heard = PreviewStartPosition.load();
  return heard >= 0 ? heard : g_playStartPosition;
}

const BeatTapperServices kProgramServices{MeasureTrackSound, PlayTrackSound, PreviewSounding,
                                          StopPreview,       GetInterpolatedOutputPosition, HeardSoundStart};
BeatTapperServices g_serviceTable = kProgramServices;
const BeatTapperServices* g_services = &g_serviceTable;

void FreeTapTables() {
  HeapFreeNull(GeneralHeap, &BeatTapper.Times);
  HeapFreeNull(GeneralHeap, &BeatTapper.X);
  HeapFreeNull(GeneralHeap, &BeatTapper.Y);
}

void ShowTapText(const char* text) { UpdateProgressDialog(0, -1, text, nullptr, 0); }

// Ends tapping without storing anything: the track goes back to how it was.
void AbandonTapping() {
  BeatTapper.Active = 0;
  CloseProgressDialog();
  RestoreBeatTapperTrack();
  FreeTapTables();
}

void RefreshTappedTrack(int16_t t) {
  CloseTrackStream(t);
  UpdateTrackLength(t);
}

}  // namespace

void SetBeatTapperServices(const BeatTapperServices* services) {
  BeatTapperServices& t = g_serviceTable;
  t = services ? *services : kProgramServices;
  // What a test leaves out stays the program's own.
  if (!t.measure) t.measure = kProgramServices.measure;
  if (!t.play) t.play = kProgramServices.play;
  if (!t.sounding) t.sounding = kProgramServices.sounding;
  if (!t.stop) t.stop = kProgramServices.stop;
  if (!t.position) t.position = kProgramServices.position;
  if (!t.soundStart) t.soundStart = kProgramServices.soundStart;
}

int32_t TapClockMs() {
  const uint32_t rate = GetPlaybackRate();
  if (!rate) return 0;
  return static_cast<int32_t>(g_services->position() * 1000 / static_cast<int64_t>(rate));
}

void FitTapLine(const float* y, const float* x, int count, float* intercept, float* slope) {
  *intercept = 0.0f;
  *slope = 0.0f;
  if (count < 1) return;
  // Sums in double: ten thousand taps of minutes each stay exact enough.
  double sumX = 0, sumY = 0;
  for (int i = 0; i < count; ++i) {
    sumX += x[i];
    sumY += y[i];
  }
  const double meanY = sumY / count;
  double num = 0, den = 0;
  for (int i = 0; i < count; ++i) {
    const double d = y[i] - meanY;
    num += d * x[i];
    den += d * d;
  }
  const double s = den > 0 ? num / den : 0.0;
  *slope = static_cast<float>(s);
  *intercept = static_cast<float>((sumX - sumY * s) / count);
}

void RestoreBeatTapperTrack() {
  const int16_t t = BeatTapper.Track;
  if (!TapperTrackValid(t)) return;
  TrackRecord& r = Track(t);
  r.WindowStart = BeatTapper.SavedStart;
  r.WindowEnd = BeatTapper.SavedEnd;
  r.SampleTempo = BeatTapper.SavedTempo;
  RefreshTappedTrack(t);
}

void StartBeatTapper() {
  if (BeatTapper.Active) return;
  int16_t t = NoteWindowTrack;
  if (!TapperTrackValid(t)) t = WaveEditorTrack;
  if (!TapperTrackValid(t)) return;
  TrackRecord& r = Track(t);
  // At least 4 bars from the window start at the current tempo.
  int64_t engineFrames = 0;
  double ratio = 0.0;
  const int64_t bar = SamplesPerBar(-1);
  const bool measured = r.Kind == 0 && g_services->measure(t, &engineFrames, &ratio);
  const int64_t startFrames = measured ? static_cast<int64_t>(static_cast<int32_t>(r.WindowStart) * ratio) : 0;
  if (!measured || bar <= 0 || (engineFrames - startFrames) / bar < 4) {
    ShowAppMessage(MainWindow, kTooShortText, "Beat Tapper", MessageIconInformation);
    return;
  }
  BeatTapper.Track = t;
  BeatTapper.SavedStart = r.WindowStart;
  BeatTapper.SavedEnd = r.WindowEnd;
  BeatTapper.SavedTempo = r.SampleTempo;
  r.SampleTempo = 0;
  // A start within the first bar of the sound is where the tapping starts over from.
  if (static_cast<int32_t>(r.WindowStart) < static_cast<int64_t>(static_cast<double>(bar) / ratio)) r.WindowStart = 0;
  r.WindowEnd = 0;
  BeatTapper.BaseStart = r.WindowStart;
  RefreshTappedTrack(t);
  FlushPreviewVoices();

  BeatTapper.Times = static_cast<int32_t*>(HeapAllocZero(GeneralHeap, BeatTapTableSize * sizeof(int32_t)));
  BeatTapper.X = static_cast<float*>(HeapAllocZero(GeneralHeap, BeatTapTableSize * sizeof(float)));
  BeatTapper.Y = static_cast<float*>(HeapAllocZero(GeneralHeap, BeatTapTableSize * sizeof(float)));
  if (!BeatTapper.Times || !BeatTapper.X || !BeatTapper.Y) {
    FreeTapTables();
    RestoreBeatTapperTrack();
    return;
  }
  OpenNonModalNoticeDialog("Beat Tapper...");
  ShowTapText("Waiting for input...");
  FocusWindow(MainWindow);
  BeatTapper.CountIn = BeatTapCountIn;
  BeatTapper.Taps = 0;
  BeatTapper.StartOffset = 0;
  BeatTapper.LastTapMs = 0;
  BeatTapper.LastIntervalMs = 0;
  BeatTapper.Active = 1;
  // Without a sound to tap along to, the next tick finds it silent and gives up.
  g_services->play(t);
}

int HandleBeatTap(int key, int down, intptr_t keyFlags) {
  BeatTapperStateRecord& b = BeatTapper;
  if (!b.Active) return 0;
  if (!down || (keyFlags & kRepeatBit)) return 1;
  if (key == kEscapeKey) {
    ProgressDialogState.Cancel.store(1);
    return 1;
  }
  char text[64];
  if (b.CountIn > 0) {
    --b.CountIn;
    std::snprintf(text, sizeof text, "Beat %d", BeatTapCountIn - b.CountIn);
    ShowTapText(text);
    return 1;
  }
  if (!b.Times) return 1;
  // The silence that ends the tapping counts from every tap, stored or not.
  const int32_t now = TapClockMs();
  if (b.Taps > 0) b.LastIntervalMs = now - b.LastTapMs;
  b.LastTapMs = now;
  // Beyond the tables nothing more is stored: the tempo found so far stands.
  if (b.Taps >= BeatTapTableSize) return 1;
  if (b.Taps == 0) {
    const int64_t began = g_services->soundStart();
    b.StartOffset = static_cast<int32_t>(g_services->position() - (began >= 0 ? began : 0));
  }
  const int i = b.Taps;
  b.Times[i] = now;
  b.X[i] = static_cast<float>(b.Times[i] - b.Times[0]);
  b.Y[i] = static_cast<float>(i);
  b.Taps = i + 1;
  if (b.Taps < 5) {
    std::snprintf(text, sizeof text, "Beat %d", b.Taps + BeatTapCountIn);
  } else {
    float intercept = 0, slope = 0;
    FitTapLine(b.Y, b.X, b.Taps - 1, &intercept, &slope);
    std::snprintf(text, sizeof text, "Tempo = %0.2f", slope > 0 ? 60000.0 / slope : 0.0);
  }
  ShowTapText(text);
  return 1;
}

void BeatTapperTick() {
  BeatTapperStateRecord& b = BeatTapper;
  if (!b.Active) return;
  if (ProgressDialogState.Cancel.load()) {
    g_services->stop();
    AbandonTapping();
    return;
  }
  if (!g_services->sounding()) {
    FinishBeatTapper();
    return;
  }
  if (b.Taps >= 2 && TapClockMs() - b.LastTapMs > 4 * b.LastIntervalMs) g_services->stop();
}

void FinishBeatTapper() {
  BeatTapperStateRecord& b = BeatTapper;
  const int16_t t = b.Track;
  float intercept = 0, slope = 0;
  if (b.Taps >= 5) FitTapLine(b.Y, b.X, b.Taps - 1, &intercept, &slope);
  int64_t engineFrames = 0;
  double ratio = 0.0;
  const double tempo = slope > 0 ? 60000.0 / slope * 100.0 : 0.0;
  if (b.Taps < 5 || !TapperTrackValid(t) || tempo < 1.0 || tempo > 32767.0 ||
      !g_services->measure(t, &engineFrames, &ratio) || ratio <= 0) {
    AbandonTapping();
    return;
  }
  TrackRecord& r = Track(t);
  const int16_t stored = static_cast<int16_t>(tempo);
  r.SampleTempo = stored;
  // The first downbeat in frames of the sound, brought into the first bar.
  const double rate = GetPlaybackRate();
  int64_t value = b.StartOffset + static_cast<int64_t>(rate * intercept / (ratio * 1000.0));
  value -= static_cast<int64_t>(0.01 + rate * DeviceLatencyMs / 1000.0);
  value = static_cast<int64_t>(static_cast<double>(value) / ratio);
  const int64_t tenth = static_cast<int64_t>(rate) / 10;
  const int64_t barFrames = static_cast<int64_t>(static_cast<double>(SamplesPerBarAtTempo(static_cast<uint32_t>(stored))) / ratio);
  if (barFrames > 0)
    while (barFrames <= value + tenth) value -= barFrames;
  const int64_t start = b.BaseStart + value;
  r.WindowStart = static_cast<int32_t>(start < tenth ? 0 : start);
  b.Active = 0;
  FreeTapTables();
  RefreshTappedTrack(t);
  SelectTrack(t);
  CloseProgressDialog();
  char path[256];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof r.FileName), r.FileName);
  SaveFileTempo(path, stored);
}
