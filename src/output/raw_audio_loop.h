#pragma once
#include "base/run_settings.h"

// "-raw": every stream's audio payload, without headers, into a file series of its own.
[[noreturn]] void generate_raw_audio(const loop_parameters& params);
