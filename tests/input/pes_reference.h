#pragma once
// The yardstick the received bytes are compared with: the tests' own TS -> PES reassembly of
// tests/support, which shares no code with the recorder or the simulated receiver.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "support/ts_reassembly.h"

namespace rx {

using Bytes = std::vector<std::uint8_t>;

using qtest::kTsPacketBytes;

// The payload bytes of every PID, from the first packet of that PID with payload_unit_start set
// on, adaptation fields left out. Packets must be back to back (no resynchronisation).
std::map<int, Bytes> reassemble_pes(std::span<const std::uint8_t> ts);

// The reassembled PES of one PID of the sample file (read once per process).
const Bytes& sample_pes(int pid);

// Success when actual equals reference[offset, offset + actual.size()); otherwise names the first
// differing position (as a reference position) or the overrun.
::testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& reference, std::size_t offset);

// Position of the first 00 00 01 <code> in bytes, or bytes.size().
std::size_t find_start_code(const Bytes& bytes, std::uint8_t code);

}  // namespace rx
