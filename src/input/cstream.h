#pragma once
// The channel of one PID: its buffer, connection, reader thread, access-unit list, stream id,
// reception statistics and the consumption state of the output side.
#include <netinet/in.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "index/xlist.h"
#include "input/cbuffer.h"
#include "mux/time_line.h"
#include "mux/video_course.h"
#include "mux/audio_frame_follower.h"
#include "mux/pes_header.h"

struct pack_buffer;

enum stream_kind : int32_t { kind_detect = 0, kind_video = 1, kind_audio = 2 };

inline constexpr int32_t kAudioBufferSize = 200000;
inline constexpr int32_t kVideoBufferSize = 4000000;
inline constexpr int kStatusCapacity = 100;
inline constexpr int kMinStatusCapacity = 50;

// Number of channels that exist; a new channel takes it as its number.
extern int live_channels;

class CStream {
 public:
  CStream(int32_t kind, const char* host_name, int pid, int stream_port, int udp_port, bool log, bool debug,
          bool realtime);
  // A channel over a buffer that the caller feeds itself (tests, fuzzing): no connection and no
  // reader thread. Takes ownership of the buffer once it returns, after the first unit is indexed;
  // when it throws, the buffer (stopped) stays the caller's.
  CStream(int32_t kind, CBuffer* fed_buffer);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  int get_sid() const { return sid; }
  void set_sid(int new_sid) { sid = static_cast<uint8_t>(new_sid); }
  double first_pts();
  // The received time stamp that is time 0 of the recording: pack filling places every unit's time
  // stamp on the time line that begins there.
  void set_time_base(double time_base) { start_time_line(time_base); }
  // AC-3: the sub-stream number of private stream 1 that the stream's packets carry.
  void set_substream(uint8_t number) { substream = number; }
  // The status text ("rt:0750", with "-debug" the long form) over the interval since the last
  // call or begin_status_interval: kbit/s received, the largest read, ...; the counters restart.
  void status(char* text, int capacity);
  // Starts the next status interval now, forgetting what was received before: once the channels
  // are open, so that the bytes the receiver sends at once on connecting (its buffer) and the
  // time spent opening the other channels do not make the first rates.
  void begin_status_interval();

  void fill_pack(pack_buffer& pack);
  // At the orderly end of a program stream: the bytes from the read position to the end of the
  // audio frame in progress (0 at a frame boundary or when the frames cannot be followed), and a
  // pack that carries up to tail_left of them followed by a padding stream.
  int32_t bytes_to_frame_end();
  void fill_audio_tail(pack_buffer& pack, int32_t& tail_left);
  // A filled video pack whose last unit is whole: it may end a file that ends for a loss.
  bool pack_ends_with_whole_unit(const pack_buffer& pack) const;
  int32_t write_pes(uint8_t* out);
  int32_t write_raw_audio(uint8_t* out);

  friend void read_thread(CStream* stream);

  // Reception statistics, written by the reader thread and read and reset by the main thread.
  struct statistics {
    std::atomic<int32_t> lost{0};  // "pl": minus the datagrams lost
    std::atomic<int64_t> datagrams_lost{0};  // sequence numbers that never came, over the whole run
    std::atomic<int32_t> bytes_in{0};
    std::atomic<int32_t> max_read{0};
  };

 private:
  // Stops and joins both threads, then frees the list, the sockets and the buffer.
  void tear_down();
  void fill_video(pack_buffer& pack);
  void fill_audio(pack_buffer& pack);
  // Copies up to room bytes of the current unit from the read position; returns how many.
  int32_t copy_from_unit(uint8_t* out, int32_t room);
  // Separate-stream and raw modes: releases the finished unit and takes the next once one more is
  // indexed; false when nothing is ready.
  bool take_ready_unit();
  void rebase_video_scr();
  // Makes the list's oldest unit the current one, to be read from its start.
  void take_oldest_unit();
  int video_timestamps_size() const;
  void write_video_timestamps(uint8_t* header) const;
  void start_time_line(double time_base);
  // Makes the oldest unit current with its PTS placed on the time line (kNoPts when it had none or
  // is held back as a possible outlier). audio_expected: where an audio stream's course puts it.
  void take_placed_unit(std::optional<double> audio_expected = std::nullopt);
  // Releases the finished unit and takes the next, placed.
  void take_next_unit();
  // The frames that begin among payload bytes just copied: offset of the first, its output time.
  struct audio_frames {
    int first = -1;
    int count = 0;
    double time = 0;
  };
  double next_audio_pts() const;
  bool carries_ac3() const;
  int substream_header_size() const;
  void write_substream_header(uint8_t* at, const audio_frames& begun) const;
  audio_frames copy_audio_payload(uint8_t* out, int n);
  void take_first_audio_unit(uint8_t* scratch, int scratch_size);
  void align_first_audio_frame(uint8_t* scratch, int scratch_size);
  void check_audio_gap();
  // Skips the bytes before the first MPEG audio frame start of the current unit; returns them.
  int skip_to_audio_frame(uint8_t* scratch, int scratch_size);

 public:
  int32_t number;
  int32_t kind;
  CBuffer* buffer = nullptr;
  xlist* list = nullptr;
  std::thread reader;
  stream_pos read_pos = 0;
  xelem unit{};  // the current unit; in pack filling its pts is placed on the time line
  int32_t unit_left = 0;
  uint8_t sid = 0;
  int sock = -1;
  int udp_sock = 0;
  in_addr receiver{};
  bool first_fill = true;
  bool log;
  bool realtime;
  time_line timeline;  // pack filling: unit.pts and unit_pts are placed on it
  video_course course;
  bool debug;
  double drift = 0;
  statistics stats;
  int32_t padding = 0;
  std::chrono::steady_clock::time_point status_interval_start{};
  double video_scr = 0;
  bool video_scr_rebased = false;  // video_scr was just set from a sequence header's PTS
  int32_t pack_unit_kind = 0;
  bool pts_pending = false;
  int32_t unit_count = 0;
  double unit_dts_lead = 0;  // video: received PTS - DTS of the current unit, 0 without DTS
  double ticks_per_byte = 0;
  double unit_pts = 0;
  double prev_unit_pts = 0;
  double audio_seconds = 0;
  audio_frame_follower frames;
  bool unit_anchored = false;      // the current unit's first frame start has been seen
  double anchor_time = 0;          // output time of the latest frame start that carried a unit's PTS
  int64_t bytes_since_anchor = 0;  // payload bytes from that frame start to the read position
  uint8_t substream = kFirstAc3Substream;

 private:
  std::atomic<bool> stopping{false};
};

void read_thread(CStream* stream);
