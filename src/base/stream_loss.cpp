/*
 * Keeps the first stream loss, with the context line of the thread that noted it, until
 * clear_stream_loss; later losses leave that record unchanged. The retry flag decides whether a
 * failed connection ends the process or is thrown as such a loss.
 */
#include "base/stream_loss.h"

#include <atomic>
#include <mutex>
#include <string>

#include "base/fatal_error.h"
#include "base/status_line.h"

namespace {
std::mutex first_mutex;
std::atomic<const char*> first_loss{nullptr};
std::string first_context;  // first_mutex held
}  // namespace

void stream_lost_here(const char* message) {
  // Fuzzing: a fatal condition ends the input, as the time-out did.
  if (fatal_errors_intercepted()) fatal_error(message);
  note_stream_loss(message);
  throw stream_lost{message};
}

void note_stream_loss(const char* message) {
  std::lock_guard lock(first_mutex);
  if (first_loss.load() == nullptr) {
    first_context = fatal_context_of_this_thread();
    // Only the pointer is kept, so the message must outlive the record, as a string literal does.
    first_loss.store(message);
  }
}

const char* first_stream_loss() { return first_loss.load(); }

void adopt_first_loss_context() {
  std::lock_guard lock(first_mutex);
  // Without a stored context the calling thread keeps the line it already has.
  if (!first_context.empty()) set_fatal_context("%s", first_context.c_str());
}

void clear_stream_loss() {
  std::lock_guard lock(first_mutex);
  first_loss.store(nullptr);
  first_context.clear();
}

namespace {
std::atomic<bool> retrying{false};
}

bool loss_ends_recording() { return !retrying.load(); }

void retry_after_loss(bool on) { retrying.store(on); }

void connection_failed(const char* message) {
  if (loss_ends_recording()) fatal_error(message);
  stream_lost_here(message);
}
