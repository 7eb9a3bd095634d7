/*
 * Writes time-stamped lines to a file or stderr under a mutex, so lines from several threads do
 * not mix, and provides the helpers that make values readable in them.
 */
#include "event_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

EventLog::EventLog(const std::string& path) : start_(std::chrono::steady_clock::now()) {
  if (path.empty()) {
    // owns_file_ stays false, so the destructor does not close stderr.
    file_ = stderr;
    return;
  }
  file_ = std::fopen(path.c_str(), "a");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open log " + path + ": " + std::strerror(errno));
  }
  owns_file_ = true;
}

EventLog::~EventLog() {
  if (owns_file_) std::fclose(file_);
}

void EventLog::write(std::string_view message) {
  // Taken before the lock: a thread that had to wait can write an earlier time below a later one.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "[%9.3f] %.*s\n", seconds, static_cast<int>(message.size()),
               message.data());
  std::fflush(file_);
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string printable(std::string_view bytes) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  constexpr unsigned char kFirstPrintable = 0x20;
  constexpr unsigned char kLastPrintable = 0x7e;
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // char may be signed; without this, 0xE9 could be negative and index outside kHexDigits. It
    // comes out as \xe9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      // Doubled so that a backslash followed by n in the input differs from an escaped line feed.
      out += "\\\\";
    } else if (byte >= kFirstPrintable && byte <= kLastPrintable) {
      out += c;
    } else {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0f];
    }
  }
  return out;
}

}  // namespace sim
