#pragma once
// DVD-Video carries MPEG audio and AC-3 at 48 kHz only: a -dvd recording of audio at another
// sample rate goes on, with one warning line for the stream.
inline constexpr int kDvdAudioSampleRate = 48000;

// Prints the warning when sample_rate (0: not known) is not DVD-Video's.
void warn_unless_dvd_sample_rate(int pid, bool ac3, int sample_rate);
