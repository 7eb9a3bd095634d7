#pragma once
// The option scan: fills the loop parameters, the output mode and the process-wide settings.
#include <cstdio>

#include "base/run_settings.h"

struct command_line {
  loop_parameters params;
  int32_t output_mode = output_mux;
};

// What the scan decided; whatever it is, its messages have been printed.
enum class scan_result {
  record,              // a recording is to run
  command_line_error,  // an error (on standard error) or "-h": the program ends with status 255
  shown,               // "--help" or "--version" on standard output: the program ends with status 0
};

// Scans argv. Every number is checked: a value that is not a whole number in its option's range
// is an error that names the option and the value.
scan_result scan_command_line(int argc, char** argv, command_line& result);

void print_usage(FILE* out);
