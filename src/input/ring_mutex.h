#pragma once
// The lock of a ring buffer. A ring that a thread of its own fills (a test's writer) is locked for
// every access; a ring that the receiving loop fills is read and written by that loop's thread
// alone, so there the lock is a no-op, which the ThreadSanitizer build holds it to.
#include <mutex>

class ring_mutex {
 public:
  void lock() {
    if (shared_) mutex_.lock();
  }
  void unlock() {
    if (shared_) mutex_.unlock();
  }
  // Only while the ring is not locked, by the thread that uses it from then on.
  void set_shared(bool shared) { shared_ = shared; }

 private:
  std::mutex mutex_;
  bool shared_ = true;
};
