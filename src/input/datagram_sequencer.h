#pragma once
// Puts the datagrams of one stream back into the order of their sequence numbers, within a small
// window: a datagram that comes early waits for those before it, a copy of one written is
// dropped, and the sequence numbers that never came are counted as lost once the window has moved
// past them (or the stream went quiet). Datagrams behind the expected number, or more than
// kNewNumberingDistance ahead, lie outside: a run of kRestartRun of them that continue each other
// is followed from its first datagram on. A run far ahead is a loss of every number skipped (the
// receiver went on sending while this side could not read, for as long as that lasted); a run
// behind, or one that begins within kNewNumberingDistance of 0, is a numbering that began anew
// (the sender was restarted). One that no run follows is a late or repeated datagram, or a stray
// number. A copy of one of the last datagrams written (same number, same bytes) begins or
// continues no run.
//
// What counts as lost: every sequence number given up or skipped by a jump ahead; every datagram
// outside the window that began no run and is not a copy of one written, unless its number lies
// within kNewNumberingDistance behind and was given up (counted then); the datagrams of the old
// numbering still waiting when a new numbering begins. Copies of written datagrams do not count.
#include <array>
#include <cstdint>
#include <vector>

class datagram_sequencer {
 public:
  static constexpr int kWindow = 8;  // datagrams that may come ahead of one still missing
  static constexpr int kRestartRun = 3;
  static constexpr int64_t kNewNumberingDistance = 1024;

  enum class verdict { deliver, hold, drop };

  // The stream's first datagram, kept until ready() gives it: the numbering begins there.
  void begin_with(uint32_t sequence, const std::vector<uint8_t>& payload);

  // Where a datagram numbered `sequence` goes. deliver: it is the next one, write it now; hold:
  // store its payload with hold(); drop: a copy, stale, or no room.
  verdict judge(uint32_t sequence, const uint8_t* payload, int32_t length);
  void hold(uint32_t sequence, const uint8_t* payload, int32_t length);

  // The next datagram to write from the held ones, or nullptr. Gives up missing numbers when
  // more than the window came after them. Call taken() once its bytes are written.
  const std::vector<uint8_t>* ready();
  void taken();
  // The stream went quiet: give up the missing numbers before the first held datagram, and a
  // run outside the window. False when there was neither.
  bool give_up_gap();

  int64_t lost() const { return lost_; }

 private:
  struct slot {
    bool used = false;
    uint32_t sequence = 0;
    std::vector<uint8_t> payload;
  };
  slot* find(uint32_t sequence);
  slot* free_slot();
  // Distance of a sequence number from the next one expected, across the 32-bit wrap.
  int64_t ahead(uint32_t sequence) const;
  verdict judge_in_window(uint32_t sequence, int64_t distance, const uint8_t* payload, int32_t length);
  void remember_written(uint32_t sequence, const uint8_t* payload, int32_t length);
  bool copy_of_written(uint32_t sequence, const uint8_t* payload, int32_t length) const;
  bool number_written(uint32_t sequence) const;
  verdict judge_outside(uint32_t sequence);
  // The run outside the window ends without beginning a numbering: its datagrams are dropped.
  void drop_run();
  // The run far ahead of the numbering, not a restart near 0: the numbers before it were lost.
  bool run_jumps_ahead() const;
  // The run is followed: what waits before it is given up, the run waits in order.
  void begin_numbering_at_run();

  // One slot more than the window: a datagram beyond it is stored before the window moves.
  std::array<slot, kWindow + 1> slots_{};
  // Datagrams outside the window that continue each other; the last one's payload comes with
  // hold() after judge() returned hold for it.
  std::array<slot, kRestartRun> run_{};
  int run_length_ = 0;
  int run_age_ = 0;         // datagrams written in the window since the run began
  bool hold_in_run_ = false;  // the next hold() stores into the run
  struct written_mark {
    bool used = false;
    uint32_t sequence = 0;
    uint64_t digest = 0;
  };
  static constexpr int kRememberedWritten = 32;
  std::array<written_mark, kRememberedWritten> written_{};
  int next_mark_ = 0;
  uint32_t next_ = 0;
  bool started_ = false;
  int64_t lost_ = 0;
};
