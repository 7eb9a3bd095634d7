#pragma once
// Standard error as the user reads it: the progress line and every other line. On a terminal the
// progress line is redrawn in place ("\r", the rest of the line erased) and a line is kept every
// ten seconds; elsewhere (a log file, a pipe) only the kept lines are written, each after the
// clock time, so a log reads line by line. Every other line first ends a progress line that is
// showing, so that it starts on a line of its own.
// Safe to call from any thread, never from a signal handler.
#include <ctime>
#include <string>

// A progress line: kept ends it with a line end; otherwise it is redrawn in place on a terminal
// and left out elsewhere.
void show_status_line(const char* text, bool kept);

// "HH:MM:SS", local time.
std::string clock_time_text(std::time_t when);

// Ends a progress line that is showing with a line end; nothing when none is showing.
void end_status_line();

// One line on standard error (the line end is added), on a line of its own.
void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As print_line, unless announcements are off ("-q").
void announce_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_announcements(bool on);

// The summary line at the end: printed as print_line does, but not a message (see below).
void print_summary_line(const char* text);

// The last message printed (print_line, a fatal message), "" before the first: for "-status".
// Progress lines, announcements and the summary are not messages.
std::string last_message_line();

// Prints a fatal message as the last line, then tells the observer, if one was set (before any
// other thread exists): "-status" writes its final state from there.
void print_fatal_message(const char* message);
void observe_fatal_end(void (*observer)(const char* message));

// The line of context for the fatal message that follows (what was being done, the system's
// reason). Kept for the calling thread and printed by fatal_error right before its message, so
// that when several threads fail at once, the context shown is that of the message shown.
void set_fatal_context(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The calling thread's context line, "" when it has none: for a failure that another thread
// reports.
const char* fatal_context_of_this_thread();

// Prints and clears the calling thread's context line, if it has one: for a failure that is
// reported without ending the process.
void print_fatal_context();

// Forgets the calling thread's context line: its failure was handled without a message.
void clear_fatal_context();

// The start of a fatal message: ends a progress line that is showing and prints the calling
// thread's context line.
void begin_fatal_message();

// Whether progress lines are redrawn in place: standard error is a terminal. Decided once.
bool status_line_redraws();
