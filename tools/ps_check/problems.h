// What a check found wrong, and where. Only the first few are kept for
// printing, all are counted: a garbage file yields one per pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "constants.h"

namespace ps_check {

// A defect seen inside one unit (pack, PES packet, system header).
struct Finding {
  std::string what;
  std::string seen;  // the offending value, quoted in parentheses
};
using Findings = std::vector<Finding>;

struct Problem {
  std::string file;   // empty: the recording as a whole
  std::string where;  // "pack 3"; empty: the file as a whole
  std::string what;
  std::string seen;
};

// "FILE: pack N: what (seen)"
std::string format_problem(const Problem& problem);

class ProblemLog {
 public:
  explicit ProblemLog(std::size_t keep = kDefaultProblemLimit) : keep_(keep) {}

  void add(Problem problem);
  void add_all(const std::string& file, const std::string& where,
               const Findings& findings);

  std::uint64_t count() const { return count_; }
  const std::vector<Problem>& kept() const { return kept_; }

 private:
  std::size_t keep_;
  std::uint64_t count_ = 0;
  std::vector<Problem> kept_;
};

}  // namespace ps_check
