#pragma once
// A padding stream packet (ISO/IEC 13818-1 2.4.3.7, padding_stream): fills a pack whose last PES
// packet ends before the pack does.
#include <cstdint>

#include "index/header_fields.h"

// Start code, id and length: a padding packet has no flag bytes.
inline constexpr int kPaddingHeaderSize = kPesLengthFieldEnd;

// A padding packet of size bytes (at least kPaddingHeaderSize) at `at`.
void write_padding_packet(uint8_t* at, int size);
