#pragma once
// Puts the datagrams of one stream back into the order of their sequence numbers, within a small
// window: a datagram that comes early waits for those before it, a duplicate or one that comes
// after its place was given up is dropped, and the sequence numbers that never came are counted
// as lost once the window has moved past them (or the stream went quiet).
#include <array>
#include <cstdint>
#include <vector>

class datagram_sequencer {
 public:
  static constexpr int kWindow = 8;  // datagrams that may come ahead of one still missing

  enum class verdict { deliver, hold, drop };

  // Where a datagram numbered `sequence` goes. deliver: it is the next one, write it now; hold:
  // it is ahead, store its payload with hold(); drop: duplicate, stale, or no room.
  verdict judge(uint32_t sequence);
  void hold(uint32_t sequence, const uint8_t* payload, int32_t length);

  // The next datagram to write from the held ones, or nullptr. Gives up missing numbers when
  // more than the window came after them. Call taken() once its bytes are written.
  const std::vector<uint8_t>* ready();
  void taken();
  // The stream went quiet: give up the missing numbers before the first held datagram. False
  // when nothing is held.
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

  // One slot more than the window: a datagram beyond it is stored before the window moves.
  std::array<slot, kWindow + 1> slots_{};
  uint32_t next_ = 0;  // numbering starts at 0
  bool started_ = false;
  int64_t lost_ = 0;
};
