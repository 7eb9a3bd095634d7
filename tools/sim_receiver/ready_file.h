#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Writes "stream_port=N\ncontrol_port=M\n" so that it appears all at once
// (FILE.tmp, then rename): a test polling for FILE never reads half of it.
// Throws std::runtime_error on failure.
void write_ready_file(const std::string& path, std::uint16_t stream_port,
                      std::uint16_t control_port);

}  // namespace sim
