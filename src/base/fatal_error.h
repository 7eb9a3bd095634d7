#pragma once
// Every unrecoverable error ends the process here: the message and a newline on standard error,
// then status 1, or an abnormal end with a core image when "-core" was given.
#include <string>

[[noreturn]] void fatal_error(const char* message);

// printf-style convenience for messages that carry a value.
[[noreturn]] void fatal_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What must still be done however the process ends for an error, set by the layer that knows it
// (the recording: its summary line, and the request that starts the receiver's section daemon
// again). It runs once, in the failing thread, after the output has been held (no file grows any
// more) and before the context line and the message, which stay the last lines. It may print
// lines and may wait; it must not end the process. nullptr: nothing to do.
using fatal_end_hook = void (*)();
void set_fatal_end_hook(fatal_end_hook hook);

// What holds the output at a fatal end, set by the output layer once it writes: every byte already
// handed over reaches its file, cut back to whole units, and nothing is written afterwards. It runs
// first, before the end hook.
using fatal_output_hold = void (*)();
void set_fatal_output_hold(fatal_output_hold hold);

// The fuzz targets feed one input after another to the same process, and a fatal condition is a
// valid end of an input there. After intercept_fatal_errors(), fatal_error prints nothing and
// throws fatal_condition out of whichever thread called it; a scanner thread ends on it, and its
// list's waits then give up at once.
struct fatal_condition {
  std::string message;
};
void intercept_fatal_errors();
bool fatal_errors_intercepted();
