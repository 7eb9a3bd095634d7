#include "base/fatal_error.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/run_settings.h"
#include "base/status_line.h"
#include "output/output_writer.h"

namespace {
std::atomic_flag ending = ATOMIC_FLAG_INIT;
std::atomic<bool> intercepted{false};
}  // namespace

void intercept_fatal_errors() { intercepted.store(true); }

bool fatal_errors_intercepted() { return intercepted.load(); }

void fatal_error(const char* message) {
  if (intercepted.load()) {
    clear_fatal_context();  // the condition is handled: its context must not precede another message
    throw fatal_condition{message};
  }
  // Several threads may fail at once (a stream that stops starves its reader and scanner alike);
  // the first one reports and ends the process, the others wait for that end without spinning.
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  // The message starts on a line of its own, not on top of a progress line, after its context.
  begin_fatal_message();
  print_fatal_message(message);
  // Every byte already handed to an output stream must reach its file, and no file may end in
  // the middle of a unit that the main thread is writing just now.
  hold_output();
  std::fflush(nullptr);
  if (core_on_fatal) {
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
  }
  // _exit, not exit: other threads still use the channels, so no destructors may run.
  _exit(1);
}

void fatal_errorf(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  fatal_error(message);
}
