// Text forms of the values that problems and the summary quote.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"

namespace ps_check {

// "1.234": a millisecond is finer than any frame or audio block.
std::string format_seconds(std::uint64_t ticks);

std::string hex_byte(std::uint8_t value);

// "00 00 01 ba"; "nothing" when the range is empty or outside `data`.
std::string hex_bytes(Bytes data, std::size_t offset, std::size_t count);

// "1 file" / "2 files"
std::string count_of(std::uint64_t count, const char* noun);

}  // namespace ps_check
