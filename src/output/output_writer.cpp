#include "output/output_writer.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "base/fatal_error.h"
#include "base/status_line.h"
#include "base/wait_deadline.h"
#include "output/output_file.h"
#include "output/output_stream.h"

namespace {
constexpr const char* kCloseFailed = "cannot write output file: close failed";

std::atomic<output_writer*> the_writer{nullptr};

// Standard output into a pipe whose reading end was closed.
bool reader_went_away(const output_stream& stream, int error) { return stream.is_standard_output() && error == EPIPE; }

// The signals that request a stop or a next file go to the loop: the writer's writes never see
// EINTR. The writer is started with them blocked, so that none can reach it before it runs.
sigset_t request_signals() {
  sigset_t requests;
  sigemptyset(&requests);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&requests, signal);
  return requests;
}

void set_signal_mask(int how, const sigset_t* mask, sigset_t* previous) {
  const int error = pthread_sigmask(how, mask, previous);
  if (error != 0) fatal_errorf("cannot block signals in the writer thread: %s", std::strerror(error));
}

// A thread started from here inherits the blocked requests; the caller's mask is as before after.
std::thread start_with_requests_blocked(std::function<void()> body) {
  const sigset_t requests = request_signals();
  sigset_t previous;
  set_signal_mask(SIG_BLOCK, &requests, &previous);
  std::thread thread(std::move(body));
  set_signal_mask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

// A descriptor left non-blocking by whoever handed it over is waited for instead of failing.
void wait_until_writable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  output_blocking blocked;
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

// Writes n bytes, resuming after short writes; the bytes written, fewer with errno set when the
// system refuses the rest.
size_t write_all(int fd, const uint8_t* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w;
    {
      output_blocking blocked;
      w = write(fd, bytes + done, n - done);
    }
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_writable(fd);
    } else {
      if (w == 0) errno = EIO;
      break;
    }
  }
  return done;
}

void count_bytes_out(size_t n) { output_bytes_out.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed); }

// The file holds its whole buffers and a prefix of the one that failed: cut it back to the last
// unit end within what it holds. Only a regular file can be cut; the process ends anyway, so a
// cut the system refuses leaves the file as it is. A file left without one whole unit (a full disk
// right after a file change) is no part of the recording: it goes. What stays of the failed buffer
// counts as written: the prefix the file keeps, or, for a pipe or a device, the prefix that went out.
void cut_to_whole_units(const output_stream& stream, int64_t file_length, const output_buffer& failed, int units,
                        size_t written) {
  const int fd = stream.fd();
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  if (!S_ISREG(status.st_mode)) {
    count_bytes_out(written);
    return;
  }
  int64_t cut = file_length;
  for (int i = 0; i < units; ++i) {
    const int64_t end = file_length + failed.unit_ends[i];
    if (end <= status.st_size) cut = end;
  }
  if (cut < status.st_size && ftruncate(fd, cut) != 0) cut = status.st_size;
  // Standard output has no name of its own to remove: "standard output" names no file.
  if (cut == 0 && !stream.is_standard_output() && unlink(stream.name().c_str()) == 0) {
    note_output_file_removed(stream.name());
  }
  count_bytes_out(static_cast<size_t>(cut - file_length));
}
}  // namespace

output_writer& output_writer::instance() {
  // Created once by the loop's thread, before any other thread may look for it; never destroyed,
  // as exit() runs static destructors while the thread still waits for work.
  output_writer* writer = the_writer.load();
  if (writer == nullptr) {
    writer = new output_writer;
    the_writer.store(writer);
    set_fatal_output_hold(hold_output);
  }
  return *writer;
}

output_writer::output_writer() : thread_(start_with_requests_blocked([this] { run(); })) {}

output_buffer* output_writer::take_empty() {
  if (empty_.empty()) return new output_buffer;
  output_buffer* buffer = empty_.back();
  empty_.pop_back();
  return buffer;
}

void output_writer::recycle(output_buffer* buffer) {
  buffer->clear();
  empty_.push_back(buffer);
}

void output_writer::hand_over(output_stream& stream, bool closes_stream) {
  std::unique_lock lock(mutex_);
  output_buffer* full = stream.filling_;
  full->stream = &stream;
  full->closes_stream = closes_stream;
  if (!closes_stream && queue_.empty() && !writing_ && !held_ && stream.pipe_takes_at_once(full->length)) {
    write_in_place(lock, *full);
    return;
  }
  if (queue_.size() >= kQueuedBuffers || held_) {
    output_blocking blocked;
    loop_waits_ = true;
    room_.wait(lock, [this] { return queue_.size() < kQueuedBuffers && !held_; });
    loop_waits_ = false;
  }
  queue_.push_back(full);
  ++handed_over_;
  work_.notify_one();
  stream.filling_ = closes_stream ? nullptr : take_empty();
}

// With nothing queued before it and a pipe that takes it whole, the loop writes the buffer itself:
// the write cannot wait, and the bytes go out from the core that made them.
void output_writer::write_in_place(std::unique_lock<std::mutex>& lock, output_buffer& buffer) {
  writing_ = true;
  ++handed_over_;
  lock.unlock();
  write_and_close(buffer);
  lock.lock();
  buffer.clear();
  finish_write();
}

void output_writer::wait_until_written() {
  std::unique_lock lock(mutex_);
  const uint64_t target = handed_over_;
  if (written_ >= target) return;
  output_blocking blocked;
  done_.wait(lock, [this, target] { return written_ >= target && !held_; });
}

void output_writer::add_stream(output_stream& stream) {
  std::lock_guard lock(mutex_);
  stream.filling_ = take_empty();
  streams_.push_back(&stream);
}

uint64_t output_writer::handed_over() const {
  std::lock_guard lock(mutex_);
  return handed_over_;
}

size_t output_writer::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool output_writer::loop_waits_for_room() const {
  std::lock_guard lock(mutex_);
  return loop_waits_;
}

void output_writer::run() {
  // A thread starts with its creator's scheduling: the receiving loop's real-time priority is not
  // for the disk. Nothing to do when this fails: the thread then only keeps that priority.
  const sched_param normal{};
  (void)pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
  // Named, so that thread listings (top -H, /proc) tell it from the receiving thread.
  (void)pthread_setname_np(pthread_self(), "quorix-writer");
  std::unique_lock lock(mutex_);
  for (;;) {
    // Once held, the thread stands still until the process ends.
    work_.wait(lock, [this] { return !queue_.empty() && !held_; });
    output_buffer* buffer = queue_.front();
    queue_.pop_front();
    writing_ = true;
    room_.notify_one();
    lock.unlock();
    write_and_close(*buffer);
    lock.lock();
    output_stream* stream = buffer->stream;
    if (buffer->closes_stream) {
      std::erase(streams_, stream);
      delete stream;
    }
    recycle(buffer);
    finish_write();
  }
}

void output_writer::finish_write() {
  writing_ = false;
  ++written_;
  done_.notify_all();
}

void output_writer::write_and_close(output_buffer& buffer) {
  output_stream& stream = *buffer.stream;
  const char* what = "write";
  const char* failure_message = buffer.failure_message;
  // What a file still held when it was closed failed in its close, as a stdio stream's would.
  if (buffer.closes_stream) {
    what = "close";
    failure_message = kCloseFailed;
  }
  const size_t written = write_all(stream.fd_, buffer.bytes.get(), buffer.length);
  int error = errno;
  bool failed = written != buffer.length;
  if (failed) {
    cut_to_whole_units(stream, stream.file_length_, buffer, buffer.units.load(std::memory_order_relaxed), written);
  } else {
    count_written(stream, buffer.length);
    if (buffer.closes_stream) {
      output_blocking blocked;
      failed = close(stream.fd_) != 0;
      error = errno;
      what = "close";
      failure_message = kCloseFailed;
    }
  }
  if (!failed) return;
  {
    // A process end for an error that is under way meanwhile goes on without this file.
    std::lock_guard lock(mutex_);
    stream.failed_ = true;
    writing_ = false;
    done_.notify_all();
  }
  if (reader_went_away(stream, error)) {
    // A player that was closed ("-o - | mpv"): no fault of the disk or of quorix.
    set_fatal_context("%s: its reader closed it, nothing more can be written (%s: %s)", stream.name().c_str(), what,
                      std::strerror(error));
  } else {
    set_fatal_context("%s: %s: %s", stream.name().c_str(), what, std::strerror(error));
  }
  fatal_error(failure_message != nullptr ? failure_message : kCloseFailed);
}

void output_writer::count_written(output_stream& stream, size_t n) {
  stream.file_length_ += static_cast<int64_t>(n);
  count_bytes_out(n);
}

void output_writer::write_held(output_buffer& buffer) {
  output_stream& stream = *buffer.stream;
  if (stream.failed_) return;
  const int units = buffer.units.load(std::memory_order_acquire);
  const size_t length = units == 0 ? 0 : buffer.unit_ends[units - 1];
  const size_t written = write_all(stream.fd_, buffer.bytes.get(), length);
  if (written == length) {
    count_written(stream, length);
    return;
  }
  cut_to_whole_units(stream, stream.file_length_, buffer, units, written);
  stream.failed_ = true;
}

void output_writer::hold() {
  output_writer* writer = the_writer.load();
  if (writer == nullptr) return;
  std::unique_lock lock(writer->mutex_);
  writer->held_ = true;
  if (std::this_thread::get_id() != writer->thread_.get_id()) {
    writer->done_.wait(lock, [writer] { return !writer->writing_; });
  }
  for (output_buffer* buffer : writer->queue_) writer->write_held(*buffer);
  for (output_stream* stream : writer->streams_) {
    // A stream whose last buffer is queued has none of its own any more.
    if (stream->filling_ == nullptr) continue;
    stream->filling_->stream = stream;  // the loop sets it only when it hands the buffer over
    writer->write_held(*stream->filling_);
  }
  // Kept locked: no loop hands over, and the writer takes nothing, until the process ends.
  lock.release();
}

void hold_output() { output_writer::hold(); }
