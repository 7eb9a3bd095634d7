#include "output/output_stream.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "output/output_writer.h"

namespace {
// A pipe counts its room in pages: a reader part way through a page still holds the whole page.
constexpr size_t kPipePage = 4096;

bool is_pipe(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}
}  // namespace

output_stream::output_stream(int fd, std::string name, bool standard_output)
    : fd_(fd), name_(std::move(name)), standard_output_(standard_output), pipe_(is_pipe(fd)), filling_(nullptr) {
  output_writer::instance().add_stream(*this);
}

void output_stream::make_room(size_t n) {
  if (filling_->length > 0) hand_over(false);
  // A unit larger than any buffer (none of the loops makes one) gets a buffer of its size.
  if (n > filling_->capacity) {
    filling_->bytes = std::make_unique_for_overwrite<uint8_t[]>(n);
    filling_->capacity = n;
  }
}

void output_stream::hand_over(bool closes) { output_writer::instance().hand_over(*this, closes); }

void output_stream::retire() { hand_over(true); }

bool output_stream::pipe_takes_at_once(size_t n) const {
  if (!pipe_) return false;
  const int capacity = fcntl(fd_, F_GETPIPE_SZ);
  int queued = 0;
  if (capacity < 0 || ioctl(fd_, FIONREAD, &queued) != 0) return false;
  return static_cast<size_t>(capacity) >= static_cast<size_t>(queued) + n + 2 * kPipePage;
}
