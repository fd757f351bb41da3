// Plays a one-second 440 Hz stereo tone at half of full scale (-6.02 dBFS peak) through waveOut on
// the wave mapper, then exits 0; any failure prints what went wrong and exits 1. Tests record the
// sound sink while this runs and compare the recording with the same tone made afresh.
//
// The tone is sin(2 pi 440 n / 44100) * 0.5 * 32767, rounded, starting at n = 0, the same on both
// channels, 44100 frames of 16-bit PCM, followed by half a second of silence so that closing the
// device can never cut the tone's end short. It goes out in prepared blocks of 100 ms, written all
// at once; each block is waited for (WHDR_DONE), and then the device's position for the last
// frame, with bounded waits.
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr double kFrequency = 440.0;
constexpr double kAmplitude = 0.5;
constexpr int kToneFrames = kRate;  // one second
constexpr int kBlockFrames = kRate / 10;
constexpr int kBlocks = kToneFrames / kBlockFrames + 5;  // the tone and 500 ms of silence
constexpr int kFrames = kBlocks * kBlockFrames;
// The device needs about the tone's length; allow generous slack for a loaded machine.
constexpr DWORD kPlayTimeoutMs = 10000;

void Fail(const char* what, MMRESULT r) {
  char text[MAXERRORLENGTH] = "";
  waveOutGetErrorTextA(r, text, sizeof text);
  std::fprintf(stderr, "tone: %s failed (%u: %s)\n", what, static_cast<unsigned>(r), text);
}

}  // namespace

int main() {
  std::vector<short> pcm(static_cast<size_t>(kFrames) * kChannels);
  const double pi = std::acos(-1.0);
  for (int n = 0; n < kToneFrames; ++n) {
    double v = std::sin(2.0 * pi * kFrequency * n / kRate) * kAmplitude * 32767.0;
    short s = static_cast<short>(std::lround(v));
    for (int c = 0; c < kChannels; ++c) pcm[static_cast<size_t>(n) * kChannels + c] = s;
  }

  WAVEFORMATEX fmt = {};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = kChannels;
  fmt.nSamplesPerSec = kRate;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = static_cast<WORD>(kChannels * 2);
  fmt.nAvgBytesPerSec = kRate * fmt.nBlockAlign;

  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!done) {
    std::fprintf(stderr, "tone: CreateEvent failed (%lu)\n", GetLastError());
    return 1;
  }
  HWAVEOUT out = nullptr;
  MMRESULT r = waveOutOpen(&out, WAVE_MAPPER, &fmt, reinterpret_cast<DWORD_PTR>(done), 0,
                           CALLBACK_EVENT);
  if (r != MMSYSERR_NOERROR) {
    Fail("waveOutOpen", r);
    CloseHandle(done);
    return 1;
  }

  WAVEHDR headers[kBlocks] = {};
  int prepared = 0;
  int status = 0;
  for (int b = 0; b < kBlocks && status == 0; ++b) {
    WAVEHDR& h = headers[b];
    h.lpData = reinterpret_cast<LPSTR>(&pcm[static_cast<size_t>(b) * kBlockFrames * kChannels]);
    h.dwBufferLength = kBlockFrames * fmt.nBlockAlign;
    r = waveOutPrepareHeader(out, &h, sizeof h);
    if (r != MMSYSERR_NOERROR) {
      Fail("waveOutPrepareHeader", r);
      status = 1;
      break;
    }
    ++prepared;
  }
  // Pause while queueing so that the blocks start together, then let them run.
  if (status == 0) waveOutPause(out);
  for (int b = 0; b < prepared && status == 0; ++b) {
    r = waveOutWrite(out, &headers[b], sizeof headers[b]);
    if (r != MMSYSERR_NOERROR) {
      Fail("waveOutWrite", r);
      status = 1;
    }
  }
  if (status == 0) waveOutRestart(out);

  // The event is signalled once per finished block; check the flags each time it fires (or every
  // 50 ms at the latest) until every block is done or the time is up.
  if (status == 0) {
    DWORD start = GetTickCount();
    for (;;) {
      bool all_done = true;
      for (int b = 0; b < prepared; ++b) {
        if (!(headers[b].dwFlags & WHDR_DONE)) all_done = false;
      }
      if (all_done) break;
      if (GetTickCount() - start > kPlayTimeoutMs) {
        std::fprintf(stderr, "tone: playback did not finish within %lu ms\n", kPlayTimeoutMs);
        status = 1;
        break;
      }
      WaitForSingleObject(done, 50);
    }
  }

  // The position says how much the device has played; the buffers may be done before that.
  if (status == 0) {
    DWORD start = GetTickCount();
    for (;;) {
      MMTIME pos = {};
      pos.wType = TIME_SAMPLES;
      if (waveOutGetPosition(out, &pos, sizeof pos) != MMSYSERR_NOERROR || pos.wType != TIME_SAMPLES ||
          pos.u.sample >= static_cast<DWORD>(kFrames) || GetTickCount() - start > 2000) {
        break;
      }
      WaitForSingleObject(done, 20);
    }
  }

  if (status != 0) waveOutReset(out);
  for (int b = 0; b < prepared; ++b) {
    r = waveOutUnprepareHeader(out, &headers[b], sizeof headers[b]);
    if (r != MMSYSERR_NOERROR && status == 0) {
      Fail("waveOutUnprepareHeader", r);
      status = 1;
    }
  }
  r = waveOutClose(out);
  if (r != MMSYSERR_NOERROR && status == 0) {
    Fail("waveOutClose", r);
    status = 1;
  }
  CloseHandle(done);
  if (status == 0) std::printf("tone: played %d frames of %.0f Hz\n", kToneFrames, kFrequency);
  return status;
}
