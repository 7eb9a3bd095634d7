/*
 * Cuts each in-memory file into kPack-byte packs and feeds them, in file order, to one checker, so
 * its state carries from file to file. After finish the logged problems are turned into text that
 * tests can compare.
 */
#include "check_helpers.h"

#include <span>

#include "problems.h"

namespace psc_test {

CheckResult check_recording(const std::vector<MemoryFile>& files,
                            std::optional<std::size_t> expect_streams, bool continuation,
                            bool dvd) {
  ps_check::ProblemLog log(1000);
  ps_check::RecordingChecker checker(log, continuation, dvd);
  for (const MemoryFile& file : files) {
    checker.begin_file(file.name);
    std::size_t offset = 0;
    // offset never exceeds the size, so the unsigned subtraction cannot wrap; what is left, under
    // kPack bytes, goes to end_file.
    for (; file.bytes.size() - offset >= kPack; offset += kPack)
      checker.add_pack(std::span<const std::uint8_t>(file.bytes).subspan(offset, kPack));
    checker.end_file(file.bytes.size() - offset);
  }
  checker.finish(expect_streams);
  CheckResult result;
  for (const ps_check::Problem& problem : log.kept())
    result.problems.push_back(ps_check::format_problem(problem));
  result.problem_count = log.count();
  result.stats = checker.stats();
  return result;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace psc_test
