/*
 * Works out, per PES packet, how far a session shifts its time stamps. The constructor keeps the
 * faults for its PID, and each shift_for call tries those still pending. Jumps accumulate in a
 * member while outliers last for one call, so packets must be passed in stream order.
 */
#include "timestamp_faults.h"

#include "stream_clock.h"

namespace sim {
namespace {

constexpr std::uint8_t kSequenceHeaderCode = 0xb3;
constexpr std::size_t kHeaderLengthAt = 8;

// The payload of a video PES packet begins with 00 00 01 B3.
bool begins_with_sequence_header(std::span<const std::uint8_t> pes) {
  if (pes.size() <= kHeaderLengthAt) return false;
  // The header length byte gives the count of bytes after it, so the payload start varies with it.
  const std::size_t payload = kPesOptionalHeaderStart + pes[kHeaderLengthAt];
  if (payload + kStartCodeSize + 1 > pes.size()) return false;
  return starts_with_start_code(pes.subspan(payload)) && pes[payload + kStartCodeSize] == kSequenceHeaderCode;
}

std::uint64_t as_shift(std::int64_t ticks) {
  const auto modulus = static_cast<std::int64_t>(kTimestampModulus);
  // The second modulo handles negatives: -1 becomes kTimestampModulus - 1, and 0 stays 0.
  return static_cast<std::uint64_t>(((ticks % modulus) + modulus) % modulus);
}

}  // namespace

TimestampFaults::TimestampFaults(const std::vector<TimestampFault>& all, std::uint16_t pid, bool video)
    : video_(video) {
  for (const auto& fault : all) {
    if (!fault.pid || *fault.pid == pid) faults_.push_back({fault});
  }
}

std::uint64_t TimestampFaults::shift_for(std::span<const std::uint8_t> pes, const TimestampFields& fields,
                                         std::int64_t clock) {
  std::int64_t outlier = 0;
  for (auto& pending : faults_) {
    if (pending.done) continue;
    const double due = pending.fault.at_seconds * static_cast<double>(kClockTicksPerSecond);
    // A fault skipped here stays pending and is tried again on the next packet.
    if (static_cast<double>(clock) < due || !fields.pts_at) continue;
    if (pending.fault.persists) {
      if (video_) {
        if (pending.pictures_seen < 0 && !begins_with_sequence_header(pes)) continue;
        ++pending.pictures_seen;  // 0 at the sequence header
        // With pictures_after 2, the header packet counts 0, the next 1, and the one after gets
        // the jump.
        if (pending.pictures_seen < pending.fault.pictures_after) continue;
      }
      jumped_ += pending.fault.ticks;
    } else {
      outlier += pending.fault.ticks;
    }
    pending.done = true;
  }
  return as_shift(jumped_ + outlier);
}

}  // namespace sim
