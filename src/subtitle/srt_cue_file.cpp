#include "subtitle/srt_cue_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fatal_error.h"
#include "subtitle/srt_time.h"

namespace {
constexpr char kArrow[] = " --> ";
constexpr mode_t kFileMode = 0666;  // less the umask, as the media files

// All of the bytes, or the errno of the failure.
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}
}  // namespace

srt_cue_file::srt_cue_file(std::string path, double origin) : path_(std::move(path)), origin_(origin) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd_ < 0) fatal_errorf("cannot open subtitle file %s: %s", path_.c_str(), std::strerror(errno));
}

srt_cue_file::~srt_cue_file() {
  if (fd_ >= 0) close();
}

void srt_cue_file::write(const teletext_cue& cue) {
  const std::string text = std::to_string(cues_ + 1) + "\n" + srt_timestamp(srt_ticks(cue.start, origin_)) +
                           kArrow + srt_timestamp(srt_ticks(cue.end, origin_)) + "\n" + cue.text + "\n\n";
  if (const int error = write_all(fd_, text.data(), text.size()); error != 0) write_failed(error);
  ++cues_;
  whole_size_ += static_cast<off_t>(text.size());
}

void srt_cue_file::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fatal_errorf("cannot close subtitle file %s: %s", path_.c_str(), std::strerror(errno));
}

void srt_cue_file::write_failed(int error) {
  // The part of a cue the disk took is cut off; if that fails too, there is nothing more to do.
  (void)!ftruncate(fd_, whole_size_);
  fatal_errorf("cannot write subtitle file %s: %s", path_.c_str(), std::strerror(error));
}
