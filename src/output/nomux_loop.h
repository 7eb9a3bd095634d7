#pragma once
#include "base/run_settings.h"

// "-pes": every stream's PES packets into a file series of its own. Never returns.
[[noreturn]] void generate_nomux_streams(const loop_parameters& params);
