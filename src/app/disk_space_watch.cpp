/*
 * Measures the write rate between two looks at least ten seconds apart, divides the folder's free
 * space by it and builds a single warning when less than ten minutes remain. The first call with a
 * real file only sets the baseline; each later look replaces it, and after the warning every call
 * returns at once.
 */
#include "app/disk_space_watch.h"

#include <sys/statvfs.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/progress_line.h"

namespace {
constexpr const char* kStandardOutputName = "-";
constexpr double kSecondsPerMinute = 60;
}  // namespace

std::string folder_of(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

std::optional<double> recording_seconds_left(uint64_t free_bytes, double bytes_per_second) {
  // Negated so that NaN is refused too; a rate of zero would divide to infinity.
  if (!(bytes_per_second > 0)) return std::nullopt;
  return static_cast<double>(free_bytes) / bytes_per_second;
}

std::optional<uint64_t> free_space_of(const std::string& folder) {
  struct statvfs info;
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes; widening it first keeps the product in 64 bits.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

disk_space_watch::disk_space_watch() : disk_space_watch(free_space_of) {}

disk_space_watch::disk_space_watch(free_space_function free_space) : free_space_(std::move(free_space)) {}

std::optional<std::string> disk_space_watch::check(const std::string& file, int64_t bytes_written,
                                                   std::chrono::steady_clock::time_point now) {
  if (warned_ || file.empty() || file == kStandardOutputName) return std::nullopt;
  if (!started_) {  // the rate counts from the first file on
    started_ = true;
    checked_at_ = now;
    bytes_at_check_ = bytes_written;
    return std::nullopt;
  }
  if (now - checked_at_ < kDiskSpaceCheckEvery) return std::nullopt;
  const double seconds = std::chrono::duration<double>(now - checked_at_).count();
  const double rate = static_cast<double>(bytes_written - bytes_at_check_) / seconds;
  // The baseline moves before the free space is asked for, so after a failed query the next rate
  // still covers only its own interval.
  checked_at_ = now;
  bytes_at_check_ = bytes_written;
  const std::string folder = folder_of(file);
  const std::optional<uint64_t> free_bytes = free_space_(folder);
  if (!free_bytes) return std::nullopt;
  const std::optional<double> left = recording_seconds_left(*free_bytes, rate);
  if (!left || *left >= kLowRecordingSeconds) return std::nullopt;
  warned_ = true;
  // Less than 600 seconds are left here, so the result is 0 to 9: 150 seconds give 2.
  const int minutes = static_cast<int>(std::floor(*left / kSecondsPerMinute));
  char room[64];
  if (minutes == 0) {
    std::snprintf(room, sizeof room, "less than a minute");
  } else {
    std::snprintf(room, sizeof room, "about %d minute%s", minutes, minutes == 1 ? "" : "s");
  }
  return "WARNING: " + byte_amount(static_cast<int64_t>(*free_bytes)) + " free in " + folder + ": room for " + room +
         " of recording at the current rate";
}
