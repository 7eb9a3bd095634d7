#pragma once
// Clock figures shared by the fillers and the loops, in 90 kHz ticks unless said otherwise.
#include "index/header_fields.h"  // kTicksPerSecond

inline constexpr double kVideoScrLead = 18000;  // a sequence header's pack is due 200 ms before its PTS
inline constexpr double kAudioScrLead = 4500;   // an audio pack is due 50 ms before its PTS
inline constexpr double kStartLead = 18000;     // time base: first video PTS minus this, minus one tick
