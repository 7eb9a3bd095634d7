#pragma once
// The ring buffer of one stream, addressed by stream position (bytes since the stream began).
// In a recording the receiving loop writes and the same thread scans and reads, without locking;
// a wait for bytes pumps the loop. A buffer that a test feeds from a thread of its own is guarded
// by its mutex, and a wait sleeps until that writer commits.
#include <atomic>
#include <condition_variable>
#include <cstdint>

#include "base/wait_deadline.h"
#include "index/stream_input.h"
#include "index/stream_pos.h"
#include "input/ring_mutex.h"
#include "input/stream_context.h"

// What lets more bytes come into a buffer while its reader waits (the receiving loop).
class byte_supply {
 public:
  // Receives what comes until `until` at most; returns early once something came.
  virtual void pump(wait_clock::time_point until) = 0;

 protected:
  ~byte_supply() = default;
};

// Zero bytes dropped by RemovePadding since the last status line.
extern std::atomic<int32_t> padding_removed;

class CBuffer : public stream_input {
 public:
  static constexpr int kScratchBytes = 3;  // copy of the ring's first bytes past its end

  explicit CBuffer(int32_t size);
  ~CBuffer() override;
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

  int32_t GetFreeSpace(uint8_t** write_pointer);
  void CommitWrite(int32_t n);
  int32_t GetFillLevel();
  // Waits until the len bytes from pos are there; a stream silent too long is lost. Then asks the
  // processor to fetch the fetch_ahead bytes after them (up to the ring's end), for a reader that
  // copies on from there: bytes that arrived a while ago are no longer in the cache.
  int CopyBuffer(stream_pos pos, uint8_t* destination, int32_t len, int32_t fetch_ahead = 0);
  int32_t RemovePadding(stream_pos pos, int32_t len);
  void DiscardToPtr(stream_pos ptr);

  // Lets the writer sleep while the ring is full; returns once a quarter of the ring is free, once
  // a reader waits for data while some space is free (it cannot go on before more arrives), or at
  // Stop. Releasing space wakes the writer only then, not at every released unit.
  void WaitForFreeSpace();
  // Ends every present and future wait with stream_stopped; used before the channel goes.
  void Stop();
  // The writer adds nothing more (a buffer fed from memory): a wait for bytes past the end takes
  // its time-out path at once.
  void MarkEnd();
  bool stopping() const { return stopping_.load(); }
  // The scanners' view: reads that never wait.
  stream_pos search(stream_pos from, stream_pos end, uint8_t value, uint8_t mask, uint8_t* code,
                    stream_pos* examined) override;
  bool copy(stream_pos pos, uint8_t* destination, int32_t n) override;
  int32_t remove_padding(stream_pos pos, int32_t n) override { return RemovePadding(pos, n); }
  void discard_to(stream_pos pos) override { DiscardToPtr(pos); }
  int32_t capacity() const override { return size; }

  // Waits for bytes past those a read found missing, until `until` at most.
  void wait_for_bytes(wait_clock::time_point until) override;
  bool ended() const override;
  const activity_mark& last_added() const override { return last_added_; }
  void set_as_fatal_context() const override { context.set_as_fatal_context(); }
  void expect_unit(const char* note) override { context.expect_unit(note); }
  void note_unit_found() override { context.note_unit_found(); }
  // The position after the last byte that arrived.
  stream_pos received_end();

  // Waits for bytes pump the supply instead of waiting for a writer thread, and the ring is that
  // thread's alone; nullptr: a thread writes (a buffer fed by a test). Not while the ring is in use.
  void supply_from(byte_supply* supply) {
    supply_ = supply;
    mutex.set_shared(supply == nullptr);
  }

  // The stream this buffer belongs to, for the line of context before a fatal message.
  stream_context context;

 private:
  uint8_t* address_of(stream_pos pos) const;  // storage address of a position, mutex held
  // The state line printed before a copy, padding or wait failure ends the process; mutex held.
  void print_state(stream_pos pos, int32_t len) const;
  // Waits until the writer adds data; false when the stream has been silent too long.
  bool wait_for_more(std::unique_lock<ring_mutex>& lock);
  void wait_for_data(std::unique_lock<ring_mutex>& lock, const char* timeout_message, stream_pos pos,
                     int32_t len);
  // The writer's condition to go on; mutex held.
  bool writer_may_continue() const;
  // First match of the start code search in the n positions from pos (stored at p), which all lie
  // below lIn - 3; reads the ring without the mutex (the writer never touches those bytes, and only
  // positions behind the search are released). kNoPosition if none.
  stream_pos search_range(stream_pos pos, uint8_t* p, int64_t n, uint8_t value, uint8_t mask, uint8_t* id);
  // A read from before the oldest byte held, or of a negative length, is a fault; mutex held.
  void check_readable(stream_pos pos, int32_t len) const;
  // Copies len bytes stored from q, where the ring's writing end was at `in`, without the mutex (the
  // writer never touches bytes that arrived).
  void copy_out(const uint8_t* q, const uint8_t* in, uint8_t* destination, int32_t len) const;
  // Asks the processor to fetch the len bytes after the `copied` ones stored from q, as far as the
  // ring's end.
  void fetch_after(const uint8_t* q, int32_t copied, int32_t len) const;
  // Positions from pos (stored at p) whose start code candidates can be examined now; mutex held.
  int64_t examinable_from(stream_pos pos, const uint8_t* p) const;

  uint8_t* pBuf;
  uint8_t* pIn;
  uint8_t* pOut;
  int32_t size;
  int64_t lIn = 0;
  int64_t lOut = 0;
  mutable ring_mutex mutex;
  std::condition_variable_any cond;
  std::condition_variable_any space_cond;
  int32_t data_waiters = 0;    // readers inside a wait for data; mutex held
  bool writer_waiting = false;  // the writer sleeps for space; mutex held
  activity_mark last_added_;  // the writer's last commit
  int64_t missing_at = 0;  // lIn when a read last found bytes missing; mutex held
  std::atomic<bool> stopping_{false};
  bool ended_ = false;  // mutex held
  byte_supply* supply_ = nullptr;
};
