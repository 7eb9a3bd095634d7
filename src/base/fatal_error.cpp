#include "base/fatal_error.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/run_settings.h"
#include "base/status_line.h"

namespace {
constexpr int kMessageCapacity = 512;

std::atomic_flag ending = ATOMIC_FLAG_INIT;
std::atomic<bool> intercepted{false};
std::atomic<fatal_end_hook> end_hook{nullptr};
std::atomic<fatal_output_hold> output_hold{nullptr};
thread_local bool ending_here = false;  // this thread is the one that ends the process

// The message (and its context) of the error that ends the process, kept while the hook runs.
char final_message[kMessageCapacity];
char final_context[kMessageCapacity];

void keep(char* copy, const char* text) {
  std::strncpy(copy, text, kMessageCapacity - 1);
  copy[kMessageCapacity - 1] = '\0';
}

[[noreturn]] void end_process() {
  std::fflush(nullptr);
  if (core_on_fatal) {
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
  }
  // _exit, not exit: other threads still use the channels, so no destructors may run.
  _exit(1);
}

// The last lines: the context of the error that ends the process, then its message.
[[noreturn]] void report_and_end() {
  set_fatal_context("%s", final_context);
  begin_fatal_message();
  print_fatal_message(final_message);
  end_process();
}
}  // namespace

void intercept_fatal_errors() { intercepted.store(true); }

bool fatal_errors_intercepted() { return intercepted.load(); }

void set_fatal_end_hook(fatal_end_hook hook) { end_hook.store(hook); }

void set_fatal_output_hold(fatal_output_hold hold) { output_hold.store(hold); }

void fatal_error(const char* message) {
  if (intercepted.load()) {
    clear_fatal_context();  // the condition is handled: its context must not precede another message
    throw fatal_condition{message};
  }
  if (ending_here) {
    // The hook failed fatally itself: its message, then the one that ends the process, last.
    begin_fatal_message();
    print_line("%s", message);
    report_and_end();
  }
  // Several threads may fail at once (a stream that stops starves its reader and scanner alike);
  // the first one reports and ends the process, the others wait for that end without spinning.
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  ending_here = true;
  keep(final_message, message);
  keep(final_context, fatal_context_of_this_thread());
  clear_fatal_context();
  // Every byte already handed to an output stream must reach its file, and no file may end in
  // the middle of a unit that the main thread is writing just now; nothing is written afterwards.
  if (const fatal_output_hold hold = output_hold.load()) hold();
  end_status_line();
  if (const fatal_end_hook hook = end_hook.exchange(nullptr)) hook();
  report_and_end();
}

void fatal_errorf(const char* format, ...) {
  char message[kMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  fatal_error(message);
}
