/*
 * Serialises lines on standard error so that a progress line redrawn in place and ordinary lines
 * do not run together. The print functions format into a fixed buffer and meet in print_text,
 * which under the console mutex ends an open progress line, writes, and remembers the text if it
 * is a message. The fatal context is kept per thread and needs no lock; begin_fatal_message prints
 * it ahead of the text given to print_fatal_message.
 */
#include "base/status_line.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {
constexpr int kLineCapacity = 1024;
constexpr const char* kEraseToLineEnd = "\033[K";  // a shorter redraw leaves nothing of the longer one

std::mutex console;               // one line at a time, and the open state with it
bool line_showing = false;        // a redrawn progress line without its line end is on screen
std::atomic<bool> announcements{true};
thread_local char fatal_context[kLineCapacity] = "";
std::string last_message;         // guarded by console
void (*fatal_end_observer)(const char* message) = nullptr;

// The caller must hold console, which guards line_showing; locking it here would deadlock, as
// std::mutex is not recursive.
void end_showing_line() {
  if (!line_showing) return;
  std::fputc('\n', stderr);
  line_showing = false;
}

enum class line_role { message, announcement };

void print_text(const char* line, line_role role) {
  std::lock_guard lock(console);
  end_showing_line();
  std::fprintf(stderr, "%s\n", line);
  if (role == line_role::message) last_message = line;
}

void print_formatted(const char* format, va_list args, line_role role) {
  char line[kLineCapacity];
  // Longer text is cut to 1023 bytes, because vsnprintf keeps the last one for the terminator.
  std::vsnprintf(line, sizeof line, format, args);
  print_text(line, role);
}
}  // namespace

std::string clock_time_text(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

bool status_line_redraws() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

void show_status_line(const char* text, bool kept) {
  const bool redraw = status_line_redraws();
  if (!kept && !redraw) return;
  // A log is read later: each of its lines says when it was written.
  const std::string clock = redraw ? std::string() : clock_time_text(std::time(nullptr)) + " ";
  std::lock_guard lock(console);
  std::fprintf(stderr, "%s%s%s%c", clock.c_str(), text, redraw ? kEraseToLineEnd : "", kept ? '\n' : '\r');
  // After '\r' the line is still open, so the next ordinary line has to supply the line end first.
  line_showing = !kept;
}

void end_status_line() {
  std::lock_guard lock(console);
  end_showing_line();
}

void print_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_formatted(format, args, line_role::message);
  va_end(args);
}

void announce_line(const char* format, ...) {
  if (!announcements.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  print_formatted(format, args, line_role::announcement);
  va_end(args);
}

void print_summary_line(const char* text) { print_text(text, line_role::announcement); }

std::string last_message_line() {
  std::lock_guard lock(console);
  // The copy is made under the lock, since another thread may replace the string right afterwards.
  return last_message;
}

void print_fatal_message(const char* message) {
  print_text(message, line_role::message);
  // print_text has released console by now, so the observer can call last_message_line and gets
  // this message.
  if (fatal_end_observer != nullptr) fatal_end_observer(message);
}

void observe_fatal_end(void (*observer)(const char* message)) { fatal_end_observer = observer; }

void set_fatal_context(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The arguments must not point into this thread's own fatal_context: vsnprintf may not read from
  // the buffer it writes.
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
