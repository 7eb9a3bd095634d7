#pragma once
// A 64-bit digest of bytes (FNV-1a): tells bytes apart cheaply, not against an adversary.
#include <cstddef>
#include <cstdint>

uint64_t byte_digest(const uint8_t* bytes, size_t length);
