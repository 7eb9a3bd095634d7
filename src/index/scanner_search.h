#pragma once
// The scanners' search for their next start code. A search reaches as far as the buffer holds, so
// finding nothing means the stream carries no such header at all: the process ends with the
// scanner's message, "<scanner>: no <what> within N bytes after position P".
#include <cstdint>

#include "input/cbuffer.h"

stream_pos find_start_code_or_die(CBuffer* buffer, stream_pos from, uint8_t value, uint8_t mask, uint8_t* code,
                                   const char* scanner, const char* what);
