#pragma once
// The numbers of the command line, read strictly: the whole argument must be the number, so a typo
// is refused instead of being read as 0 or as the digits before it.
#include <cstdint>
#include <optional>

// A whole decimal number: an optional sign and at least one digit, nothing else (no blanks).
// Values beyond the 32-bit range come back saturated, so every range check refuses them.
std::optional<int64_t> read_whole_number(const char* text);

// A hexadecimal number, with or without "0x" or "0X", nothing else; saturated like
// read_whole_number.
std::optional<int64_t> read_hex_number(const char* text);
