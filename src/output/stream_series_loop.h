#pragma once
// The loop of the two modes that write every stream to a file series of its own ("-pes" and
// "-raw"): each cycle drains every stream's ready units into its current file, then sleeps.
#include <cstdint>

#include "base/run_settings.h"
#include "input/cstream.h"

struct series_mode {
  int32_t channel_kind;                           // what the channels are told about their streams
  const char* extension;                          // of every file of every series
  int32_t (CStream::*produce)(uint8_t* out);      // the next chunk of a stream, 0 when none is ready
  const char* write_failed;                       // fatal message of a failed write
  bool renumber_mpeg_audio;                       // MPEG audio ids become 0xC0, 0xC1, ... in PID order
};

inline constexpr int kChunkBufferSize = 65536;
inline constexpr long kCycleSleepMilliseconds = 20;

[[noreturn]] void run_stream_series_loop(const loop_parameters& params, const series_mode& mode);
