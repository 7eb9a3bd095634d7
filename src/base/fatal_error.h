#pragma once
// Every unrecoverable error ends the process here: the message and a newline on standard error,
// then status 1, or an abnormal end with a core image when "-core" was given.
#include <string>

[[noreturn]] void fatal_error(const char* message);

// printf-style convenience for messages that carry a value.
[[noreturn]] void fatal_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The fuzz targets feed one input after another to the same process, and a fatal condition is a
// valid end of an input there. After intercept_fatal_errors(), fatal_error prints nothing and
// throws fatal_condition out of whichever thread called it; a scanner thread ends on it, and its
// list's waits then give up at once.
struct fatal_condition {
  std::string message;
};
void intercept_fatal_errors();
bool fatal_errors_intercepted();
