#include "program_files.h"

#include <array>
#include <cstdint>

#include "constants.h"
#include "input_file.h"

namespace ps_check {

namespace {

std::optional<ReadFailure> check_one(const std::string& path, RecordingChecker& checker,
                                     const PackVisitor& visit) {
  InputFile input;
  if (!input.open(path)) return ReadFailure{path, input.error()};
  checker.begin_file(path);
  std::array<std::uint8_t, kPackSize> pack{};
  for (;;) {
    const std::size_t got = input.read(pack.data(), pack.size());
    if (input.failed()) return ReadFailure{path, input.error()};
    if (got < pack.size()) {
      checker.end_file(got);
      return std::nullopt;
    }
    const PackInfo& info = checker.add_pack(pack);
    if (visit) visit(pack, info);
  }
}

}  // namespace

std::optional<ReadFailure> check_program_files(const std::vector<std::string>& paths,
                                               RecordingChecker& checker,
                                               const PackVisitor& visit) {
  for (const std::string& path : paths)
    if (auto failure = check_one(path, checker, visit)) return failure;
  return std::nullopt;
}

}  // namespace ps_check
