// ps_check's main, with its streams passed in so tests can run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ps_check {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;  // also: a file could not be read

// `args` excludes the program name. Problems and summary go to `out`;
// usage and I/O errors to `err`.
int run_ps_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ps_check
