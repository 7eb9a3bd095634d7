#pragma once
// Times of SRT cues: counted from the file's own origin (the PTS a player takes as the file's
// start), across a wrap of the 33-bit PTS, written HH:MM:SS,mmm.
#include <string>

// Ticks from origin to pts; a pts up to half the PTS range before the origin counts as 0.
double srt_ticks(double pts, double origin);
// "HH:MM:SS,mmm" of a tick count from the origin, milliseconds rounded to the nearest.
std::string srt_timestamp(double ticks);
