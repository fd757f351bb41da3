// nlame: the MP3 encoder library the sequencer loads by name. Each entry point maps one call onto
// libmp3lame, the encoder linked into this library; nothing here encodes by itself. The setting
// ids and signatures are those of nlame.h.
#include "nlame/nlame.h"

#include <lame.h>

#if defined(_WIN32)
#define NLAME_EXPORT extern "C" __declspec(dllexport)
#else
#define NLAME_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Turns the opaque handle of the C interface back into the encoder's own type. A null handle stays
// null, so the entry points test for it before use; any other pointer is taken as one that
// nlame_new returned.
lame_global_flags* Flags(void* instance) { return static_cast<lame_global_flags*>(instance); }

// True for a bit rate that an MPEG-1 layer III stream has a code for.
bool Mpeg1BitRate(int kbps) {
  // The list leaves out 144, which only the half-rate streams can code; that gap is what
  // nlame_init_params looks for.
  static const int rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  for (int r : rates)
    if (r == kbps) return true;
  return false;
}

}  // namespace

// Gives null when the encoder cannot allocate its state. The settings come next, then
// nlame_init_params, the encode calls and a flush, with nlame_delete last.
NLAME_EXPORT void* NLAME_CALL nlame_new() { return lame_init(); }

NLAME_EXPORT void NLAME_CALL nlame_delete(void* instance) {
  // Null is accepted, so a caller may clean up after a failed nlame_new without a test of its own.
  if (instance) lame_close(Flags(instance));
}

NLAME_EXPORT int NLAME_CALL nlame_var_set_int(void* instance, int id, int value) {
  lame_global_flags* f = Flags(instance);
  if (!f) return -1;
  switch (id) {
    case nlame::BitRate: return lame_set_brate(f, value);
    case nlame::WriteInfoFrame: return lame_set_bWriteVbrTag(f, value);
    case nlame::InputChannels: return lame_set_num_channels(f, value);
    case nlame::ChannelMode:
      // The range is checked before the cast because the encoder's enum goes on past MONO with a
      // value for "not set": 0 to 3 pass, 4 is refused.
      if (value < STEREO || value > MONO) return -1;
      return lame_set_mode(f, static_cast<MPEG_mode>(value));
    case nlame::Quality: return lame_set_quality(f, value);
    case nlame::InputRate: return lame_set_in_samplerate(f, value);
    case nlame::OutputRate: return lame_set_out_samplerate(f, value);
    case nlame::VbrMode:
      // vbr_max_indicator stands one past the last real mode, hence >= here where the channel mode
      // above uses >.
      if (value < vbr_off || value >= vbr_max_indicator) return -1;
      return lame_set_VBR(f, static_cast<vbr_mode>(value));
    case nlame::VbrQuality: return lame_set_VBR_q(f, value);
    default: return -1;
  }
}

NLAME_EXPORT int NLAME_CALL nlame_var_get_int(void* instance, int id) {
  const lame_global_flags* f = Flags(instance);
  if (!f) return -1;
  switch (id) {
    case nlame::BitRate: return lame_get_brate(f);
    case nlame::WriteInfoFrame: return lame_get_bWriteVbrTag(f);
    case nlame::InputChannels: return lame_get_num_channels(f);
    case nlame::ChannelMode: return static_cast<int>(lame_get_mode(f));
    case nlame::Quality: return lame_get_quality(f);
    case nlame::InputRate: return lame_get_in_samplerate(f);
    case nlame::OutputRate: return lame_get_out_samplerate(f);
    case nlame::VbrMode: return static_cast<int>(lame_get_VBR(f));
    case nlame::VbrQuality: return lame_get_VBR_q(f);
    default: return -1;
  }
}

NLAME_EXPORT int NLAME_CALL nlame_var_set_float(void* instance, int id, float value) {
  lame_global_flags* f = Flags(instance);
  // Float ids are numbered apart from the integer ids: 0 means Scale here but BitRate in
  // nlame_var_set_int, so an id must go to the accessor of its own kind.
  if (!f || id != nlame::Scale) return -1;
  return lame_set_scale(f, value);
}

NLAME_EXPORT float NLAME_CALL nlame_var_get_float(void* instance, int id) {
  const lame_global_flags* f = Flags(instance);
  if (!f || id != nlame::Scale) return -1.0f;
  return lame_get_scale(f);
}

NLAME_EXPORT int NLAME_CALL nlame_init_params(void* instance) {
  lame_global_flags* f = Flags(instance);
  if (!f) return -1;
  // The encoder keeps a full-rate stream for a constant bit rate above the low ones and rounds the
  // rate to the nearest one that stream has: a rate only the half-rate streams have (144 kb/s)
  // takes a half-rate stream instead, so that the file has the rate asked for.
  const int kbps = lame_get_brate(f);
  // Only a constant bit rate with no output rate chosen by the caller is adjusted. For 44100 Hz
  // input, 144 kb/s sets the stream to 22050 Hz, while 128 kb/s is in the table and changes
  // nothing. This has to happen before lame_init_params, which fixes the stream's rates from the
  // settings.
  if (lame_get_VBR(f) == vbr_off && lame_get_out_samplerate(f) == 0 && kbps > 24 && kbps <= 160 &&
      !Mpeg1BitRate(kbps) && lame_get_in_samplerate(f) >= 32000)
    lame_set_out_samplerate(f, lame_get_in_samplerate(f) / 2);
  return lame_init_params(f);
}

NLAME_EXPORT int NLAME_CALL nlame_encode_buffer_interleaved(void* instance, int, const short* samples,
                                                            int frames, unsigned char* output,
                                                            int outputSize) {
  // The unnamed int is the flags argument, which is ignored. The encoder itself answers -1 for an
  // output buffer that is too small, so -1 does not tell a bad argument from a full buffer.
  if (!instance || !samples || frames < 0 || !output || outputSize < 0) return -1;
  // The encoder reads its input without changing it, though its declaration does not say so.
  return lame_encode_buffer_interleaved(Flags(instance), const_cast<short*>(samples), frames, output,
                                        outputSize);
}

NLAME_EXPORT int NLAME_CALL nlame_encode_buffer(void* instance, int, const short* left,
                                                const short* right, int frames,
                                                unsigned char* output, int outputSize) {
  if (!instance || !left || frames < 0 || !output || outputSize < 0) return -1;
  // A null right channel is replaced by the left one, so both channels carry the same samples;
  // left itself is required. Frames counts the samples of one channel.
  return lame_encode_buffer(Flags(instance), left, right ? right : left, frames, output, outputSize);
}

NLAME_EXPORT int NLAME_CALL nlame_encode_buffer_mono(void* instance, int, const short* samples,
                                                     int frames, unsigned char* output,
                                                     int outputSize) {
  if (!instance || !samples || frames < 0 || !output || outputSize < 0) return -1;
  // One channel goes through the two-channel call with the same pointer twice. Both are only read,
  // so sharing the buffer does no harm.
  return lame_encode_buffer(Flags(instance), samples, samples, frames, output, outputSize);
}

NLAME_EXPORT int NLAME_CALL nlame_encode_flush(void* instance, unsigned char* output, int outputSize) {
  if (!instance || !output || outputSize < 0) return -1;
  // Writes out the samples and bits the encoder still holds after the last encode call. Without it
  // the end of the sound is missing from the stream.
  return lame_encode_flush(Flags(instance), output, outputSize);
}

NLAME_EXPORT int NLAME_CALL nlame_encode_flush_nogap(void* instance, unsigned char* output,
                                                     int outputSize) {
  if (!instance || !output || outputSize < 0) return -1;
  // Unlike nlame_encode_flush this does not pad the last frame with silence, so a following track
  // can join on without a gap.
  return lame_encode_flush_nogap(Flags(instance), output, outputSize);
}

NLAME_EXPORT int NLAME_CALL nlame_write_vbr_infotag(void* instance, unsigned char* output,
                                                    int outputSize) {
  if (!instance || !output || outputSize < 0) return -1;
  // A result greater than outputSize means that nothing was copied and tells the size needed, so
  // the caller has to compare before using the bytes.
  return static_cast<int>(
      lame_get_lametag_frame(Flags(instance), output, static_cast<size_t>(outputSize)));
}

NLAME_EXPORT const char* NLAME_CALL nlame_lame_version_get() { return get_lame_version(); }

NLAME_EXPORT int NLAME_CALL nlame_lame_version_get_num() {
  lame_version_t v;
  get_lame_version_numerical(&v);
  // Version 3.99 gives 3099 and 3.100 gives 3100, so the numbers compare in the right order as
  // long as minor stays below 1000.
  return v.major * 1000 + v.minor;
}

NLAME_EXPORT int NLAME_CALL nlame_lame_version_get_psy_num() {
  lame_version_t v;
  get_lame_version_numerical(&v);
  return v.psy_major * 1000 + v.psy_minor;
}

NLAME_EXPORT const char* NLAME_CALL nlame_lame_string_get(int id) {
  switch (id) {
    case nlame::ShortVersion: return get_lame_short_version();
    case nlame::PsyVersion: return get_psy_version();
    case nlame::Url: return get_lame_url();
    // An unknown id gives an empty text and not null, so the result can be printed without a test.
    default: return "";
  }
}

NLAME_EXPORT int NLAME_CALL nlame_callback_set(void* instance, int kind, nlame::ReportFn report) {
  lame_global_flags* f = Flags(instance);
  if (!f) return -1;
  switch (kind) {
    case nlame::ErrorReport: return lame_set_errorf(f, report);
    case nlame::DebugReport: return lame_set_debugf(f, report);
    case nlame::MessageReport: return lame_set_msgf(f, report);
    default: return -1;
  }
}

NLAME_EXPORT int NLAME_CALL nlame_histogram_get(void* instance, int* counts) {
  // No size is passed for counts: the encoder fills 14 ints, and the caller must provide room for
  // them all.
  if (!instance || !counts) return -1;
  lame_bitrate_hist(Flags(instance), counts);
  return 0;
}
