// teletext-sample: writes the transport stream of the teletext test material.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "sample_stream.h"

namespace {
constexpr uint64_t kMaxPts = (uint64_t{1} << 33) - 1;

// The running time, PIDs, page number and default PTS in this text repeat constants held elsewhere
// as plain words, so a change to those needs the same change here.
constexpr char kUsage[] =
    "usage: teletext-sample --out FILE.ts [--first-pts TICKS]\n"
    "\n"
    "Writes an MPEG transport stream of 7.68 s: PAT, PMT (program 1, PMT PID 0x100), the program\n"
    "clock alone on PID 0x101 (20 ms before each teletext PTS) and teletext on PID 0x203\n"
    "(stream_type 0x06, teletext descriptor: language deu, subtitle page 888), one PES packet\n"
    "per video frame of 40 ms. Page 888 carries the subtitle flag and the German national\n"
    "option: cues of one and two rows with umlauts, a cue replaced by the next and page erases.\n"
    "The same options give the same bytes.\n"
    "\n"
    "  --out FILE         the file to write (required)\n"
    "  --first-pts TICKS  the PTS of the first packet, 90 kHz ticks, 0 to 8589934591\n"
    "                     [129600, the first video PTS of tools/sample/sample.ts]\n"
    "  --help             this text\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "teletext-sample: %s\n%s", message.c_str(), kUsage);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string out;
  uint64_t first_pts = ttx::kSampleFirstPts;
  // --help takes no value, so it is tested before the check for a missing one. Other options take
  // the next argument whatever it looks like: "--out --help" names a file. A repeated option
  // overrides the earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return usage_error("missing value after " + std::string(arg));
    const std::string_view value = argv[++i];
    if (arg == "--out") {
      out = value;
    } else if (arg == "--first-pts") {
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, first_pts);
      // from_chars reports a number too large for 64 bits in ec and stops at the first non-digit,
      // so the ptr test turns away "12x". A minus sign fails too, because first_pts is unsigned.
      if (ec != std::errc() || ptr != end || value.empty() || first_pts > kMaxPts) {
        return usage_error("--first-pts: '" + std::string(value) + "' is not a PTS from 0 to 8589934591");
      }
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  if (out.empty()) return usage_error("--out FILE is required");
  // The stream is complete in memory before the file is opened, so an exception while building it
  // leaves an existing file untouched.
  const std::vector<uint8_t> bytes = ttx::sample_stream(first_pts);
  FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "teletext-sample: cannot open %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes
  // buffered bytes, so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "teletext-sample: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
