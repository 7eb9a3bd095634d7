#pragma once
#include "base/run_settings.h"

// The default output loop: one MPEG-2 program stream of all PIDs. Never returns.
[[noreturn]] void generate_mux_stream(const loop_parameters& params);
