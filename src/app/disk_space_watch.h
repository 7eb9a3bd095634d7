#pragma once
// The warning, once per run, that the file system of the output files will be full in less than
// ten minutes at the rate they are being written: a recording left alone learns of it while there
// is still time to make room. The free space is looked at about every ten seconds.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

inline constexpr std::chrono::seconds kDiskSpaceCheckEvery{10};
inline constexpr double kLowRecordingSeconds = 10 * 60;

// The folder that holds file: "." for a bare name, "/" for a name just below the root.
std::string folder_of(const std::string& file);

// Seconds of recording that free_bytes hold at bytes_per_second; nothing when nothing is written.
std::optional<double> recording_seconds_left(uint64_t free_bytes, double bytes_per_second);

class disk_space_watch {
 public:
  // free_space: the bytes an ordinary user may still write in a folder, nothing when unknown.
  using free_space_function = std::function<std::optional<uint64_t>(const std::string& folder)>;
  disk_space_watch();
  explicit disk_space_watch(free_space_function free_space);

  // Called often: file is the output file opened last ("-" for standard output, which is not
  // watched; "" before the first), bytes_written all bytes written so far. Returns the warning
  // line when it is due, once.
  std::optional<std::string> check(const std::string& file, int64_t bytes_written,
                                   std::chrono::steady_clock::time_point now);

 private:
  free_space_function free_space_;
  bool started_ = false;
  bool warned_ = false;
  std::chrono::steady_clock::time_point checked_at_{};
  int64_t bytes_at_check_ = 0;
};

// The free space of folder's file system as statvfs reports it for an unprivileged user.
std::optional<uint64_t> free_space_of(const std::string& folder);
