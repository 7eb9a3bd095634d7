/*
 * Moves the end of one PES packet's payload to the start of the next one's. The object holds bytes
 * between calls, so it must see the packets of one stream in order.
 */
#include "pes_split.h"

#include <iterator>

#include "pes_timestamps.h"

namespace sim {
namespace {

constexpr std::size_t kLengthAt = 4;
constexpr std::size_t kHeaderDataLengthAt = 8;
constexpr std::size_t kLengthFieldEnd = 6;  // bytes up to and including the length field
constexpr std::size_t kMaxPacketLength = 0xFFFF;

}  // namespace

void PesCarry::apply(std::vector<std::uint8_t>& pes) {
  if (pes.size() < kPesOptionalHeaderStart || !starts_with_start_code(pes)) return;
  const std::size_t payload_at = kPesOptionalHeaderStart + pes[kHeaderDataLengthAt];
  // A packet without more payload than carried_ passes unchanged, and held_ waits for the next
  // packet that qualifies.
  if (payload_at > pes.size() || pes.size() - payload_at <= carried_) return;
  // The new length must fit the 16-bit length field.
  if (pes.size() - kLengthFieldEnd - carried_ + held_.size() > kMaxPacketLength) return;
  // The tail is copied before the resize cuts it off. With a carry of 100, a first payload of 500
  // leaves as 400 and a second one as 400 + 100.
  std::vector<std::uint8_t> tail(pes.end() - static_cast<std::ptrdiff_t>(carried_), pes.end());
  pes.resize(pes.size() - carried_);
  pes.insert(pes.begin() + static_cast<std::ptrdiff_t>(payload_at), held_.begin(), held_.end());
  held_ = std::move(tail);
  // The length field counts only the bytes after itself, high byte first.
  const std::size_t length = pes.size() - kLengthFieldEnd;
  pes[kLengthAt] = static_cast<std::uint8_t>(length >> 8);
  pes[kLengthAt + 1] = static_cast<std::uint8_t>(length);
}

}  // namespace sim
