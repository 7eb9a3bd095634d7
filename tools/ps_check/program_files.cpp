/*
 * Feeds files to the RecordingChecker in pack-sized reads, telling it where a file begins and
 * ends, and hands each checked pack to the optional visitor.
 */
#include "program_files.h"

#include <array>
#include <cstdint>

#include "constants.h"

namespace ps_check {

namespace {

void check_one(const std::string& path, InputFile& input, RecordingChecker& checker,
               const PackVisitor& visit, const FileVisitor& begin) {
  checker.begin_file(path);
  if (begin) begin(path);
  std::array<std::uint8_t, kPackSize> pack{};
  for (;;) {
    const std::size_t got = input.read(pack.data(), pack.size());
    // Tested before the size, or a read error would pass for the end of the file.
    if (input.failed()) return;
    if (got < pack.size()) {
      checker.end_file(got);
      return;
    }
    // Refers to the checker's own member, which the next add_pack overwrites.
    const PackInfo& info = checker.add_pack(pack);
    if (visit) visit(pack, info);
  }
}

}  // namespace

std::optional<ReadFailure> check_program_files(const std::vector<std::string>& paths,
                                               RecordingChecker& checker,
                                               const PackVisitor& visit,
                                               const FileVisitor& begin) {
  return read_files(paths, [&](const std::string& path, InputFile& input) {
    check_one(path, input, checker, visit, begin);
  });
}

}  // namespace ps_check
