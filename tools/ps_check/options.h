// The command line of ps_check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ps_check {

enum class Mode { program_stream, pes, demux, help };

struct Options {
  Mode mode = Mode::program_stream;
  bool quiet = false;
  bool continuation = false;  // the files continue a recording: no system header expected
  bool dvd = false;           // a -dvd recording: navigation packs open every group of pictures
  bool model = false;         // run the decoder buffer model too, and report its figures
  std::optional<std::size_t> expect_streams;
  std::uint8_t demux_stream_id = 0;
  std::string output;
  std::vector<std::string> files;
};

struct ParsedOptions {
  std::optional<Options> options;
  std::string error;  // set when options is empty
};

// `args` excludes the program name.
ParsedOptions parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace ps_check
