#pragma once
#include "base/run_settings.h"
#include "output/recording_run.h"

// The default output loop: one MPEG-2 program stream of all PIDs. Never returns.
[[noreturn]] void generate_mux_stream(recording_run& session, const loop_parameters& params);
