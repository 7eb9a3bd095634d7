#pragma once
// The bounded list of indexed access units of one stream. One producer (the scanner thread that
// the constructor starts), one consumer (the output loop). The stream bytes stay in the CBuffer.
// A ring with an atomic count: neither side takes the mutex while the list is neither empty nor
// full, and each wakes the other only when that one sleeps (the scanner once a quarter is free).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "input/cbuffer.h"
#include "input/wait_deadline.h"

struct xelem {
  stream_pos pos;  // first byte of the unit
  int32_t len;     // bytes pos .. pos + len - 1
  double pts;      // 90 kHz ticks, -1 when the PES header had none
  int32_t kind;    // video: 1 sequence header, 2 group of pictures, 0 other; audio: 0
  double dts = -1; // video: 90 kHz ticks of the DTS that came with the PTS, -1 when the header had none
};

inline bool has_pts(const xelem& elem) { return elem.pts >= 0; }

enum unit_kind : int32_t { unit_other = 0, unit_sequence_header = 1, unit_group_of_pictures = 2 };
enum stream_type_kind : int32_t { type_detect = 0, type_video = 1, type_audio = 2 };

inline constexpr int kMaxListElems = 100;

class xlist {
 public:
  xlist(CBuffer* buffer, int32_t type);
  // Stops and joins the scanner: a destroyed list leaves no thread behind.
  ~xlist();
  xlist(const xlist&) = delete;
  xlist& operator=(const xlist&) = delete;

  xelem getelem();
  void release();
  int sid();
  int32_t type() const { return stream_type; }
  int32_t count() const { return num_elems.load(std::memory_order_relaxed); }

  // Producer side.
  CBuffer* stream_buffer() const { return buffer; }
  void set_stream_id(uint8_t id) { stream_id = id; }
  // Waits while the list is full (once full, until a quarter is free); when the consumer takes
  // nothing for too long, the stream is lost with the scanner's message.
  void wait_for_space(const char* timeout_message);
  // Stores a record; the caller has waited for space.
  void append(const xelem& elem);
  // Stops the scanner's waits; the buffer must be stopped as well to end its searches.
  void stop();
  // The scanner ended (its stream was lost, or an intercepted fatal error): no record will come.
  bool scanner_ended();

 private:
  void start_scanner();
  // The scanner ended: a loss with its message, or an intercepted fatal error (nullptr).
  void end_scanner(const char* message);
  void wait_while_empty(std::unique_lock<std::mutex>& lock, const char* timeout_message);

  // Consumer side: the oldest record is removed, and the space notified if the scanner waits.
  void drop_oldest();
  bool producer_may_continue() const;  // mutex held

  xelem elems[kMaxListElems];
  int32_t max_elems = kMaxListElems;
  std::atomic<int32_t> num_elems{0};
  int32_t head = 0;  // the oldest record; the consumer's
  int32_t tail = 0;  // where the next record goes; the producer's
  std::atomic<bool> consumer_waiting{false};
  std::atomic<bool> producer_waiting{false};
  CBuffer* buffer;
  std::mutex mutex;
  std::condition_variable condition;
  uint8_t stream_id = 0;
  std::thread thread;
  int32_t stream_type;
  std::atomic<bool> stopping{false};
  bool scanner_gone = false;  // mutex held
  const char* lost_message = nullptr;  // the scanner's, mutex held
  activity_mark last_appended;
  activity_mark last_released;  // or since the list became full
};

// Finds out from the stream whether it is video (1) or audio (2); ends the process when it
// cannot tell within the first 100,000 bytes.
int32_t detect_stream_type(CBuffer* buffer);

void m_fill_video(xlist* list);
void m_fill_audio(xlist* list);
