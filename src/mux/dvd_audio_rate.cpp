/*
 * Checks a known sample rate against kDvdAudioSampleRate and only prints; nothing here suppresses
 * repeats, so the caller calls once per stream.
 */
#include "mux/dvd_audio_rate.h"

#include "base/status_line.h"

void warn_unless_dvd_sample_rate(int pid, bool ac3, int sample_rate) {
  if (sample_rate == 0 || sample_rate == kDvdAudioSampleRate) return;
  print_line("-dvd: audio PID 0x%x is %s at %d Hz, DVD-Video allows %d Hz only", pid, ac3 ? "AC-3" : "MPEG audio",
             sample_rate, kDvdAudioSampleRate);
}
