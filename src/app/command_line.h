#pragma once
// The option scan: fills the loop parameters, the output mode and the process-wide settings.
#include "base/run_settings.h"

struct command_line {
  loop_parameters params;
  int32_t output_mode = output_mux;
};

// Scans argv. Returns true when a recording is to run; on an error or "-h" it has printed its
// message on standard error and returns false (the program then ends with status 255).
bool scan_command_line(int argc, char** argv, command_line& result);

// Reads a decimal number as atoi does: blanks and tabs skipped, optional sign, digits up to the
// first non-digit, 0 without digits; values beyond the 32-bit range saturate.
int read_number(const char* text);

void print_usage();
