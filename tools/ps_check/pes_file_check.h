// Separate-stream recordings: each file is back-to-back PES packets of one
// stream, the last ending exactly at the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input_file.h"
#include "problems.h"
#include "stream_stats.h"

namespace ps_check {

struct PesFileStats {
  std::string name;
  std::uint64_t bytes = 0;  // read before the end or the first unparsable spot
  std::optional<std::uint8_t> stream_id;
  StreamStats stream;  // packs counts PES packets
};

// Fills `into` with up to `count` bytes, fewer only at the end.
using ReadFunction = std::function<std::size_t(std::uint8_t* into, std::size_t count)>;

PesFileStats check_pes_stream(const std::string& name, const ReadFunction& read,
                              ProblemLog& log);

// Stops at the first file that cannot be opened or read.
std::optional<ReadFailure> check_pes_files(const std::vector<std::string>& paths,
                                           ProblemLog& log,
                                           std::vector<PesFileStats>& stats);

}  // namespace ps_check
