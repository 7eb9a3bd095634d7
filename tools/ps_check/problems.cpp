/*
 * Formats problems as text and collects them. The log counts each problem it is given but stores
 * only up to its limit, so the total can exceed the number kept.
 */
#include "problems.h"

#include <utility>

namespace ps_check {

std::string format_problem(const Problem& problem) {
  std::string text = problem.file.empty() ? "recording" : problem.file;
  text += ": ";
  // An empty place or value is left out together with its punctuation.
  if (!problem.where.empty()) text += problem.where + ": ";
  text += problem.what;
  if (!problem.seen.empty()) text += " (" + problem.seen + ")";
  return text;
}

void ProblemLog::add(Problem problem) {
  ++count_;
  if (kept_.size() < keep_) kept_.push_back(std::move(problem));
}

void ProblemLog::add_all(const std::string& file, const std::string& where,
                         const Findings& findings) {
  for (const Finding& finding : findings)
    add(Problem{file, where, finding.what, finding.seen});
}

}  // namespace ps_check
