/*
 * Cuts a byte stream into numbered datagrams and injects the configured faults. add fills pending_
 * and calls seal for each full payload; seal appends the sequence number and passes the datagram
 * to deliver, which drops, holds or sends it. send_numbered adds duplicates and strays. Call
 * finish at the end of the stream, or a partial payload and a held datagram stay unsent.
 */
#include "datagram_framer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sim {
namespace {

// Shorter than a sequence number, so a receiver can only discard it.
constexpr std::array<std::uint8_t, kShortDatagramSize> kShortDatagram = {0x00, 0x00};
constexpr std::uint8_t kStrayFill = 0xFF;
constexpr std::uint32_t kForeignSequence = 0x40000000;  // far from where any stream begins

bool is_nth(std::uint32_t sequence, std::uint64_t every) {
  // With every = 3 this picks 2, 5, 8 and so on. The 64-bit sum keeps 0xFFFFFFFF + 1 from wrapping
  // to 0, which would match any interval.
  return every > 0 && (std::uint64_t{sequence} + 1) % every == 0;
}

void append_sequence(std::vector<std::uint8_t>& datagram, std::uint32_t sequence) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    datagram.push_back(static_cast<std::uint8_t>(sequence >> shift));
  }
}

}  // namespace

DatagramFramer::DatagramFramer(std::size_t payload_size, UdpFaults faults, DatagramOutput& output)
    : payload_size_(payload_size), faults_(faults), output_(output) {
  pending_.reserve(payload_size_ + kSequenceNumberSize);
}

Outcome DatagramFramer::add(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), payload_size_ - pending_.size());
    pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (pending_.size() == payload_size_) {
      if (const Outcome sealed = seal(); sealed != Outcome::kOk) return sealed;
    }
  }
  return Outcome::kOk;
}

Outcome DatagramFramer::flush() { return pending_.empty() ? Outcome::kOk : seal(); }

Outcome DatagramFramer::finish() {
  if (const Outcome flushed = flush(); flushed != Outcome::kOk) return flushed;
  if (!held_) return Outcome::kOk;
  const Outcome sent = send_numbered(*held_, held_sequence_);
  held_.reset();
  return sent;
}

Outcome DatagramFramer::seal() {
  if (faults_.foreign_first && !foreign_sent_) {
    foreign_sent_ = true;
    std::vector<std::uint8_t> foreign(pending_.size(), kStrayFill);
    append_sequence(foreign, kForeignSequence);
    if (const Outcome sent = output_.send_stray(foreign); sent != Outcome::kOk) return sent;
  }
  // Checked before the number is taken, so this very datagram carries restart_to. Without
  // restarted_, a restart from 100 to 0 would repeat each time the count came back to 100.
  if (faults_.restart_from && !restarted_ && next_sequence_ == *faults_.restart_from) {
    restarted_ = true;
    next_sequence_ = faults_.restart_to;
  }
  const std::uint32_t sequence = next_sequence_++;
  std::vector<std::uint8_t> datagram;
  datagram.swap(pending_);
  // The swap leaves pending_ without its buffer, so the space is reserved afresh for the next
  // datagram and its number.
  pending_.reserve(payload_size_ + kSequenceNumberSize);
  append_sequence(datagram, sequence);
  return deliver(std::move(datagram), sequence);
}

// At most one datagram is held at a time. With reorder_every = 3, number 2 waits for 3, and the
// order sent is 0, 1, 3, 2, 4, 6, 5. A datagram that releases a held one is not held itself, even
// if its own number is due for reordering.
Outcome DatagramFramer::deliver(std::vector<std::uint8_t> datagram, std::uint32_t sequence) {
  Outcome sent = Outcome::kOk;
  if (is_nth(sequence, faults_.drop_every)) {
    // The datagram that a held one waits for is gone: let the held one go.
    if (held_) sent = send_numbered(*held_, held_sequence_);
    held_.reset();
  } else if (held_) {
    sent = send_numbered(datagram, sequence);
    if (sent == Outcome::kOk) sent = send_numbered(*held_, held_sequence_);
    held_.reset();
  } else if (is_nth(sequence, faults_.reorder_every)) {
    held_ = std::move(datagram);
    held_sequence_ = sequence;
  } else {
    sent = send_numbered(datagram, sequence);
  }
  // Goes by the current number even if its datagram was dropped or is still held, so the short one
  // can go out before it.
  if (sent == Outcome::kOk && is_nth(sequence, faults_.short_every)) {
    sent = output_.send_datagram(kShortDatagram);
  }
  return sent;
}

Outcome DatagramFramer::send_numbered(std::span<const std::uint8_t> datagram, std::uint32_t sequence) {
  Outcome sent = output_.send_datagram(datagram);
  if (sent == Outcome::kOk && is_nth(sequence, faults_.duplicate_every)) sent = output_.send_datagram(datagram);
  if (sent == Outcome::kOk && is_nth(sequence, faults_.stray_every)) {
    // The number is left out of the size and appended next, so the stray is as long as the
    // datagram it follows.
    std::vector<std::uint8_t> stray(datagram.size() - kSequenceNumberSize, kStrayFill);
    append_sequence(stray, sequence + 1);
    sent = output_.send_stray(stray);
  }
  return sent;
}

}  // namespace sim
