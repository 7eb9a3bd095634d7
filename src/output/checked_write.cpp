#include "output/checked_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "base/fatal_error.h"
#include "base/status_line.h"
#include "input/wait_deadline.h"
#include "output/output_file.h"

namespace {
// Further back than any output buffer reaches: what a failed write leaves in the file is a prefix
// of what was handed over that ends at most this far before its end.
constexpr int64_t kUnitEndsKept = 8 * 1024 * 1024;

// Where the units of one file end, back to kUnitEndsKept: the cut goes to the last unit end
// within the prefix the file holds.
struct unit_ends {
  int64_t length = 0;
  std::deque<int64_t> ends{0};
};

std::mutex output_mutex;  // held for every write; a process end for an error keeps it
std::map<FILE*, unit_ends> files;
int64_t bytes_written = 0;  // main thread only

void note_unit(FILE* file, size_t n) {
  unit_ends& u = files[file];
  u.length += static_cast<int64_t>(n);
  u.ends.push_back(u.length);
  while (u.ends.size() > 2 && u.ends[1] < u.length - kUnitEndsKept) u.ends.pop_front();
}

// The file holds a prefix of its units: cut it back to the last whole one, and let nothing of the
// stream's buffer reach it afterwards (that would begin in the middle of a unit).
void cut_to_whole_units(FILE* file) {
  const int fd = fileno(file);
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const unit_ends& u = files[file];
  int64_t cut = u.ends.front();
  for (int64_t end : u.ends) {
    if (end <= status.st_size) cut = end;
  }
  if (ftruncate(fd, cut) != 0) return;
  const int nowhere = open("/dev/null", O_WRONLY);
  if (nowhere >= 0) {
    dup2(nowhere, fd);
    close(nowhere);
  }
}

// A full disk also leaves the other files' buffers to be written out only in part: each file
// gets what fits of its buffer, cut back to its last whole unit.
void cut_all_to_whole_units() {
  std::lock_guard lock(output_mutex);
  for (auto& entry : files) {
    std::fflush(entry.first);
    cut_to_whole_units(entry.first);
  }
}

[[noreturn]] void fail(FILE* file, const char* what, int error, const char* failure_message) {
  set_fatal_context("%s: %s: %s", output_file_name(file), what, std::strerror(error));
  cut_to_whole_units(file);
  cut_all_to_whole_units();
  fatal_error(failure_message);
}
}  // namespace

void checked_write(FILE* file, const void* bytes, size_t n, const char* failure_message) {
  size_t written;
  {
    std::lock_guard lock(output_mutex);
    output_blocking blocked;
    written = std::fwrite(bytes, 1, n, file);
    if (written == n) note_unit(file, n);
  }
  if (written != n) fail(file, "write", errno, failure_message);
  bytes_written += static_cast<int64_t>(n);
}

int64_t output_bytes_written() { return bytes_written; }

void checked_flush(FILE* file, const char* failure_message) {
  int status;
  {
    std::lock_guard lock(output_mutex);
    output_blocking blocked;
    status = std::fflush(file);
  }
  if (status != 0) fail(file, "close", errno, failure_message);
}

void forget_output(FILE* file) {
  std::lock_guard lock(output_mutex);
  files.erase(file);
}

void hold_output() {
  output_mutex.lock();
  for (auto& entry : files) {
    if (std::fflush(entry.first) != 0) cut_to_whole_units(entry.first);
  }
}
