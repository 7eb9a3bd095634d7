#pragma once
#include "base/run_settings.h"
#include "output/recording_run.h"

// "-raw": every stream's audio payload, without headers, into a file series of its own.
[[noreturn]] void generate_raw_audio(recording_run& session, const loop_parameters& params);
