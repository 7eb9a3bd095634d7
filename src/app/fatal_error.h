#pragma once
// Every unrecoverable error ends the process here: the message and a newline on standard error,
// then status 1, or an abnormal end with a core image when "-core" was given.
[[noreturn]] void fatal_error(const char* message);

// printf-style convenience for messages that carry a value.
[[noreturn]] void fatal_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));
