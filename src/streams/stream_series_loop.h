#pragma once
// The loop of the two modes that write every stream to a file series of its own ("-pes" and
// "-raw"): each cycle drains every stream's ready units into its current file, then receives until more
// has arrived (the cycle time at most).
#include <cstdint>
#include <memory>

#include "base/run_settings.h"
#include "input/cstream.h"
#include "output/recording_run.h"
#include "streams/series_writer.h"

struct series_mode {
  stream_kind channel_kind;                                   // what the channels are told about their streams
  const char* extension;                                     // of every file of every series
  std::unique_ptr<series_writer> (*make_writer)(CStream&);  // the side of a stream that is written
  const char* write_failed;                                  // fatal message of a failed write
  bool renumber_mpeg_audio;                                  // MPEG audio ids become 0xC0, 0xC1, ... in PID order
};

inline constexpr long kCycleSleepMilliseconds = 20;  // the longest a cycle waits for data

[[noreturn]] void run_stream_series_loop(recording_run& session, const loop_parameters& params,
                                         const series_mode& mode);
