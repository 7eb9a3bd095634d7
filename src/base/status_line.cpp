#include "base/status_line.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
constexpr int kLineCapacity = 1024;

std::mutex console;               // one line at a time, and the open state with it
bool line_showing = false;        // a redrawn progress line without its line end is on screen
std::atomic<bool> announcements{true};
thread_local char fatal_context[kLineCapacity] = "";

void end_showing_line() {
  if (!line_showing) return;
  std::fputc('\n', stderr);
  line_showing = false;
}

void print_formatted(const char* format, va_list args) {
  char line[kLineCapacity];
  std::vsnprintf(line, sizeof line, format, args);
  std::lock_guard lock(console);
  end_showing_line();
  std::fprintf(stderr, "%s\n", line);
}
}  // namespace

bool status_line_redraws() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

void show_status_line(const char* text, bool kept) {
  const bool redraw = status_line_redraws();
  if (!kept && !redraw) return;
  std::lock_guard lock(console);
  std::fprintf(stderr, "%s%c", text, kept ? '\n' : '\r');
  line_showing = !kept;
}

void end_status_line() {
  std::lock_guard lock(console);
  end_showing_line();
}

void print_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_formatted(format, args);
  va_end(args);
}

void announce_line(const char* format, ...) {
  if (!announcements.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  print_formatted(format, args);
  va_end(args);
}

void set_fatal_context(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(fatal_context, sizeof fatal_context, format, args);
  va_end(args);
}

const char* fatal_context_of_this_thread() { return fatal_context; }

void print_fatal_context() {
  if (fatal_context[0] == '\0') return;
  print_line("%s", fatal_context);
  fatal_context[0] = '\0';
}

void clear_fatal_context() { fatal_context[0] = '\0'; }

void begin_fatal_message() {
  end_status_line();
  print_fatal_context();
}

void set_announcements(bool on) { announcements.store(on, std::memory_order_relaxed); }
