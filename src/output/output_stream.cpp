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

// A pipe as standard output is widened to four buffers where the system allows it (64 KiB by
// default, at most 1 MiB unless raised), else to two: a buffer then goes out in one write instead
// of blocking four times for the reader, and the loop can write it itself while the reader is less
// than three buffers behind. A reader that drains in large reads leaves the pipe holding a buffer or
// two most of the time, and with two buffers the loop could then seldom write itself. Where the
// system refuses both, the pipe keeps its size.
constexpr size_t kWidePipeBuffers[] = {4, 2};

// The pipe's size in bytes, 0 for anything else. Asked once: the question waits for the pipe's lock,
// which its reader takes for every read.
size_t pipe_capacity(int fd, bool widen) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return 0;
  int capacity = -1;
  if (widen) {
    for (size_t buffers : kWidePipeBuffers) {
      capacity = fcntl(fd, F_SETPIPE_SZ, static_cast<int>(buffers * kOutputBufferSize));
      if (capacity > 0) break;
    }
  }
  if (capacity < 0) capacity = fcntl(fd, F_GETPIPE_SZ);
  return capacity > 0 ? static_cast<size_t>(capacity) : 0;
}
}  // namespace

output_stream::output_stream(int fd, std::string name, bool standard_output)
    : fd_(fd),
      name_(std::move(name)),
      standard_output_(standard_output),
      pipe_capacity_(pipe_capacity(fd, standard_output)),
      filling_(nullptr) {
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
  if (pipe_capacity_ == 0) return false;
  int queued = 0;
  if (ioctl(fd_, FIONREAD, &queued) != 0) return false;
  return pipe_capacity_ >= static_cast<size_t>(queued) + n + 2 * kPipePage;
}
