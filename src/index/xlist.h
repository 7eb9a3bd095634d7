#pragma once
// The bounded list of indexed access units of one stream, and the scanner that fills it. No
// thread of its own: the scanner runs over what has arrived whenever the list is scanned (by the
// receiving loop after it received, or by a consumer that finds the list empty). The stream bytes
// stay in the stream's buffer.
#include <cstdint>
#include <memory>

#include "base/wait_deadline.h"
#include "index/access_unit.h"
#include "index/stream_coding.h"
#include "index/stream_input.h"
#include "index/stream_scanner.h"

inline constexpr int kMaxListElems = 100;

class xlist : public unit_sink {
 public:
  // With stream_kind::detect the stream's type is found out first, from the bytes as they come.
  xlist(stream_input& input, stream_kind type);
  xlist(const xlist&) = delete;
  xlist& operator=(const xlist&) = delete;

  // The oldest unit; while there is none, scans and lets more bytes come, until the stream is
  // taken as lost ("xlist::getelem timeout wait for data", or the scanner's message).
  xelem getelem();
  void release();
  // The stream id, once the first unit is there (waits as getelem, "xlist::sid: ...").
  int sid();
  stream_kind type() const { return stream_type; }
  int32_t count() const { return num_elems; }

  // Indexes what has arrived, as far as the list has room. The stream is lost when its scanner
  // waits for bytes that do not come, or its list stays full while the consumer takes nothing, for
  // the silence limit: the scanner's message, thrown by getelem once the units before are taken.
  void scan();
  // No unit will come any more: the stream was lost, or its input ended and all of it is indexed.
  bool scanner_ended() const { return lost_message != nullptr || input_done; }

  // unit_sink, for the scanner.
  bool full() const override { return num_elems == kMaxListElems; }
  void append(const xelem& elem) override;
  void set_stream_id(uint8_t id) override { stream_id = id; }

 private:
  // Scans and lets bytes come until a unit is listed.
  void wait_while_empty(const char* timeout_message);
  void detect_type();
  void check_full_list(wait_clock::time_point& next_look);

  xelem elems[kMaxListElems];
  int32_t num_elems = 0;
  int32_t head = 0;  // the oldest unit
  int32_t tail = 0;  // where the next unit goes
  stream_input& input;
  std::unique_ptr<stream_scanner> scanner;
  uint8_t stream_id = 0;
  stream_kind stream_type;
  const char* lost_message = nullptr;  // the scanner's loss, reported once its units are taken
  bool input_done = false;
  silence_watch full_watch;
  silence_watch starved_watch;
  bool consumer_waiting = false;  // inside getelem or sid: their deadline decides
  struct consumer_wait {
    explicit consumer_wait(bool& flag) : flag_(flag) { flag_ = true; }
    ~consumer_wait() { flag_ = false; }
    consumer_wait(const consumer_wait&) = delete;
    consumer_wait& operator=(const consumer_wait&) = delete;
    bool& flag_;
  };
  bool was_full = false;
  activity_mark last_appended;
  activity_mark last_released;  // or since the list became full
};
