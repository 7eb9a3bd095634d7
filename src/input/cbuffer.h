#pragma once
// The ring buffer of one stream, addressed by stream position (bytes since the stream began).
// One thread writes, scans and reads it, without locking: the receiving loop in a recording, the
// test or fuzz target that feeds it otherwise. A wait for bytes pumps its byte supply; without one
// nothing can come, and a wait only lets the time pass. Only Stop may come from another thread.
#include <atomic>
#include <cstdint>

#include "base/wait_deadline.h"
#include "index/stream_input.h"
#include "index/stream_pos.h"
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
  int32_t GetFillLevel() const;
  // Waits until the len bytes from pos are there; a stream silent too long is lost. Then asks the
  // processor to fetch the fetch_ahead bytes after them (up to the ring's end), for a reader that
  // copies on from there: bytes that arrived a while ago are no longer in the cache.
  int CopyBuffer(stream_pos pos, uint8_t* destination, int32_t len, int32_t fetch_ahead = 0);
  int32_t RemovePadding(stream_pos pos, int32_t len);
  void DiscardToPtr(stream_pos ptr);

  // Ends every present and future wait with stream_stopped (a present one at its next look);
  // used before the channel goes.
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
  stream_pos received_end() const;

  // What a wait for bytes pumps: the receiving loop, or a test's feeder; nullptr: none.
  void supply_from(byte_supply* supply) { supply_ = supply; }

  // The stream this buffer belongs to, for the line of context before a fatal message.
  stream_context context;

 private:
  uint8_t* address_of(stream_pos pos) const;  // storage address of a position
  // The state line printed before a copy, padding or wait failure ends the process.
  void print_state(stream_pos pos, int32_t len) const;
  // Pumps the supply until data is added; false when the stream has been silent too long.
  bool wait_for_more();
  void wait_for_data(const char* timeout_message, stream_pos pos, int32_t len);
  // First match of the start code search in the n positions from pos (stored at p), which all lie
  // below lIn - 3. kNoPosition if none.
  stream_pos search_range(stream_pos pos, uint8_t* p, int64_t n, uint8_t value, uint8_t mask, uint8_t* id);
  // A read from before the oldest byte held, or of a negative length, is a fault.
  void check_readable(stream_pos pos, int32_t len) const;
  // Copies len bytes stored from q, where the ring's writing end is at `in`.
  void copy_out(const uint8_t* q, const uint8_t* in, uint8_t* destination, int32_t len) const;
  // Asks the processor to fetch the len bytes after the `copied` ones stored from q, as far as the
  // ring's end.
  void fetch_after(const uint8_t* q, int32_t copied, int32_t len) const;
  // Positions from pos (stored at p) whose start code candidates can be examined now.
  int64_t examinable_from(stream_pos pos, const uint8_t* p) const;

  uint8_t* pBuf;
  uint8_t* pIn;
  uint8_t* pOut;
  int32_t size;
  int64_t lIn = 0;
  int64_t lOut = 0;
  activity_mark last_added_;  // the writer's last commit
  std::atomic<bool> stopping_{false};
  bool ended_ = false;
  byte_supply* supply_ = nullptr;
};
