#pragma once
#include "base/run_settings.h"
#include "output/recording_run.h"

// "-pes": every stream's PES packets into a file series of its own. Never returns.
[[noreturn]] void generate_nomux_streams(recording_run& session, const loop_parameters& params);
