#pragma once
// Follows the frames of an MPEG audio or AC-3 elementary stream through its bytes as they are
// copied into packs, so that a packet knows which frames begin in it: a packet's PTS belongs to
// the first frame that begins in it (ISO/IEC 13818-1 2.4.3.7), and the AC-3 sub-stream header
// counts and points at those frames. Frame lengths come from each frame's header; after a header
// that is no valid one, the follower searches for the next valid header.
#include <cstdint>

class audio_frame_follower {
 public:
  // The frame starts among the bytes of one feed, as offsets into them.
  struct starts {
    int first = -1;  // -1: no frame begins in these bytes
    int last = -1;   // the last frame start among them
    int count = 0;
  };

  explicit audio_frame_follower(bool ac3 = false) : ac3(ac3) {}
  // The next byte fed begins a frame (the stream was aligned to a frame start).
  void begin_at_frame();
  // Lost sync: the next frame start is searched for.
  void search();

  starts feed(const uint8_t* bytes, int count);

  // True once a valid header was seen; ticks_per_byte then holds its stream's rate.
  bool has_rate() const { return rate_known; }
  double ticks_per_byte() const { return rate; }
  // Samples per second of the latest valid header; 0 before the first.
  int sample_rate() const { return samples_per_second; }
  // Bytes still to come before the next frame start: exact within a frame whose header is read,
  // the rest of the header while it is incomplete (feed those, then ask again), 0 at a frame start
  // or while searching.
  int32_t bytes_to_frame_end() const;
  // The frame in progress has begun but its header is not complete yet.
  bool header_incomplete() const { return state == phase::header && have > 0; }
  // Bytes of the frame in progress fed so far (0 at a frame start or while searching).
  int32_t bytes_into_frame() const;

 private:
  int header_size() const;
  int frame_length(const uint8_t* header) const;
  void read_header();
  void take_rate(const uint8_t* header);
  // One byte into the search window; true when the window holds a valid header.
  bool search_byte(uint8_t byte);

  enum class phase { header, body, searching };
  static constexpr int kMaxHeader = 6;

  bool ac3;
  phase state = phase::searching;
  uint8_t header[kMaxHeader] = {};
  int have = 0;          // header bytes collected (header phase), window fill (searching)
  int32_t body_left = 0;  // body phase: bytes up to the next frame start
  int32_t frame_bytes = 0;  // body phase: the length of the frame in progress
  bool rate_known = false;
  double rate = 0;
  int samples_per_second = 0;
};
