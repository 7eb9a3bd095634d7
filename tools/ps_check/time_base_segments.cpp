/*
 * Groups the files of a recording by time base, reading only the first and the last whole pack of
 * each. The paths are walked in order, and the SCR at a file's start is compared with the one at
 * the end of the last file that could be read.
 */
#include "time_base_segments.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

#include "constants.h"
#include "pack_check.h"

namespace ps_check {

namespace {

struct FileEnds {
  bool first_has_system_header = false;
  std::optional<std::uint64_t> first_scr;
  std::optional<std::uint64_t> last_scr;
};

// The pack at `index` (of 2048 bytes) of the file, checked only as far as its header goes.
std::optional<PackInfo> pack_at(std::ifstream& file, std::uint64_t index) {
  std::array<std::uint8_t, kPackSize> pack{};
  // A failed read leaves the stream in a state in which seeking does nothing, so the state is
  // cleared first.
  file.clear();
  file.seekg(static_cast<std::streamoff>(index * kPackSize));
  if (!file.read(reinterpret_cast<char*>(pack.data()), static_cast<std::streamsize>(pack.size()))) return std::nullopt;
  Findings ignored;  // the checks proper report them
  return check_pack(pack, ignored);
}

std::optional<FileEnds> file_ends(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  // The division drops an incomplete pack at the end: 5000 bytes hold 2 packs, and the last one
  // read has index 1.
  const std::uint64_t packs = static_cast<std::uint64_t>(file.tellg()) / kPackSize;
  if (packs == 0) return std::nullopt;
  const std::optional<PackInfo> first = pack_at(file, 0);
  const std::optional<PackInfo> last = pack_at(file, packs - 1);
  if (!first || !last) return std::nullopt;
  FileEnds ends;
  ends.first_has_system_header = first->has_system_header;
  if (first->scr) ends.first_scr = first->scr->base;
  if (last->scr) ends.last_scr = last->scr->base;
  return ends;
}

// A lower SCR alone is not enough; the system header must be there too. If either SCR is missing,
// the file continues its segment.
bool begins_time_base(const FileEnds& file, const std::optional<FileEnds>& before) {
  return before && before->last_scr && file.first_has_system_header && file.first_scr &&
         *file.first_scr < *before->last_scr;
}

}  // namespace

std::vector<std::vector<std::string>> time_base_segments(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string>> segments;
  std::optional<FileEnds> before;
  for (const std::string& path : paths) {
    const std::optional<FileEnds> ends = file_ends(path);
    // The first path opens a segment even if it cannot be read, so back() below has something to
    // refer to.
    if (segments.empty() || (ends && begins_time_base(*ends, before))) segments.emplace_back();
    segments.back().push_back(path);
    // An unreadable file leaves the earlier end in place, so the next file is still compared with
    // a real SCR.
    if (ends) before = ends;
  }
  return segments;
}

}  // namespace ps_check
