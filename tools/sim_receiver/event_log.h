#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace sim {

// Line-oriented log shared by all threads; each line carries the seconds
// since start so a test failure can be read against the client's view.
class EventLog {
 public:
  // An empty path logs to stderr. Throws std::runtime_error if the file
  // cannot be opened.
  explicit EventLog(const std::string& path);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  void write(std::string_view message);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owns_file_ = false;
  std::chrono::steady_clock::time_point start_;
};

// Makes untrusted bytes safe to put on one log line (\r, \n, \xNN escapes).
std::string printable(std::string_view bytes);

// "0x1ff": how log lines show PIDs and stream ids.
std::string hex(unsigned value);

}  // namespace sim
