#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "session_outcome.h"

namespace sim {

inline constexpr std::size_t kSequenceNumberSize = 4;
inline constexpr std::size_t kShortDatagramSize = 2;

// Faults a receiver must survive; 0 = off. "Every Nth" counts sequence
// numbers from 1: datagram numbers N-1, 2N-1, ... are the affected ones.
struct UdpFaults {
  std::uint64_t drop_every = 0;     // not sent; its sequence number is used up
  std::uint64_t reorder_every = 0;  // sent after the datagram that follows it
  std::uint64_t short_every = 0;    // followed by an extra 2-byte datagram
  std::uint64_t duplicate_every = 0;  // sent twice in a row
  // followed by a datagram from another port of the same address: as long, stream bytes all
  // 0xFF, carrying the next sequence number (a receiver that took it would write it in the
  // place of the next datagram)
  std::uint64_t stray_every = 0;
  // before the first datagram, one from another port of the same address (stream bytes all
  // 0xFF, a sequence number far from the stream's): a stray that arrives before the stream
  bool foreign_first = false;
  // the datagram that would carry restart_from carries restart_to instead, and the numbering goes
  // on from there (once): a sender that starts counting again
  std::optional<std::uint32_t> restart_from;
  std::uint32_t restart_to = 0;
};

class DatagramOutput {
 public:
  virtual ~DatagramOutput() = default;
  virtual Outcome send_datagram(std::span<const std::uint8_t> datagram) = 0;
  // From another port than send_datagram's.
  virtual Outcome send_stray(std::span<const std::uint8_t> datagram) = 0;
};

// Cuts the stream into datagrams of `payload_size` stream bytes, each
// followed by a big-endian sequence number counting from 0, and applies the
// configured faults on the way out.
class DatagramFramer {
 public:
  DatagramFramer(std::size_t payload_size, UdpFaults faults, DatagramOutput& output);

  Outcome add(std::span<const std::uint8_t> bytes);
  Outcome flush();   // seals a partly filled datagram
  Outcome finish();  // flush, and release a datagram held for reordering

 private:
  Outcome seal();
  Outcome deliver(std::vector<std::uint8_t> datagram, std::uint32_t sequence);
  // Sends one numbered datagram with its duplicate and stray, as the faults ask.
  Outcome send_numbered(std::span<const std::uint8_t> datagram, std::uint32_t sequence);

  std::size_t payload_size_;
  UdpFaults faults_;
  DatagramOutput& output_;
  std::vector<std::uint8_t> pending_;
  std::optional<std::vector<std::uint8_t>> held_;
  std::uint32_t held_sequence_ = 0;
  std::uint32_t next_sequence_ = 0;
  bool foreign_sent_ = false;
  bool restarted_ = false;
};

}  // namespace sim
